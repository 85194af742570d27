/*
 * Measures and cuts the texts of the edit form, checks them, and turns an accepted form into the
 * update to send and the stored rows to write back. Lengths are counted in two ways:
 * perceivedLength and capPerceived step over grapheme boundaries, while refusal counts UTF-16
 * units.
 */
#include "features/group/models/group_edit_rules.h"

#include <QTextBoundaryFinder>

namespace GroupEditRules {

int perceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    // toNextBoundary returns -1 once the end is passed, so an empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

QString capPerceived(const QString &text, int max)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    qsizetype at = 0;
    while (n < max) {
        const qsizetype next = finder.toNextBoundary();
        // The text ended before max was reached, so it is returned whole.
        if (next < 0)
            return text;
        at = next;
        ++n;
    }
    return text.left(at);
}

std::optional<QString> refusal(const Form &form)
{
    if (form.name.isEmpty())
        return QStringLiteral("请输入群聊名称");
    // An emoji stored as a surrogate pair counts 2 here: 11 of them make 22 and are refused, while
    // perceivedLength gives 11.
    if (form.name.size() > kMaxLength)
        return QStringLiteral("群聊名称长度不能超过20个字符");
    if (form.remark.size() > kMaxLength)
        return QStringLiteral("群聊备注长度不能超过20个字符");
    if (form.nickname.size() > kMaxLength)
        return QStringLiteral("我在本群的昵称长度不能超过20个字符");
    return std::nullopt;
}

GroupUpdate changes(const Form &form)
{
    const auto unlessEmpty = [](const QString &v) { return v.isEmpty() ? std::nullopt : std::optional<QString>(v); };
    GroupUpdate u;
    u.name = form.name;
    u.remarkGroupName = form.remark;
    u.remarkNickName = unlessEmpty(form.nickname);
    u.headImage = unlessEmpty(form.headImage);
    u.headImageThumb = unlessEmpty(form.headImageThumb);
    return u;
}

SessionEntity updatedSession(SessionEntity row, const Form &form)
{
    if (!form.name.isEmpty()) {
        row.name = form.name;
        row.title = form.name;
    } else if (!row.title) {
        row.title = QString();
    }
    if (!form.headImage.isEmpty()) {
        row.avatar = form.headImage;
        row.headImage = form.headImage;
    } else if (!row.headImage) {
        row.headImage = QString();
    }
    return row;
}

GroupSummaryEntity updatedSummary(GroupSummaryEntity row, const Form &form)
{
    if (!form.name.isEmpty()) {
        row.name = form.name;
        row.showGroupName = form.name;
    }
    if (!form.headImage.isEmpty())
        row.headImage = form.headImage;
    // Checked apart from the full picture, so either can change while the other keeps its stored
    // value.
    if (!form.headImageThumb.isEmpty())
        row.headImageThumb = form.headImageThumb;
    return row;
}

} // namespace GroupEditRules
