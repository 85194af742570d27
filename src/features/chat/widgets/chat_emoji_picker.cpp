/*
 * Builds a two-tab panel: a fixed grid of emoji and a paged grid of the user's stickers, which can
 * be sent, added, previewed by a long press and deleted. Stickers are loaded when their tab is
 * opened and further pages as the grid nears its end. Painting looks pictures up in a shared
 * cache; a miss queues a fetch, which repaints the sticker grid and the preview when it ends.
 * Requests run as coroutines that can outlast the panel, so those that touch it check that it
 * still exists after waiting.
 */
#include "features/chat/widgets/chat_emoji_picker.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/emoji_tables.h"
#include "core/common/json_read.h"
#include "core/common/lottie_service.h"
#include "core/common/toast_util.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/network/upload_api_service.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "shared/dialogs/modal_util.h"
#include "shared/services/image_picker_util.h"
#include "shared/widgets/network_image_loader.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QUrl>

#include <functional>
#include <stdexcept>
#include <utility>

// The sticker pictures the picker has asked for, by (address, decode edge). The pictures
// themselves stay in the shared bounded cache; one it let go is fetched again when next shown.
struct ChatStickerImages {
    // Keys whose load gave no usable picture. An entry stays for the life of the picker, which
    // stops a broken picture from being asked for again on each paint.
    QSet<QString> failed;
    QSet<QString> loading;
    std::function<void(const QString &url, int edge)> fetch;

    // The edge is part of the key, so "a.png@160" and "a.png@240" load and fail apart from each
    // other.
    static QString key(const QString &url, int edge) { return url + QLatin1Char('@') + QString::number(edge); }

    // Called from paint code. A miss returns nothing at once and asks for a fetch, and the repaint
    // after that fetch finds the picture in the cache. It asks even for failed or loading keys;
    // _fetchImage() filters those out.
    [[nodiscard]] std::optional<QImage> find(const QString &url, int edge) const
    {
        if (url.isEmpty())
            return std::nullopt;
        if (std::optional<QImage> hit = NetworkImageLoader::instance().cached(url, QSize(edge, edge)))
            return hit;
        if (fetch)
            fetch(url, edge);
        return std::nullopt;
    }
};

// Cell 0 is the add tile, cell k the sticker k - 1.
class ChatStickerGridModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list has no children, so a valid parent gives 0. The count is never below 1,
        // because the add tile stays even without stickers.
        return parent.isValid() ? 0 : int(_stickers.size()) + 1;
    }
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override
    {
        // Row 0 has no record and gives an empty value for every role, so callers must tell the
        // add tile by its row.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid) || index.row() == 0)
            return {};
        if (role == Qt::UserRole)
            return _stickers.at(index.row() - 1);
        return {};
    }

    [[nodiscard]] const QList<QJsonObject> &stickers() const { return _stickers; }
    void append(const QList<QJsonObject> &records)
    {
        if (records.isEmpty())
            return;
        // The row count before the insert is the first new row. With 3 stickers there are 4 rows,
        // so 2 new records take rows 4 and 5.
        const int first = rowCount();
        beginInsertRows({}, first, first + int(records.size()) - 1);
        _stickers += records;
        endInsertRows();
    }
    void clear()
    {
        if (_stickers.isEmpty())
            return;
        // Removes rows 1 to n and leaves row 0, the add tile, in place.
        beginRemoveRows({}, 1, int(_stickers.size()));
        _stickers.clear();
        endRemoveRows();
    }
    void removeId(const QString &id)
    {
        // Runs from the end, so a removal does not shift the entries still to be checked. Each
        // record with this id goes, with its own remove notice for row i + 1.
        for (qsizetype i = _stickers.size() - 1; i >= 0; --i) {
            if (json::textOf(_stickers.at(i).value(QStringLiteral("id"))) != id)
                continue;
            beginRemoveRows({}, int(i) + 1, int(i) + 1);
            _stickers.removeAt(i);
            endRemoveRows();
        }
    }

private:
    QList<QJsonObject> _stickers;
};

