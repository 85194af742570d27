#pragma once

#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

// What a group call shows and whom it concerns, without widgets: the state keeps the
// participants, the screen lays the tiles out from these.
namespace GroupCallRules {

// The group id as every comparison takes it: without any "group_".
[[nodiscard]] QString bareGroupId(const QString &groupId);

// The members known when the call opened: the elements of a JSON list of maps, copied as they
// are; anything else (not JSON, not a list, an element that is not a map) gives none.
[[nodiscard]] QList<QJsonObject> parseInitialParticipants(const QString &userInfos);
// A member who joined, from what its join event said: all five keys, the missing ones defaulted
// ("群成员", no picture, camera off, microphone on).
[[nodiscard]] QJsonObject joinedParticipant(const QString &id, const QJsonObject &data);
// Only an explicit false turns a device off; absent or null is on.
[[nodiscard]] bool cameraOff(const QJsonObject &participant);
[[nodiscard]] bool microphoneOff(const QJsonObject &participant);
// The first participant whose id, as text, is the member's.
[[nodiscard]] qsizetype indexOf(const QList<QJsonObject> &participants, const QString &id);

// The capture: no audio processing, the front camera at least 480×480 at 25 frames.
[[nodiscard]] QVariantMap mediaConstraints();

// One tile as drawn.
struct Tile {
    QString memberId; // empty for the own tile
    QString label;
    bool mirrored = false;
    bool microphoneOff = false;
    bool cameraOff = false;
};
// The own tile first, then one per member with a renderer, in the renderers' order; a member
// without a participant entry is "成员" with both devices on.
[[nodiscard]] QList<Tile> tiles(const QStringList &memberIds, const QList<QJsonObject> &participants, bool muted,
                                bool ownCameraOff);

// 1 tile in one column, 2 to 4 in two, more in three.
[[nodiscard]] int columns(int tileCount);
inline constexpr qreal kSpacing = 12;
inline constexpr qreal kSideInset = 12;
inline constexpr qreal kBottomInset = 140;
inline constexpr qreal kTopInset = 60;
inline constexpr qreal kWidthToHeight = 0.8;
// Where each tile goes in a view of `size`, below `safeTop`: rows filled left to right, every
// tile 0.8 as wide as high, as wide as the columns allow and smaller when the rows would not
// fit above the controls, centred then.
[[nodiscard]] QList<QRectF> tileRects(const QSizeF &size, int tileCount, qreal safeTop = 0);

} // namespace GroupCallRules
