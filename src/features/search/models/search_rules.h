#pragma once

#include "core/database/tables.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QVariant>

#include <optional>

// The widget-free rules of the two local searches: names, highlights, row
// texts, times and what a tapped hit opens.
namespace SearchRules {

// Every non-overlapping case-insensitive occurrence of keyword, left to right,
// as bold ranges of the given colour; none for an empty keyword. The text stays
// plain text: a name that looks like markup is drawn as written.
[[nodiscard]] QList<QTextLayout::FormatRange> highlightFormats(const QString &text, const QString &keyword,
                                                               const QColor &color);
// The highlight blue of the global search, by theme.
[[nodiscard]] QColor globalHighlightColor(bool dark);
// The chat history search highlights in one blue in both themes.
[[nodiscard]] QColor historyHighlightColor();

[[nodiscard]] QString friendDisplayName(const FriendEntity &row);
[[nodiscard]] QString groupDisplayName(const GroupSummaryEntity &row);
// "ID: " and the premium number when there is one, else the id.
[[nodiscard]] QString idLine(const OptText &beautifulMark, const QString &id);
// Only the reserved id marks a person as official; a display name anyone may choose.
[[nodiscard]] bool isOfficialId(const QString &userId);

// The row time of a hit: whole 24-hour periods back from now, not calendar days.
[[nodiscard]] QString formatTimestamp(qint64 ms, const QDateTime &now);
// The grid label: the send time when set (ten digits are seconds), else the timestamp.
[[nodiscard]] QString formatFullDateTime(qint64 sendTime, qint64 timestamp);

// The text a result row shows for a message.
[[nodiscard]] QString messageSummary(const MessageEntity &message);
[[nodiscard]] bool isVideo(const MessageEntity &message);
// The picture of a grid cell, from the content's keys or the bare content.
[[nodiscard]] QString gridPicture(const QString &content);
// The address a tapped media hit opens in the viewer; empty when it names none.
[[nodiscard]] QString viewerAddress(const MessageEntity &message);
// Where a picture or video address may be read from for this row: web addresses
// for everybody, local files only for the account's own rows; nothing otherwise.
[[nodiscard]] std::optional<QString> acceptedMediaSource(const QString &address, bool isOwn);
// The extra a viewer opens an accepted source with: an own file still on this machine is
// vouched for, which only an opener inside the client can do; nothing for a web address.
[[nodiscard]] QVariant viewerExtra(const QString &acceptedSource);

// A sender as a result row shows it.
struct SenderInfo {
    QString nick;
    QString avatar;
    bool operator==(const SenderInfo &) const = default;
};
// Filled by the searches from the store, for senders the member list lacks.
using SenderCache = QHash<QString, SenderInfo>;

[[nodiscard]] SenderInfo cachedSender(const std::optional<FriendEntity> &friendRow,
                                      const std::optional<UserEntity> &userRow);
[[nodiscard]] SenderInfo groupSender(const QString &senderId, const QJsonArray &members, const SenderCache &cache);
// me: the signed-in user's row, when there is one.
[[nodiscard]] SenderInfo privateSender(const QString &senderId, const QString &myId,
                                       const std::optional<UserEntity> &me,
                                       const std::optional<SessionEntity> &session);

// The group picture the fallback avatar of a group's rows shows.
[[nodiscard]] QString groupAvatarOf(const QJsonObject &groupInfo);

// Whether the viewer opened from a hit may save: always in a private chat; in a
// group for its owner and managers, else only when the group is known not to forbid it.
[[nodiscard]] bool canSaveMedia(bool isGroup, const QString &myId, const std::optional<QJsonObject> &groupInfo,
                                const QJsonArray &members);

} // namespace SearchRules