namespace {

constexpr int kGridEdge = 160;    // decode edge of a grid cell's picture
constexpr int kPreviewEdge = 240; // ... and of the preview's
constexpr int kPreviewCardWidth = 160;
constexpr int kPreviewImage = 120;
constexpr int kTapSlop = 8;

const QString kEmojiTab = QStringLiteral("emoji");
const QString kStickerTab = QStringLiteral("sticker");
const QString kCakeName = QStringLiteral("蛋糕");

QColor panelColor(bool dark)
{
    // QColor built from a plain RGB value is opaque, so these need no alpha byte.
    return dark ? QColor(0x2A2C3E) : QColor(0xF5F7FA);
}

// A cell is small, so the thumbnail comes first and the full picture stands in when there is none.
// With neither the result is empty, and find() then starts no fetch.
QString gridUrl(const QJsonObject &record)
{
    const QString thumb = json::text(record.value(QStringLiteral("thumbUrl")));
    return thumb.isEmpty() ? json::text(record.value(QStringLiteral("imageUrl"))) : thumb;
}

// The reverse preference of gridUrl(): the full picture first, the thumbnail as the fallback.
QString previewUrl(const QJsonObject &record)
{
    const QString image = json::text(record.value(QStringLiteral("imageUrl")));
    return image.isEmpty() ? json::text(record.value(QStringLiteral("thumbUrl"))) : image;
}

// A name without a character in the table is returned unchanged, so a cell always has something to
// draw and to send.
QString emojiText(const QString &name)
{
    const QString ch = emojiNameToCharMap().value(name);
    return ch.isEmpty() ? name : ch;
}

void drawFitted(QPainter &p, const QImage &image, const QRectF &box)
{
    QSizeF size = image.deviceIndependentSize();
    // Scales up as well as down and keeps the proportions. A 200 x 100 picture in a 120 x 120 box
    // becomes 120 x 60, with 30 free above and below.
    size.scale(box.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(box.center());
    p.drawImage(target, image);
}

// One chip of the tab bar.
class PickerTab final : public QAbstractButton {
public:
    PickerTab(const QString &objectName, const QString &label, QString icon, QWidget *parent)
        : QAbstractButton(parent)
        , _icon(std::move(icon))
    {
        setObjectName(objectName);
        setText(label);
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(30);
        QFont f = font();
        f.setPixelSize(12);
        f.setBold(true);
        // Left padding, icon, gap, label, right padding: a label 24 wide gives 12 + 16 + 4 + 24 +
        // 12 = 68. The label is measured in bold, the font of the selected state, so that
        // selecting the tab neither cuts the text nor moves its neighbour. paintEvent() uses the
        // same offsets and must change along with this sum.
        setFixedWidth(12 + 16 + 4 + QFontMetrics(f).horizontalAdvance(label) + 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTheme &theme = themeOf(this);
        const bool selected = isChecked();
        if (selected) {
            QColor fill = theme.primaryColor;
            fill.setAlphaF(theme.isDark ? 0.22 : 0.12);
            QPainterPath chip;
            chip.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
            p.fillPath(chip, fill);
        }
        const QColor ink = selected ? theme.primaryColor : QColor(0x8A8E9E);
        AppIcon::paint(p, _icon, QRectF(12, (height() - 16) / 2.0, 16, 16), ink);
        QFont f = font();
        f.setPixelSize(12);
        f.setBold(selected);
        p.setFont(f);
        p.setPen(selected ? theme.largeBodyColor : ink);
        p.drawText(QRect(12 + 16 + 4, 0, width() - 12 - 16 - 4, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString _icon;
};

// The 50 named emoji in table order; the display text is the name.
class EmojiGridModel final : public QAbstractListModel {
public:
    explicit EmojiGridModel(QObject *parent)
        : QAbstractListModel(parent)
        , _names(EmojiPickerTables::_emoTextList())
    {
    }
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(_names.size());
    }
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid))
            return {};
        const QString &name = _names.at(index.row());
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return name;
        // The text that a click sends, as opposed to the name that is displayed.
        if (role == Qt::UserRole)
            return emojiText(name);
        return {};
    }

private:
    QStringList _names;
};

// Every cell is one grid step; the grid's step is set from the panel's width.
QSize gridStep(const QStyleOptionViewItem &option)
{
    // Before _layoutGrids() has set a grid size the view reports an invalid one, and a 1 x 1 step
    // stands in until then.
    const auto *view = qobject_cast<const QListView *>(option.widget);
    return view && view->gridSize().isValid() ? view->gridSize() : QSize(1, 1);
}

// The square cell inside a grid step: the step less the gap, centred.
QRectF cellRect(const QRect &step, int gap)
{
    // A step of 50 with a gap of 8 gives a cell of 42, with 4 free on each side. Two neighbouring
    // cells are therefore 8 apart.
    const int edge = std::min(step.width(), step.height()) - gap;
    QRectF cell(0, 0, edge, edge);
    cell.moveCenter(QRectF(step).center());
    return cell;
}

class EmojiDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return gridStep(option);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString name = index.data(Qt::DisplayRole).toString();
        const QRectF cell = cellRect(option.rect, ChatEmojiPicker::kEmojiGap);
        const auto *view = qobject_cast<const QWidget *>(option.widget);
        if (name != kCakeName) {
            // Still, at rest on its last frame, as inline emoji rest.
            const QString asset = EmojiPickerTables::_getEmojiLottiePath(name);
            // Cut to whole pixels. In a very small cell this can be empty, and then no frame is
            // asked for and the character is drawn instead.
            const QSize size(int(cell.width()), int(cell.height()));
            const QImage frame = asset.isEmpty() || size.isEmpty()
                                     ? QImage()
                                     : LottieService::instance().finalFrame(asset, size, p->device()->devicePixelRatioF());
            if (!frame.isNull()) {
                p->drawImage(cell.topLeft(), frame);
                return;
            }
        }
        // The cake is always the plain character; a missing animation falls back to it too.
        QFont f = view ? view->font() : p->font();
        f.setPixelSize(name == kCakeName ? 28 : 24);
        p->save();
        p->setFont(f);
        p->setPen(view ? themeOf(view).largeBodyColor : QColor(Qt::black));
        p->drawText(cell, Qt::AlignCenter, emojiText(name));
        p->restore();
    }
};

