#pragma once

#include "features/chat/widgets/chat_banner.h"

#include <QJsonObject>

#include <optional>

// The group's pinned message below the notice; a tap locates it in the list.
class ChatTopMessageBar final : public ChatBanner {
    Q_OBJECT
public:
    explicit ChatTopMessageBar(QWidget *parent = nullptr);

    void setTopMessage(const std::optional<QJsonObject> &topMessage);
};
