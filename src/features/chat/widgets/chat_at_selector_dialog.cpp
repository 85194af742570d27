/*
 * Lets the user choose whom a group message mentions, from a searchable list that can start with
 * an everyone entry. The static rules turn the members, the at-all permission and the keyword into
 * candidate rows; the model holds those rows and the delegate paints them. The dialog owns the
 * selection as a list of ids and pushes a copy to the model after a change, so filtering the rows
 * does not lose marks. A click on a row goes to the dialog, which toggles the id and renews the
 * marks and the count on the confirm button. The awaiting caller gets its answer through finished,
 * which closes the sheet entry.
 */
#include "features/chat/widgets/chat_at_selector_dialog.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/list_row_painting.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/search_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using list_row_painting::pixelFont;

namespace {

// Travels through the selection like a member id, so the caller finds "-1" in the result when
// everyone was picked.
const QString kEveryoneId = QStringLiteral("-1");
const QString kEveryoneName = QStringLiteral("全体成员");

} // namespace

// ------------------------------------------------------------------ model

void ChatAtCandidateModel::setRows(QList<AtCandidate> rows)
{
    // The id serves as the row's key, so it has to be unique among the candidates.
    replaceRows(_rows, std::move(rows), [](const AtCandidate &c) { return c.id; });
}

void ChatAtCandidateModel::setSelected(QStringList selected)
{
    // The model keeps its own copy for painting; the dialog's list remains the one that is edited
    // and returned.
    _selected = std::move(selected);
    // With no rows the last index would be -1, so nothing is announced. Otherwise the whole range
    // is, because the old and new selections are not compared.
    if (!_rows.isEmpty())
        emit dataChanged(index(0), index(int(_rows.size()) - 1), {SelectedRole});
}

int ChatAtCandidateModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent reports zero.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ChatAtCandidateModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const AtCandidate &row = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.name;
    case IdRole:
        return row.id;
    case SelectedRole:
        // Computed on request from the id list rather than stored in the row, so a toggle needs no
        // change to the candidates.
        return _selected.contains(row.id);
    case EveryoneRole:
        return row.isEveryone;
    case AvatarRole:
        return row.avatarUrl;
    case SeedRole:
        return row.seed;
    default:
        return {};
    }
}

// ------------------------------------------------------------------ delegate

ChatAtCandidateDelegate::ChatAtCandidateDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , _view(view)
    , _pictures(this, [this](const QString &) {
        // The string passed in is ignored and the whole viewport repainted, so no row has to be
        // looked up for a picture.
        if (_view)
            _view->viewport()->update();
    })
{
}

QSize ChatAtCandidateDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The everyone entry carries its divider below it.
    const bool everyone = index.data(ChatAtCandidateModel::EveryoneRole).toBool();
    // 61 pixels for the everyone row and 60 for a member. The width is whatever the view offers.
    return {option.rect.width(), kRowHeight + (everyone ? 1 : 0)};
}

void ChatAtCandidateDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view itself is see-through (its palette reads dark): the picker carries the theme.
    const QWidget *w = _view && _view->parentWidget() ? _view->parentWidget() : option.widget;
    const AppTheme &theme = themeOf(w);
    const bool everyone = index.data(ChatAtCandidateModel::EveryoneRole).toBool();
    const QString name = index.data(Qt::DisplayRole).toString();
    QRect rect = option.rect;
    // Drops the divider's extra pixel again, so that avatar, name and mark are centred in 60
    // pixels as in the member rows.
    if (everyone)
        rect.setHeight(kRowHeight);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(rect, list_row_painting::withAlpha(theme.largeBodyColor, 0.04));

    const QRect avatar(rect.left() + 16, rect.top() + (rect.height() - kAvatar) / 2, kAvatar, kAvatar);
    QPainterPath circle;
    circle.addEllipse(QRectF(avatar));
    // An inner save and restore confines the circular clip to the avatar. Without it the name and
    // the mark, which lie outside the circle, would be cut away.
    p->save();
    p->setClipPath(circle);
    if (everyone) {
        p->fillRect(avatar, QColor(0xFF, 0x95, 0x00));
        AppIcon::paint(*p, QStringLiteral("groups"), QRectF(avatar).adjusted(9, 9, -9, -9), Qt::white);
    } else {
        const QString url = index.data(ChatAtCandidateModel::AvatarRole).toString();
        // Without an address no picture is requested. Whether an address exists is also passed on
        // separately, so a picture that is not there yet can be told from a member who has none.
        const std::optional<QImage> picture =
            url.isEmpty() ? std::nullopt : _pictures.network(url, OrvaneAvatar::decodeSizeFor(kAvatar));
        list_row_painting::paintAvatar(*p, avatar, picture, !url.isEmpty(), name,
                                       index.data(ChatAtCandidateModel::SeedRole).toString(), false,
                                       themeExt(w).primaryColor, option.font);
    }
    p->restore();

    // Name and mark are placed from opposite ends. In a row 360 wide starting at 0, the mark
    // begins at 359 - 16 - 20 = 323 and the name at 16 + 40 + 12 = 68, which leaves 323 - 12 - 68
    // = 243 pixels for the text. In a very narrow row the width stops at 0 instead of turning
    // negative.
    const QRect mark(rect.right() - 16 - kMark, rect.top() + (rect.height() - kMark) / 2, kMark, kMark);
    const int left = avatar.right() + 1 + 12;
    const QRect text(left, rect.top(), std::max(0, mark.left() - 12 - left), rect.height());
    const QFont font = pixelFont(option.font, 15);
    p->setFont(font);
    p->setPen(theme.largeBodyColor);
    p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(font).elidedText(name, Qt::ElideRight, text.width()));

    if (index.data(ChatAtCandidateModel::SelectedRole).toBool()) {
        const QList<QColor> colors = AppThemes::accentGradient();
        // Runs upwards: the first accent colour sits at the bottom edge and the last at the top.
        QLinearGradient fill(QPointF(mark.center().x(), mark.bottom()), QPointF(mark.center().x(), mark.top()));
        // Spreads the stops evenly, so three colours land on 0, 0.5 and 1. A single colour is put
        // at 0 because the division would otherwise be 0 by 0.
        for (int i = 0; i < colors.size(); ++i)
            fill.setColorAt(colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1), colors.at(i));
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawEllipse(QRectF(mark));
        AppIcon::paint(*p, QStringLiteral("check"), QRectF(mark).adjusted(3, 3, -3, -3), Qt::white);
    } else {
        p->setPen(QPen(theme.mediumBodyColor, 1.5));
        p->setBrush(Qt::NoBrush);
        // Half of the 1.5 pen falls outside the ellipse; the inset of 1 keeps the ring within the
        // mark's square.
        p->drawEllipse(QRectF(mark).adjusted(1, 1, -1, -1));
    }
    if (everyone) {
        p->setPen(QPen(theme.dividerColor, 1));
        // With the row's top at 0, rect.bottom() is 59, so the line lies at 60.5, the middle of
        // the extra pixel that sizeHint added.
        p->drawLine(QPointF(option.rect.left() + 16, rect.bottom() + 1.5),
                    QPointF(option.rect.right() - 16, rect.bottom() + 1.5));
    }
    p->restore();
}

// ------------------------------------------------------------------ rules

QString ChatAtSelectorDialog::displayName(const GroupMemberEntity &member)
{
    // The remark wins over the shown nickname, and the user id is the last resort. The search
    // matches this same result, so a member with a remark is found by the remark and not by the
    // nickname behind it.
    if (member.remarkNickName && !member.remarkNickName->isEmpty())
        return *member.remarkNickName;
    if (!member.showNickName.isEmpty())
        return member.showNickName;
    return member.memberUserId;
}

QString ChatAtSelectorDialog::keywordOf(const QString &searchText)
{
    // Gives the form that the matching below relies on: "  Al " becomes "al", and mere blanks
    // become empty, which means no filter.
    return searchText.trimmed().toLower();
}

bool ChatAtSelectorDialog::showsEveryone(bool canAtAll, const QString &keyword)
{
    // Both comparisons are case-sensitive, so the keyword must come from keywordOf. "al" finds the
    // entry through "all" and "全体" through its name; without the permission no keyword brings it
    // up.
    return canAtAll
        && (keyword.isEmpty() || kEveryoneName.contains(keyword) || QStringLiteral("all").contains(keyword));
}

AtCandidate ChatAtSelectorDialog::candidateOf(const GroupMemberEntity &member)
{
    AtCandidate c;
    c.id = member.memberUserId;
    c.name = displayName(member);
    const QString &head = member.headImage;
    // Fills one of the two fields: a value starting with "http" is an address, anything else
    // becomes the placeholder's seed. An empty value for member 42 gives "seed_42", so the seed
    // stays the same from one filtering to the next.
    if (head.startsWith(QLatin1String("http")))
        c.avatarUrl = head;
    else
        c.seed = head.isEmpty() ? QStringLiteral("seed_") + member.memberUserId : head;
    return c;
}

