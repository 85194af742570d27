#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// How the record viewer reads the items of a merged chat record and what each one draws.
// The items are other users' and the service's content: every address resolves to http(s)
// through the peers' resolver, or to nothing.
namespace ChatHistoryDetailRules {

inline constexpr int kImageBox = 200;
inline constexpr int kVideoWidth = 160;
inline constexpr int kVideoHeight = 115;
inline constexpr int kStickerBox = 100;
inline constexpr int kCardWidth = 220;
inline constexpr int kCardAvatar = 40;

// Message type codes the items use.
namespace Kind {
inline constexpr int text = 0;
inline constexpr int image = 1;
inline constexpr int file = 2;
inline constexpr int voice = 3;
inline constexpr int video = 4;
inline constexpr int userCard = 5;
inline constexpr int groupCard = 6;
inline constexpr int sticker = 7;
} // namespace Kind

enum class Drawing { text, image, video, voice, sticker, file, userCard, groupCard };

struct Item {
    QString sender;
    QString body;
    int typeCode = 0;
    int kind = 0; // the content kind after the body object refined the type code
    Drawing drawing = Drawing::text;
    QString text;     // text: what the bubble shows; file and cards: the name
    QString source;   // image, video, voice, sticker: an http(s) address; empty when there is none
    QString cover;    // video: an http(s) address; empty for the dark fill
    int seconds = 1;  // voice
    QString avatar;   // cards: an http(s) address or empty
    QString targetId; // cards: a decimal id, else empty (the tap does nothing)
    QString footer;   // cards
};

// "用户" when no sender key gives a text, or the text is empty.
[[nodiscard]] QString senderName(const QJsonObject &item);
// "summary", else "content"; objects and lists as their JSON text.
[[nodiscard]] QString bodyText(const QJsonObject &item);
// "type", else "messageType", when it is or reads as an integer; else 0.
[[nodiscard]] int typeCode(const QJsonObject &item);
// The object a body holds when, trimmed, it begins "{" and decodes to one.
[[nodiscard]] std::optional<QJsonObject> bodyObject(const QString &body);
[[nodiscard]] int contentKind(int typeCode, const std::optional<QJsonObject> &body);
[[nodiscard]] Drawing drawingOf(int kind, const std::optional<QJsonObject> &body);
// A web address as is, a service path on the service; anything else (empty included) gives empty.
[[nodiscard]] QString resolvedAddress(const QString &raw);
// The storage service's first-frame snapshot of a web video.
[[nodiscard]] QString snapshotCover(const QString &videoUrl);
// "duration" read as an integer; 1 when absent, unreadable or without a body object.
[[nodiscard]] int voiceSeconds(const std::optional<QJsonObject> &body);
[[nodiscard]] Item readItem(const QJsonObject &item);

// "聊天记录" for an empty title.
[[nodiscard]] QString shownTitle(const QString &title);
// "N\"": the seconds sign after the duration.
[[nodiscard]] QString durationText(int seconds);

// What a tap on the item opens; nothing when it opens nothing (voice notes play on the page).
[[nodiscard]] std::optional<QString> tapRoute(const Item &item);

} // namespace ChatHistoryDetailRules
