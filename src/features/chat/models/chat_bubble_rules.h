#pragma once

#include "core/database/tables.h"
#include "features/chat/models/chat_message.h"
#include "features/chat/models/chat_values.h"
#include "features/chat/utils/media_address.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// The rules of one message row that need no widget: what the row shows around
// its content, decided from the stored row and the chat's facts.
namespace ChatBubbleRules {

inline constexpr qint64 kSeparatorGapMs = 300000;
inline constexpr int kDesktopMaxWidth = 450;
inline constexpr double kNarrowWidthShare = 0.62;

// What the chat knows that the rows do not carry.
struct ChatFacts {
    ChatType chatType = ChatType::single;
    QString sessionId;
    QString chatTitle;
    QString targetAvatar;
    QString targetAccessory;
    bool targetIsLiang = false;
    std::optional<QString> targetVipBadge;
    std::optional<QString> groupOwnerId;
    QHash<QString, GroupMemberEntity> groupMembers;
    QString ownId;
    QString ownAvatar;
    std::optional<QJsonObject> ownProfile;
};

struct SenderPresentation {
    QString name;
    QString avatar;
    std::optional<QString> frame;
    std::optional<QString> vipBadge;
    std::optional<QString> roleTag;
    bool isLiang = false;
    bool operator==(const SenderPresentation &) const = default;
};

// "我" for own rows, the chat's peer in a private chat, the member (or "群成员") in a group.
// frameOf gives the cached avatar frame of a sender whose frame is empty.
[[nodiscard]] SenderPresentation presentSender(const MessageEntity &row, const ChatFacts &facts,
                                               const std::function<std::optional<QString>(const QString &)> &frameOf);

// The row's purchased decoration: the own one for own rows, replaced by the row's own
// extra value; only web addresses and bundled assets are taken.
[[nodiscard]] std::optional<QString> bubbleSkin(const MessageEntity &row, const std::optional<QJsonObject> &ownProfile);

// A separator goes above the oldest row and above a row sent more than five minutes
// after the one before it.
[[nodiscard]] bool showsSeparator(qint64 timestamp, std::optional<qint64> olderTimestamp);

// 450 on the desktop layout, else 62 % of the window.
[[nodiscard]] int maxBubbleWidth(bool desktop, int windowWidth);

[[nodiscard]] bool isSystemTip(const QString &type);
// The tip's text; nothing (or empty) draws nothing.
[[nodiscard]] std::optional<QString> systemTipContent(const ChatMessage &message);
[[nodiscard]] bool isBlankText(const ChatMessage &message);

[[nodiscard]] bool isCallRecord(const QString &type);
[[nodiscard]] bool isUploadingVideo(const ChatMessage &message);
// Right-click, long press and the selection mark; call records and videos being uploaded have none.
[[nodiscard]] bool hasMenu(const ChatMessage &message);
[[nodiscard]] bool isSelectable(const ChatMessage &message);

struct StatusMarks {
    bool spinner = false;
    bool failed = false;
    std::optional<bool> read; // shown: true "已读", false "未读"
    bool operator==(const StatusMarks &) const = default;
};
[[nodiscard]] StatusMarks statusMarks(const ChatMessage &message, ChatType chatType);

// The one size rule of picture and video bubbles.
[[nodiscard]] QSizeF mediaDisplaySize(std::optional<double> width, std::optional<double> height);
// The size the row's content carries ("w" | "width", "h" | "height"), before any picture loads.
[[nodiscard]] QSizeF mediaDisplaySizeOf(const QString &content);

// The row's key across emissions: its store id when it has one, else its message id.
[[nodiscard]] QString rowKey(const MessageEntity &row);
// A locate request names this row by its id, or by the id its extra JSON carries.
[[nodiscard]] bool matchesId(const MessageEntity &row, const QString &id);

// The row's quote, decoded from its extra JSON. loaded finds a row among the chat's rows;
// when the quote is known only by an id that is not loaded, needsLookup is set.
struct QuoteDecoding {
    DecodedQuote quote;
    bool needsLookup = false;
};
[[nodiscard]] QuoteDecoding decodeQuote(const MessageEntity &row, const ChatFacts &facts,
                                        const std::function<const MessageEntity *(const QString &)> &loaded);
// The quote of a row found in the store, named as the lookup names it.
[[nodiscard]] DecodedQuote quoteFromStoredRow(const MessageEntity &quoted, const QString &quoteId,
                                              const QString &senderName);

// Every picture of the chat, oldest first, and where the viewer starts.
struct Gallery {
    QStringList urls;
    QStringList ids;
    // The urls that are the user's own files on this machine: only these may be read from disk.
    QStringList ownFiles;
    int index = 0;
    bool canSave = false;
};
// rows: newest first, as the stream delivers them.
[[nodiscard]] Gallery gallery(const QList<MessageEntity> &rows, const QString &tappedId, const QString &tappedUrl,
                              bool canSave, const MediaAddress::FileExists &fileExists);
// The extra of "/photo_viewer" that opens the viewer on these pictures.
[[nodiscard]] QVariantMap galleryExtra(const Gallery &gallery);
// Private chats, owners and managers may always save; others unless the group forbids it.
[[nodiscard]] bool canSaveMedia(ChatType chatType, bool isOwner, bool isManager, bool isForbidSave);

// The bubble's view model of one stored row (without its quote and separator).
[[nodiscard]] ChatMessage viewModel(const MessageEntity &row, const ChatFacts &facts,
                                    const std::function<std::optional<QString>(const QString &)> &frameOf);

} // namespace ChatBubbleRules
