/*
 * Finds users and groups by keyword, shows one user's card and sends that user a friend request.
 * What is visible follows from state: view() and content() derive it from the target, the search
 * flags and the busy action, and _showView applies it, so a change of that state has to be
 * followed by _showView. Searches are coroutines stamped with _generation, and an answer with an
 * old stamp is dropped. _entries and the model's rows match by index, which lets a tap on a row
 * find its JSON entry.
 */
#include "features/contacts/pages/add_friend_page.h"

#include "core/common/async.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/auth/services/auth_api_service.h"
#include "features/contacts/providers/contacts_provider.h"
#include "features/contacts/services/contacts_api_service.h"
#include "features/contacts/widgets/add_friend_results_delegate.h"
#include "features/contacts/widgets/add_friend_results_model.h"
#include "features/contacts/widgets/contacts_paint.h"
#include "features/contacts/widgets/frosted_card.h"
#include "features/contacts/widgets/tap_area.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/navigation/page_route.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/list_row_painting.h"
#include "shared/widgets/spinner.h"
#include "shared/widgets/vip_name_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace contacts_paint;
using add_friend_rows::Relation;

namespace {

constexpr int kTopPictureHeight = 240;
// The card starts 60 pixels above the lower edge of the 240 high top picture, so the gradient
// shows through its upper part.
constexpr int kCardTop = 180;
constexpr int kAvatarSize = 68;
constexpr int kAvatarBorder = 3;

// The white back chevron over the top picture.
class BackChevron final : public TapArea {
public:
    BackChevron(std::function<void()> onTap, QWidget *parent)
        : TapArea(std::move(onTap), parent)
    {
        setFixedSize(40, 40);
        setAccessibleName(QStringLiteral("返回"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppIcon::paint(p, QStringLiteral("arrow_back_ios_new"), QRectF(10, 10, 20, 20), Qt::white);
    }
};

// The full-width pill in the accent gradient.
class GradientButton final : public TapArea {
public:
    GradientButton(QString label, std::function<void()> onTap, QWidget *parent)
        : TapArea(std::move(onTap), parent)
        , _label(std::move(label))
    {
        setFixedHeight(48);
        setAccessibleName(_label);
    }
    // Dims the pill without disabling it; a tap while busy is turned away by the check in
    // sendRequest.
    void setBusy(bool busy)
    {
        _busy = busy;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(_busy ? 0.6 : 1.0);
        p.setPen(Qt::NoPen);
        p.setBrush(accent(rect()));
        p.drawRoundedRect(rect(), 24, 24);
        p.setPen(Qt::white);
        p.setFont(pixelFont(font(), 16, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, _label);
    }

private:
    QString _label;
    bool _busy = false;
};

// The avatar's ring in the card colour and the round gender mark at its lower right.
class AvatarRing final : public QWidget {
public:
    explicit AvatarRing(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kAvatarSize + 2 * kAvatarBorder, kAvatarSize + 2 * kAvatarBorder);
    }
    // The update also repaints the child GenderMark, which keeps no copy of the flag and reads it
    // through paintGender.
    void setMale(bool male)
    {
        _male = male;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(themeOf(this).cardColor);
        p.drawRoundedRect(rect(), 16, 16);
    }
    void paintGender(QPainter &p) const
    {
        // In the 74 pixel ring the mark spans 54 to 74 both ways, and the inset of 4 leaves a 12
        // pixel icon.
        const QRectF mark(width() - 20, height() - 20, 20, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(_male ? QColor(0x38, 0x77, 0xFF) : QColor(0xFF, 0x4A, 0x5C));
        p.drawEllipse(mark);
        AppIcon::paint(p, _male ? QStringLiteral("male") : QStringLiteral("female"), mark.adjusted(4, 4, -4, -4),
                       Qt::white);
    }
    friend class GenderMark;

private:
    bool _male = true;
};

// Over the avatar, so the picture never covers it.
class GenderMark final : public QWidget {
public:
    explicit GenderMark(AvatarRing *ring)
        : QWidget(ring)
        , _ring(ring)
    {
        setGeometry(ring->rect());
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _ring->paintGender(p);
    }

private:
    AvatarRing *_ring;
};

// The details view: the top picture, the frosted card and its content.
class DetailsView final : public QWidget {
public:
    explicit DetailsView(QWidget *parent)
        : QWidget(parent)
    {
        setAutoFillBackground(false);
    }
    // Set by the page once the card, the ring and the chevron it moves exist; it is empty before
    // that, hence the test in resizeEvent.
    std::function<void()> onResized;

    // What lies under the card, painted the same way the view paints itself.
    void paintBackdrop(QPainter &p, const QRect &area) const
    {
        const AppTheme &theme = themeOf(this);
        // Coordinates are the view's own, and only this fill keeps to `area`. A caller that paints
        // onto something else must translate its painter first, as _updateBackdrop does.
        p.fillRect(area, theme.pageBackground);
        // No top picture is bundled: the accent gradient with soft light spots, so
        // that the frosted card has something to blur.
        const QRect top(0, 0, width(), kTopPictureHeight);
        QLinearGradient g(top.topLeft(), top.bottomRight());
        g.setColorAt(0, QColor(0x56, 0xE3, 0x7E));
        g.setColorAt(0.5, QColor(0x3B, 0xC6, 0xD9));
        g.setColorAt(1, QColor(0x38, 0x77, 0xFF));
        p.fillRect(top, g);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 60));
        // With its centre at 190 and a radius of 90 the spot runs from 100 to 280 and crosses the
        // card's top edge at 180; the second one, from 145 to 285, crosses it too.
        p.drawEllipse(QPointF(width() * 0.8, 190), 90, 90);
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawEllipse(QPointF(width() * 0.15, 215), 70, 70);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBackdrop(p, rect());
        p.setPen(Qt::white);
        p.setFont(pixelFont(font(), 18, QFont::Bold));
        p.drawText(QRect(0, 12, width(), 40), Qt::AlignCenter, QStringLiteral("添加Kesto友"));
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (onResized)
            onResized();
    }
};

QWidget *levelIconsRow(const add_friend_rows::TargetCard &c, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    for (const QString &name : add_friend_rows::levelIcons(c.crowns, c.suns, c.moons, c.stars)) {
        auto *icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("levelIcon_") + name);
        icon->setFixedSize(14, 14);
        const QPixmap pixmap(QStringLiteral(":/assets/icons/common/%1.png").arg(name));
        if (!pixmap.isNull())
            icon->setPixmap(pixmap.scaled(QSize(14, 14) * icon->devicePixelRatioF(), Qt::KeepAspectRatio,
                                          Qt::SmoothTransformation));
        // The pixmap is scaled to device pixels, 28 wide at a ratio of 2, but carries no ratio of
        // its own; scaled contents fit it back into the 14 pixel label.
        icon->setScaledContents(true);
        box->addWidget(icon);
    }
    return row;
}

// QLabel guesses the format by default, so a name or keyword containing tags would be drawn as
// rich text. Labels that show outside text go through here.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

AddFriendPage::AddFriendPage(ProviderContainer &ref, std::optional<QString> userId, int source, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _userId(std::move(userId))
    , _source(source)
{
    setObjectName(QStringLiteral("AddFriendPage"));
    // Its pages are added in the order search 0, details 1, loading 2. _showView selects them by
    // these numbers, so the order here and the switch there must change together.
    _views = new QStackedWidget(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_views);

    // ---- search view
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(12);
    _field = new QLineEdit(body);
    _field->setObjectName(QStringLiteral("addFriendSearchField"));
    SearchBarWidget::Options bar;
    bar.hintText = QStringLiteral("用户ID/靓号");
    bar.showSearchButton = true;
    bar.onChanged = [this](const QString &text) { _onSearchTextChange(text); };
    bar.onSearch = [this]() {
        _searchText = _field->text();
        _onSearch();
    };
    _searchBar = new SearchBarWidget(_field, bar, body);
    column->addWidget(_searchBar);

    // Holds the tip at 0, the spinner at 1 and the results at 2, again selected by number in
    // _showView. The tip page serves the idle, empty and failed states alike.
    _contentStack = new QStackedWidget(body);
    auto *tipPage = new QWidget;
    auto *tipBox = new QVBoxLayout(tipPage);
    tipBox->addStretch(1);
    auto *picture = new QLabel(tipPage);
    picture->setObjectName(QStringLiteral("addFriendTipPicture"));
    picture->setAlignment(Qt::AlignCenter);
    // No tip picture is bundled; the drawn icon stands in for it.
    picture->setPixmap(AppIcon::pixmap(QStringLiteral("search_off"), 72, QColor(0x9E, 0x9E, 0x9E)));
    tipBox->addWidget(picture, 0, Qt::AlignHCenter);
    _tip = plainLabel(QString(), tipPage);
    _tip->setObjectName(QStringLiteral("addFriendTip"));
    _tip->setAlignment(Qt::AlignCenter);
    _tip->setWordWrap(true);
    _tip->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(themeOf(this).hintColor.name()));
    tipBox->addWidget(_tip);
    auto *retry = new QPushButton(QStringLiteral("重试"), tipPage);
    retry->setObjectName(QStringLiteral("addFriendRetry"));
    retry->setFlat(true);
    retry->setCursor(Qt::PointingHandCursor);
    retry->hide();
    connect(retry, &QPushButton::clicked, this, [this]() {
        // Repeats the search that failed, not what the field holds now: after "abc" failed and
        // "abcd" was typed without searching, this looks for "abc" again.
        _searchText = _lastKeyword;
        _onSearch();
    });
    _retry = retry;
    tipBox->addWidget(retry, 0, Qt::AlignHCenter);
    tipBox->addStretch(2);
    _contentStack->addWidget(tipPage);

    auto *spinnerPage = new QWidget;
    auto *spinnerBox = new QVBoxLayout(spinnerPage);
    spinnerBox->addWidget(new Spinner(32, spinnerPage), 0, Qt::AlignCenter);
    _contentStack->addWidget(spinnerPage);

    _model = new AddFriendResultsModel(this);
    _delegate = new AddFriendResultsDelegate(this);
    _list = new QListView;
    _list->setObjectName(QStringLiteral("addFriendResults"));
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    // The view measures one row and uses that height for the rest, so the delegate must give rows
    // the same size.
    _list->setUniformItemSizes(true);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->viewport()->setAutoFillBackground(false);
    _list->setAutoFillBackground(false);
    // Taps are handled in eventFilter, which works out from the position whether the row or its
    // button was hit.
    _list->viewport()->installEventFilter(this);
    _contentStack->addWidget(_list);
    column->addWidget(_contentStack, 1);

    AppScaffold::Options scaffold;
    scaffold.constrainOnDesktop = true;
    _views->addWidget(new AppScaffold(body, new CustomAppBar(QStringLiteral("添加Kesto友/群")), scaffold));

    // ---- details view
    auto *details = new DetailsView(nullptr);
    _details = details;
    _detailsBack = new BackChevron([this]() { leaveDetails(); }, details);
    _detailsBack->setObjectName(QStringLiteral("addFriendDetailsBack"));
    _card = new FrostedCard(details);
    _cardScroll = new QScrollArea(_card);
    _cardScroll->setFrameShape(QFrame::NoFrame);
    _cardScroll->setWidgetResizable(true);
    _cardScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _cardScroll->setAutoFillBackground(false);
    _cardScroll->viewport()->setAutoFillBackground(false);
    _cardContent = new QWidget;
    _cardScroll->setWidget(_cardContent);
    // setWidget turns the fill on; the frosted card must show through.
    _cardContent->setAutoFillBackground(false);
    auto *cardBox = new QVBoxLayout(_cardContent);
    // The ring starts 32 above the card and is 74 high, so it reaches 42 into it. The margin of 34
    // + 16 = 50 leaves 8 pixels between the ring and the name row.
    cardBox->setContentsMargins(20, kAvatarSize / 2 + 16, 20, 20);
    cardBox->setSpacing(10);
    // A child of the view rather than of the card, because it sticks out above the card's top edge
    // and a child would be clipped there.
    _avatarHolder = new AvatarRing(details);
    new GenderMark(static_cast<AvatarRing *>(_avatarHolder));
    _message = new QPlainTextEdit(QStringLiteral("你好"));
    _message->setObjectName(QStringLiteral("addFriendMessage"));
    _message->setPlaceholderText(QStringLiteral("请输入验证内容"));
    _message->setFixedHeight(120);
    _send = new GradientButton(QStringLiteral("添加Kesto友"), [this]() { sendRequest(); }, nullptr);
    _send->setObjectName(QStringLiteral("addFriendSend"));
    // Places the children by hand, since the ring overlaps the card and no layout does that. The
    // height is held at 0 when the view is shorter than kCardTop. The backdrop comes last because
    // it is rendered from the card's new position and size.
    details->onResized = [this]() {
        const int w = _details->width();
        _detailsBack->move(8, 12);
        _card->setGeometry(0, kCardTop, w, qMax(0, _details->height() - kCardTop));
        _cardScroll->setGeometry(_card->rect());
        _avatarHolder->move((w - _avatarHolder->width()) / 2, kCardTop - 32);
        _avatarHolder->raise();
        _updateBackdrop();
    };
    _views->addWidget(details);

    // ---- the spinner while the target loads
    auto *loading = new QWidget;
    auto *loadingBox = new QVBoxLayout(loading);
    loadingBox->addWidget(new Spinner(36, loading), 0, Qt::AlignCenter);
    _views->addWidget(loading);

    _actions.onBusyChanged([this](Action action, bool busy) {
        if (action == Action::send)
            static_cast<GradientButton *>(_send)->setBusy(busy);
    });
    // Ends in _showView, which touches both stacks, the tip, the retry button and the model, so it
    // can only run once these are built.
    _resetSearch();
    if (_userId)
        _loadTargetUser(*_userId);
    _showView();

    // A request approved while its result shows: the friend's mark replaces the waiting one.
    friendsStreamProvider(_ref).observe(this, [this](const FriendsValue &) {
        // Without rows there are no marks to renew. The current generation is passed along so that
        // a search started meanwhile discards this result.
        if (_model->rowCount() > 0)
            runDetached(_refreshRelations(_generation), QStringLiteral("AddFriendPage.relations"));
    });
}

AddFriendPage::~AddFriendPage() = default;

QWidget *AddFriendPage::searchButton() const
{
    return static_cast<SearchBarWidget *>(_searchBar)->searchButton();
}

QString AddFriendPage::_myId() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? user->userId : QString();
}

