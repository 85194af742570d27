/*
 * Translates the numeric message code into the kind name used as text, with several codes sharing
 * one name. Two results must be kept apart: "unknown" is a listed code without a kind of its own,
 * while nothing means the code is not listed at all, as with 11 or 96.
 */
#include "core/common/message_kind.h"

std::optional<QString> messageKindOfCode(qint64 code)
{
    switch (code) {
    case 0:
        return QStringLiteral("text");
    case 1:
        return QStringLiteral("image");
    case 2:
        return QStringLiteral("file");
    case 3:
        return QStringLiteral("audio");
    case 4:
        return QStringLiteral("video");
    case 5:
        return QStringLiteral("user_card");
    case 6:
        return QStringLiteral("group_card");
    case 7:
        return QStringLiteral("sticker");
    case 8:
        return QStringLiteral("vip_card");
    case 9:
        return QStringLiteral("number_card");
    case 10:
        return QStringLiteral("recall");
    case 20:
        return QStringLiteral("tip_time");
    case 21:
        return QStringLiteral("tip_text");
    case 22:
    // These three codes give one kind, so the code cannot be recovered from the name.
    case 72:
    case 77:
        return QStringLiteral("group_invite_card");
    case 23:
        return QStringLiteral("forward_record");
    case 24:
        return QStringLiteral("recharge_card");
    case 40:
        return QStringLiteral("act_rt_voice");
    case 41:
        return QStringLiteral("act_rt_video");
    case 50:
    case 53:
    case 54:
    case 55:
        return QStringLiteral("system");
    case 70:
    case 71:
    case 73:
    case 74:
    case 75:
    case 76:
    case 78:
    case 79:
        return QStringLiteral("unknown");
    default:
        // The range includes both ends: 80 and 95 are "system", while 79 was already matched above
        // as "unknown".
        if (code >= 80 && code <= 95)
            return QStringLiteral("system");
        return std::nullopt;
    }
}
