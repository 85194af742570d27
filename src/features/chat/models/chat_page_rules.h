#pragma once

#include "core/database/tables.h"
#include "features/chat/models/chat_values.h"

#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The chat screen's decisions that need no widget: the bottom bar, the title's
// status line and marks, the banners' lines, the background and the panels.
namespace ChatPageRules {

inline constexpr int kTitleBarHeight = 56;
inline constexpr int kDrawerMinWidth = 300;
inline constexpr int kDrawerMaxWidth = 480;
inline constexpr double kDrawerWidthShare = 0.3;
inline constexpr int kEmojiPanelWidth = 380;
inline constexpr int kEmojiPanelHeight = 330;
inline constexpr int kCallMenuOffset = 46;

// The flags the bottom bar is chosen from.
struct BottomFacts {
    ChatType chatType = ChatType::single;
    bool isMultiSelectMode = false;
    bool isQuit = false;
    bool isSelfMuted = false;
    bool isAllMuted = false;
    bool isGroupOwner = false;
    bool isGroupManager = false;
    bool isTargetBanned = false;
    qint64 targetStatus = 0;
};

struct BottomBar {
    enum class Kind { multiSelect, readOnly, input };
    Kind kind = Kind::input;
    // The read-only bar's reason; empty otherwise.
    QString reason;
    bool operator==(const BottomBar &) const = default;
};

// The first bar that applies: multi-select, then the group's and the peer's restrictions, then the input.
[[nodiscard]] BottomBar bottomBar(const BottomFacts &facts);
// The text field's own hint in an all-muted group for those who may still speak; empty otherwise.
[[nodiscard]] QString inputHint(const BottomFacts &facts);
// Changes whenever the input bar must start afresh.
[[nodiscard]] QString inputBarKey(bool isAllMuted, bool isSelfMuted, bool isQuit);

// The title before anything is loaded.
[[nodiscard]] QString initialTitle(const QString &sessionId);
// Only the reserved ids carry the mark: a name anybody can choose never does.
// The other user of a private chat; any other conversation is its own peer.
[[nodiscard]] QString peerIdOf(const QString &sessionId, const std::optional<QString> &me);

// The title a chat shows until its conversation row or peer is known.
[[nodiscard]] QString fallbackTitle(const QString &sessionId, const QString &peerId);
// The badge a VIP level shows beside a name; none below level 1.
[[nodiscard]] std::optional<QString> vipBadgeOf(qint64 vipStatus);

[[nodiscard]] bool isOfficialChat(const QString &sessionId, const std::optional<QString> &me);

struct StatusLine {
    enum class Kind { busy, online, lastOffline, blank };
    Kind kind = Kind::blank;
    QString text;
    bool operator==(const StatusLine &) const = default;
};
// The private chat's line under the title.
[[nodiscard]] StatusLine statusLine(bool isBusy, bool isOnline, const std::optional<QString> &lastOfflineTime);
[[nodiscard]] QColor statusColor(StatusLine::Kind kind);

// The more button is absent only in the chat with the customer service.
[[nodiscard]] bool hasMoreButton(const QString &sessionId, const std::optional<QString> &me);

// The one-line texts of the banners; nothing hides the banner.
[[nodiscard]] std::optional<QString> noticeLine(const std::optional<QJsonObject> &notice);
[[nodiscard]] std::optional<QString> topMessageLine(const std::optional<QJsonObject> &topMessage);
// The message the pinned banner locates; empty when the map names none.
[[nodiscard]] QString pinnedMessageId(const std::optional<QJsonObject> &topMessage);

// Where the chat background comes from. Only an http(s) address or a picture
// bundled with the client; anything else (a local path above all) is no background.
struct Background {
    enum class Kind { none, network, bundled };
    Kind kind = Kind::none;
    QString source;
    bool operator==(const Background &) const = default;
};
[[nodiscard]] Background background(const std::optional<QJsonObject> &ownProfile);

// The drawer's width for a window of that width.
[[nodiscard]] int drawerWidth(int windowWidth);
// The drawer's first page: the chosen route, else the chat's own settings.
[[nodiscard]] QString drawerLocation(const std::optional<QString> &route, const QString &sessionId,
                                     const std::optional<QString> &me);
// A location with its query values percent-encoded.
[[nodiscard]] QString location(const QString &path, const QList<QPair<QString, QString>> &query);
// The group settings' group id (the narrow more button).
[[nodiscard]] QString settingsGroupId(const QString &sessionId);

// Who the input bar's quote strip names: the user, else the sender as the group
// knows them, else the chat's title.
[[nodiscard]] QString quoteSenderLabel(const MessageEntity &quoted, ChatType chatType,
                                       const QHash<QString, GroupMemberEntity> &groupMembers, const QString &chatTitle);

// At most one of the attachment and emoji panels is open; voice mode closes both.
struct Panels {
    bool isVoiceMode = false;
    bool showMorePanel = false;
    bool showEmojiPanel = false;
    bool operator==(const Panels &) const = default;
};
enum class Panel { voice, more, emoji };
[[nodiscard]] Panels changePanel(Panels panels, Panel which, bool on);

} // namespace ChatPageRules