QList<AtCandidate> ChatAtSelectorDialog::candidates(const QList<GroupMemberEntity> &members, bool canAtAll,
                                                    const QString &keyword)
{
    QList<AtCandidate> rows;
    // Goes in ahead of the members, which then keep the order in which they were given.
    if (showsEveryone(canAtAll, keyword)) {
        AtCandidate everyone;
        everyone.id = kEveryoneId;
        everyone.name = kEveryoneName;
        everyone.isEveryone = true;
        rows << everyone;
    }
    for (const GroupMemberEntity &m : members) {
        if (m.quit)
            continue;
        if (!keyword.isEmpty() && !displayName(m).toLower().contains(keyword))
            continue;
        rows << candidateOf(m);
    }
    return rows;
}

QString ChatAtSelectorDialog::confirmText(int count)
{
    // Three picks read "确定(3)". The count is that of the whole selection, including ids whose rows
    // are filtered out.
    return QStringLiteral("确定(") + QString::number(count) + QLatin1Char(')');
}

// ------------------------------------------------------------------ the picker

ChatAtSelectorDialog::ChatAtSelectorDialog(QList<GroupMemberEntity> members, QStringList selectedIds, bool canAtAll,
                                           QWidget *parent)
    : QWidget(parent)
    , _members(std::move(members))
    , _canAtAll(canAtAll)
    , _selected(std::move(selectedIds))
{
    setObjectName(QStringLiteral("chatAtSelector"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 16);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 8, 0);
    _close = new QToolButton(this);
    _close->setObjectName(QStringLiteral("atClose"));
    _close->setAutoRaise(true);
    _close->setIconSize(QSize(22, 22));
    _close->setFixedSize(40, 40);
    _close->setCursor(Qt::PointingHandCursor);
    _close->setAccessibleName(QStringLiteral("关闭"));
    auto *title = new QLabel(QStringLiteral("选择要提醒的人"), this);
    title->setObjectName(QStringLiteral("atTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    _title = title;
    _clean = new QToolButton(this);
    _clean->setObjectName(QStringLiteral("atClean"));
    _clean->setText(QStringLiteral("清空"));
    _clean->setAutoRaise(true);
    _clean->setMinimumSize(40, 40);
    _clean->setCursor(Qt::PointingHandCursor);
    header->addWidget(_close);
    header->addWidget(title, 1);
    header->addWidget(_clean);
    column->addLayout(header);

    SearchField::Look searchLook;
    searchLook.height = 38;
    // The colours are functions of the widget, so they take the theme at the time they are called
    // instead of fixing today's values here.
    searchLook.fill = [](const QWidget &w) {
        return themeOf(&w).isDark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 10);
    };
    searchLook.iconSide = 18;
    searchLook.iconLeft = 12;
    searchLook.iconColour = [](const QWidget &w) { return themeOf(&w).mediumBodyColor; };
    // Left margin, icon and gap: 12 + 18 + 6 = 36. It has to follow iconLeft and iconSide if those
    // change.
    searchLook.textLeft = 12 + 18 + 6;
    searchLook.right = 12;
    searchLook.textPx = 14;
    searchLook.textColour = [](const QWidget &w) { return themeOf(&w).largeBodyColor; };
    searchLook.ownClearMark = false;
    _searchBox = new SearchField(QStringLiteral("搜索"), searchLook, this);
    _searchBox->setObjectName(QStringLiteral("atSearchBox"));
    _search = _searchBox->lineEdit();
    _search->setObjectName(QStringLiteral("atSearch"));
    auto *searchWrap = new QHBoxLayout;
    searchWrap->setContentsMargins(16, 8, 16, 8);
    searchWrap->addWidget(_searchBox);
    column->addLayout(searchWrap);

    _model = new ChatAtCandidateModel(this);
    _list = new QListView(this);
    _list->setObjectName(QStringLiteral("atList"));
    _list->setModel(_model);
    // The view does not take ownership of a delegate through this call; the delegate is freed
    // because its constructor makes the view its parent.
    _list->setItemDelegate(new ChatAtCandidateDelegate(_list));
    _list->setFrameShape(QFrame::NoFrame);
    // The everyone row is one pixel taller than the others, so the view must ask for the size row
    // by row.
    _list->setUniformItemSizes(false);
    _list->setMouseTracking(true);
    // The view's own selection is switched off because _selected holds the marks. Clicks are still
    // reported.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->viewport()->setAutoFillBackground(false);
    column->addWidget(_list, 1);

    _confirm = dialog_style::gradientButton(confirmText(int(_selected.size())), this);
    _confirm->setObjectName(QStringLiteral("atConfirm"));
    _confirm->setFixedHeight(46);
    auto *confirmRow = new QHBoxLayout;
    confirmRow->setContentsMargins(16, 12, 16, 0);
    confirmRow->addWidget(_confirm);
    column->addLayout(confirmRow);

    // Sends nothing rather than the current selection, so toggles made so far are dropped.
    connect(_close, &QToolButton::clicked, this, [this] { emit finished(std::nullopt); });
    connect(_clean, &QToolButton::clicked, this, &ChatAtSelectorDialog::_onClean);
    // The button also works with an empty selection, which is then reported as an empty list and
    // not as a cancellation.
    connect(_confirm, &QPushButton::clicked, this, [this] { emit finished(_selected); });
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        _keyword = keywordOf(text);
        _refilter();
    });
    // Toggles by id, since a row number means a different member once the keyword changes.
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        _onToggleMember(index.data(ChatAtCandidateModel::IdRole).toString());
    });
    // The first fill, with an empty keyword, also shows the marks of the ids passed in. Theming
    // comes last because it uses the buttons, the title and the list created above.
    _refilter();
    _applyTheme();
}

