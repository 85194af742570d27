#pragma once

#include "shared/navigation/page_navigation.h"

#include <QWidget>

class PageRegistry;
class ProviderContainer;
class QLabel;
class QStackedWidget;
class SystemNoticeModel;
class SystemNoticeView;

// "系统通知": the notices the service sends everyone, newest first, as cards that open their
// detail. Opening it marks them read and reports the newest one's sequence number, once.
class ChatSystemPage final : public QWidget {
    Q_OBJECT
public:
    explicit ChatSystemPage(ProviderContainer &ref, PageNavigation navigation = {}, QWidget *parent = nullptr);

    [[nodiscard]] SystemNoticeView *noticeList() const { return _list; }
    [[nodiscard]] SystemNoticeModel *noticeModel() const { return _model; }
    // The text shown instead of the list: the empty state or the failure; empty while the list shows.
    [[nodiscard]] QString stateText() const;
    [[nodiscard]] bool isLoading() const;

private:
    void _refresh();
    void _open(int row);

    ProviderContainer &_ref;
    PageNavigation _nav;
    QStackedWidget *_stack = nullptr;
    QWidget *_spinner = nullptr;
    QLabel *_state = nullptr;
    SystemNoticeModel *_model = nullptr;
    SystemNoticeView *_list = nullptr;
};

void registerChatSystemRoute(PageRegistry &registry, ProviderContainer &ref);
