/*
 * Lists articles as cards that open and close, and loads them page by page. Dragging or wheeling
 * past the top leads to refresh, reaching the end to loadMore; both show their indicator and go
 * through _start, which admits one _fetchArticles at a time. The fetch updates _articles and the
 * page number, rebuilds the model's rows, picks skeleton or list, and then puts the indicator
 * away. A static cache shared by all instances lets a new page show articles before its own first
 * fetch.
 */
#include "features/discover/pages/security_academy_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/theme/app_themes.h"
#include "features/discover/services/security_academy_api_service.h"
#include "features/discover/widgets/academy_article_delegate.h"
#include "features/discover/widgets/academy_article_model.h"
#include "features/discover/widgets/academy_skeleton.h"
#include "shared/navigation/page_registry.h"
#include "shared/widgets/app_refresh_indicator.h"
#include "shared/widgets/list_gesture_controller.h"
#include "shared/widgets/page_header.h"

#include <QGridLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr int kHeaderHeight = 40;

// The hairline under the header.
class HeaderDivider final : public QWidget {
public:
    explicit HeaderDivider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The colour is looked up at each paint, so a repaint after a theme change is enough.
        p.fillRect(rect(), themeOf(this).dividerColor);
    }
};

} // namespace

QList<AcademyArticle> &SecurityAcademyPage::_cachedArticles()
{
    // Lives as long as the process, so it outlasts the page. Callers get a reference and write
    // through it.
    static QList<AcademyArticle> cache;
    return cache;
}

void SecurityAcademyPage::clearCacheForTests()
{
    _cachedArticles().clear();
}

SecurityAcademyPage::SecurityAcademyPage(PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _navigation(std::move(navigation))
{
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QWidget *header = pageHeader(this, QStringLiteral("安全学院"), _navigation);
    header->setFixedHeight(kHeaderHeight);
    column->addWidget(header);
    column->addWidget(new HeaderDivider(this));

    _pullHeader = AppRefreshIndicator::ballPulseHeader(this);
    _pullHeader->setObjectName(QStringLiteral("academyPullHeader"));
    // At height 0 the header stays in the layout unseen; pulling gives it height and pushes the
    // list down.
    _pullHeader->setFixedHeight(0);
    column->addWidget(_pullHeader);

    _stack = new QStackedWidget(this);
    _skeleton = new AcademySkeleton(_stack);
    _stack->addWidget(_skeleton);

    _listArea = new QWidget(_stack);
    auto *area = new QGridLayout(_listArea);
    area->setContentsMargins(0, 0, 0, 0);
    _model = new AcademyArticleModel(this);
    _list = new QListView(_listArea);
    _list->setObjectName(QStringLiteral("academyList"));
    _list->setModel(_model);
    // The delegate takes the model and the list, so both have to exist by now.
    _delegate = new AcademyArticleDelegate(_model, _list, this);
    _list->setItemDelegate(_delegate);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setResizeMode(QListView::Adjust);
    // Heights follow the width, and the empty state the height: every resize lays out again.
    _list->setWordWrap(true);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setFocusPolicy(Qt::NoFocus);
    _list->setAutoFillBackground(false);
    _list->viewport()->setAutoFillBackground(false);
    // Mouse and wheel events of a scroll area arrive at its viewport, so a filter on the list
    // itself would miss them.
    _list->viewport()->installEventFilter(this);
    area->addWidget(_list, 0, 0);
    // Drawn over the end of the list, so showing it never moves the list under the reader.
    _footer = AppRefreshIndicator::ballPulseFooter(_listArea);
    _footer->setObjectName(QStringLiteral("academyLoadMoreFooter"));
    _footer->setFixedHeight(0);
    area->addWidget(_footer, 0, 0, Qt::AlignBottom);
    _stack->addWidget(_listArea);
    column->addWidget(_stack, 1);

    _gestures = new ListGestureController(_list, BallPulseIndicator::kTriggerDistance, this);
    connect(_gestures, &ListGestureController::pullChanged, this, &SecurityAcademyPage::_pullTo);
    connect(_gestures, &ListGestureController::pullReleased, this, &SecurityAcademyPage::refresh);
    // eventFilter sees the release before the view emits clicked, so _tapMoved already describes
    // this press. The row for the empty state is not an article and ignores the tap.
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!_tapMoved && index.isValid() && _model->rowAt(index.row()).kind == AcademyArticleRow::articleRow)
            toggle(_model->rowAt(index.row()).key);
    });
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &SecurityAcademyPage::_checkEnd);

    // The first page of the last good refresh shows at once; the refresh after the first frame replaces it.
    if (!_cachedArticles().isEmpty()) {
        _articles = _cachedArticles();
        // With articles at hand there is nothing to wait for, so the skeleton is skipped.
        _loading = false;
    }
    _rebuildRows();
    _updateView();
}

