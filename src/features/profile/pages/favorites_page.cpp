#include "features/profile/pages/favorites_page.h"

#include "core/common/async.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/chat/providers/playing_audio_id_notifier.h"
#include "features/chat/services/voice_player_manager.h"
#include "features/message/services/message_api_service.h"
#include "features/profile/widgets/favorites_delegate.h"
#include "features/profile/widgets/favorites_list_model.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/page_route.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/page_header.h"
#include "shared/widgets/search_widgets.h"
#include "shared/widgets/spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <vector>

using FavoritesRules::Record;

namespace {

constexpr int kManageWidth = 72;
const QColor kSelectedBlue(0x21, 0x96, 0xF3);

// Every removal is asked for at once; the group has answered when the last one has. The first
// failure is what the page says, after all have ended.
QCoro::Task<> removeAll(QList<Record> records)
{
    std::vector<QCoro::Task<>> requests;
    requests.reserve(size_t(records.size()));
    for (const Record &r : std::as_const(records))
        requests.push_back(MessageApiService::toggleCollect(false, r.messageId, r.sessionId));
    std::exception_ptr first;
    for (QCoro::Task<> &request : requests) {
        try {
            co_await std::move(request);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// One after another; the first failure ends the run, what went before it stays sent.
QCoro::Task<> sendAll(QList<Record> records, QString senderId, QString sessionId, int sessionType)
{
    for (const Record &r : std::as_const(records)) {
        const QString content = FavoritesRules::sendContentOf(r);
        const int type = r.type;
        QCoro::Task<QJsonValue> send = MessageApiService::sendMessage(content, senderId, sessionId, sessionType, type);
        co_await std::move(send);
    }
}

} // namespace

FavoritesPage::FavoritesPage(ProviderContainer &ref, std::optional<QString> targetSessionId, PageNavigation navigation,
                             QWidget *parent)
    : QWidget(parent)
    , _ref(&ref)
    , _targetSessionId(std::move(targetSessionId))
    , _navigation(std::move(navigation))
{
    setObjectName(QStringLiteral("FavoritesPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (!isSendMode()) {
        _manage = new QPushButton(QStringLiteral("管理"));
        _manage->setObjectName(QStringLiteral("favoritesManage"));
        _manage->setFlat(true);
        _manage->setCursor(Qt::PointingHandCursor);
        _manage->setFixedWidth(kManageWidth);
        connect(_manage, &QPushButton::clicked, this, [this] { _setManaging(!_managing); });
    }
    QWidget *header = pageHeader(this, title(), _navigation, _manage, isSendMode() ? 40 : kManageWidth, &_titleLabel);
    _leading = header->findChild<QToolButton *>(QStringLiteral("pageBack"));
    column->addWidget(header);

    auto *searchRow = new QWidget(this);
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 4, 16, 8);
    _field = new SearchField(QStringLiteral("请输入关键词"), searchRow);
    searchLayout->addWidget(_field);
    column->addWidget(searchRow);
    connect(_field->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
        _searchText = text;
        _applyFilter();
    });

    _stack = new QStackedWidget(this);
    _spinnerBox = new QWidget(_stack);
    auto *spinnerLayout = new QVBoxLayout(_spinnerBox);
    spinnerLayout->addWidget(new Spinner(28, _spinnerBox), 0, Qt::AlignCenter);
    _empty = new QLabel(QStringLiteral("暂无收藏内容"), _stack);
    _empty->setObjectName(QStringLiteral("favoritesEmpty"));
    _empty->setTextFormat(Qt::PlainText);
    _empty->setAlignment(Qt::AlignCenter);
    _list = new QListView(_stack);
    _list->setObjectName(QStringLiteral("favoritesList"));
    _model = new FavoritesListModel(this);
    _delegate = new FavoritesDelegate(this);
    _list->setModel(_model);
    FavoritesDelegate::setUpView(_list, _delegate);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) { _onTap(index.row()); });
    _stack->addWidget(_spinnerBox);
    _stack->addWidget(_empty);
    _stack->addWidget(_list);
    column->addWidget(_stack, 1);

