#pragma once

#include "features/chat/models/chat_message.h"
#include "features/chat/models/chat_values.h"
#include "features/chat/utils/media_address.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// What a bubble shows inside its frame, decided from the message alone: the kind of
// content and every text and address it needs. Widget-free, so each kind is measured
// and tested without a screen.
namespace ChatBubbleContent {

enum class Kind {
    text,        // the text view, or a plain line for kinds shown as text
    plainText,   // a 14 px line in the title colour (a picture or sticker with nothing to show)
    image,
    video,
    sticker,
    voice,
    file,
    userCard,
    groupCard,
    invite,
    forwardRecord,
    vipCard,
    numberCard,
    rechargeCard,
    callRecord,
    unsupported,
};

inline constexpr int kCardWidth = 220;
inline constexpr int kWideCardWidth = 230;
inline constexpr int kStickerSize = 120;
inline constexpr int kForwardPreviewLines = 3;

enum class InviteAction { none, recall, answer };

// The action area of an invitation card.
struct InviteState {
    QString text;               // a state line; empty for none or buttons
    InviteAction action = InviteAction::none;
    bool operator==(const InviteState &) const = default;
};
[[nodiscard]] InviteState inviteState(qint64 status, qint64 inviteeStatus, qint64 adminStatus, bool own);

struct Content {
    Kind kind = Kind::text;
    QString text; // text, plainText, voice, unsupported, call record line

    // Pictures and videos.
    QString source;       // picture or video address, or an own local file
    QString posterUrl;    // video poster; may be empty
    bool isLocal = false; // source is a file on this machine (own rows only)
    std::optional<double> width;
    std::optional<double> height;
    bool isUploading = false;

    // Cards: title line, second line, avatar, bottom label, and what a tap opens.
    QString title;
    QString detail;
    QString avatar;
    QString label;
    QString targetId; // user or group id of a card
    QString price;    // purchase and recharge cards, without "¥"

    // Invitations.
    InviteState invite;
    QJsonObject answer; // handed to the answer callbacks
    bool recallable = false;

    // Forwarded records.
    QStringList previewLines;
    QString footerRight;
    QJsonArray records; // what the record viewer opens

    bool video = false; // call records: a video call

    // A text too long to lay out on the screen's thread shows its start; the whole is on demand.
    bool truncated = false;
};

// Longer texts show this many characters and a "…": laying out megabytes froze the window.
inline constexpr qsizetype kMaxShownTextChars = 4000;

// Which files may be looked at: tests hand in their own.
using FileExists = MediaAddress::FileExists;

// The content of a message by its normalised type, first match wins. Local files are
// honoured only on the user's own rows; everybody else's non-web text is a path on the service.
[[nodiscard]] Content contentOf(const ChatMessage &message, const FileExists &fileExists = &MediaAddress::fileExists);

// No bubble background: stickers, cards, invitations, videos, and pictures whose source is reachable.
[[nodiscard]] bool isMediaNoBg(const ChatMessage &message, const FileExists &fileExists = &MediaAddress::fileExists);

// One preview line of a forwarded record item.
[[nodiscard]] QString formatForwardPreviewText(const QJsonValue &item);

// Whom a call record redials, or nothing: the peer of a "p2p_" conversation, the bare
// id of any other one, else the sender of a received private message.
[[nodiscard]] std::optional<QString> redialPeer(const QString &sessionId, const QString &me, ChatType chatType,
                                                const ChatMessage &message);

// The profile route of a user card: the id travels percent-encoded.
[[nodiscard]] QString userCardRoute(const QString &userId, const QString &me);
[[nodiscard]] QString groupCardRoute(const QString &groupId);

} // namespace ChatBubbleContent
