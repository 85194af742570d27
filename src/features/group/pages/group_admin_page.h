#pragma once

#include "shared/navigation/page_navigation.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class ProviderContainer;
class QScrollArea;
class QStackedWidget;
class SettingsSwitchTile;

// "群管理": the group's twelve permission switches and the entry to its
// managers. A switch moves only after the service accepted the change.
class GroupAdminPage final : public QWidget {
    Q_OBJECT
public:
    // groupId may carry "group_"; it may be empty (the bare route).
    GroupAdminPage(ProviderContainer &ref, QString groupId, PageNavigation navigation = {},
                   QWidget *parent = nullptr);
    ~GroupAdminPage() override;

    // The switch labels, in screen order.
    [[nodiscard]] static QStringList switchLabels();
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] int finishedLoads() const { return _finishedLoads; }
    // What the switch of that label shows.
    [[nodiscard]] bool shows(const QString &label) const;

    QCoro::Task<> loadGroupSettings();
    // A tap on the row of that label.
    void tap(const QString &label);
    void openAdmins();

private:
    QCoro::Task<> _change(int row, bool shown);
    // The page is built once; a refresh moves only the switches whose flag changed.
    void _build();
    void _refresh();

    ProviderContainer &_ref;
    QString _argument; // as received, for the managers page
    QString _groupId;  // without "group_"
    PageNavigation _nav;
    bool _loading = true;
    int _finishedLoads = 0;
    // In the service's sense, keyed by the request key.
    QHash<QString, bool> _flags;
    // Rows whose request is under way: a further tap waits for the answer.
    QSet<int> _busy;

    QStackedWidget *_stack = nullptr;
    QWidget *_spinner = nullptr;
    QScrollArea *_scroll = nullptr;
    // One per switch row, in the rows' order.
    QList<SettingsSwitchTile *> _switches;
};
