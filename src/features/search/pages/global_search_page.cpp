/*
 * Builds the friend and group search page and runs its searches. A text change, a submit or the
 * first show hands a keyword to _startSearch, which gives it a new generation number and detaches
 * _doSearch; that coroutine fills the model only while its number is still the current one. Which
 * widget the stack shows is derived in body() from the loading flag, the field text and the model,
 * so code that changes one of these has to end in _updateBody.
 */
#include "features/search/pages/global_search_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/provider_container.h"
#include "core/common/session_id_util.h"
#include "core/database/app_database.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/search/widgets/global_search_delegate.h"
#include "features/search/widgets/global_search_model.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/page_route.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/empty_state.h"
#include "shared/widgets/search_widgets.h"
#include "shared/widgets/spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The strings are taken by value so that they live in the coroutine frame across both waits.
// Posting early works because a QCoro task starts running when it is called, not when it is
// awaited.
QCoro::Task<GlobalSearchHits> searchStore(QString userId, QString keyword)
{
    // Both reads are posted before either is awaited, so the worker runs them back to back.
    AppDatabase &db = AppDatabase::instance();
    QCoro::Task<QList<FriendEntity>> friends = db.searchFriendsByKeyword(userId, keyword);
    QCoro::Task<QList<GroupSummaryEntity>> groups = db.searchGroupsByKeyword(userId, keyword);
    GlobalSearchHits hits;
    hits.friends = co_await std::move(friends);
    hits.groups = co_await std::move(groups);
    co_return hits;
}

} // namespace

// Returned by reference so that it can be assigned. The one object is shared by all pages and read
// anew at each search, so a replacement takes effect from the next search on.
GlobalSearchPage::Search &GlobalSearchPage::search()
{
    static Search s;
    return s;
}

GlobalSearchPage::GlobalSearchPage(ProviderContainer &ref, QString keyword, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _keyword(std::move(keyword))
{
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 10, 12, 10);
    barRow->setSpacing(8);
    auto *back = _back = new QToolButton(bar);
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setAccessibleName(QStringLiteral("back"));
    back->setFixedSize(32, 32);
    _field = new SearchField(QStringLiteral("搜索"), bar);
    auto *cancel = new QPushButton(QStringLiteral("取消"), bar);
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    barRow->addWidget(back);
    barRow->addWidget(_field, 1);
    barRow->addWidget(cancel);
    column->addWidget(bar);
    connect(back, &QToolButton::clicked, this, &GlobalSearchPage::_close);
    connect(cancel, &QPushButton::clicked, this, &GlobalSearchPage::_close);

    _stack = new QStackedWidget(this);
    _spinner = new Spinner(Spinner::stepping(), _stack);
    _state = new EmptyState(EmptyState::searchHint(), _stack);
    _model = new GlobalSearchModel(this);
    _delegate = new GlobalSearchDelegate(this);
    _delegate->setAccountId(_userId());
    _list = new QListView(_stack);
    _list->setModel(_model);
    GlobalSearchDelegate::setUpView(_list, _delegate);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) { activateRow(index.row()); });
    _stack->addWidget(_spinner);
    _stack->addWidget(_state);
    _stack->addWidget(_list);
    column->addWidget(_stack, 1);

    // The initial text is not a change: the first search waits for the first paint.
    searchField()->setText(_keyword);
    connect(searchField(), &QLineEdit::textChanged, this, &GlobalSearchPage::_onTextChanged);
    connect(searchField(), &QLineEdit::returnPressed, this, &GlobalSearchPage::submit);
    _applyTheme();
    _updateBody();
}

GlobalSearchPage::~GlobalSearchPage() = default;

QLineEdit *GlobalSearchPage::searchField() const
{
    return _field->lineEdit();
}

// An empty id stands for nobody signed in; _doSearch then ends without asking the store.
QString GlobalSearchPage::_userId() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? user->userId : QString();
}

// A page can be shown many times, but only the first show searches and takes the focus. The timer
// has the page as its context, so it does not fire once the page is gone.
void GlobalSearchPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_shownOnce)
        return;
    _shownOnce = true;
    QTimer::singleShot(0, this, [this]() {
        if (!_keyword.isEmpty()) {
            // What the opening search looked for counts as searched: spaces typed around it start nothing.
            _lastQuery = _keyword.trimmed();
            _startSearch(_keyword);
        }
        searchField()->setFocus();
    });
}

// The back icon is drawn in a colour of the theme, so it has to be made again when the palette
// changes.
void GlobalSearchPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        _applyTheme();
}

void GlobalSearchPage::_applyTheme()
{
    const AppTheme &theme = themeOf(this);
    _back->setIcon(AppIcon::icon(QStringLiteral("arrow_back_ios_new"), 20, theme.inkColor));
}