class StickerDelegate final : public QStyledItemDelegate {
public:
    StickerDelegate(const ChatStickerImages &images, QObject *parent)
        : QStyledItemDelegate(parent)
        , _images(images)
    {
    }

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return gridStep(option);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRectF cell = cellRect(option.rect, ChatEmojiPicker::kStickerGap);
        const auto *view = qobject_cast<const QWidget *>(option.widget);
        const AppTheme &theme = view ? themeOf(view) : AppThemes::lightTheme();
        // The view paints its cells with one shared painter, so pen, brush and hints must be
        // restored on both ways out of this method.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (index.row() == 0) {
            QColor border = theme.primaryColor;
            border.setAlphaF(0.4);
            QColor fill = theme.primaryColor;
            fill.setAlphaF(0.06);
            // Inset by half the 1.5 pen width, so the outline stays inside the cell.
            const QRectF tile = cell.adjusted(0.75, 0.75, -0.75, -0.75);
            p->setPen(QPen(border, 1.5));
            p->setBrush(fill);
            p->drawRoundedRect(tile, 8, 8);
            AppIcon::paint(*p, QStringLiteral("add"), QRectF(cell.center() - QPointF(14, 14), QSizeF(28, 28)),
                           theme.primaryColor);
            p->restore();
            return;
        }
        // A soft shadow under a white tile.
        p->setPen(Qt::NoPen);
        // Three faint layers from the widest to the narrowest. At i = 3 the rectangle grows by 2
        // at left and right, 1 at the top and 3 at the bottom, with radius 11; at i = 1 it is the
        // cell moved down by 1, with radius 9. They overlap near the tile, which makes the shadow
        // darker there and heavier below.
        for (int i = 3; i >= 1; --i) {
            p->setBrush(QColor(0, 0, 0, 10));
            p->drawRoundedRect(cell.adjusted(-i + 1, -i + 2, i - 1, i), 8 + i, 8 + i);
        }
        p->setBrush(Qt::white);
        p->drawRoundedRect(cell, 8, 8);
        const QString url = gridUrl(index.data(Qt::UserRole).toJsonObject());
        const QString key = ChatStickerImages::key(url, kGridEdge);
        const QRectF inner = cell.adjusted(4, 4, -4, -4);
        // There are three outcomes: the picture, the mark for a failed load, or just the white
        // tile while the picture is loading.
        if (const std::optional<QImage> picture = _images.find(url, kGridEdge)) {
            drawFitted(*p, *picture, inner);
        } else if (_images.failed.contains(key)) {
            const qreal edge = std::min<qreal>(28, inner.width());
            AppIcon::paint(*p, QStringLiteral("image_not_supported"),
                           QRectF(inner.center() - QPointF(edge / 2, edge / 2), QSizeF(edge, edge)), QColor(0xB0B3BF));
        }
        p->restore();
    }

private:
    // A reference to the picker's own store, so the delegate must not paint once the picker has
    // destroyed it.
    const ChatStickerImages &_images;
};

// Swallows presses, so a tap on the card outside its buttons does not reach the dimmed layer.
class PreviewCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(card, isDarkMode(this) ? QColor(0x2A2C3E) : QColor(Qt::white));
    }
};

// The dimmed layer over the panel; a press on it closes the preview.
class PreviewLayer final : public QWidget {
public:
    PreviewLayer(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , _onTap(std::move(onTap))
    {
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepted, so that the press does not travel on to the panel underneath.
        event->accept();
        _onTap();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 138));
    }

private:
    std::function<void()> _onTap;
};

