/*
 * Composes a post from text and either pictures or one video, uploads the files and sends it. The
 * pickers are coroutines that check the page and the selection again once the user has chosen,
 * then _showMedia brings the grid and the preview in line. publish validates, copies everything
 * into a Job and starts the static _run, which uploads, posts and reports back through
 * _setProgress and _finish as long as the page exists. While _publishing is set, a second publish
 * and the removal of chosen media are refused.
 */
#include "features/discover/pages/publish_post_page.h"

#include "core/common/async.h"
#include "core/common/toast_util.h"
#include "core/network/api_exception.h"
#include "core/network/upload_api_service.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/discover/models/publish_post_rules.h"
#include "features/discover/services/moments_api_service.h"
#include "features/discover/widgets/publish_media_views.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_util.h"
#include "shared/services/image_picker_util.h"
#include "shared/widgets/limited_plain_text_edit.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/page_header.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {

// Style of the send button: flat grey while a post is going out, otherwise the theme's accent
// colours as a gradient from left to right.
QString pillStyle(bool busy)
{
    if (busy)
        return QStringLiteral("QPushButton { color: white; border: none; border-radius: 14px; font-size: 14px;"
                              " font-weight: bold; background: #9E9E9E; }");
    const QList<QColor> stops = AppThemes::accentGradient();
    QString gradient = QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0");
    // Spreads the colours evenly: three land at 0, 0.5 and 1. A single colour goes to 0, which
    // also avoids dividing by zero.
    for (qsizetype i = 0; i < stops.size(); ++i)
        gradient += QStringLiteral(", stop:%1 %2").arg(stops.size() > 1 ? double(i) / double(stops.size() - 1) : 0.0)
                        .arg(stops.at(i).name());
    gradient += QLatin1Char(')');
    return QStringLiteral("QPushButton { color: white; border: none; border-radius: 14px; font-size: 14px;"
                          " font-weight: bold; background: %1; }")
        .arg(gradient);
}

