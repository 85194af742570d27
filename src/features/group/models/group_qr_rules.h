#pragma once

#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <optional>

// The widget-free rules of the group QR card: what it shows, what the code
// encodes, the names a saved picture gets and the card message it shares.
// Group maps are the service's reply to the group lookup, or nothing.
class GroupQrRules final {
public:
    GroupQrRules() = delete;

    // The base followed by "/?scan=true&groupId=" and the id, which is encoded as a query value.
    [[nodiscard]] static QString joinLink(const QString &base, const QString &groupId);

    // "name", else "groupName", else "群聊".
    [[nodiscard]] static QString name(const std::optional<QJsonObject> &group);
    // The premium number when it is not empty, else the group id.
    [[nodiscard]] static QString shownNumber(const std::optional<QJsonObject> &group, const QString &groupId);
    // "isBfType" as "1", 1, or true in any letter case.
    [[nodiscard]] static bool isPremiumNumber(const std::optional<QJsonObject> &group);
    // "headImageThumb", else "headImage", else "avatar"; empty when none is set.
    [[nodiscard]] static QString avatar(const std::optional<QJsonObject> &group);

    // The save dialog's proposed name, with the extension.
    [[nodiscard]] static QString proposedFileName(qint64 nowMs);
    // The gallery's name: no extension, the gallery adds its own.
    [[nodiscard]] static QString galleryName(qint64 nowMs);

    // The unsent group card message handed to the forward picker.
    [[nodiscard]] static QVariantMap cardMessage(const QString &me, const QString &groupId,
                                                 const std::optional<QJsonObject> &group, qint64 nowMs);
    // The forward picker's extra for that message.
    [[nodiscard]] static QVariantMap shareExtra(const QVariantMap &message, const QString &groupId);
    // The desktop dialog the share's picker stands in.
    static constexpr QSize kShareDialogSize{520, 600};
};