    _bottomBar = new QWidget(this);
    _bottomBar->setObjectName(QStringLiteral("favoritesBottomBar"));
    _bottomBar->setFixedHeight(60);
    auto *bar = new QHBoxLayout(_bottomBar);
    bar->setContentsMargins(16, 8, 16, 8);
    _selectAll = new QPushButton(QStringLiteral("全选"), _bottomBar);
    _selectAll->setObjectName(QStringLiteral("favoritesSelectAll"));
    _selectAll->setFlat(true);
    _selectAll->setCursor(Qt::PointingHandCursor);
    _selectAll->setIconSize(QSize(22, 22));
    connect(_selectAll, &QPushButton::clicked, this, [this] { _toggleSelectAll(); });
    bar->addWidget(_selectAll);
    bar->addStretch(1);
    if (isSendMode()) {
        _send = new QPushButton(_bottomBar);
        _send->setObjectName(QStringLiteral("favoritesSend"));
        _send->setCursor(Qt::PointingHandCursor);
        _send->setFixedHeight(40);
        _send->setMinimumWidth(110);
        connect(_send, &QPushButton::clicked, this, [this] { _sendSelectedItems(); });
        bar->addWidget(_send);
    } else {
        _delete = new QPushButton(QStringLiteral("删除"), _bottomBar);
        _delete->setObjectName(QStringLiteral("favoritesDelete"));
        _delete->setCursor(Qt::PointingHandCursor);
        _delete->setFixedHeight(40);
        _delete->setMinimumWidth(96);
        connect(_delete, &QPushButton::clicked, this, [this] { _deleteSelected(); });
        bar->addWidget(_delete);
    }
    column->addWidget(_bottomBar);

    connect(&playingAudioIdProvider(ref), &ProviderBase::changed, this, &FavoritesPage::_refreshRows);

    _applyTheme();
    _updateChrome();
    _applyFilter();
    runDetached(_loadCollections(), QStringLiteral("FavoritesPage.load"));
}

FavoritesPage::~FavoritesPage()
{
    // Closing stops whatever voice plays, one started elsewhere included.
    if (!_ref)
        return;
    PlayingAudioIdNotifier &playing = playingAudioIdProvider(*_ref);
    if (!playing.value())
        return;
    VoicePlayerManager::stopCurrent();
    playing.setValue(std::nullopt);
}

QString FavoritesPage::title() const
{
    return isSendMode() ? QStringLiteral("选择收藏发送") : QStringLiteral("收藏");
}

FavoritesPage::Body FavoritesPage::body() const
{
    if (_stack->currentWidget() == _spinnerBox)
        return Body::loading;
    return _stack->currentWidget() == _empty ? Body::empty : Body::list;
}

QString FavoritesPage::emptyText() const
{
    return _empty->text();
}

QLineEdit *FavoritesPage::searchField() const
{
    return _field->lineEdit();
}

bool FavoritesPage::isSelectAllTicked() const
{
    return _isAllSelected();
}

void FavoritesPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _updateLeading();
}

void FavoritesPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _updateLeading();
}

void FavoritesPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && _bottomBar) {
        _applyTheme();
        _updateChrome();
        _updateLeading();
    }
}

void FavoritesPage::_updateLeading()
{
    if (!_leading)
        return;
    // A dialog on the desktop closes; a page on a narrow window goes back.
    const bool desktop = ResponsiveUtil::isDesktop(this);
    const QString name = desktop ? QStringLiteral("close") : QStringLiteral("arrow_back_ios_new");
    if (_leading->property("glyph").toString() == name)
        return;
    _leading->setProperty("glyph", name);
    _leading->setIcon(AppIcon::icon(name, 20, palette().color(QPalette::WindowText)));
}

void FavoritesPage::_applyTheme()
{
    const AppTheme &theme = themeOf(this);
    if (_delete) {
        _delete->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %1;"
                                              " border-radius: 20px; padding: 0 20px; font-size: 15px; }")
                                   .arg(theme.dangerColor.name()));
    }
    if (_send) {
        const QList<QColor> stops = AppThemes::accentGradient();
        const QString from = stops.isEmpty() ? theme.primaryColor.name() : stops.first().name();
        const QString to = stops.isEmpty() ? theme.primaryColor.name() : stops.last().name();
        _send->setStyleSheet(
            QStringLiteral("QPushButton { color: white; border: none; border-radius: 20px; padding: 0 20px; font-size: 15px;"
                           " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }"
                           " QPushButton:disabled { color: rgba(255,255,255,0.7); background: %3; }")
                .arg(from, to, theme.hintColor.name()));
    }
    if (_manage)
        _manage->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; font-size: 15px; }")
                                   .arg(theme.ext.primaryColor.name()));
    _empty->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 15px; }").arg(theme.hintColor.name()));
}