AddFriendPage::View AddFriendPage::view() const
{
    // Loading is tested first, so a running load hides a target that is already set.
    if (_actions.isBusy(Action::loadTarget))
        return View::loadingTarget;
    return _targetUser ? View::details : View::search;
}

AddFriendPage::Content AddFriendPage::content() const
{
    // The order matters: _onSearch leaves the old rows in the model, and testing this flag first
    // keeps them hidden behind the spinner until the new answer is in.
    if (_isSearching)
        return Content::searching;
    if (_model->rowCount() > 0)
        return Content::results;
    // Tested before the empty result, because a failed search sets _noResult as well.
    if (_hasSearched && _searchError)
        return Content::failed;
    return _hasSearched && _noResult ? Content::noResult : Content::idle;
}

QString AddFriendPage::tipText() const
{
    return _tip->text();
}

add_friend_rows::TargetCard AddFriendPage::card() const
{
    return add_friend_rows::cardOf(_targetUser.value_or(QJsonObject()));
}

// ---- search

void AddFriendPage::_resetSearch()
{
    // Disowns a search still on its way: when its answer arrives, the number no longer matches and
    // the cleared page stays cleared.
    ++_generation;
    _entries.clear();
    _model->clear();
    _noResult = false;
    _searchError.reset();
    _hasSearched = false;
    _lastKeyword.clear();
    _isSearching = false;
    _showView();
}

