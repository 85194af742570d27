// The mention picker's road into the draft, and the mentions the input bar shows.
#include "features/chat/pages/chat_page_send_mixin.h"
#include "features/chat/providers/chat_page_data_mixin.h"

#include "core/common/debug_print.h"
#include "core/common/session_id_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "features/chat/widgets/chat_at_selector_dialog.h"
#include "features/chat/widgets/chat_text_controller.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

// The id that stands for all members. mentionedAtUserIds compares with the same text, so the two
// have to change together.
const QString kEveryone = QStringLiteral("-1");

} // namespace

// Gives the mentioned ids as objects with id, name and picture, in their stored order. Everyone
// has no member row and gets a fixed entry; an id missing from the loaded members is left out.
QList<QJsonObject> ChatPageDataMixin::atUsers() const
{
    QList<QJsonObject> items;
    for (const QString &id : _atUserIds) {
        if (id == kEveryone) {
            items << QJsonObject{{QStringLiteral("userId"), kEveryone},
                                 {QStringLiteral("showNickName"), QStringLiteral("全体成员")},
                                 {QStringLiteral("headImage"), QString()}};
            continue;
        }
        const auto it = _groupMembers.constFind(id);
        if (it == _groupMembers.constEnd())
            continue;
        // The name falls back in steps: the remark if set, else the shown name, else the member's
        // id, so it is blank only if the id is.
        QString name = it->memberUserId;
        if (it->remarkNickName && !it->remarkNickName->isEmpty())
            name = *it->remarkNickName;
        else if (!it->showNickName.isEmpty())
            name = it->showNickName;
        items << QJsonObject{{QStringLiteral("userId"), it->memberUserId},
                             {QStringLiteral("showNickName"), name},
                             {QStringLiteral("headImage"), it->headImage}};
    }
    return items;
}

// Builds the text for the picked ids, each as "@name" and a space. An id without a loaded member
// gives "@用户 17 " for 17, a form mentionedAtUserIds also looks for.
QString ChatPageSendMixin::mentionText(const QStringList &ids, const QHash<QString, GroupMemberEntity> &members)
{
    // The shown nickname, not the remark: the text sender finds mentions by it.
    QString text;
    for (const QString &id : ids) {
        if (id == kEveryone) {
            text += QStringLiteral("@全体成员 ");
            continue;
        }
        QString name = QStringLiteral("用户 ") + id;
        if (const auto it = members.constFind(id); it != members.constEnd())
            name = it->showNickName.isEmpty() ? it->memberUserId : it->showNickName;
        text += QLatin1Char('@') + name + QLatin1Char(' ');
    }
    return text;
}

void ChatPageSendMixin::insertMentions(ChatTextController &controller, const QString &mentions)
{
    const QString text = controller.text();
    // A negative or too large position means that the field has no usable caret; the mentions then
    // go to the end.
    int p = controller.selectionBase();
    if (p < 0 || p > text.size())
        p = int(text.size());
    int start = p;
    int end = p;
    // An "@" right before the caret is the one that opened the picker and is replaced, since the
    // mentions bring their own. For "hi @" with the caret at 4 and "@Ann " the start is 3, the
    // text becomes "hi @Ann " and the caret goes to 3 + 5 = 8.
    if (p >= 1 && text.at(p - 1) == QLatin1Char('@'))
        start = p - 1;
    const QString next = text.left(start) + mentions + text.mid(end);
    const int caret = start + int(mentions.size());
    controller.setValue(next, caret, caret);
}

QCoro::Task<> ChatPageSendMixin::openAtSelector(ChatTextController &controller)
{
    const std::optional<QString> me = _me();
    const QString sessionId = _data.actualSessionId();
    const std::optional<QString> groupId = SessionIdUtil::groupIdOf(sessionId);
    if (!me || !groupId || _atSelectorOpen)
        co_return;
    QPointer<ChatPageSendMixin> self(this);
    QPointer<ChatTextController> field(&controller);
    // Raised before the member read suspends, so a second "@" typed meanwhile does not open a
    // second picker.
    _atSelectorOpen = true;
    QList<GroupMemberEntity> members;
    try {
        members = co_await AppDatabase::instance().getGroupMembers(*me, *groupId);
    } catch (const std::exception &e) {
        // A failed read is only logged: the picker still opens, with an empty member list.
        debugPrint(QStringLiteral("[ChatPageSendMixin] members for @: %1").arg(errorMessage(e)));
    }
    if (!self)
        co_return;
    QWidget *screen = _screen();
    std::optional<QStringList> picked;
    if (screen && _data.isMounted())
        picked = co_await ChatAtSelectorDialog::pick(screen, members, _data.atUserIds(),
                                                     _data.isGroupOwner() || _data.isGroupManager());
    if (!self)
        co_return;
    // Lowered before the result is looked at, so a dismissed picker can be opened again.
    _atSelectorOpen = false;
    // Dismissed: the typed "@" stays as it is.
    if (!picked || !field || !_data.isMounted())
        co_return;
    insertMentions(*field, mentionText(*picked, _data.groupMembers()));
    // The ids are recorded next to the text because sendMessage later checks them against what is
    // still written in the draft.
    _data.mentionsPicked(*picked);
}