QPushButton *previewButton(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // Clicking a button leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Picks a picture, uploads it and saves it as a sticker; false when nothing was saved. Its own
// toasts are said even once the panel is gone.
QCoro::Task<bool> addSticker()
{
    // No path means that no picture was picked, so the run ends without a toast.
    const std::optional<QString> path = co_await ImagePickerUtil::pickOriginalImageFromGallery();
    if (!path)
        co_return false;
    ToastUtil::show(QStringLiteral("正在上传表情..."));
    // An upload without a result becomes an empty object, which leaves imageUrl empty and ends in
    // the failure toast below.
    const QJsonObject uploaded = (co_await UploadApiService::uploadImage(*path)).value_or(QJsonObject());
    // The first of these three keys that is present supplies the address.
    const QString imageUrl = json::text(json::firstPresent(uploaded, {"originUrl", "imageUrl", "url"}));
    if (imageUrl.isEmpty()) {
        ToastUtil::show(QStringLiteral("上传失败，未获取到图片链接"));
        co_return false;
    }
    const QString thumbUrl = json::text(uploaded.value(QStringLiteral("thumbUrl")));
    // The header gives the decoded size without decoding a large picture on this thread.
    QImageReader reader(*path);
    QSize pixels = reader.size();
    // Some pictures do not tell their size up front; those are decoded in full to get it.
    if (!pixels.isValid())
        pixels = reader.read().size();
    // Leaves by exception before the save request, so a sticker without usable dimensions is not
    // stored.
    if (!pixels.isValid() || pixels.isEmpty())
        throw std::runtime_error("图片无法解码");
    QJsonObject body;
    body.insert(QStringLiteral("name"), QStringLiteral("自定义表情"));
    body.insert(QStringLiteral("imageUrl"), imageUrl);
    // The full picture stands in for a missing thumbnail, so the saved record has both addresses
    // filled.
    body.insert(QStringLiteral("thumbUrl"), thumbUrl.isEmpty() ? imageUrl : thumbUrl);
    body.insert(QStringLiteral("width"), pixels.width());
    body.insert(QStringLiteral("height"), pixels.height());
    co_await ApiClient::instance().post(QStringLiteral("/user/sticker/save"), QJsonValue(body));
    ToastUtil::show(QStringLiteral("添加成功"));
    co_return true;
}

} // namespace

// The preview's picture: the record's large image at 120 x 120, or the broken-image mark.
class ChatStickerPreviewImage final : public QWidget {
public:
    ChatStickerPreviewImage(const ChatStickerImages &images, QWidget *parent)
        : QWidget(parent)
        , _images(images)
    {
        setObjectName(QStringLiteral("chatStickerPreviewImage"));
        setFixedSize(kPreviewImage, kPreviewImage);
    }
    void setUrl(const QString &url)
    {
        _url = url;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QString key = ChatStickerImages::key(_url, kPreviewEdge);
        // As in the grid, looking the picture up also asks for it if it is missing. While it loads
        // neither branch draws and the area stays blank.
        if (const std::optional<QImage> picture = _images.find(_url, kPreviewEdge)) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), 8, 8);
            p.setClipPath(clip);
            drawFitted(p, *picture, QRectF(rect()));
        } else if (_url.isEmpty() || _images.failed.contains(key)) {
            AppIcon::paint(p, QStringLiteral("broken_image"), QRectF(20, 20, 80, 80), QColor(0xB0B3BF));
        }
    }

private:
    const ChatStickerImages &_images;
    QString _url;
};

