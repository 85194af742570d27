#pragma once

#include "shared/navigation/page_navigation.h"
#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class GroupNoticeModel;
class GroupNoticeView;
class OverlayEntry;
class ProviderContainer;
class QPushButton;
class QStackedWidget;
class QToolButton;

// "群公告": a group's notices, pinned first. The owner and the managers
// publish, pin, unpin and delete; everyone else reads. Nothing is stored
// locally; an open chat of the group is told after each change.
class GroupNoticeListPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxContentLength = 500;

    // groupId may carry "group_".
    GroupNoticeListPage(ProviderContainer &ref, QString groupId, PageNavigation navigation = {},
                        QWidget *parent = nullptr);
    ~GroupNoticeListPage() override;

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] int finishedLoads() const { return _finishedLoads; }
    [[nodiscard]] const QList<QJsonObject> &notices() const { return _notices; }
    [[nodiscard]] bool isOwner() const { return _owner; }
    [[nodiscard]] bool isManager() const { return _manager; }
    [[nodiscard]] QToolButton *publishButton() const { return _publish; }
    [[nodiscard]] GroupNoticeView *noticeList() const { return _list; }
    [[nodiscard]] GroupNoticeModel *noticeModel() const { return _model; }
    // The open publish sheet, if any.
    [[nodiscard]] OverlayEntry *publishSheet() const;

    QCoro::Task<> loadData();
    void showPublishSheet();
    // The card menu's entries: pin or unpin, and delete after a confirmation.
    void toggleTopNotice(const QJsonObject &notice);
    void deleteNotice(const QJsonObject &notice);

signals:
    // A pin, delete or publish has had its answer; a publish that waited may go.
    void actionEnded();

private:
    // One key for the pin, the delete and the publish: an action under way makes the others wait.
    enum class Busy { action };

    QCoro::Task<> _delete(PageActions<Busy>::Hold held, QJsonObject notice);
    // Waits for an action under way, then publishes; the sheet closes only once the notice is out.
    QCoro::Task<> _publishFromSheet(QPointer<OverlayEntry> sheet, QPointer<QPushButton> send, QString content,
                                    bool isAtAll, bool isTop);
    void _afterChange();
    // The page is built once; a refresh shows the state and hands the notices to the list as keyed rows.
    void _refresh();
    void _showMenu(const QJsonObject &notice, QPoint anchor);

    ProviderContainer &_ref;
    QString _groupId; // without "group_"
    PageNavigation _nav;
    bool _loading = true;
    int _finishedLoads = 0;
    bool _owner = false;
    bool _manager = false;
    QList<QJsonObject> _notices;

    QToolButton *_publish = nullptr;
    QStackedWidget *_stack = nullptr;
    QWidget *_spinner = nullptr;
    QWidget *_empty = nullptr;
    GroupNoticeModel *_model = nullptr;
    GroupNoticeView *_list = nullptr;
    QPointer<OverlayEntry> _sheet;
    PageActions<Busy> _actions{this};
};
