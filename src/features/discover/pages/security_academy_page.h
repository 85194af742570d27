#pragma once

#include "features/discover/models/academy_articles.h"
#include "shared/navigation/page_navigation.h"

#include <QCoroTask>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QWidget>

class AcademyArticleDelegate;
class AcademyArticleModel;
class AcademySkeleton;
class BallPulseIndicator;
class ListGestureController;
class PageRegistry;
class ProviderContainer;
class QListView;
class QStackedWidget;

// The service's safety articles ("/security_academy"): numbered cards whose text unfolds
// on a tap, ten a page, with pull-to-refresh and load-more. The first page of the latest
// good refresh is kept for the whole process and shown at once on the next visit.
class SecurityAcademyPage final : public QWidget {
    Q_OBJECT
public:
    // How the refresh header or the load-more footer last ended.
    enum class LoadEnd { none, success, failed, noMore };

    explicit SecurityAcademyPage(PageNavigation navigation = {}, QWidget *parent = nullptr);
    ~SecurityAcademyPage() override;

    [[nodiscard]] const QList<AcademyArticle> &articles() const { return _articles; }
    [[nodiscard]] const QSet<QString> &expandedIds() const { return _expandedIds; }
    [[nodiscard]] int pageNumber() const { return _pageNumber; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool hasMore() const { return _hasMore; }
    [[nodiscard]] bool isFetching() const { return _fetching; }
    // Fetches that have ended, either way.
    [[nodiscard]] int finishedFetches() const { return _finishedFetches; }
    [[nodiscard]] LoadEnd refreshEnd() const { return _refreshController.refreshEnd; }
    [[nodiscard]] LoadEnd loadMoreEnd() const { return _refreshController.loadEnd; }
    [[nodiscard]] bool showsSkeleton() const;
    // Whether scrolling to the end would load the next page now.
    [[nodiscard]] bool offersLoadMore() const;

    [[nodiscard]] QListView *listView() const { return _list; }
    [[nodiscard]] AcademyArticleModel *model() const { return _model; }
    [[nodiscard]] AcademyArticleDelegate *delegate() const { return _delegate; }
    [[nodiscard]] AcademySkeleton *skeleton() const { return _skeleton; }
    [[nodiscard]] BallPulseIndicator *refreshHeader() const { return _pullHeader; }
    [[nodiscard]] BallPulseIndicator *loadMoreFooter() const { return _footer; }

    // A pull released; ignored while a fetch runs.
    void refresh();
    // The end of the list reached; only while has-more and no fetch runs.
    void loadMore();
    // Folds or unfolds the card of the article.
    void toggle(QString key);

    // The process-wide first page; tests start without one.
    static void clearCacheForTests();
    [[nodiscard]] static const QList<AcademyArticle> &cachedArticles() { return _cachedArticles(); }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How the refresh and the load-more last ended, as a pull-to-refresh control reports them.
    struct RefreshController {
        LoadEnd refreshEnd = LoadEnd::none;
        LoadEnd loadEnd = LoadEnd::none;
    };

    [[nodiscard]] static QList<AcademyArticle> &_cachedArticles();
    void _start(bool isRefresh);
    QCoro::Task<> _fetchArticles(bool isRefresh);
    void _endRefresh(LoadEnd end);
    void _endLoad(LoadEnd end);
    void _pullTo(int distance);
    void _checkEnd();
    void _rebuildRows();
    void _updateView();

    PageNavigation _navigation;
    QList<AcademyArticle> _articles;
    QSet<QString> _expandedIds;
    int _pageNumber = 1;
    bool _loading = true;
    bool _hasMore = true;
    bool _fetching = false;
    bool _shownOnce = false;
    int _finishedFetches = 0;
    int _wheelPull = 0;
    QPoint _pressAt;
    bool _tapMoved = false;
    RefreshController _refreshController;

    QStackedWidget *_stack = nullptr;
    AcademySkeleton *_skeleton = nullptr;
    QWidget *_listArea = nullptr;
    QListView *_list = nullptr;
    AcademyArticleModel *_model = nullptr;
    AcademyArticleDelegate *_delegate = nullptr;
    ListGestureController *_gestures = nullptr;
    BallPulseIndicator *_pullHeader = nullptr;
    BallPulseIndicator *_footer = nullptr;
};

// Attaches the page to "/security_academy".
void registerSecurityAcademyRoute(PageRegistry &registry, ProviderContainer &ref);
