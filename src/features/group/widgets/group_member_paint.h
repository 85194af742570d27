#pragma once

#include "features/group/models/group_member_rows.h"
#include "shared/widgets/list_row_painting.h"

#include <QJsonObject>
#include <QRect>
#include <QSet>
#include <QString>

class QPainter;
class QStyleOptionViewItem;

// How the group's member lists paint a member: the round avatar with its
// frame and the name in its VIP colour.
class GroupMemberPainter {
public:
    GroupMemberPainter(QObject *owner, QString me, std::function<void(const QString &key)> loaded);

    // What the lists paint of a member map, named as the list names it.
    [[nodiscard]] static GroupMemberListRow rowOf(const QJsonObject &member, const QString &name);

    // The round avatar, with the member's frame over it once the frame is known.
    void paintAvatar(QPainter *p, const QRect &box, const GroupMemberListRow &member,
                     const QStyleOptionViewItem &option);
    // The name, with its badges when asked; returns the width used.
    static int paintName(QPainter *p, const QRect &box, const GroupMemberListRow &member,
                         const QStyleOptionViewItem &option, bool badges);

private:
    [[nodiscard]] QString frameOf(const GroupMemberListRow &member);

    QString _me;
    RowPictures _pictures;
    QSet<QString> _frameAsked;
};