void AddFriendPage::_onSearchTextChange(const QString &text)
{
    _searchText = text;
    _model->setSearchText(text);
    // Typing alone starts no search. Only a field that is empty or all blanks has an effect here,
    // and it brings back the idle tip.
    if (text.trimmed().isEmpty())
        _resetSearch();
}

void AddFriendPage::_onSearch()
{
    const QString keyword = _searchText.trimmed();
    if (keyword.isEmpty()) {
        _resetSearch();
        return;
    }
    _isSearching = true;
    _noResult = false;
    _searchError.reset();
    _hasSearched = true;
    _lastKeyword = keyword;
    // From here on answers to earlier searches are stale, even when they arrive after this one's.
    const int generation = ++_generation;
    _showView();
    runDetached(_doSearch(keyword, _myId(), generation), QStringLiteral("AddFriendPage.search"));
}

// The arguments are taken by value because the coroutine goes on after _onSearch has returned and
// its locals are gone.
QCoro::Task<> AddFriendPage::_doSearch(QString keyword, QString myId, int generation)
{
    QPointer<AddFriendPage> self(this);
    QList<AddFriendResultsModel::Row> rows;
    QList<QJsonObject> entries;
    std::optional<QString> failure;
    try {
        const QJsonArray answer = co_await ContactsApiService::searchUsers(keyword, myId);
        for (const QJsonValue &v : add_friend_rows::keptEntries(answer, myId)) {
            // One entry and one row are appended per pass, so row n of the list and _entries.at(n)
            // describe the same hit. Skipping one of the two would make taps open the wrong
            // target.
            entries << v.toObject();
            AddFriendResultsModel::Row row;
            row.hit = add_friend_rows::hitOf(entries.last());
            rows << row;
        }
    } catch (const std::exception &e) {
        // Not every failure comes with a toast (a bare server error has none): the page says it.
        failure = errorMessage(e);
    }
    // The page may have been destroyed during the wait, so `self` is tested before any member is
    // used. If generation 4 answers while 5 is running, it leaves at once: the flags now belong to
    // 5, and clearing _isSearching would hide its spinner.
    if (!self || self->_generation != generation)
        co_return;
    self->_isSearching = false;
    self->_noResult = failure || rows.isEmpty();
    self->_searchError = failure;
    self->_entries = std::move(entries);
    // Passes the text typed by now, which may differ from the keyword searched for, to match what
    // _onSearchTextChange gives the model.
    self->_model->setRows(std::move(rows), self->_searchText);
    self->_showView();
    // The rows are already on screen at this point; their marks follow when the local store has
    // answered.
    co_await self->_refreshRelations(generation);
}