QCoro::Task<> FavoritesPage::_loadCollections(bool clearSelection)
{
    QPointer<FavoritesPage> self(this);
    if (clearSelection)
        _selection.clear();
    const quint64 generation = ++_loadGeneration;
    _setLoading(true);
    QList<Record> records;
    try {
        const QJsonObject reply = co_await MessageApiService::fetchCollectPage();
        records = FavoritesRules::recordsOf(reply);
    } catch (const std::exception &) {
        // The REST layer has said what went wrong; the page shows its empty list.
        records.clear();
    }
    if (!self || generation != _loadGeneration)
        co_return;
    _allItems = std::move(records);
    if (!clearSelection) {
        // Only what is still there stays chosen.
        QSet<QString> kept;
        for (const Record &r : std::as_const(_allItems)) {
            if (FavoritesRules::isSelected(r, _selection))
                kept.insert(*r.id);
        }
        _selection = std::move(kept);
    }
    ++_finishedLoads;
    _setLoading(false);
    _applyFilter();
}

void FavoritesPage::_applyFilter()
{
    _shownItems = FavoritesRules::filtered(_allItems, _searchText);
    _refreshRows();
}

void FavoritesPage::_refreshRows()
{
    const std::optional<QString> playing = _ref ? playingAudioIdProvider(*_ref).value() : std::nullopt;
    const bool marks = _managing || isSendMode();
    const bool marksChanged = _model->rowCount() > 0 && _model->rowAt(0).showsMark != marks;
    _model->setRows(_shownItems, _selection, marks, playing);
    // The mark narrows the cards: wrapped texts take other heights.
    if (marksChanged)
        _list->doItemsLayout();
    if (_loading)
        _stack->setCurrentWidget(_spinnerBox);
    else
        _stack->setCurrentWidget(_shownItems.isEmpty() ? static_cast<QWidget *>(_empty) : _list);
    _updateChrome();
}

void FavoritesPage::_updateChrome()
{
    if (_manage)
        _manage->setText(_managing ? QStringLiteral("退出管理") : QStringLiteral("管理"));
    _bottomBar->setVisible(_managing || isSendMode());
    const bool all = _isAllSelected();
    _selectAll->setIcon(AppIcon::icon(all ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"), 22,
                                      all ? kSelectedBlue : themeOf(this).hintColor));
    if (_send) {
        _send->setText(QStringLiteral("发送 (") + QString::number(_selection.size()) + u')');
        // Without a chat to send to there is nothing to send.
        _send->setEnabled(_targetSessionId && !_targetSessionId->isEmpty());
    }
}

void FavoritesPage::_setLoading(bool loading)
{
    _loading = loading;
    _refreshRows();
}

void FavoritesPage::_setManaging(bool managing)
{
    if (isSendMode() || managing == _managing)
        return;
    _managing = managing;
    if (!managing)
        _selection.clear();
    _refreshRows();
}

bool FavoritesPage::_isAllSelected() const
{
    return FavoritesRules::isAllSelected(_shownItems, _selection);
}

void FavoritesPage::_toggleSelectAll()
{
    if (_actions.isAnyBusy())
        return;
    _selection = FavoritesRules::toggleSelectAll(_shownItems, std::move(_selection));
    _refreshRows();
}

void FavoritesPage::_onTap(int row)
{
    if (row < 0 || row >= _model->rowCount())
        return;
    const Record &record = _model->rowAt(row).record;
    if (_managing || isSendMode()) {
        if (!record.id)
            return;
        if (!_selection.remove(*record.id))
            _selection.insert(*record.id);
        _refreshRows();
        return;
    }
    _open(record);
}

void FavoritesPage::_open(const Record &record)
{
    const FavoritesRules::Opening open = FavoritesRules::openingOf(record);
    switch (open.action) {
    case FavoritesRules::Opening::Action::push:
        PageRoute::pushOnRouter(open.path, open.query, open.extra);
        return;
    case FavoritesRules::Opening::Action::playVoice:
        _togglePlayAudio(record.id.value_or(QString()), open.text);
        return;
    case FavoritesRules::Opening::Action::toast:
        ToastUtil::show(open.text);
        return;
    }
}

