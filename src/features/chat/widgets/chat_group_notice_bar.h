#pragma once

#include "features/chat/widgets/chat_banner.h"

#include <QJsonObject>

#include <optional>

// The group's current notice above its chat. A tap asks for the notice list.
class ChatGroupNoticeBar final : public ChatBanner {
    Q_OBJECT
public:
    explicit ChatGroupNoticeBar(QString sessionId, QWidget *parent = nullptr);

    void setNotice(const std::optional<QJsonObject> &noticeMap);
    // The notice list of this chat's group.
    [[nodiscard]] QString noticeListLocation() const;

signals:
    void openRequested(const QString &location);

private:
    QString _sessionId;
};