ChatEmojiPicker::ChatEmojiPicker(int height, QWidget *parent)
    : QWidget(parent)
    , _height(height)
    , _images(std::make_unique<ChatStickerImages>())
{
    // Asked from a paint: the load starts on the next turn, not inside it.
    _images->fetch = [this](const QString &url, int edge) {
        // Having this as the context object makes Qt drop the call if the picker is destroyed
        // first. Several paints may queue the same picture before the first call runs;
        // _fetchImage() turns the repeats away.
        QMetaObject::invokeMethod(this, [this, url, edge] { _fetchImage(url, edge); }, Qt::QueuedConnection);
    };
    setObjectName(QStringLiteral("chatEmojiPicker"));
    setFixedHeight(_height);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("chatEmojiPickerTabs"));
    bar->setFixedHeight(kTabBarHeight);
    auto *tabs = new QHBoxLayout(bar);
    tabs->setContentsMargins(12, 6, 12, 6);
    tabs->setSpacing(12);
    _emojiTab = new PickerTab(QStringLiteral("chatEmojiTab"), QStringLiteral("表情"),
                              QStringLiteral("sentiment_satisfied_alt"), bar);
    _stickerTab =
        new PickerTab(QStringLiteral("chatStickerTab"), QStringLiteral("贴纸"), QStringLiteral("favorite_border"), bar);
    tabs->addWidget(_emojiTab);
    tabs->addWidget(_stickerTab);
    tabs->addStretch(1);
    column->addWidget(bar);
    auto *divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("chatEmojiPickerDivider"));
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    column->addWidget(divider);

    const auto makeGrid = [this](const QString &objectName) {
        auto *grid = new QListView(this);
        grid->setObjectName(objectName);
        grid->setViewMode(QListView::IconMode);
        grid->setFlow(QListView::LeftToRight);
        grid->setWrapping(true);
        grid->setResizeMode(QListView::Adjust);
        grid->setMovement(QListView::Static);
        // Lets the view measure one item for all. This holds because both delegates return the
        // grid step for every index.
        grid->setUniformItemSizes(true);
        grid->setSelectionMode(QAbstractItemView::NoSelection);
        grid->setFocusPolicy(Qt::NoFocus);
        grid->setFrameShape(QFrame::NoFrame);
        // Scrolled by wheel or drag; a bar would take a column's room.
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        grid->setSpacing(0);
        grid->setMouseTracking(false);
        grid->viewport()->setAutoFillBackground(false);
        grid->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        // The viewport receives the mouse events and the resizes, so the filter has to sit there
        // and not on the list view. eventFilter() uses it for the long press and for new cell
        // sizes.
        grid->viewport()->installEventFilter(this);
        return grid;
    };
    _emojiGrid = makeGrid(QStringLiteral("chatEmojiGrid"));
    _emojiGrid->setModel(new EmojiGridModel(_emojiGrid));
    _emojiGrid->setItemDelegate(new EmojiDelegate(_emojiGrid));
    _stickerGrid = makeGrid(QStringLiteral("chatStickerGrid"));
    _stickerModel = new ChatStickerGridModel(_stickerGrid);
    _stickerGrid->setModel(_stickerModel);
    _stickerGrid->setItemDelegate(new StickerDelegate(*_images, _stickerGrid));

    _stack = new QStackedWidget(this);
    // Half a gap around the steps makes a whole gap at the panel's edges.
    for (const auto &[grid, gap] : {std::pair{_emojiGrid, kEmojiGap}, std::pair{_stickerGrid, kStickerGap}}) {
        auto *page = new QWidget(_stack);
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(gap / 2, gap / 2, gap / 2, gap / 2);
        pageLayout->addWidget(grid);
        _stack->addWidget(page);
    }
    column->addWidget(_stack, 1);

    connect(_emojiTab, &QAbstractButton::clicked, this, [this] { _selectTab(kEmojiTab); });
    connect(_stickerTab, &QAbstractButton::clicked, this, [this] { _selectTab(kStickerTab); });
    connect(_emojiGrid, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // Sends the character, or the name where the table has none.
        emit emojiSelected(index.data(Qt::UserRole).toString());
    });
    connect(_stickerGrid, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { _onStickerClicked(index.row()); });
    connect(_stickerGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatEmojiPicker::_onStickerScroll);

    // The preview covers the whole panel, above the tabs.
    _preview = new PreviewLayer([this] { _closePreview(); }, this);
    _preview->setObjectName(QStringLiteral("chatStickerPreview"));
    auto *card = new PreviewCard(_preview);
    card->setObjectName(QStringLiteral("chatStickerPreviewCard"));
    card->setFixedWidth(kPreviewCardWidth);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(20, 20, 20, 8);
    cardColumn->setSpacing(12);
    // Shares the picker's picture store with the grid, but under the keys of the larger decode
    // edge.
    _previewImage = new ChatStickerPreviewImage(*_images, card);
    cardColumn->addWidget(_previewImage, 0, Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    QPushButton *send = previewButton(QStringLiteral("chatStickerPreviewSend"), QStringLiteral("发送"), card);
    QPushButton *remove = previewButton(QStringLiteral("chatStickerPreviewDelete"), QStringLiteral("删除"), card);
    buttons->addWidget(send, 1);
    buttons->addWidget(remove, 1);
    cardColumn->addLayout(buttons);
    auto *previewColumn = new QVBoxLayout(_preview);
    previewColumn->addWidget(card, 0, Qt::AlignCenter);
    // The preview is in no layout of the panel. _showPreview() and resizeEvent() give it its
    // geometry.
    _preview->hide();
    connect(send, &QPushButton::clicked, this, [this] {
        // Copied before the signal, because a receiver may close the preview and thereby clear
        // _previewRecord, or may delete the whole picker. The guard pointer covers the second
        // case.
        const QJsonObject record = _previewRecord;
        QPointer<ChatEmojiPicker> self(this);
        emit stickerSelected(record);
        if (self)
            _closePreview();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // Copied first, since _closePreview() empties _previewRecord.
        const QJsonObject record = _previewRecord;
        _closePreview();
        _deleteSticker(record);
    });

    // The emoji page is the first in the stack, so the checked tab matches what is shown. Stickers
    // are not requested yet.
    _emojiTab->setChecked(true);
    _applyTheme();
}