QCoro::Task<> AddFriendPage::_refreshRelations(int generation)
{
    QPointer<AddFriendPage> self(this);
    // Everything the loop needs is copied before the first co_await, as the page can disappear
    // during any of them. The members are not touched again until `self` has been tested.
    const QString me = _myId();
    const QList<AddFriendResultsModel::Row> rows = _model->rows();
    const QSet<QString> requested = _requestedUserIds;
    if (rows.isEmpty())
        co_return;
    QList<Relation> relations;
    try {
        for (const AddFriendResultsModel::Row &row : rows) {
            Relation r = Relation::none;
            if (!me.isEmpty() && !row.hit.id.isEmpty()) {
                if (row.hit.isUser) {
                    const std::optional<FriendEntity> f = co_await AppDatabase::instance().getFriend(me, row.hit.id);
                    // A friend row flagged as deleted counts as no friend, so the hit can be added
                    // again; a group that was quit is treated the same way below.
                    if (f && !f->deleted)
                        r = Relation::friendAdded;
                } else {
                    const std::optional<GroupSummaryEntity> g =
                        co_await AppDatabase::instance().getGroupSummary(me, row.hit.id);
                    if (g && !g->quit)
                        r = Relation::joined;
                }
            }
            // The store has the first word: a requested user who has become a friend keeps
            // friendAdded. Waiting is known only for requests sent from this page object, since
            // _requestedUserIds is filled in sendRequest.
            if (r == Relation::none && row.hit.isUser && requested.contains(row.hit.id))
                r = Relation::waiting;
            // One relation per row in row order, Relation::none included, because setRelations
            // gets no ids to match them by.
            relations << r;
        }
    } catch (const std::exception &) {
        // An unreadable store shows no marks; the buttons still work.
        co_return;
    }
    // A newer search may have replaced the rows meanwhile, and these relations would then be put
    // on other hits.
    if (!self || self->_generation != generation)
        co_return;
    self->_model->setRelations(relations);
}

