#pragma once

#include "features/call/providers/chat_private_video_widget_state.h"
#include "shared/navigation/responsive_util.h"

#include <QWidget>

// "/chat_private_video": a call's place in the router on a narrow window. It shows nothing (the
// call is in the call layer above it), puts its call there once it is drawn unless a call is on
// already, and turns back into minimising the call: it never leaves by itself.
class ChatPrivateVideoRoutePage final : public QWidget, public PageNavigator {
    Q_OBJECT
public:
    explicit ChatPrivateVideoRoutePage(ChatPrivateVideoWidgetState::Arguments arguments, QWidget *parent = nullptr);

    // Only a call on screen turns back into minimising it; without one the page leaves as any other.
    [[nodiscard]] bool canPop() const override;
    void pop(const QVariant &result) override;

private:
    void insertCall();

    ChatPrivateVideoWidgetState::Arguments _args;
};