// Defined here because the owning pointer needs the complete type of ChatStickerImages to delete
// it.
ChatEmojiPicker::~ChatEmojiPicker() = default;

const QList<QJsonObject> &ChatEmojiPicker::stickers() const
{
    return _stickerModel->stickers();
}

void ChatEmojiPicker::_selectTab(const QString &tab)
{
    _selectedTab = tab;
    const bool sticker = tab == kStickerTab;
    // Both tabs are set explicitly. They are checkable on their own, so clicking the tab that is
    // already selected would otherwise uncheck it.
    _emojiTab->setChecked(!sticker);
    _stickerTab->setChecked(sticker);
    _stack->setCurrentIndex(sticker ? 1 : 0);
    // The page just shown may have had no usable width before.
    _layoutGrids();
    // Loads on the first visit, and again on a later one as long as the list is empty, for example
    // after a failed request.
    if (sticker && _stickerModel->stickers().isEmpty())
        _loadStickers(true);
}

void ChatEmojiPicker::_loadStickers(bool refresh)
{
    // One request at a time. The scroll handler can call this many times near the end of the list,
    // and parallel calls would append the same page more than once.
    if (_loading)
        return;
    // Starts over at page 1. The list is emptied first, since pages are always appended.
    if (refresh) {
        _nextPage = 1;
        _noMore = false;
        _stickerModel->clear();
    }
    if (_noMore)
        return;
    _loading = true;
    // _loading is set before the coroutine starts, and the coroutine clears it on success and on
    // failure while the picker exists.
    runDetached(_doLoadStickers(_nextPage), QStringLiteral("ChatEmojiPicker.loadStickers"));
}

QCoro::Task<> ChatEmojiPicker::_doLoadStickers(int pageNo)
{
    QPointer<ChatEmojiPicker> self(this);
    try {
        QueryParams query;
        query.append({QStringLiteral("pageNo"), QString::number(pageNo)});
        query.append({QStringLiteral("pageSize"), QString::number(kPageSize)});
        const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/user/sticker/list"), query);
        // The picker may have been destroyed during the request; from here on its members are
        // used.
        if (!self)
            co_return;
        QList<QJsonObject> records;
        qint64 total = 0;
        if (data.isObject()) {
            const QJsonObject page = data.toObject();
            const QJsonValue list = page.value(QStringLiteral("records"));
            if (list.isArray()) {
                for (const QJsonValue &record : list.toArray()) {
                    // Entries that are not objects are skipped, so the page can add fewer stickers
                    // than the server listed.
                    if (record.isObject())
                        records << record.toObject();
                }
            }
            total = json::toInt(page.value(QStringLiteral("total")), 0);
        }
        _stickerModel->append(records);
        _loading = false;
        // Moves on after a success and not after an error, so a failed page is the one asked for
        // next time.
        ++_nextPage;
        // Paging ends on an empty page or once the list has reached the total. With a total of 45
        // and 40 stickers held, 40 >= 45 is false and scrolling asks for more. A total of 0 ends
        // paging after this page.
        _noMore = records.isEmpty() || _stickerModel->stickers().size() >= total;
        // Fetches the pictures of the whole page now, without waiting for each cell to be painted.
        for (const QJsonObject &record : std::as_const(records))
            _fetchImage(gridUrl(record), kGridEdge);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [_loadStickers] ERROR: %1 ======").arg(errorMessage(e)));
        // The error may also arrive after the picker is gone, and then there is no flag to clear.
        if (self)
            _loading = false;
    }
}

void ChatEmojiPicker::_uploadAndSaveSticker()
{
    // The toasts outlive the panel: a picture once uploaded is saved even when the panel went away.
    _actions.start([] { return addSticker(); }, {QString(), QStringLiteral("添加表情失败: "), true},
                   [this](bool saved) {
                       // Reads the list again from page 1 instead of adding a row, so the new
                       // sticker comes with the record the server keeps, including the id that
                       // deleting needs.
                       if (saved)
                           _loadStickers(true);
                   });
}

void ChatEmojiPicker::_deleteSticker(const QJsonObject &record)
{
    // A record without an id cannot be named in the delete request, so nothing is asked or sent.
    const std::optional<QString> id = json::textOf(record.value(QStringLiteral("id")));
    if (!id || id->isEmpty())
        return;
    // The coroutine takes the id by value. A reference to this local would dangle once the
    // coroutine is suspended and this method has returned.
    runDetached(_doDeleteSticker(*id), QStringLiteral("ChatEmojiPicker.deleteSticker"));
}