void AddFriendPage::_onShowUserInfo(int rowIndex)
{
    // An index outside _entries is ignored, and so is an entry whose type and nested object do not
    // agree, such as type 1 without a "user" object.
    if (rowIndex < 0 || rowIndex >= _entries.size())
        return;
    const QJsonObject entry = _entries.at(rowIndex);
    const int type = add_friend_rows::exactType(entry);
    // By the layout, not the router: on the desktop this page is a dialog, and a router page
    // would open beneath it, unseen.
    if (type == 1 && entry.value(QStringLiteral("user")).isObject()) {
        const QString id = json::text(entry.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")));
        PageRoute::push(this, QStringLiteral("/user_profile"),
                        {{QStringLiteral("id"), id}, {QStringLiteral("source"), QStringLiteral("1")}});
    } else if (type == 2 && entry.value(QStringLiteral("group")).isObject()) {
        const QString id = json::text(entry.value(QStringLiteral("group")).toObject().value(QStringLiteral("id")));
        PageRoute::push(this, QStringLiteral("/group_info"), {{QStringLiteral("id"), id}});
    }
}

// A user opens in the details view straight from the search answer, without another request. A
// group has no details view here, so its button leads to the same info page as a tap on the row.
void AddFriendPage::_onAddFriend(int rowIndex)
{
    if (rowIndex < 0 || rowIndex >= _entries.size())
        return;
    const QJsonObject entry = _entries.at(rowIndex);
    const int type = add_friend_rows::exactType(entry);
    if (type == 1 && entry.value(QStringLiteral("user")).isObject())
        _setTarget(entry.value(QStringLiteral("user")).toObject());
    else if (type == 2 && entry.value(QStringLiteral("group")).isObject())
        _onShowUserInfo(rowIndex);
}

// ---- details

void AddFriendPage::_loadTargetUser(const QString &userId)
{
    // An answer without a user shows a toast and still goes through _setTarget, which then falls
    // back to the search view, as a failed request does.
    _actions.run(
        Action::loadTarget, [userId] { return AuthApiService::findUserById(userId); },
        {QString(), QStringLiteral("获取用户信息失败: ")},
        [this](std::optional<QJsonObject> user) {
            if (!user)
                ToastUtil::show(QStringLiteral("未找到对应的用户信息"));
            _setTarget(std::move(user));
        },
        [this] { _setTarget(std::nullopt); });
    // view() asks _actions whether loadTarget is busy, so the view is chosen after the run has
    // been started.
    _showView();
}

// Both ways through the details pass here. A target rebuilds the card before it is shown; no
// target returns to the search view, where the marks are renewed so that a request just sent
// appears as waiting.
void AddFriendPage::_setTarget(std::optional<QJsonObject> user)
{
    _targetUser = std::move(user);
    if (_targetUser)
        _rebuildDetails();
    else
        runDetached(_refreshRelations(_generation), QStringLiteral("AddFriendPage.relations"));
    _showView();
}

// Builds the card anew for each target and also after a palette or style change, because the
// colours are written into style sheets and name options as fixed values.
void AddFriendPage::_rebuildDetails()
{
    const add_friend_rows::TargetCard c = card();
    auto *box = static_cast<QVBoxLayout *>(_cardContent->layout());
    // The message field and the button outlive the targets; the rest is this target's.
    _message->setParent(nullptr);
    // Both must leave the layout before the loop below, which gives every widget it still finds
    // there to deleteLater.
    _send->setParent(nullptr);
    while (QLayoutItem *item = box->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        // takeAt hands the item over to the caller. Spacers have no widget, but their items need
        // deleting all the same.
        delete item;
    }

    for (QObject *child : _avatarHolder->children()) {
        // The cast spares the GenderMark, which is created once in the constructor. deleteLater
        // keeps the child list unchanged while it is being walked; an immediate delete would
        // remove entries under the loop.
        if (auto *old = qobject_cast<OrvaneAvatar *>(child))
            old->deleteLater();
    }
    const QString avatarUrl = c.avatar;
    auto *avatar = new OrvaneAvatar(avatarUrl, c.frame, kAvatarSize, c.name, false, _avatarHolder);
    avatar->setObjectName(QStringLiteral("addFriendAvatar"));
    avatar->setGeometry(kAvatarBorder, kAvatarBorder, kAvatarSize, kAvatarSize);
    // A new child is stacked on top of its siblings and would cover the gender mark.
    avatar->lower();
    avatar->show();
    static_cast<AvatarRing *>(_avatarHolder)->setMale(c.male);
    if (c.seeded) {
        // Without a picture: the pattern seeded from the target, drawn into the avatar's place.
        QPixmap seeded(QSize(kAvatarSize, kAvatarSize));
        seeded.fill(Qt::transparent);
        QPainter p(&seeded);
        list_row_painting::paintSeeded(p, seeded.rect(), c.seed, false);
        p.end();
        // Owned by the avatar, so it goes away with it when the next target arrives.
        auto *pattern = new QLabel(avatar);
        pattern->setObjectName(QStringLiteral("addFriendSeededAvatar"));
        pattern->setGeometry(avatar->rect());
        pattern->setPixmap(seeded);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(avatar->rect()), OrvaneAvatar::kRadius, OrvaneAvatar::kRadius);
        // The pattern is a square pixmap; the mask cuts it to the avatar's corner radius.
        pattern->setMask(QRegion(clip.toFillPolygon().toPolygon()));
        pattern->show();
    }

    auto *nameRow = new QWidget;
    auto *nameBox = new QHBoxLayout(nameRow);
    nameBox->setContentsMargins(0, 0, 0, 0);
    nameBox->setSpacing(4);
    nameBox->addStretch(1);
    VipNameText::Options nameOptions;
    nameOptions.vipLevel = c.vipLevel;
    nameOptions.isLiang = c.isLiang;
    nameOptions.font = pixelFont(font(), 18, QFont::Bold);
    nameOptions.baseColor = themeOf(this).largeBodyColor;
    auto *name = new VipNameText(c.name, nameOptions, nameRow);
    name->setObjectName(QStringLiteral("addFriendName"));
    nameBox->addWidget(name);
    QStringList badges;
    if (c.isLiang)
        badges << QStringLiteral("lianghao");
    if (!c.vipBadge.isEmpty())
        badges << c.vipBadge;
    if (c.official)
        badges << QStringLiteral("official");
    for (const QString &type : std::as_const(badges)) {
        auto *badge = new UserBadge(type, 20, nameRow);
        badge->setObjectName(QStringLiteral("badge_") + type);
        nameBox->addWidget(badge);
    }
    nameBox->addStretch(1);
    box->addWidget(nameRow);

    auto *levelRow = new QWidget;
    auto *levelBox = new QHBoxLayout(levelRow);
    levelBox->setContentsMargins(0, 0, 0, 0);
    levelBox->setSpacing(6);
    levelBox->addStretch(1);
    auto *level = plainLabel(QStringLiteral("等级:") + c.level, levelRow);
    level->setObjectName(QStringLiteral("addFriendLevel"));
    levelBox->addWidget(level);
    auto *icons = levelIconsRow(c, levelRow);
    icons->setObjectName(QStringLiteral("addFriendLevelIcons"));
    levelBox->addWidget(icons);
    levelBox->addStretch(1);
    box->addWidget(levelRow);

    // The premium number replaces the id on screen only. sendRequest uses c.id in either case.
    auto *id = plainLabel(QStringLiteral("ID: ") + (c.premium.isEmpty() ? c.id : c.premium), nullptr);
    id->setObjectName(QStringLiteral("addFriendId"));
    id->setAlignment(Qt::AlignCenter);
    id->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(themeExt(this).subTextColor.name()));
    box->addWidget(id);
    box->addSpacing(12);

    auto *label = plainLabel(QStringLiteral("加Kesto友验证消息"), nullptr);
    label->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px;"));
    box->addWidget(label);
    box->addWidget(_message);
    box->addSpacing(12);
    box->addWidget(_send);
    box->addStretch(1);
    // Changing the parent hides a widget, so both have to be shown again after a rebuild.
    _message->show();
    _send->show();
}