// One entry of the media menu: a title over its grey subtitle.
QPushButton *menuEntry(const QString &name, const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(60);
    auto *column = new QVBoxLayout(button);
    column->setContentsMargins(20, 8, 20, 8);
    column->setSpacing(2);
    column->addWidget(dialog_style::plainLabel(title, 16, false, button));
    QLabel *sub = dialog_style::plainLabel(subtitle, 12, false, button);
    sub->setStyleSheet(QStringLiteral("color: #8A8DA3;"));
    column->addWidget(sub);
    // The labels cover most of the button, so they let the mouse through and the whole entry acts
    // as one target.
    for (QLabel *label : button->findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

} // namespace

PublishPostPage::PublishPostPage(ProviderContainer &ref, PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _ref(&ref)
    , _navigation(std::move(navigation))
{
    setObjectName(QStringLiteral("PublishPostPage"));
    // A QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);

    _publishButton = new QPushButton(QStringLiteral("发表"));
    _publishButton->setObjectName(QStringLiteral("publishPostSend"));
    _publishButton->setFixedSize(60, 28);
    _publishButton->setCursor(Qt::PointingHandCursor);
    _publishButton->setStyleSheet(pillStyle(false));
    connect(_publishButton, &QPushButton::clicked, this, &PublishPostPage::publish);
    QWidget *header = pageHeader(this, QStringLiteral("发表动态"), _navigation, _publishButton, 60);
    header->setFixedHeight(kHeaderHeight);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("publishPostBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);
    _text = new LimitedPlainTextEdit(PublishPostRules::kMaxTextLength, kMaxTextLines, body);
    _text->setObjectName(QStringLiteral("publishPostText"));
    _text->setPlaceholderText(QStringLiteral("这一刻的想法..."));
    _text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; font-size: 15px; }"));
    column->addWidget(_text);
    // Built after the text field, whose length counterText reads.
    _counter = dialog_style::plainLabel(counterText(), 12, false, body);
    _counter->setObjectName(QStringLiteral("publishPostCounter"));
    _counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(_counter);
    connect(_text, &QPlainTextEdit::textChanged, this, [this] { _counter->setText(counterText()); });

    _grid = new PublishImageGrid(body);
    connect(_grid, &PublishImageGrid::removeRequested, this, &PublishPostPage::removeImage);
    connect(_grid, &PublishImageGrid::addRequested, this, &PublishPostPage::openMediaMenu);
    column->addWidget(_grid);
    _preview = new PublishVideoPreview(body);
    connect(_preview, &PublishVideoPreview::removeRequested, this, &PublishPostPage::removeVideo);
    // Covers a preview that breaks after the file was accepted. During publishing the toast still
    // shows, but removeVideo keeps the chosen video.
    connect(_preview, &PublishVideoPreview::failed, this, [this](const QString &why) {
        ToastUtil::show(QStringLiteral("视频解析失败: ") + why);
        removeVideo();
    });
    column->addWidget(_preview, 0, Qt::AlignLeft);
    column->addStretch(1);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("publishPostScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(body);
    _scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns the body's background filling on again.
    body->setAutoFillBackground(false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(header);
    outer->addWidget(_scroll, 1);

    // Belongs to no layout, so resizeEvent and publish place it. resizeEvent uses it without a
    // null check, so it must exist before the page gets its first size.
    _layer = new PublishProgressLayer(this);
    _showMedia();
    _applyTheme();
}

PublishPostPage::~PublishPostPage()
{
    // The sheet lives in the overlay layer and not among the page's children, so it would stay
    // open after the page is gone.
    if (_menu)
        _menu->close();
    // The preview is still alive here, as child widgets are deleted later, in the base class
    // destructor.
    _preview->release();
}

QString PublishPostPage::counterText() const
{
    // Counts UTF-16 units of the untrimmed text: one Chinese character and one emoji make 3.
    // publish trims, so the post may be shorter than the count.
    return QStringLiteral("%1/%2").arg(_text ? _text->toPlainText().size() : 0).arg(PublishPostRules::kMaxTextLength);
}

QString PublishPostPage::progressText() const
{
    return PublishPostRules::progressText(!_video.isEmpty(), _progress);
}

void PublishPostPage::openMediaMenu()
{
    // _menu turns null by itself when the entry is deleted, which is what lets the menu open
    // again.
    if (_menu)
        return;
    OverlayLayer *layer = OverlayLayer::of(this);
    if (!layer)
        return;
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("publishMediaMenu"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 10, 0, 16);
    column->setSpacing(0);
    auto *handle = new QWidget(sheet);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(QStringLiteral("background: #B0B3C6; border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    QPushButton *images = menuEntry(QStringLiteral("publishMenuImages"), QStringLiteral("选择图片"),
                                    QStringLiteral("最多可选9张"), sheet);
    QPushButton *video = menuEntry(QStringLiteral("publishMenuVideo"), QStringLiteral("选择视频"),
                                   QStringLiteral("最多发布一个视频"), sheet);
    column->addWidget(images);
    column->addWidget(video);
    // The sheet can outlive the page, so its buttons hold the page weakly.
    QPointer<PublishPostPage> self(this);
    const auto choose = [self](bool wantImages) {
        if (!self)
            return;
        // Closed before the picker starts, so the sheet does not stay up behind it.
        if (self->_menu)
            self->_menu->close();
        if (wantImages)
            self->pickImage();
        else
            self->pickVideo();
    };
    connect(images, &QPushButton::clicked, sheet, [choose] { choose(true); });
    connect(video, &QPushButton::clicked, sheet, [choose] { choose(false); });
    OverlayEntry::Options options;
    options.cornerRadius = 20;
    // The height repeats the layout above: top margin 10, handle 4, gap 10, two entries of 60 and
    // bottom margin 16, 160 in all. A change to a margin, to the number of entries or to
    // menuEntry's height has to be made here too.
    _menu = layer->showSheet(sheet, 10 + 4 + 10 + 2 * 60 + 16, options);
}

void PublishPostPage::pickImage()
{
    // Refuses before the picker opens, so the user does not choose files that could not be taken.
    if (auto refused = PublishPostRules::imagePickRefusal(int(_images.size()), !_video.isEmpty())) {
        ToastUtil::show(*refused);
        return;
    }
    runDetached(_pickImages(), QStringLiteral("PublishPostPage.pickImages"));
}

QCoro::Task<> PublishPostPage::_pickImages()
{
    // The page may be closed while the picker is open, so after the co_await members are reached
    // through this guard and not through this.
    QPointer<PublishPostPage> self(this);
    const int limit = PublishPostRules::imagePickLimit(int(_images.size()));
    const QStringList picked = co_await ImagePickerUtil::pickMultiImagesFromGallery(limit);
    if (!self || picked.isEmpty())
        co_return;
    // Counted again: the selection may have changed while the picker was open.
    const int room = PublishPostRules::imagePickLimit(int(self->_images.size()));
    // A video chosen meanwhile, or a grid that has filled up, drops the whole pick, as pictures
    // and a video exclude each other.
    if (!self->_video.isEmpty() || room <= 0)
        co_return;
    // Takes no more than was asked for, nor more than fits now: with a limit of 6, 8 files picked
    // and room for 4, the first 4 are added.
    self->_images << picked.mid(0, std::min<qsizetype>(room, std::min<qsizetype>(limit, picked.size())));
    self->_showMedia();
}

void PublishPostPage::pickVideo()
{
    if (auto refused = PublishPostRules::videoPickRefusal(int(_images.size()), !_video.isEmpty())) {
        ToastUtil::show(*refused);
        return;
    }
    runDetached(_pickVideo(), QStringLiteral("PublishPostPage.pickVideo"));
}

QCoro::Task<> PublishPostPage::_pickVideo()
{
    QPointer<PublishPostPage> self(this);
    const std::optional<QString> picked = co_await ImagePickerUtil::pickVideo();
    // Covers a closed page, a cancelled picker and a selection made in the meantime; a video is
    // taken only into an empty selection.
    if (!self || !picked || !self->_images.isEmpty() || !self->_video.isEmpty())
        co_return;
    // Opened before _video is set, so a file the preview cannot read never becomes part of the
    // post. A returned text is the reason for the failure.
    if (const std::optional<QString> failed = self->_preview->open(*picked)) {
        ToastUtil::show(QStringLiteral("视频解析失败: ") + *failed);
        co_return;
    }
    self->_video = *picked;
    self->_showMedia();
}

void PublishPostPage::removeImage(int index)
{
    // The range check lets an outdated index pass without effect. During publishing the grid stays
    // as it was sent.
    if (_publishing || index < 0 || index >= _images.size())
        return;
    _images.removeAt(index);
    _showMedia();
}

void PublishPostPage::removeVideo()
{
    // A running post protects the video chosen for it. With no video chosen the release goes ahead
    // even then, which clears a preview that failed while opening.
    if (_publishing && !_video.isEmpty())
        return;
    _preview->release();
    _video.clear();
    _showMedia();
}

void PublishPostPage::_showMedia()
{
    // The grid shows whenever there is no video, also without pictures, because its add request is
    // what opens the media menu. With a video the preview takes its place.
    _grid->setImages(_images);
    _grid->setVisible(_video.isEmpty());
    _preview->setVisible(!_video.isEmpty());
}

void PublishPostPage::publish()
{
    if (_publishing)
        return;
    Job job;
    // Trimmed before the check, so blank text without media counts as nothing to post.
    job.text = _text->toPlainText().trimmed();
    if (job.text.isEmpty() && _images.isEmpty() && _video.isEmpty()) {
        ToastUtil::show(QStringLiteral("说点什么或选择图片/视频吧"));
        return;
    }
    // A container that is already gone gives an empty user and ends like a lost login. The
    // conditional yields a temporary, which the reference keeps alive to the end of the function.
    const std::optional<UserEntity> &user = _ref ? signedInUserProvider(*_ref).value() : std::optional<UserEntity>();
    if (!user || user->userId.isEmpty()) {
        ToastUtil::show(QStringLiteral("登录失效，请重新登录"));
        return;
    }
    job.userId = user->userId;
    // The job gets its own copies, so what happens to the page later does not change what is
    // uploaded.
    job.images = _images;
    job.video = _video;
    // Set after the last early return, because only _finish clears it; a return below this line
    // would leave the page locked.
    _publishing = true;
    _publishButton->setStyleSheet(pillStyle(true));
    // Resets the bar and its text before the layer appears; the text depends on whether a video is
    // chosen.
    _setProgress(0);
    _layer->setGeometry(rect());
    _layer->show();
    _layer->raise();
    runDetached(_run(QPointer<PublishPostPage>(this), std::move(job)), QStringLiteral("PublishPostPage.publish"));
}

QCoro::Task<> PublishPostPage::_run(QPointer<PublishPostPage> page, Job job)
{
    QString failure;
    try {
        QString videoUrl;
        // Starts as the text of an empty array, which a text-only post and a video without a cover
        // keep.
        QString vp = QStringLiteral("[]");
        if (!job.video.isEmpty()) {
            // The upload may go on after the page is closed, hence the guard in the callback. A
            // total of 0 is skipped, as the division would have no meaning.
            UploadApiService::Progress onProgress = [page](qint64 sent, qint64 total) {
                if (page && total > 0)
                    page->_setProgress(double(sent) / double(total));
            };
            auto upload = UploadApiService::uploadVideo(job.video, std::move(onProgress));
            const std::optional<QJsonObject> reply = co_await std::move(upload);
            // A missing reply and a reply without an address are treated alike: both throw, so no
            // post goes out without its video.
            const std::optional<QString> url = reply ? PublishPostRules::videoAddress(*reply) : std::nullopt;
            if (!url)
                throw ApiException(QStringLiteral("视频上传失败"));
            videoUrl = *url;
            const QString cover = PublishPostRules::coverAddress(*reply);
            if (!cover.isEmpty())
                vp = PublishPostRules::addressArray({cover});
        } else if (!job.images.isEmpty()) {
            QStringList addresses;
            const int count = int(job.images.size());
            // Each upload is awaited before the next begins, so the addresses keep the order of
            // the pictures. One failure leaves the loop and no post is sent, even if earlier
            // pictures are already uploaded.
            for (int k = 0; k < count; ++k) {
                UploadApiService::Progress onProgress = [page, k, count](qint64 sent, qint64 total) {
                    // The picture's index and the count go in with the bytes, so progress is
                    // reckoned over the whole set: the second of four starts where the first
                    // ended, not at zero.
                    if (page && total > 0)
                        page->_setProgress(PublishPostRules::imageProgress(k, count, sent, total));
                };
                auto upload = UploadApiService::uploadImage(job.images.at(k), false, std::move(onProgress));
                const std::optional<QJsonObject> reply = co_await std::move(upload);
                const std::optional<QString> url = reply ? PublishPostRules::imageAddress(*reply) : std::nullopt;
                if (!url)
                    throw ApiException(QStringLiteral("图片上传失败"));
                addresses << *url;
            }
            vp = PublishPostRules::addressArray(addresses);
        }
        // Reached only once the uploads needed by the job have given their addresses.
        auto post = MomentsApiService::publishMoment(job.text, videoUrl, vp, job.userId);
        co_await std::move(post);
    } catch (const ApiException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure.isEmpty()) {
        // The toast does not need the page, so the outcome is told even after the user has left.
        ToastUtil::show(QStringLiteral("发布成功"));
        if (page)
            page->_finish(true);
        co_return;
    }
    ToastUtil::show(QStringLiteral("发表失败: ") + failure);
    if (page)
        page->_finish(false);
}

void PublishPostPage::_setProgress(double progress)
{
    _progress = progress;
    _layer->setProgress(progress, progressText());
}

void PublishPostPage::_finish(bool published)
{
    _publishing = false;
    _publishButton->setStyleSheet(pillStyle(false));
    // Text and media are left alone, so after a failure the user can press the button again with
    // the same content.
    _setProgress(0);
    _layer->hide();
    // Popping comes last, once the state is reset, because the page may be on its way out after
    // it. The true tells the opener that something was posted.
    if (published)
        ResponsiveUtil::pop(this, _navigation, true);
}

void PublishPostPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layer->setGeometry(rect());
}

void PublishPostPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // _applyTheme styles child widgets only. A style sheet set there on the page itself would
    // raise StyleChange and come back here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        _applyTheme();
}

void PublishPostPage::_applyTheme()
{
    const AppTheme &theme = isDarkMode(this) ? AppThemes::darkTheme() : AppThemes::lightTheme();
    _counter->setStyleSheet(QStringLiteral("color: %1;").arg(theme.hintColor.name()));
    _grid->update();
}

void registerPublishPostRoute(PageRegistry &registry, ProviderContainer &ref)
{
    // The factory keeps a reference to the container, which therefore has to outlive the use of
    // the registry.
    registry.setPageFactory(QStringLiteral("/publish_post"), [&ref](const RouteArgs &, const PageNavigation &navigation) -> QWidget * {
        return new PublishPostPage(ref, navigation);
    });
}