QCoro::Task<> ChatEmojiPicker::_doDeleteSticker(QString id)
{
    const std::function<bool()> shown = _actions.guard([] { return true; });
    const std::optional<bool> yes =
        co_await ModalUtil::showConfirmDialog(this, QStringLiteral("删除表情"), QStringLiteral("确定要删除这个自定义表情吗？"),
                                              QStringLiteral("删除"), QStringLiteral("取消"), true);
    // shown() must be tested first: the dialog is awaited, and _actions below may be used only
    // while the picker exists. A dialog closed without an answer counts as no.
    if (!shown() || !yes.value_or(false))
        co_return;
    _actions.start(
        [id] {
            // Encoded so that the id stays a single path segment: "a/b" becomes "a%2Fb".
            return ApiClient::instance().del(QStringLiteral("/user/sticker/delete/") +
                                             QString::fromLatin1(QUrl::toPercentEncoding(id)));
        },
        {QStringLiteral("删除成功"), QStringLiteral("删除失败: "), true}, [this, id] { _stickerModel->removeId(id); });
}

void ChatEmojiPicker::_onStickerClicked(int row)
{
    if (row == 0) {
        _uploadAndSaveSticker();
        return;
    }
    // Row 1 is sticker 0. The bound is checked against the current list before the record is read.
    if (row - 1 < _stickerModel->stickers().size())
        emit stickerSelected(_stickerModel->stickers().at(row - 1));
}

void ChatEmojiPicker::_showPreview(const QJsonObject &record)
{
    // The preview keeps its own copy, so its buttons still act on this sticker if the list is
    // reloaded or cleared meanwhile.
    _previewRecord = record;
    _previewShown = true;
    const QString url = previewUrl(record);
    _previewImage->setUrl(url);
    // Starts the load without waiting for the first paint. If the picture is already cached or
    // loading, this does nothing.
    _fetchImage(url, kPreviewEdge);
    _preview->setGeometry(rect());
    _preview->show();
    // Puts the layer above its sibling widgets, the tabs and the grids.
    _preview->raise();
}

void ChatEmojiPicker::_closePreview()
{
    _previewShown = false;
    // Drops the record, which is why the button handlers copy it first.
    _previewRecord = {};
    _preview->hide();
}

void ChatEmojiPicker::_onStickerScroll()
{
    const QScrollBar *bar = _stickerGrid->verticalScrollBar();
    // With a maximum of 1000 and an extent of 200, loading would start from position 800. The test
    // stays true for further scrolling there; _loadStickers() ignores the extra calls while a page
    // is loading or when no more are left.
    if (bar->value() >= bar->maximum() - kLoadMoreExtent)
        _loadStickers(false);
}

void ChatEmojiPicker::_fetchImage(const QString &url, int edge)
{
    const QString key = ChatStickerImages::key(url, edge);
    // Nothing to do for an empty address, an earlier failure, a load under way or a picture in the
    // cache. The failure test also breaks a loop, since a finished load repaints, and painting
    // asks again for what is missing.
    if (url.isEmpty() || _images->failed.contains(key) || _images->loading.contains(key)
        || NetworkImageLoader::instance().cached(url, QSize(edge, edge)))
        return;
    // Marked before the load starts, so a second request for the same key is turned away from now
    // on.
    _images->loading.insert(key);
    runDetached(_doFetchImage(url, edge), QStringLiteral("ChatEmojiPicker.fetchImage"));
}

QCoro::Task<> ChatEmojiPicker::_doFetchImage(QString url, int edge)
{
    // Address and edge are the coroutine's own copies and outlive the caller. The picker might
    // not, so it is watched through a guard pointer.
    QPointer<ChatEmojiPicker> self(this);
    const std::optional<QImage> image = co_await NetworkImageLoader::instance().load(url, QSize(edge, edge));
    if (!self)
        co_return;
    const QString key = ChatStickerImages::key(url, edge);
    // The loading and failed sets are brought up to date before the repaints below, so those
    // paints see the final state.
    _images->loading.remove(key);
    // One the cache could not keep is not fetched on every paint.
    if (!image || image->isNull() || !NetworkImageLoader::instance().cached(url, QSize(edge, edge)))
        _images->failed.insert(key);
    // The result may belong to either view, so both are repainted.
    _stickerGrid->viewport()->update();
    _previewImage->update();
}

