#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

// The one change notifier of a group's pinned message; an open chat of the
// group replaces its pinned-message bar.
class GroupTopMessageNotifier final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static GroupTopMessageNotifier &instance();

    void notifyTopMessageChanged(const QString &groupId, std::optional<QJsonObject> topMessage);

    [[nodiscard]] const QString &groupId() const { return _groupId; }
    [[nodiscard]] const std::optional<QJsonObject> &topMessage() const { return _topMessage; }

signals:
    void topMessageChanged(const QString &groupId);

private:
    QString _groupId;
    std::optional<QJsonObject> _topMessage;
};
