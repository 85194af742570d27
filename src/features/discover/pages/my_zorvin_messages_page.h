#pragma once

#include "core/common/provider_container.h"
#include "features/discover/models/zorvin_notice_items.h"
#include "shared/navigation/page_navigation.h"
#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>

class PageRegistry;
class QLabel;
class QListView;
class QStackedWidget;
class ZorvinNoticeDelegate;
class ZorvinNoticeListModel;

// "/my_zorvin_messages": the likes, comments and replies others left on the signed-in user's
// posts, paged in as the list nears its end. Once the first page is in, the service is told
// to clear the notices. The badge is the feed's business, not this page's.
class MyZorvinMessagesPage final : public QWidget {
    Q_OBJECT
public:
    // How close to the end of the list the next page is asked for.
    static constexpr int kPagingDistance = 200;

    explicit MyZorvinMessagesPage(PageNavigation navigation = {}, QWidget *parent = nullptr);
    ~MyZorvinMessagesPage() override;

    [[nodiscard]] const QList<ZorvinNoticeItem> &notices() const { return _notices; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool hasMore() const { return _hasMore; }
    [[nodiscard]] int page() const { return _page; }
    [[nodiscard]] bool isEmptyShown() const;
    [[nodiscard]] QLabel *emptyLabel() const { return _empty; }
    [[nodiscard]] QListView *listView() const { return _list; }
    [[nodiscard]] ZorvinNoticeListModel *model() const { return _model; }
    [[nodiscard]] ZorvinNoticeDelegate *delegate() const { return _delegate; }
    // The spinner's widget in its row, while the row is there.
    [[nodiscard]] QWidget *spinnerView() const;

    // Asks again for the page that is due, as scrolling near the end does: after a failed
    // first page, the way to try it again when there is nothing to scroll.
    void refresh();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Busy { page };

    void _loadMessages();
    static QCoro::Task<> _fetchPage(int page, std::function<void(ZorvinNoticePage)> apply);
    void _applyPage(ZorvinNoticePage result);
    void _onScroll(int value);
    void _redraw();

    PageNavigation _navigation;
    PageActions<Busy> _actions{this};
    QList<ZorvinNoticeItem> _notices;
    bool _loading = false;
    bool _hasMore = true;
    int _page = 1;

    QStackedWidget *_stack = nullptr;
    QLabel *_empty = nullptr;
    QListView *_list = nullptr;
    ZorvinNoticeListModel *_model = nullptr;
    ZorvinNoticeDelegate *_delegate = nullptr;
};

// Attaches the page to "/my_zorvin_messages".
void registerMyZorvinMessagesRoute(PageRegistry &registry, ProviderContainer &ref);
