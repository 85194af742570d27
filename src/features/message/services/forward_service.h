#pragma once

#include "core/database/tables.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// How the picked messages go out: each one as it is ("single" for one message, "oneByOne"
// for several), or all as one chat record per target ("merge").
enum class ForwardType { single, oneByOne, merge };

// Where one forward goes.
struct SendTarget {
    bool group = false;
    // The group's or the peer's id; nothing when the key names no integer id, and such a
    // target is never sent to.
    std::optional<qint64> targetId;
    // What the service is told and the local copy is stored under.
    QString targetSessionId;

    [[nodiscard]] QString chatType() const { return group ? QStringLiteral("GROUP") : QStringLiteral("PRIVATE"); }
    bool operator==(const SendTarget &) const = default;
};

// What the picker was opened with.
struct ForwardRequest {
    QList<MessageEntity> messages;
    QString sourceSessionId;
    bool isGroupSource = false;
    ForwardType forwardType = ForwardType::single;
    // A contact card is recommended instead when the user id is there.
    std::optional<QString> cardUserId;
    std::optional<QString> cardUserName;
    std::optional<QString> cardUserAvatar;
};

// The send side of the forward picker, without widgets: the picked keys become targets,
// then a card, the messages one by one or one merged record go to each of them; every
// successful send is stored at once so the target chats show it, and one toast tells the
// outcome. A run ends of itself even when the picker has gone.
class ForwardService final {
public:
    // One target per key, in key order: "group_" keys name groups; any other key is a
    // conversation of the account, found by its session id or its peer, else a friend without
    // one, sent to under the private session id his chat uses.
    static QCoro::Task<QList<SendTarget>> buildTargets(QStringList keys, QString myUserId);

    // The wire's type code: the row's messageType unless 0, else read from its type text.
    [[nodiscard]] static int resolveMessageType(const MessageEntity &message);

    // True when the picker is to close: always, but after a merge that failed as a whole.
    static QCoro::Task<bool> executeForward(ForwardRequest request, QList<SendTarget> targets, QString myUserId);

    // Only what the service has confirmed goes out: no optimistic id, sent and not recalled.
    [[nodiscard]] static bool isConfirmed(const MessageEntity &message);

    // The card's content: "userId", "nickName", "headImage" in this order, absent ones null.
    [[nodiscard]] static QString cardContent(const QString &userId, const std::optional<QString> &name,
                                             const std::optional<QString> &avatar);

    // The merged forward's source chat id: a group's bare id, else the private conversation's
    // peer (stored target, the "p2p_" part that is not the own id, or the id itself); 0 when
    // that is no integer.
    [[nodiscard]] static qint64 mergeChatId(const QString &sourceSessionId, bool isGroupSource,
                                            const std::optional<QString> &storedTargetId, const QString &myUserId);

    // What a merge reply says, for `targets` targets asked.
    struct MergeOutcome {
        int successCount = 0;
        int failCount = 0;
        QString reason; // the first failed entry's, trimmed; empty when none gave one
        QList<QJsonObject> messages; // the created record messages, in order
        bool counted = false;        // the reply gave counts or results
    };
    [[nodiscard]] static MergeOutcome readMergeReply(const QJsonValue &reply, int targets);

    // The text a failure that ends a run shows after "转发失败: ".
    [[nodiscard]] static QString failureText(const std::exception &e);
};