void ChatEmojiPicker::_layoutGrids()
{
    // Square cells: the width shared out over the columns, each step a cell and a gap.
    const auto fit = [](QListView *grid, int columns) {
        // A viewport 361 wide with 8 columns gives a step of 360 / 8 = 45, so the row ends one
        // pixel short of the edge. At 360 wide the step is 359 / 8 = 44, since 45 would fill the
        // row to its last pixel and wrap it. A page not laid out yet may have no width and is left
        // for a later call.
        const int width = grid->viewport()->width();
        if (width <= 0)
            return;
        // The list wraps a row whose last step reaches the viewport's last pixel.
        const int step = std::max(1, (width - 1) / columns);
        // An unchanged step is not set again, which spares the view a new layout of its items.
        if (grid->gridSize() != QSize(step, step))
            grid->setGridSize(QSize(step, step));
    };
    fit(_emojiGrid, kEmojiColumns);
    fit(_stickerGrid, kStickerColumns);
}

void ChatEmojiPicker::_applyTheme()
{
    const AppTheme &theme = themeOf(this);
    // Found by object name, as are the two buttons below, so a name changed in the constructor
    // must be changed here too.
    if (auto *divider = findChild<QWidget *>(QStringLiteral("chatEmojiPickerDivider"))) {
        QPalette pal = divider->palette();
        pal.setColor(QPalette::Window, theme.dividerColor);
        divider->setPalette(pal);
    }
    // The colour is written into the style sheet as text and does not follow the theme by itself,
    // so the sheets are rebuilt on each palette change.
    const QString button = QStringLiteral("QPushButton { border: none; background: transparent; font-size: 15px;"
                                          " padding: 8px 0; color: %1; }");
    if (auto *send = findChild<QPushButton *>(QStringLiteral("chatStickerPreviewSend")))
        send->setStyleSheet(button.arg(theme.primaryColor.name()));
    if (auto *remove = findChild<QPushButton *>(QStringLiteral("chatStickerPreviewDelete")))
        remove->setStyleSheet(button.arg(theme.dangerColor.name()));
}

bool ChatEmojiPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _emojiGrid->viewport() || watched == _stickerGrid->viewport()) {
        // Queued, so that the new grid size is set after the view has finished handling its own
        // resize. This also covers a grid whose page is resized later than the panel.
        if (event->type() == QEvent::Resize)
            QMetaObject::invokeMethod(this, &ChatEmojiPicker::_layoutGrids, Qt::QueuedConnection);
    }
    if (watched != _stickerGrid->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        // Each press starts clean: a timer or a long-press mark left by an earlier one must not
        // act on this one.
        _longPress.reset();
        _longPressed = false;
        if (me->button() != Qt::LeftButton)
            break;
        const QModelIndex index = _stickerGrid->indexAt(me->position().toPoint());
        // Empty space and the add tile have no sticker to preview, so no timer starts.
        if (!index.isValid() || index.row() == 0)
            break;
        _pressPos = me->position().toPoint();
        // A plain index could point to another sticker if the list changes while the timer runs.
        // The persistent one follows its row and turns invalid when that row is removed.
        const QPersistentModelIndex pressed(index);
        _longPress = Clock::current().singleShot(std::chrono::milliseconds(kLongPressMs), [this, pressed] {
            _longPress.reset();
            if (!pressed.isValid())
                return;
            // Set before the preview opens and read at the release, which then does not count as a
            // click.
            _longPressed = true;
            _showPreview(pressed.data(Qt::UserRole).toJsonObject());
        });
        break;
    }
    case QEvent::MouseMove:
        // Counts horizontal plus vertical distance: a move by 5 and 3 makes 8 and keeps the long
        // press, 5 and 4 makes 9 and cancels it. A drag to scroll therefore does not open a
        // preview.
        if (_longPress && (static_cast<QMouseEvent *>(event)->position().toPoint() - _pressPos).manhattanLength() >
                              kTapSlop)
            _longPress.reset();
        break;
    case QEvent::MouseButtonRelease:
        // Letting go before the time is up cancels the preview, and the event goes on to the view
        // as an ordinary click.
        _longPress.reset();
        // The viewport took the press, so it also gets this release, although the preview now
        // covers it. Returning true keeps the release from the view, which then emits no clicked
        // signal and no sticker is sent.
        if (_longPressed) {
            // The press opened the preview: it is not also a tap.
            _longPressed = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ChatEmojiPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), panelColor(isDarkMode(this)));
}

void ChatEmojiPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the preview over the whole panel, also while it is hidden.
    _preview->setGeometry(rect());
    _layoutGrids();
}

void ChatEmojiPicker::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The divider's palette and the button styles hold fixed colours and must be set again. The
    // rest of the panel reads the theme each time it paints.
    if (event->type() == QEvent::PaletteChange)
        _applyTheme();
}