void AddFriendPage::_updateBackdrop()
{
    // The card has no height when the view is no taller than kCardTop, and a painter cannot open
    // on an empty pixmap.
    if (!_card || _card->width() <= 0 || _card->height() <= 0)
        return;
    auto *details = static_cast<DetailsView *>(_details);
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels: a 400 by 500 card at a ratio of 2 needs 800 by 1000. With the ratio
    // set on the pixmap, the painting below stays in the view's logical units.
    QPixmap behind(_card->size() * dpr);
    behind.setDevicePixelRatio(dpr);
    QPainter p(&behind);
    // Moves the view's point at the card's top left corner, (0, 180), to (0, 0) in the pixmap, so
    // gradient and spots line up with what surrounds the card.
    p.translate(-_card->pos());
    details->paintBackdrop(p, QRect(_card->pos(), _card->size()));
    p.end();
    _card->setBackdrop(behind);
}

void AddFriendPage::sendRequest()
{
    // Keeps a second tap from sending the request twice while the first is running.
    if (_actions.isBusy(Action::send) || !_targetUser)
        return;
    const add_friend_rows::TargetCard c = card();
    // A target without a numeric id would be asked about user 0.
    if (!json::parseInt(c.id)) {
        ToastUtil::show(QStringLiteral("发送申请失败: 用户ID无效"));
        return;
    }
    // Kept as a copy because the target can be cleared while the request is running, and the id
    // recorded afterwards must be the one asked for.
    const QString targetId = c.id;
    _actions.run(
        Action::send,
        [targetId, remark = _message->toPlainText().trimmed(), source = _source] {
            return AuthApiService::applyFriend(targetId, remark, source);
        },
        {QStringLiteral("已发送加好友申请"), QStringLiteral("发送申请失败: ")},
        [this, targetId] {
            // Has to come before _setTarget, whose refresh copies this set to mark the user as
            // waiting.
            _requestedUserIds.insert(targetId);
            if (_userId)
                _closePage();
            else
                _setTarget(std::nullopt);
        });
}

