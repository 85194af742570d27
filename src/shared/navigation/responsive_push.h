/*
 * Declares the replaceable function that puts a location on the router, and the sizes of the
 * desktop's dialogs and profile card. The getter returns a reference to the shared slot, so a
 * later setRouterPush shows through it, and a caller must test for an empty function first.
 */
#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>

// How ResponsiveUtil::push reaches the router; the application installs it.
namespace ResponsiveNavigation {
using RouterPush = std::function<QCoro::Task<QVariant>(QString location, QVariant extra)>;

void setRouterPush(RouterPush push);
[[nodiscard]] const RouterPush &routerPush();

inline constexpr int kProfileCardWidth = 310;
inline constexpr int kProfileCardHeight = 490;
inline constexpr int kMediaDialogWidth = 420;
inline constexpr int kMediaDialogHeight = 560;
inline constexpr int kAddFriendDialogWidth = 560;
inline constexpr int kAddFriendDialogHeight = 680;
inline constexpr int kCreateGroupDialogWidth = 560;
inline constexpr int kCreateGroupDialogHeight = 680;
inline constexpr int kFallbackDialogWidth = 520;
inline constexpr int kFallbackDialogHeight = 600;
} // namespace ResponsiveNavigation