void FavoritesPage::_togglePlayAudio(const QString &id, const QString &url)
{
    if (url.isEmpty()) {
        ToastUtil::show(QStringLiteral("音频地址无效，无法播放"));
        return;
    }
    QPointer<FavoritesPage> self(this);
    const auto onError = [self](const QString &message) {
        if (self)
            ToastUtil::show(message);
    };
    const auto onStart = [self](const QString &started) {
        if (self && self->_ref)
            playingAudioIdProvider(*self->_ref).setValue(started);
    };
    const auto onStopped = [self](const QString &stopped) {
        if (!self || !self->_ref)
            return;
        PlayingAudioIdNotifier &playing = playingAudioIdProvider(*self->_ref);
        if (playing.value() == stopped)
            playing.setValue(std::nullopt);
    };
    runDetached(VoicePlayerManager::play(url, id, onError, onStart, onStopped, false),
                QStringLiteral("FavoritesPage.voice"));
}

void FavoritesPage::_deleteSelected()
{
    if (_actions.isAnyBusy())
        return;
    if (_selection.isEmpty()) {
        ToastUtil::show(QStringLiteral("请先选择要删除的收藏"));
        return;
    }
    const QList<Record> records = FavoritesRules::selectedRecords(_allItems, _selection);
    if (records.isEmpty())
        return;
    QSet<QString> removed;
    for (const Record &r : records)
        removed.insert(*r.id);
    _setLoading(true);
    const ActionToasts toasts{QStringLiteral("已成功删除 ") + QString::number(records.size()) + QStringLiteral(" 项收藏"),
                              QStringLiteral("删除失败: ")};
    _actions.run(
        Action::remove, [records]() { return removeAll(records); }, toasts,
        [this, removed]() {
            _allItems.removeIf([&removed](const Record &r) { return r.id && removed.contains(*r.id); });
            _selection.clear();
            _managing = false;
            _setLoading(false);
            _applyFilter();
        },
        [this]() {
            // Some may have gone on the service: the list is read again, the choice and the mode stay.
            runDetached(_loadCollections(false), QStringLiteral("FavoritesPage.reload"));
        });
}

void FavoritesPage::_sendSelectedItems()
{
    if (_actions.isAnyBusy() || !_targetSessionId || _targetSessionId->isEmpty())
        return;
    if (_selection.isEmpty()) {
        ToastUtil::show(QStringLiteral("请先选择要发送的收藏项"));
        return;
    }
    const std::optional<UserEntity> user = _ref ? signedInUserProvider(*_ref).value() : std::nullopt;
    if (!user || user->userId.isEmpty()) {
        ToastUtil::show(QStringLiteral("未登录"));
        return;
    }
    const QString sessionId = *_targetSessionId;
    const int sessionType = FavoritesRules::sessionTypeOf(sessionId);
    const QList<Record> records = FavoritesRules::selectedRecords(_allItems, _selection);
    if (records.isEmpty())
        return;
    const QString senderId = user->userId;
    _setLoading(true);
    const ActionToasts toasts{QStringLiteral("已成功发送 ") + QString::number(records.size()) + QStringLiteral(" 项收藏"),
                              QStringLiteral("发送失败: ")};
    _actions.run(
        Action::send, [records, senderId, sessionId, sessionType]() { return sendAll(records, senderId, sessionId, sessionType); },
        toasts, [this]() { _close(); }, [this]() { _setLoading(false); });
}

void FavoritesPage::_close()
{
    if (_navigation.pop)
        _navigation.pop(QVariant());
    else
        ResponsiveUtil::pop(this);
}

void registerFavoritesRoute(PageRegistry &registry, ProviderContainer &ref)
{
    registry.setPageFactory(QStringLiteral("/favorites"),
                            [&ref](const RouteArgs &args, const PageNavigation &navigation) -> QWidget * {
                                const QVariant target = args.value(QStringLiteral("targetSessionId"));
                                std::optional<QString> targetSessionId;
                                if (args.contains(QStringLiteral("targetSessionId")))
                                    targetSessionId = target.toString();
                                return new FavoritesPage(ref, std::move(targetSessionId), navigation);
                            });
}