SecurityAcademyPage::~SecurityAcademyPage() = default;

bool SecurityAcademyPage::showsSkeleton() const
{
    // After a failed first fetch _loading is false, so the list area with its empty row shows
    // instead of the skeleton.
    return _loading && _articles.isEmpty();
}

bool SecurityAcademyPage::offersLoadMore() const
{
    return !_fetching && _hasMore && !_articles.isEmpty();
}

void SecurityAcademyPage::refresh()
{
    // Checked here as well as in _start, or the header would open for a fetch that is not a
    // refresh.
    if (_fetching)
        return;
    _pullHeader->setFixedHeight(BallPulseIndicator::kTriggerDistance);
    _pullHeader->setState(BallPulseIndicator::State::loading);
    _start(true);
}

void SecurityAcademyPage::loadMore()
{
    if (!offersLoadMore())
        return;
    _footer->setFixedHeight(BallPulseIndicator::kTriggerDistance);
    _footer->setState(BallPulseIndicator::State::loading);
    _start(false);
}

void SecurityAcademyPage::_start(bool isRefresh)
{
    // One fetch at a time: the refresh after the first frame, a pull and a load-more never overlap.
    if (_fetching)
        return;
    // Raised before the coroutine runs, because the coroutine itself lowers it when it has its
    // answer.
    _fetching = true;
    _gestures->setRefreshing(true);
    runDetached(_fetchArticles(isRefresh), QStringLiteral("SecurityAcademyPage.fetch"));
}

QCoro::Task<> SecurityAcademyPage::_fetchArticles(bool isRefresh)
{
    // The page may be closed during the request, so nothing of it is touched after the wait until
    // this guard is checked.
    QPointer<SecurityAcademyPage> self(this);
    // Taken into effect only with the answer: a failed refresh leaves the next page as it was.
    const int page = isRefresh ? 1 : _pageNumber;
    QJsonValue reply;
    QString error;
    // Tells a failure apart from an answer that happens to be empty.
    bool answered = false;
    try {
        auto fetch = SecurityAcademyApiService::fetchArticlePage(page, AcademyArticles::kPageSize);
        reply = co_await std::move(fetch);
        answered = true;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!answered)
        debugPrint(QStringLiteral("====== [_fetchArticles] error: ") + error + QStringLiteral(" ======"));
    if (!self)
        co_return;
    _fetching = false;
    _gestures->setRefreshing(false);
    // Lowered on failure too, so _updateView leaves the skeleton either way.
    _loading = false;
    if (answered) {
        const AcademyArticles::Page got = AcademyArticles::pageOf(reply);
        // Cleared only with an answer in hand: a failed refresh leaves the shown articles
        // standing.
        if (isRefresh)
            _articles.clear();
        _articles += got.articles;
        _hasMore = got.hasMore();
        // A refresh asks for page 1 and leaves 2 as the next; a load of page 2 leaves 3. If that
        // load fails, 2 is asked for again.
        _pageNumber = page + 1;
        // Only a refresh writes the cache, so it never grows past one page. An empty refresh
        // leaves the earlier content in it.
        if (isRefresh && !_articles.isEmpty())
            _cachedArticles() = _articles;
    }
    ++_finishedFetches;
    _rebuildRows();
    _updateView();
    // A refresh ends as success or failed. A load-more that was answered also tells whether
    // further pages follow.
    if (isRefresh)
        _endRefresh(answered ? LoadEnd::success : LoadEnd::failed);
    else
        _endLoad(!answered ? LoadEnd::failed : _hasMore ? LoadEnd::success : LoadEnd::noMore);
    // A list shorter than the screen has its end in view: the footer loads on.
    if (answered)
        QTimer::singleShot(0, this, [self = QPointer<SecurityAcademyPage>(this)]() {
            if (!self)
                return;
            // The new rows' heights first, or the old end would read as reached.
            self->_list->doItemsLayout();
            self->_checkEnd();
        });
}

void SecurityAcademyPage::_endRefresh(LoadEnd end)
{
    _refreshController.refreshEnd = end;
    _pullHeader->setState(BallPulseIndicator::State::inactive);
    _pullHeader->setPullDistance(0);
    _pullHeader->setFixedHeight(0);
}

