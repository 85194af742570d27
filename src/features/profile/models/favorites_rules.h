#pragma once

#include "shared/navigation/route_builder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// What the favorites page decides from the service's records alone: reading them, the search,
// the card of each kind, what a tap opens, the selection and what is removed or sent.
// Widget-free, so every rule runs headless.
namespace FavoritesRules {

// One element of "/message/collect/page"'s list, read tolerantly.
struct Record {
    QJsonObject raw;
    std::optional<QString> id; // keys the selection and the voice playback; none without "id"
    QJsonValue messageId;      // "messageId", else "id": what a removal names
    QString sessionId;
    int type = 0;
    QString content;
    QString source;       // for the search; empty when absent
    bool hasSource = false;
    QJsonValue time;      // "createTime", else "date"

    bool operator==(const Record &) const = default;
};

[[nodiscard]] Record readRecord(const QJsonValue &element);
// The reply's "records", else its "data"; anything but a list gives none.
[[nodiscard]] QList<Record> recordsOf(const QJsonObject &reply);

// The footer: the source ("未知来源" when absent) and the friendly time (empty when absent).
[[nodiscard]] QString sourceLabel(const Record &record);
[[nodiscard]] QString timeLabel(const Record &record);

// Spaces only show everything; otherwise the lower-cased text, untrimmed, inside the content as
// stored (JSON keys and addresses included) or the source.
[[nodiscard]] bool matches(const Record &record, const QString &searchText);
[[nodiscard]] QList<Record> filtered(const QList<Record> &all, const QString &searchText);

// A web address or asset as it is; anything else a path on the service. Favorites are other
// users' content: nothing they name is read as a file of this machine. Empty stays empty.
[[nodiscard]] QString resolvedAddress(const QString &address);

// The snapshot of a video's frame at 10 ms, for a web address; else empty.
[[nodiscard]] QString videoCoverOf(const QString &videoUrl);

// The kind-specific part of a card.
struct Card {
    enum class Kind { image, voice, video, sticker, forwardRecord, groupInvite, groupCard, contactCard, text };
    enum class Placeholder { picture, camera, emoji, group, person };

    Kind kind = Kind::text;
    QString picture;    // resolved address of the picture, the cover or the card's avatar; may be empty
    QString duration;   // voice: 12 reads 12 and a double quote; empty without "duration"
    QString title;      // forwarded records and the three cards
    QString subtitle;   // invitations and group cards
    QStringList previewLines;
    QString count;      // "共 N 条", empty without "count"
    QString text;       // text cards

    [[nodiscard]] Placeholder placeholder() const;
    bool operator==(const Card &) const = default;
};

// The card part of a record by its type; a JSON object of another type draws as an invitation,
// a group or contact card or its wrapped text, anything else as the content itself.
[[nodiscard]] Card buildItemContent(const Record &record);

// The addresses a record names, resolved as drawn and opened.
[[nodiscard]] QString imageUrlOf(const QString &content);
[[nodiscard]] QString videoUrlOf(const QString &content);
[[nodiscard]] QString stickerUrlOf(const QString &content);
// The voice's address; empty when a JSON content names none ("音频地址无效，无法播放").
[[nodiscard]] QString voiceUrlOf(const QString &content);

// What a tap on a card does in normal mode.
struct Opening {
    enum class Action { push, playVoice, toast };
    Action action = Action::toast;
    QString path;               // pushed on the router whatever the window's width
    RouteBuilder::Query query;  // every value percent-encoded on the way
    QVariant extra;
    QString text; // the toast, or the voice's address

    [[nodiscard]] QString location() const;
    bool operator==(const Opening &) const = default;
};

[[nodiscard]] Opening openingOf(const Record &record);

// Selection, over record id texts; a record without "id" is never selected.
[[nodiscard]] bool isSelected(const Record &record, const QSet<QString> &selection);
[[nodiscard]] bool isAllSelected(const QList<Record> &shown, const QSet<QString> &selection);
// "全选": adds the ids of the shown records, or removes them when all are selected already.
[[nodiscard]] QSet<QString> toggleSelectAll(const QList<Record> &shown, QSet<QString> selection);
// The selected records of the whole list, hidden ones included, in list order.
[[nodiscard]] QList<Record> selectedRecords(const QList<Record> &all, const QSet<QString> &selection);

// Sending: 2 for a group conversation, else 1; the content without "localPath" at any depth.
[[nodiscard]] int sessionTypeOf(const QString &targetSessionId);
[[nodiscard]] QString sendContentOf(const Record &record);

} // namespace FavoritesRules
