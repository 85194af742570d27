#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The canonical session id of a conversation, shared by the store, the
// dispatcher and the chat screens.
class SessionIdUtil final {
public:
    // A private chat is "p2p_" + smaller id + "_" + larger id; group,
    // system and reserved ids are kept; a bare peer id is turned into the
    // private form when both ids are positive numbers.
    [[nodiscard]] static QString resolve(const QString &id, const QString &currentUserId = {});

    // The other user of a "p2p_a_b" id: the part that is not `userId`.
    // Nothing for any other form.
    [[nodiscard]] static std::optional<QString> peerOf(const QString &sessionId, const QString &userId);

    // Every id a conversation's rows may be stored under: the id, its
    // canonical form and the peer's or the group's bare id.
    [[nodiscard]] static QStringList storedForms(const QString &sessionId, const QString &userId);

    // A non-empty run of the digits 0 to 9 and nothing else, as user and group ids are written.
    [[nodiscard]] static bool isDecimalDigits(const QString &text);
    // A positive decimal id, as private session ids and request paths need; nothing otherwise.
    [[nodiscard]] static std::optional<qint64> positiveId(const QString &text);
    // "p2p_" + smaller + "_" + larger when both ids are positive numbers.
    [[nodiscard]] static std::optional<QString> privateSessionId(const QString &a, const QString &b);
    // "p2p_" + first + "_" + second as given: for the look-ups that try both orders, and ids no number orders.
    [[nodiscard]] static QString privateSessionIdInOrder(const QString &first, const QString &second);
    // "p2p_" + the peer alone, the form of a private chat whose two ids cannot be ordered.
    [[nodiscard]] static QString peerSessionId(const QString &peerId);
    // "group_" + the group's bare id.
    [[nodiscard]] static QString groupSessionId(const QString &groupId);
    // The group's bare id of a "group_" id; nothing for any other form.
    [[nodiscard]] static std::optional<QString> groupIdOf(const QString &sessionId);
    // Whether the id is already a private chat's ("p2p_") or a group's ("group_") session id.
    [[nodiscard]] static bool isPrivateOrGroupSessionId(const QString &id);
    // The id with every "p2p_" and "group_" taken out: the bare peer or group id a request body names.
    [[nodiscard]] static QString withoutPrefixes(const QString &id);
};
