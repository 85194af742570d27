#pragma once

#include "features/call/providers/chat_group_video_widget_state.h"
#include "shared/navigation/responsive_util.h"

#include <QWidget>

// "/chat_group_video": a group call's place in the router. It shows nothing (the call is in the
// call layer above it), puts its call there once it is drawn unless a call is on already, and
// turns back into minimising the call: back never ends it.
class ChatGroupVideoRoutePage final : public QWidget, public PageNavigator {
    Q_OBJECT
public:
    explicit ChatGroupVideoRoutePage(ChatGroupVideoWidgetState::Arguments arguments, QWidget *parent = nullptr);

    // Only a call on screen turns back into minimising it; without one the page leaves as any other.
    [[nodiscard]] bool canPop() const override;
    void pop(const QVariant &result) override;

private:
    void insertCall();

    ChatGroupVideoWidgetState::Arguments _args;
};
