#pragma once

#include <QObject>
#include <QString>

// Told when a group's notices were published, pinned, unpinned or deleted
// here, so that an open chat of the group refreshes its notice banner.
class GroupNoticeNotifier final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static GroupNoticeNotifier &instance();

    // groupId without "group_".
    void notifyNoticesChanged(const QString &groupId) { emit noticesChanged(groupId); }

signals:
    void noticesChanged(const QString &groupId);
};