void SecurityAcademyPage::_endLoad(LoadEnd end)
{
    _refreshController.loadEnd = end;
    _footer->setState(BallPulseIndicator::State::inactive);
    _footer->setFixedHeight(0);
}

void SecurityAcademyPage::_pullTo(int distance)
{
    // During a fetch the header may stand open as the loading indicator, and a new pull must not
    // change its height.
    if (_fetching)
        return;
    _pullHeader->setPullDistance(distance);
    _pullHeader->setFixedHeight(distance);
}

void SecurityAcademyPage::_checkEnd()
{
    // While the skeleton shows, the hidden list says nothing about what the reader has reached.
    if (!offersLoadMore() || _stack->currentWidget() != _listArea)
        return;
    const QScrollBar *bar = _list->verticalScrollBar();
    // A list that fits the screen has value and maximum both at 0 and counts as being at its end.
    if (bar->value() >= bar->maximum())
        loadMore();
}

// The key is taken by value: the tap handler passes it from a model row, and _rebuildRows replaces
// those rows before the key is used again.
void SecurityAcademyPage::toggle(QString key)
{
    const bool expanded = !_expandedIds.contains(key);
    if (expanded)
        _expandedIds.insert(key);
    else
        _expandedIds.remove(key);
    // Rebuilt before the animation starts, so the delegate finds the row already in its new state.
    // The keys stay in _expandedIds over a refresh, so an article that comes back is still open.
    _rebuildRows();
    _delegate->animate(key, expanded);
}

void SecurityAcademyPage::_rebuildRows()
{
    QList<AcademyArticleRow> rows;
    rows.reserve(_articles.size() + 1);
    for (int i = 0; i < _articles.size(); ++i) {
        const AcademyArticle &a = _articles.at(i);
        const QString key = a.key();
        // The third value is the position counted from 1, so the article at index 0 gets 1.
        rows.append(AcademyArticleRow{AcademyArticleRow::articleRow, key, i + 1, _expandedIds.contains(key), a});
    }
    if (rows.isEmpty())
        rows.append(AcademyArticleRow{AcademyArticleRow::emptyRow, QStringLiteral("empty"), 0, false, {}});
    _model->setRows(std::move(rows));
}

void SecurityAcademyPage::_updateView()
{
    _stack->setCurrentWidget(showsSkeleton() ? static_cast<QWidget *>(_skeleton) : _listArea);
}

void SecurityAcademyPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page is shown again whenever it is uncovered; only the first time starts a fetch. It goes
    // to _start and not to refresh, so the pull header stays closed.
    if (_shownOnce)
        return;
    _shownOnce = true;
    QTimer::singleShot(0, this, [self = QPointer<SecurityAcademyPage>(this)]() {
        if (self && self->isVisible())
            self->_start(true);
    });
}

bool SecurityAcademyPage::eventFilter(QObject *watched, QEvent *event)
{
    // A press that travelled (a drag, also one a running fetch ignores) is no tap on a card.
    if (watched == _list->viewport() && event->type() == QEvent::MouseButtonPress)
        _pressAt = static_cast<QMouseEvent *>(event)->position().toPoint();
    if (watched == _list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        // Horizontal and vertical travel are added: 3 across and 4 down make 7, which is held
        // against the slop.
        _tapMoved = (at - _pressAt).manhattanLength() > ListGestureController::kPullTapSlop;
    }
    // A wheel or touchpad pull past the top refreshes, as a drag does.
    if (watched == _list->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QScrollBar *bar = _list->verticalScrollBar();
        const int dy = wheel->angleDelta().y();
        if (bar->value() == bar->minimum() && dy > 0) {
            // One notch of a common wheel is 120, so it adds 30; a trigger distance of 70 would
            // take three notches.
            _wheelPull += dy / 4;
            if (_wheelPull >= BallPulseIndicator::kTriggerDistance) {
                // Emptied before refreshing, so the next refresh needs a full pull again.
                _wheelPull = 0;
                refresh();
            }
        } else {
            // Scrolling down, or being away from the top, throws away a half-finished pull.
            _wheelPull = 0;
        }
    }
    // The events are only watched here, so the list still scrolls and emits its clicks.
    return QWidget::eventFilter(watched, event);
}

void registerSecurityAcademyRoute(PageRegistry &registry, ProviderContainer &)
{
    registry.setPageFactory(QStringLiteral("/security_academy"),
                            [](const RouteArgs &, const PageNavigation &navigation) -> QWidget * {
                                // Every visit builds a new page; the cached articles are what
                                // carries over between them.
                                return new SecurityAcademyPage(navigation);
                            });
}
