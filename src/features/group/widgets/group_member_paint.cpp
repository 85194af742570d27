/*
 * Reduces a member's JSON to the values the lists paint, then draws the avatar, its frame and the
 * name from them. rowOf() runs ahead of painting; paintAvatar() asks for the avatar and the frame
 * each time and draws what is there. A frame missing from both the row and the cache is looked up
 * in the background.
 */
#include "features/group/widgets/group_member_paint.h"

#include "core/common/async.h"
#include "core/common/json_read.h"
#include "core/theme/app_themes.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/vip_name_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>

namespace {

// The order of the keys is their priority, and an empty text counts as missing: with an empty
// "headImage" and a filled "avatar", the avatar is taken.
QString firstText(const QJsonObject &row, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString v = json::text(row.value(QLatin1String(key)));
        if (!v.isEmpty())
            return v;
    }
    return {};
}

} // namespace

GroupMemberPainter::GroupMemberPainter(QObject *owner, QString me, std::function<void(const QString &)> loaded)
    : _me(std::move(me))
    , _pictures(owner, std::move(loaded))
{
}

GroupMemberListRow GroupMemberPainter::rowOf(const QJsonObject &member, const QString &name)
{
    GroupMemberListRow r;
    r.id = GroupMemberRows::idOf(member);
    // Read apart from id, with its own order of keys; frameOf() uses it for the cache and the
    // look-up.
    r.frameId = firstText(member, {"userId", "id", "memberUserId"});
    r.name = name;
    r.avatar = firstText(member, {"headImage", "avatar", "headImageThumb"});
    r.frame = firstText(member, {"avatarAccessory", "headImageAccessory", "accessory", "avatarFrame"});
    r.vipLevel = VipNameText::parseVipStatus(json::firstPresent(member, {"memberLevel", "vipStatus"}).toVariant());
    r.isLiang = VipNameText::checkIsLiang(member.value(QLatin1String("isBfType")).toVariant());
    return r;
}

// The member's own frame wins, then the cached one. An empty result means no frame for this paint.
QString GroupMemberPainter::frameOf(const GroupMemberListRow &row)
{
    if (!row.frame.isEmpty())
        return row.frame;
    const QString &id = row.frameId;
    const QString cached = UserAvatarFrameHelper::getAccessory(id).value_or(QString());
    // One look-up per id; the frame shows from the row's next repaint.
    if (cached.isEmpty() && !id.isEmpty() && !_frameAsked.contains(id)) {
        // Noted before the look-up starts, so that repaints in the meantime do not start another.
        // The id stays in the set whatever the outcome, so this painter does not ask again after a
        // failure.
        _frameAsked.insert(id);
        runDetached(UserAvatarFrameHelper::fetchAndCacheAccessory(_me, id), QStringLiteral("GroupMemberPainter.frame"));
    }
    return cached;
}

void GroupMemberPainter::paintAvatar(QPainter *p, const QRect &avatar, const GroupMemberListRow &row,
                                     const QStyleOptionViewItem &option)
{
    const AppTheme &theme = isDarkMode(option.widget) ? AppThemes::darkTheme() : AppThemes::lightTheme();
    const std::optional<QImage> picture = _pictures.network(row.avatar, OrvaneAvatar::decodeSizeFor(avatar.width()));
    QPainterPath clip;
    clip.addEllipse(avatar);
    p->save();
    p->setClipPath(clip);
    if (picture && !picture->isNull())
        list_row_painting::paintCover(*p, avatar, *picture);
    else
        OrvaneAvatar::paintFallback(*p, avatar, row.name, false, theme.ext.primaryColor, option.font);
    // The round clip ends here, before the frame is drawn, or the frame would be cut to the
    // avatar's circle.
    p->restore();
    const QString frame = frameOf(row);
    if (frame.isEmpty())
        return;
    const std::optional<QImage> f = _pictures.network(frame, OrvaneAvatar::frameDecodeSize());
    if (f && !f->isNull())
        OrvaneAvatar::paintFrame(*p, avatar, *f);
}

// Static, as the name needs no pictures or look-ups: the row, the option's font and the theme
// decide everything.
int GroupMemberPainter::paintName(QPainter *p, const QRect &box, const GroupMemberListRow &row,
                                  const QStyleOptionViewItem &option, bool badges)
{
    const bool dark = isDarkMode(option.widget);
    VipNameText::Options o;
    o.vipLevel = row.vipLevel;
    o.isLiang = row.isLiang;
    o.showBadges = badges;
    o.font = list_row_painting::pixelFont(option.font, 15, QFont::Medium);
    o.baseColor = (dark ? AppThemes::darkTheme() : AppThemes::lightTheme()).largeBodyColor;
    return VipNameText::paintName(p, box, row.name, o, dark);
}
