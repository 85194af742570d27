/*
 * Merges up to four sources about one peer into the single values a settings page shows. The
 * page's own friend row is asked first, then the friend row joined to the conversation, then the
 * conversation itself or the service's record, though not every value has all of these. Texts fall
 * through when empty and numbers when 0, whereas switches stop at the first source that exists.
 * Nothing is stored or changed, so the functions can be called again whenever a source changes.
 */
#include "features/chat/models/chat_settings_rules.h"

#include "core/common/json_read.h"
#include "core/common/session_id_util.h"
#include "shared/widgets/vip_name_text.h"

#include <initializer_list>

namespace ChatSettingsRules {

namespace {

// The texts in the list are built before the call, so an argument that reads an optional must
// guard it itself.
QString firstNonEmpty(std::initializer_list<QString> texts)
{
    for (const QString &t : texts) {
        if (!t.isEmpty())
            return t;
    }
    return {};
}

// The remark comes first, so a name the user gave the friend hides the friend's own names.
QString nameOf(const FriendEntity &f)
{
    return firstNonEmpty({f.remarkNickName.value_or(QString()), f.showNickName, f.nickname});
}

// The pointer leads into the given Sources and is valid only while that object lives unchanged. It
// is null when there is no conversation or when the conversation has no friend row.
const FriendEntity *joined(const Sources &s)
{
    return s.session && s.session->friendRow ? &*s.session->friendRow : nullptr;
}

} // namespace

QString p2pSessionId(const QString &me, const QString &peer)
{
    return SessionIdUtil::privateSessionId(me, peer).value_or(SessionIdUtil::privateSessionIdInOrder(me, peer));
}

QString displayName(const Sources &s)
{
    if (s.friendRow) {
        // The joined row is tried only when the page has no friend row of its own. If that row
        // exists but holds no name, the search goes on with the conversation's name and title.
        if (QString n = nameOf(*s.friendRow); !n.isEmpty())
            return n;
    } else if (const FriendEntity *j = joined(s)) {
        if (QString n = nameOf(*j); !n.isEmpty())
            return n;
    }
    if (s.session) {
        if (QString n = firstNonEmpty({s.session->session.name, s.session->session.title.value_or(QString())});
            !n.isEmpty())
            return n;
    }
    return kUnknownUser;
}

QString avatar(const Sources &s)
{
    const FriendEntity *j = joined(s);
    return firstNonEmpty({s.friendRow ? s.friendRow->headImage : QString(), j ? j->headImage : QString(),
                          s.session ? s.session->session.headImage.value_or(QString()) : QString(),
                          s.session ? s.session->session.avatar : QString()});
}

QString shownNumber(const Sources &s, const QString &peerId)
{
    const FriendEntity *j = joined(s);
    // toObject turns a missing or mistyped "user" into an empty object, so the lookup below needs
    // no further test. The peer id closes the list, which keeps the result non-empty for any real
    // peer.
    const QJsonObject user = s.record ? s.record->value(QLatin1String("user")).toObject() : QJsonObject();
    return firstNonEmpty({s.friendRow ? s.friendRow->beautifulMark.value_or(QString()) : QString(),
                          j ? j->beautifulMark.value_or(QString()) : QString(),
                          s.record ? json::text(s.record->value(QLatin1String("beautifulMark"))) : QString(),
                          json::text(user.value(QLatin1String("beautifulMark"))), peerId});
}

// A type of 0 means that the row says nothing and the next source is asked. Any other value
// settles the answer there, even if checkIsLiang rejects it.
bool isLiang(const Sources &s)
{
    if (s.friendRow && s.friendRow->isBfType != 0)
        return VipNameText::checkIsLiang(s.friendRow->isBfType);
    if (const FriendEntity *j = joined(s); j && j->isBfType != 0)
        return VipNameText::checkIsLiang(j->isBfType);
    return s.record && VipNameText::checkIsLiang(s.record->value(QLatin1String("isBfType")).toVariant());
}

int vipLevel(const Sources &s)
{
    qint64 status = s.friendRow ? s.friendRow->vipStatus : 0;
    if (status == 0) {
        if (const FriendEntity *j = joined(s))
            status = j->vipStatus;
    }
    // A level outside 1 to 3 becomes 0 instead of being clamped: 5 gives 0, not 3.
    return status >= 1 && status <= 3 ? int(status) : 0;
}

bool isOfficial(const QString &peerId)
{
    return peerId == QLatin1String("2");
}

// An existing conversation decides even when its flag is false, so a friend row marked as top
// cannot override it.
bool topSwitch(std::optional<bool> shown, const Sources &s)
{
    if (shown)
        return *shown;
    if (s.session)
        return s.session->session.isTop;
    return s.friendRow && s.friendRow->isTop;
}

bool dndSwitch(std::optional<bool> shown, const Sources &s)
{
    if (shown)
        return *shown;
    if (s.session)
        return s.session->session.isDnd;
    return s.friendRow && s.friendRow->isDnd;
}

// The conversation is not consulted here; without a value from the page only the friend row
// counts.
bool specialCareSwitch(std::optional<bool> shown, const Sources &s)
{
    if (shown)
        return *shown;
    return s.friendRow && s.friendRow->isSpecialCare;
}

QString friendGroupName(const Sources &s)
{
    // No row, no group id and id 0 all mean the default group. An id that is not in the list, for
    // instance while the groups are still empty, ends there too.
    const qint64 id = s.friendRow ? s.friendRow->groupId.value_or(0) : 0;
    if (id == 0)
        return kDefaultGroup;
    for (const FriendGroupEntity &g : s.groups) {
        if (g.groupId == id)
            return g.groupName;
    }
    return kDefaultGroup;
}

bool recordFlag(const QJsonObject &record, const char *key)
{
    return json::parseBool(record.value(QLatin1String(key)));
}

} // namespace ChatSettingsRules