void GlobalSearchPage::_onTextChanged()
{
    // Comparing trimmed texts means that going from "ann" to "ann " starts no search, but the body
    // is still refreshed.
    const QString query = searchField()->text().trimmed();
    if (query == _lastQuery) {
        _updateBody();
        return;
    }
    _lastQuery = query;
    if (!query.isEmpty()) {
        _startSearch(query);
        return;
    }
    // A search still running for the text that was removed must not bring its list back.
    ++_generation;
    _model->setResults({}, {});
    // The dropped search will no longer clear the loading flag itself, so it is cleared here;
    // otherwise the spinner would stay.
    _setLoading(false);
}

void GlobalSearchPage::submit()
{
    const QString query = searchField()->text().trimmed();
    // Remembered here too, so that a later change which trims to the same text does not repeat
    // this search.
    _lastQuery = query;
    if (!query.isEmpty())
        _startSearch(query);
}

void GlobalSearchPage::_startSearch(QString keyword)
{
    ++_searchCount;
    // Raising the number as the search starts makes all earlier ones stale at that moment.
    runDetached(_doSearch(std::move(keyword), ++_generation), QStringLiteral("GlobalSearchPage.doSearch"));
}

// Runs on the page's own thread of control between waits, but the page may be deleted during one,
// so after the wait no member may be touched before self is checked. The parameters are copies for
// the same reason: the caller's strings may be gone.
QCoro::Task<> GlobalSearchPage::_doSearch(QString keyword, quint64 generation)
{
    QPointer<GlobalSearchPage> self(this);
    _setLoading(true);
    const QString userId = _userId();
    if (userId.isEmpty()) {
        _setLoading(false);
        co_return;
    }
    try {
        const Search &answer = search();
        QCoro::Task<GlobalSearchHits> task = answer ? answer(userId, keyword) : searchStore(userId, keyword);
        const GlobalSearchHits hits = co_await std::move(task);
        // self is tested first because _generation is itself a member of the page. Example: "a"
        // starts search 1 and "ab" search 2; if the answer to 1 comes last, 1 differs from 2 and
        // it is dropped, leaving the rows of "ab".
        if (!self || generation != _generation)
            co_return;
        _model->setResults(hits.friends, hits.groups);
        _setLoading(false);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [GlobalSearchPage] search failed: %1 ======").arg(QString::fromUtf8(e.what())));
        // A stale search that fails must leave the flag alone, since a newer one may still be
        // loading.
        if (self && generation == _generation)
            _setLoading(false);
    }
}

void GlobalSearchPage::_setLoading(bool loading)
{
    _loading = loading;
    _updateBody();
}

// Loading is tested first, so rows of an earlier keyword stay hidden while a new search runs.
GlobalSearchPage::Body GlobalSearchPage::body() const
{
    if (_loading)
        return Body::loading;
    if (searchField()->text().trimmed().isEmpty())
        return Body::hint;
    return _model->isEmpty() ? Body::empty : Body::results;
}

void GlobalSearchPage::_updateBody()
{
    // The delegate gets the field's present text, and gets it before the repaint below.
    _delegate->setKeyword(searchField()->text().trimmed());
    switch (body()) {
    case Body::loading:
        _stack->setCurrentWidget(_spinner);
        break;
    case Body::hint:
        _state->setContent({.glyph = QStringLiteral("search"), .hint = QStringLiteral("输入关键字搜索联系人、群聊")});
        _stack->setCurrentWidget(_state);
        break;
    case Body::empty:
        _state->setContent({.glyph = QStringLiteral("search_off"), .hint = QStringLiteral("没有找到相关结果")});
        _stack->setCurrentWidget(_state);
        break;
    case Body::results:
        _stack->setCurrentWidget(_list);
        // Making the list current does nothing when it already is, so the repaint is asked for
        // explicitly to bring in the new keyword.
        _list->viewport()->update();
        break;
    }
}

// Rows outside the model are ignored, as are rows that are neither a person nor a group. A group
// row holds a group id, which is turned into a session id for the chat route.
void GlobalSearchPage::activateRow(int row)
{
    if (row < 0 || row >= _model->rowCount())
        return;
    const GlobalSearchRow &r = _model->rowAt(row);
    if (r.kind == GlobalSearchRow::Kind::person)
        PageRoute::pushOnRouter(QStringLiteral("/user_profile"), {{QStringLiteral("id"), r.id}});
    else if (r.kind == GlobalSearchRow::Kind::group)
        PageRoute::pushOnRouter(QStringLiteral("/chat"), {{QStringLiteral("id"), SessionIdUtil::groupSessionId(r.id)}});
}

void GlobalSearchPage::_close()
{
    ResponsiveUtil::pop(this);
}

// The factory keeps a reference to the container, which must therefore outlive the registration.
// The page is made without a parent, so its owner is whoever calls the factory.
void registerGlobalSearchRoute(PageRegistry &registry, ProviderContainer &ref)
{
    registry.setPageFactory(QStringLiteral("/global_search"),
                            [&ref](const RouteArgs &args, const PageNavigation &) -> QWidget * {
                                return new GlobalSearchPage(ref, args.value(QStringLiteral("keyword")).toString());
                            });
}