void AddFriendPage::leaveDetails()
{
    // A page opened for one user has no search to go back to, so it closes; otherwise the results
    // reappear as they were left.
    if (_userId)
        _closePage();
    else
        _setTarget(std::nullopt);
}

void AddFriendPage::_closePage()
{
    if (PageNavigator *nav = ResponsiveUtil::nearestNavigator(this); nav && nav->canPop())
        nav->pop({});
}

// ---- view

void AddFriendPage::_showView()
{
    // Reads state and changes only widgets, so calling it more often than needed does no harm. The
    // first two views return early because the search content is hidden behind them.
    switch (view()) {
    case View::loadingTarget:
        _views->setCurrentIndex(2);
        return;
    case View::details:
        _views->setCurrentIndex(1);
        return;
    case View::search:
        _views->setCurrentIndex(0);
        break;
    }
    const Content shown = content();
    // Reading the error is valid here: content() returns failed only when _searchError is set.
    _tip->setText(shown == Content::failed ? QStringLiteral("搜索失败: ") + *_searchError
                                           : add_friend_rows::noDataTip(_hasSearched, _noResult, _lastKeyword));
    _retry->setVisible(shown == Content::failed);
    switch (shown) {
    case Content::searching:
        _contentStack->setCurrentIndex(1);
        break;
    case Content::results:
        _contentStack->setCurrentIndex(2);
        break;
    case Content::idle:
    case Content::noResult:
    case Content::failed:
        _contentStack->setCurrentIndex(0);
        break;
    }
}

bool AddFriendPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint pos = me->position().toPoint();
        const QModelIndex index = _list->indexAt(pos);
        // Other buttons and releases below the last row fall through to the list's own handling.
        if (me->button() == Qt::LeftButton && index.isValid()) {
            const AddFriendResultsModel::Row &row = _model->rowAt(index.row());
            // A user can be added only while there is no relation, a group until it is joined.
            // Where no button applies, a tap in its place opens the info page like the rest of the
            // row.
            const bool hasButton = row.hit.isUser ? row.relation == Relation::none : row.relation != Relation::joined;
            if (hasButton && AddFriendResultsDelegate::buttonRect(_list->visualRect(index)).contains(pos))
                _onAddFriend(index.row());
            else
                _onShowUserInfo(index.row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AddFriendPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A change event can arrive before the card is built. The backdrop is a stored picture
    // containing the page background, so it has to be rendered again when the palette changes.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && _card) {
        _updateBackdrop();
        if (_targetUser)
            _rebuildDetails();
    }
}