ChatAtSelectorDialog::~ChatAtSelectorDialog() = default;

void ChatAtSelectorDialog::_refilter()
{
    // Rows go in first, so that the marks are announced for the new range. _selected is not
    // filtered: a member hidden by the keyword stays picked and is marked again when the row
    // returns.
    _model->setRows(candidates(_members, _canAtAll, _keyword));
    _model->setSelected(_selected);
}

void ChatAtSelectorDialog::_onToggleMember(const QString &id)
{
    // Removal doubles as the test for presence. A new id goes to the end, which keeps the order of
    // picking: with a and b chosen, tapping a twice gives b, a. The everyone id follows the same
    // path and can stand beside members.
    if (!_selected.removeOne(id))
        _selected.append(id);
    _model->setSelected(_selected);
    _confirm->setText(confirmText(int(_selected.size())));
}

void ChatAtSelectorDialog::_onClean()
{
    // Empties the whole selection, including members the keyword hides at the moment. The picker
    // stays open and the keyword is kept.
    _selected.clear();
    _model->setSelected(_selected);
    _confirm->setText(confirmText(0));
}

void ChatAtSelectorDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), themeOf(this).cardColor);
}

void ChatAtSelectorDialog::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The close icon and the style sheets have their colours baked in, so they must be rebuilt
    // when the palette changes.
    if (event->type() == QEvent::PaletteChange)
        _applyTheme();
}

void ChatAtSelectorDialog::_applyTheme()
{
    const AppTheme &theme = themeOf(this);
    const QColor body = theme.largeBodyColor;
    _close->setIcon(AppIcon::icon(QStringLiteral("close"), 22, body));
    _title->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 600;").arg(body.name()));
    _clean->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 15px; border: none; }")
                              .arg(theme.primaryColor.name()));
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    update();
}

QCoro::Task<std::optional<QStringList>> ChatAtSelectorDialog::pick(QWidget *context, QList<GroupMemberEntity> members,
                                                                   QStringList selectedIds, bool canAtAll)
{
    // The context is used only before the first suspension, so it need not outlive the open sheet.
    // The arguments are taken by value for the same reason.
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer)
        co_return std::nullopt;
    auto *picker = new ChatAtSelectorDialog(std::move(members), std::move(selectedIds), canAtAll);
    OverlayEntry::Options options;
    options.cornerRadius = kSheetRadius;
    options.barrierLabel = QStringLiteral("ChatAtSelector");
    // Worked out once on opening: a window 800 high gives a sheet of 680.
    const int height = int(context->window()->height() * kSheetHeightFactor);
    OverlayEntry *entry = layer->showSheet(picker, height, options);
    // The entry is the connection's context object, so the lambda is not called once the entry is
    // gone.
    QObject::connect(picker, &ChatAtSelectorDialog::finished, entry,
                     [entry](const std::optional<QStringList> &result) {
                         entry->close(result ? QVariant(*result) : QVariant());
                     });
    const QVariant result = co_await entry->result();
    // An invalid variant stands for closing without confirming. An empty list makes a valid one,
    // so confirming with nobody picked returns an empty list, and callers can tell the two apart.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toStringList();
}
