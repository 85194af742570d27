// The chat screen's message actions: the menu's choices, the row's answers and
// the multi-select bar's batch operations.
#include "features/chat/pages/chat_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "features/auth/services/auth_api_service.h"
#include "features/chat/models/chat_bubble_rules.h"
#include "features/chat/models/chat_message_action_rules.h"
#include "features/chat/models/chat_message_menu_rules.h"
#include "features/chat/pages/chat_page_send_mixin.h"
#include "features/chat/providers/chat_page_data_mixin.h"
#include "features/chat/widgets/chat_message_list.h"
#include "features/chat/widgets/chat_message_menu.h"
#include "features/group/services/group_api_service.h"
#include "features/message/providers/group_top_message_notifier.h"
#include "features/message/providers/voice_play_mode_notifier.h"
#include "features/message/services/message_api_service.h"
#include "features/sync/services/sync_service.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "shared/widgets/app_menu.h"

#include <QTextEdit>

#include <algorithm>

using ChatMessageMenuRules::Action;
namespace Act = ChatMessageActionRules;

namespace {

// One such card among any number of picked rows makes this true, so a single card blocks a whole
// batch forward or collect. An empty list gives false, and the callers deal with an empty
// selection themselves.
bool holdsRechargeCard(const QList<MessageEntity> &rows)
{
    return std::any_of(rows.begin(), rows.end(),
                       [](const MessageEntity &m) { return ChatMessageMenuRules::isRechargeCard(m.type); });
}

} // namespace

// Needs _list to exist already, and must run once per page: a second call would connect everything
// again and each tap would act twice. Handlers that are coroutines go through runDetached, since a
// signal has no caller that could await them.
void ChatPage::_connectMessageActions()
{
    connect(_list, &ChatMessageList::menuRequested, this,
            [this](const MessageEntity &row, const QPoint &at) { _showMessageMenu(row, at); });
    connect(_list, &ChatMessageList::avatarTapped, this, [this](const MessageEntity &row, const QPoint &at) {
        runDetached(_handleAvatarTap(row, at), QStringLiteral("chat avatar tap"));
    });
    connect(_list, &ChatMessageList::atMemberRequested, this, &ChatPage::onAtMember);
    connect(_list, &ChatMessageList::resendRequested, this, &ChatPage::onResend);
    // The three invitation signals drop their row, because the invitation's id is read from the
    // card alone.
    connect(_list, &ChatMessageList::inviteAccepted, this, [this](const MessageEntity &, const QJsonObject &card) {
        runDetached(onApproveInvite(card), QStringLiteral("chat invite accept"));
    });
    connect(_list, &ChatMessageList::inviteRejected, this, [this](const MessageEntity &, const QJsonObject &card) {
        runDetached(onRejectInvite(card), QStringLiteral("chat invite refuse"));
    });
    connect(_list, &ChatMessageList::inviteRecalled, this, [this](const MessageEntity &, const QJsonObject &card) {
        runDetached(onRecallInvite(card), QStringLiteral("chat invite withdraw"));
    });
}

// Claims a key for one running request. The test and the insert have no suspension between them,
// so of two quick taps only the first gets true. The key names action and message: "recall:42" and
// "collect:42" may run together, while a second "recall:42" is turned away. Whoever gets true must
// later call _endRequest with the same key, or that action stays blocked for the life of the page.
bool ChatPage::_beginRequest(const QString &key)
{
    if (_requestsRunning.contains(key))
        return false;
    _requestsRunning.insert(key);
    return true;
}

// The set is a member of the page, so a coroutine may call this after an await only once its
// guarded pointer shows that the page still exists.
void ChatPage::_endRequest(const QString &key)
{
    _requestsRunning.remove(key);
}

// Works from the facts the list's model holds at this moment, so the result is a snapshot and
// _list must exist.
ChatMessage ChatPage::_viewModelOf(const MessageEntity &row) const
{
    return ChatBubbleRules::viewModel(row, _list->model().facts(), &UserAvatarFrameHelper::getAccessory);
}

// ------------------------------------------------------------------ the menu

QMenu *ChatPage::_showMessageMenu(const MessageEntity &row, QPoint globalPos)
{
    const ChatMessage message = _viewModelOf(row);
    // The facts are read once, when the menu opens. A group setting may change while it is open,
    // which is why onForward and onCollect test the group's ban again when their entry is chosen.
    ChatMessageMenuRules::MenuFacts facts;
    facts.chatType = _data->chatType();
    facts.isOwner = _data->isGroupOwner();
    facts.isManager = _data->isGroupManager();
    facts.isForbidForward = _data->isForbidForward();
    facts.isForbidSave = _data->isForbidSave();
    facts.isForbidCollect = _data->isForbidCollect();
    facts.earpiece = voicePlayModeProvider(_ref).value();
    const QList<ChatMessageMenuRules::Entry> entries = ChatMessageMenuRules::entries(message, facts);
    // The callback holds copies of the row and its view model: it runs when the user chooses,
    // possibly long after the caller's reference to the row has ended.
    return ChatMessageMenu::_showMessageMenu(this, entries, facts.earpiece, globalPos,
                                             [this, row, message](Action action) {
                                                 // The action travels as an int because the page's
                                                 // header declares _runMenuAction without the menu's
                                                 // enum; the switch there casts it back.
                                                 _runMenuAction(row, message, int(action));
                                             });
}

void ChatPage::_runMenuAction(const MessageEntity &row, const ChatMessage &message, int chosen)
{
    // Entries about the message's content use the view model, while those that change or pass on
    // the message take the row. There is no default branch, so a value outside the listed actions
    // does nothing.
    switch (Action(chosen)) {
    case Action::voiceMode:
        ChatMessageMenu::toggleVoiceMode(_ref);
        return;
    case Action::copyText:
        ChatMessageMenu::copyText(message.content);
        return;
    case Action::copyImage:
        runDetached(ChatMessageMenu::copyImage(message.content), QStringLiteral("chat copy picture"));
        return;
    case Action::recall:
        runDetached(onRecall(row), QStringLiteral("chat recall"));
        return;
    case Action::quote:
        onQuote(row);
        return;
    case Action::forward:
        onForward(row);
        return;
    case Action::collect:
        runDetached(onCollect(row), QStringLiteral("chat collect"));
        return;
    case Action::collectSticker:
        runDetached(ChatMessageMenu::collectSticker(message.content), QStringLiteral("chat collect sticker"));
        return;
    case Action::multiSelect:
        onEnterMultiSelect(row);
        return;
    case Action::pin:
        // The sender's name comes from the view model, so the pinned banner's data is built with
        // the name worked out for the bubble.
        runDetached(onSetTopMessage(row, message.senderName), QStringLiteral("chat pin"));
        return;
    case Action::remove:
        runDetached(onDelete(row), QStringLiteral("chat delete"));
        return;
    case Action::downloadAndOpen:
        runDetached(ChatMessageMenu::_downloadAndOpenFile(this, message.content), QStringLiteral("chat download"));
        return;
    case Action::saveToLocal:
        runDetached(ChatMessageMenu::_saveMediaToLocal(this, message.type, message.content),
                    QStringLiteral("chat save media"));
        return;
    }
}

// ------------------------------------------------------------------ one message

QCoro::Task<> ChatPage::onRecall(MessageEntity row)
{
    const std::optional<QString> me = _me();
    const QString key = QStringLiteral("recall:") + row.messageId;
    // The user is tested first, so a call without one returns before claiming the key and leaves
    // nothing to release.
    if (!me || !_beginRequest(key))
        co_return;
    // The page may be closed while the requests below are pending. What is needed after the first
    // await is therefore copied into locals, and members are touched again only after the pointer
    // has been checked.
    QPointer<ChatPage> self(this);
    const QString sessionId = _sessionId;
    QString outcome;
    try {
        // The server goes first. If it refuses, the exception skips the store update and the local
        // message stays as it was; an exception from either step ends in the failure text.
        co_await MessageApiService::recallMessage(row.messageId, sessionId);
        co_await AppDatabase::instance().recallMessage(*me, sessionId, row.messageId, QStringLiteral("你"));
        outcome = QStringLiteral("撤回成功");
    } catch (const std::exception &e) {
        outcome = QStringLiteral("撤回失败: ") + errorMessage(e);
    }
    // With the page gone, its set of running keys is gone too, so there is nothing to release and
    // no toast is shown.
    if (!self)
        co_return;
    _endRequest(key);
    ToastUtil::show(outcome);
}

QCoro::Task<> ChatPage::onDelete(MessageEntity row)
{
    const std::optional<QString> me = _me();
    if (!me)
        co_return;
    QPointer<ChatPage> self(this);
    // Starts as the success text and is replaced only when the store throws. The removal goes
    // through the local store, with no request to the message service.
    QString outcome = QStringLiteral("消息已删除");
    try {
        const QStringList ids{row.messageId};
        co_await AppDatabase::instance().deleteMessagesWithBlacklist(*me, ids);
    } catch (const std::exception &e) {
        outcome = QStringLiteral("删除失败: ") + errorMessage(e);
    }
    if (self)
        ToastUtil::show(outcome);
}

QCoro::Task<> ChatPage::onCollect(MessageEntity row)
{
    // Tested before the key is claimed, so a refusal leaves no key behind.
    if (ChatMessageMenuRules::groupForbids(_data->chatType(), _data->isGroupOwner(), _data->isGroupManager(),
                                           _data->isForbidCollect())) {
        ToastUtil::show(QStringLiteral("群管理员已禁止收藏群消息"));
        co_return;
    }
    const QString key = QStringLiteral("collect:") + row.messageId;
    if (!_beginRequest(key))
        co_return;
    QPointer<ChatPage> self(this);
    QString outcome;
    try {
        co_await MessageApiService::toggleCollect(true, row.messageId, _sessionId);
        outcome = QStringLiteral("已收藏");
    } catch (const std::exception &e) {
        outcome = QStringLiteral("收藏失败: ") + errorMessage(e);
    }
    if (!self)
        co_return;
    _endRequest(key);
    ToastUtil::show(outcome);
}

QCoro::Task<> ChatPage::onSetTopMessage(MessageEntity row, QString senderName)
{
    const QString key = QStringLiteral("pin:") + row.messageId;
    // Pinning exists for group chats only. The chat type is tested before _beginRequest, so a
    // private chat never claims the key.
    if (_data->chatType() != ChatType::group || !_beginRequest(key))
        co_return;
    QPointer<ChatPage> self(this);
    const QString groupId = _data->groupId();
    QString outcome;
    // Stays empty unless the server accepted the pin, so it also tells the last step whether there
    // is a pinned message to hand to this page's data.
    std::optional<QJsonObject> pinned;
    try {
        co_await GroupApiService::setTopMessage(groupId, row.messageId);
        pinned = Act::pinnedMessageMap(row, senderName);
        // Every open chat of the group follows, this one included.
        GroupTopMessageNotifier::instance().notifyTopMessageChanged(groupId, pinned);
        outcome = QStringLiteral("置顶成功");
    } catch (const std::exception &e) {
        outcome = QStringLiteral("置顶失败: ") + errorMessage(e);
    }
    if (!self)
        co_return;
    _endRequest(key);
    ToastUtil::show(outcome);
    // The page being alive is not enough here: its data object must also still report itself
    // mounted before it takes the new pin.
    if (pinned && _data->isMounted())
        _data->messagePinned(*pinned);
}

void ChatPage::onForward(const MessageEntity &row)
{
    if (ChatMessageMenuRules::groupForbids(_data->chatType(), _data->isGroupOwner(), _data->isGroupManager(),
                                           _data->isForbidForward())) {
        ToastUtil::show(QStringLiteral("群管理员已禁止转发群消息"));
        return;
    }
    // A single message still travels as a list of one item, together with the session it came from
    // and whether that is a group.
    const QVariantMap extra{{QStringLiteral("messages"), QVariantList{Act::forwardItem(row)}},
                            {QStringLiteral("sourceSessionId"), _sessionId},
                            {QStringLiteral("isGroupSource"), _data->chatType() == ChatType::group},
                            {QStringLiteral("forwardType"), QStringLiteral("single")}};
    runDetached(ResponsiveUtil::push(this, QStringLiteral("/forward_selector"), extra), QStringLiteral("chat forward"));
}

void ChatPage::onQuote(const MessageEntity &row)
{
    // The quote is kept by the data object, not by the input bar, so it is recorded even when no
    // input field is on screen and only the focus step is skipped.
    _data->quoteChosen(row);
    if (QTextEdit *field = inputField())
        field->setFocus();
}

void ChatPage::onResend(const MessageEntity &row)
{
    runDetached(_send->resendMessage(row), QStringLiteral("chat resend"));
}

void ChatPage::onAtMember(const QString &userId)
{
    // Private chats, an empty id and the user's own id are ignored. When the current user is
    // unknown the comparison is with an empty string, which cannot match because an empty id has
    // already been refused.
    if (_data->chatType() != ChatType::group || userId.isEmpty() || userId == _me().value_or(QString()))
        return;
    const QString mention = QLatin1Char('@') + Act::mentionName(userId, _data->groupMembers()) + QLatin1Char(' ');
    ChatTextController &c = *_textController;
    // The mention goes in at the selection's extent and nothing selected is replaced. With the
    // text "hi " and the caret at 3, the mention "@Bob " is 5 characters long, so the text becomes
    // "hi @Bob " and the caret lands at 8, after the trailing space.
    const int at = c.selectionExtent();
    QString text = c.text();
    text.insert(at, mention);
    const int caret = at + int(mention.size());
    c.setValue(text, caret, caret);
    // The text holds only a display name, so the user id is recorded separately.
    _data->mentionAdded(userId);
    if (QTextEdit *field = inputField())
        field->setFocus();
}

// Gives nothing when there is no current user, the lookup finds nobody or the record has no
// avatar; in those cases the store is left alone. Exceptions are not caught here, so a caller that
// must carry on after a failure has to catch them.
QCoro::Task<std::optional<QString>> ChatPage::onRefreshAvatar(QString userId)
{
    const std::optional<QString> me = _me();
    if (!me)
        co_return std::nullopt;
    QPointer<ChatPage> self(this);
    // Read before the first await, while the page and its data object are certain to exist.
    const bool group = _data->chatType() == ChatType::group;
    const QString groupId = _data->groupId();
    const std::optional<QJsonObject> found = co_await AuthApiService::findUserById(userId);
    if (!found)
        co_return std::nullopt;
    QJsonObject record = Act::narrowUserRecord(*found);
    const QString avatar = Act::avatarOf(record);
    if (avatar.isEmpty())
        co_return std::nullopt;
    // A record without any of the three id fields would not say whose it is, so the requested id
    // is filled in before saving.
    if (!record.contains(QLatin1String("friendId")) && !record.contains(QLatin1String("id"))
        && !record.contains(QLatin1String("userId")))
        record.insert(QStringLiteral("id"), userId);
    // Both writes use only locals and go ahead even if the page has closed meanwhile. Only the
    // member sync after them needs the page, and it applies to group chats alone.
    co_await AppDatabase::instance().saveFriendFromJson(*me, record);
    co_await AppDatabase::instance().updateGroupMemberGlobalAvatar(*me, userId, avatar);
    if (self && group && _data->isMounted())
        runDetached(_data->syncGroupMembers(groupId), QStringLiteral("chat member sync"));
    co_return avatar;
}

// ------------------------------------------------------------------ multi-select

void ChatPage::onEnterMultiSelect(const MessageEntity &row)
{
    // The mode is switched on before the row is picked. The test below matters because
    // toggleSelect would take an already picked row out again.
    setMultiSelectMode(true);
    if (!_selectedIds.contains(row.messageId))
        toggleSelect(row);
}

void ChatPage::onBatchForward()
{
    // The group's ban is tested first, then the card type, then whether anything is picked; an
    // empty selection ends without a message.
    if (ChatMessageMenuRules::groupForbids(_data->chatType(), _data->isGroupOwner(), _data->isGroupManager(),
                                           _data->isForbidForward())) {
        ToastUtil::show(QStringLiteral("群管理员已禁止转发群消息"));
        return;
    }
    if (holdsRechargeCard(_selected)) {
        ToastUtil::show(QStringLiteral("充值类卡片消息暂不支持转发"));
        return;
    }
    if (!_selected.isEmpty())
        _send->showForwardOptionsBottomSheet(this, _selected);
}

QCoro::Task<> ChatPage::onBatchCollect()
{
    if (ChatMessageMenuRules::groupForbids(_data->chatType(), _data->isGroupOwner(), _data->isGroupManager(),
                                           _data->isForbidCollect())) {
        ToastUtil::show(QStringLiteral("群管理员已禁止收藏群消息"));
        co_return;
    }
    if (holdsRechargeCard(_selected)) {
        ToastUtil::show(QStringLiteral("充值类卡片消息暂不支持收藏"));
        co_return;
    }
    // One fixed key for the whole batch: while a run is going, another cannot start, even with a
    // different selection.
    const QString key = QStringLiteral("batchCollect");
    if (_selected.isEmpty() || !_beginRequest(key))
        co_return;
    QPointer<ChatPage> self(this);
    // The user can change the selection while the requests are pending, so the loop walks a copy;
    // changing the member list during iteration would invalidate its iterators.
    const QList<MessageEntity> picked = _selected;
    const QString sessionId = _sessionId;
    // Kept only if the whole loop finishes. With five messages picked and the third refused, the
    // first two stay collected, the last two are not sent, and the failure text is shown.
    QString outcome = QStringLiteral("批量收藏成功");
    try {
        // One at a time, in picking order; the first failure ends the run.
        for (const MessageEntity &m : picked)
            co_await MessageApiService::toggleCollect(true, m.messageId, sessionId);
    } catch (const std::exception &e) {
        outcome = QStringLiteral("收藏失败: ") + errorMessage(e);
    }
    if (!self)
        co_return;
    // Unlike a batch delete, this leaves multi-select mode and the selection as they are, after
    // success and failure alike.
    _endRequest(key);
    ToastUtil::show(outcome);
}

QCoro::Task<> ChatPage::onBatchDelete()
{
    const std::optional<QString> me = _me();
    if (!me || _selected.isEmpty())
        co_return;
    QPointer<ChatPage> self(this);
    // The ids are gathered before the await and go to the store in one call, so later changes to
    // the selection do not affect what is deleted.
    QStringList ids;
    for (const MessageEntity &m : std::as_const(_selected))
        ids << m.messageId;
    std::optional<QString> failure;
    try {
        co_await AppDatabase::instance().deleteMessagesWithBlacklist(*me, ids);
    } catch (const std::exception &e) {
        failure = errorMessage(e);
    }
    if (!self)
        co_return;
    // A refused delete keeps the selection, so the user can try again.
    if (failure) {
        ToastUtil::show(QStringLiteral("删除失败: ") + *failure);
        co_return;
    }
    // Reached only after the store has accepted the delete.
    setMultiSelectMode(false);
    ToastUtil::show(QStringLiteral("已批量删除"));
}

// ------------------------------------------------------------------ invitations

QCoro::Task<> ChatPage::onApproveInvite(QJsonObject card)
{
    // Not a coroutine itself: it returns the task of _answerInvite, and the card is moved into
    // that coroutine's own parameter, so it lives as long as the task.
    return _answerInvite(std::move(card), Act::InviteAnswer::accept);
}

QCoro::Task<> ChatPage::onRejectInvite(QJsonObject card)
{
    return _answerInvite(std::move(card), Act::InviteAnswer::refuse);
}

QCoro::Task<> ChatPage::onRecallInvite(QJsonObject card)
{
    return _answerInvite(std::move(card), Act::InviteAnswer::withdraw);
}

// The common path of all three answers: find the id, claim the request, tell the server, then
// write the new status to the store and report the outcome.
QCoro::Task<> ChatPage::_answerInvite(QJsonObject card, Act::InviteAnswer answer)
{
    const std::optional<QJsonValue> id = Act::invitationId(card);
    if (!id) {
        // Only the invitee's answers say so; a withdrawal without an id has nothing to undo.
        if (answer != Act::InviteAnswer::withdraw)
            ToastUtil::show(QStringLiteral("未找到邀请ID"));
        co_return;
    }
    // The server calls take the id as the JSON value found in the card; the text form serves the
    // request key and the store.
    const QString idText = json::text(*id);
    // The answer is not part of the key, so accepting and refusing the same invitation cannot run
    // at the same time.
    const QString key = QStringLiteral("invite:") + idText;
    if (!_beginRequest(key))
        co_return;
    QPointer<ChatPage> self(this);
    const std::optional<QString> me = _me();
    // Matters for an acceptance only. If the card's needAdminApprove is true, the user is told
    // that an administrator still has to approve, and the stored status is chosen accordingly.
    const bool needsApproval =
        answer == Act::InviteAnswer::accept && json::parseBool(card.value(QLatin1String("needAdminApprove")));
    QString outcome;
    try {
        // The server is asked before the store is written, so a refused answer skips the status
        // update and the sync.
        switch (answer) {
        case Act::InviteAnswer::accept:
            co_await GroupApiService::approveGroupInviteAsInvitee(*id);
            outcome = needsApproval ? QStringLiteral("已同意，待管理员审核") : QStringLiteral("已同意入群");
            break;
        case Act::InviteAnswer::refuse:
            co_await GroupApiService::rejectGroupInviteAsInvitee(*id);
            outcome = QStringLiteral("已拒绝入群邀请");
            break;
        case Act::InviteAnswer::withdraw:
            co_await GroupApiService::recallGroupInvite(*id);
            outcome = QStringLiteral("已撤回邀请");
            break;
        }
        // Without a current user the answer has still reached the server; only the local status
        // and the sync are skipped. The sync runs detached, so the toast does not wait for it.
        if (me) {
            const Act::InviteStatus s = Act::inviteStatusAfter(answer, needsApproval);
            co_await AppDatabase::instance().updateGroupInviteStatus(*me, idText, s.status, s.inviteeStatus,
                                                                     s.adminStatus);
            // A joined group reaches the store.
            if (answer == Act::InviteAnswer::accept)
                runDetached(SyncService::instance().triggerSync(*me), QStringLiteral("chat invite sync"));
        }
    } catch (const std::exception &e) {
        outcome = QStringLiteral("操作失败: ") + errorMessage(e);
    }
    if (!self)
        co_return;
    _endRequest(key);
    ToastUtil::show(outcome);
}

// ------------------------------------------------------------------ avatars

QCoro::Task<> ChatPage::_openProfileThenRefresh(QString location, std::optional<QPoint> at, QString userId)
{
    // The page can be closed while the pushed profile is open, so it is checked again before the
    // avatar refresh.
    QPointer<ChatPage> self(this);
    // An absent position becomes an empty QVariant.
    co_await ResponsiveUtil::push(this, location, at ? QVariant(*at) : QVariant());
    // The result is dropped on purpose: what counts here is that the stored friend and member rows
    // get the current avatar.
    if (self)
        (void)co_await onRefreshAvatar(userId);
}

// Chooses between the profile and a plain view of the avatar. The user's own rows and private
// chats go to the profile at once, as do taps where either side is the group's owner or a manager.
// Only one ordinary member tapping another depends on the group's setting about adding friends.
QCoro::Task<> ChatPage::_handleAvatarTap(MessageEntity row, QPoint globalPos)
{
    const ChatMessage message = _viewModelOf(row);
    const bool group = _data->chatType() == ChatType::group;
    if (row.isSelf || !group) {
        co_await _openProfileThenRefresh(Act::profileLocation(row.sendId, row.isSelf, false), globalPos, row.sendId);
        co_return;
    }
    const QString role = message.roleLabel.value_or(QString());
    // The sender's role is known only as its display label, so these two strings must stay equal
    // to the labels the view model produces for owner and manager.
    if (_data->isGroupOwner() || _data->isGroupManager() || role == QLatin1String("群主")
        || role == QLatin1String("管理员")) {
        co_await _openProfileThenRefresh(Act::profileLocation(row.sendId, false, true), globalPos, row.sendId);
        co_return;
    }
    const QString groupId = _data->groupId();
    const std::optional<QString> me = _me();
    // The stored group summary is looked up per user, so without one the server is asked instead.
    if (!me) {
        co_await _handleAvatarTapApiFallback(row, groupId);
        co_return;
    }
    QPointer<ChatPage> self(this);
    std::optional<GroupSummaryEntity> summary;
    try {
        // A failed read leaves the summary empty, just like a group that is not stored, and both
        // lead to the server lookup below.
        summary = co_await AppDatabase::instance().getGroupSummary(*me, groupId);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("[ChatPage] group summary read failed: ") + errorMessage(e));
    }
    if (!self)
        co_return;
    if (!summary) {
        co_await _handleAvatarTapApiFallback(row, groupId);
    } else if (summary->isForbidAddFriend) {
        // The ban closes the profile, but the avatar itself can still be viewed.
        ToastUtil::show(QStringLiteral("群管理员已禁止普通成员互相添加好友"));
        co_await _showAvatarInViewer(row);
    } else {
        co_await _openProfileThenRefresh(Act::profileLocation(row.sendId, false, true), globalPos, row.sendId);
    }
}

QCoro::Task<> ChatPage::_handleAvatarTapApiFallback(MessageEntity row, QString groupId)
{
    QPointer<ChatPage> self(this);
    // Becomes true only when the server's record says so; a missing record or a missing field
    // leaves the profile open to the user.
    bool forbids = false;
    try {
        const std::optional<QJsonObject> info = co_await GroupApiService::getGroupInfo(groupId);
        forbids = info && json::parseBool(info->value(QLatin1String("isForbidAddFriend")));
    } catch (const std::exception &e) {
        // Any failed lookup still opens the profile.
        debugPrint(QStringLiteral("[ChatPage] group info failed: ") + errorMessage(e));
    }
    if (!self)
        co_return;
    if (forbids) {
        ToastUtil::show(QStringLiteral("群管理员已禁止普通成员互相添加好友"));
        co_await _showAvatarInViewer(row);
        co_return;
    }
    // The tap position is not handed to this method, so the profile opens without one.
    co_await _openProfileThenRefresh(Act::profileLocation(row.sendId, false, true), std::nullopt, row.sendId);
}

QCoro::Task<> ChatPage::_showAvatarInViewer(MessageEntity row)
{
    const ChatMessage message = _viewModelOf(row);
    // The address already in the row is the fallback. Anything that is not a web address counts as
    // none.
    QString address = ChatMessageMenuRules::isWebAddress(message.avatar) ? message.avatar : QString();
    // Worked out before the await, so the permission to save is the one in force when the viewer
    // was asked for.
    const bool canSave = ChatBubbleRules::canSaveMedia(_data->chatType(), _data->isGroupOwner(), _data->isGroupManager(),
                                                       _data->isForbidSave());
    QPointer<ChatPage> self(this);
    std::optional<QString> fresh;
    try {
        // Caught here so that a failed refresh still lets the row's own avatar be shown.
        fresh = co_await onRefreshAvatar(row.sendId);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("[ChatPage] avatar refresh failed: ") + errorMessage(e));
    }
    if (!self)
        co_return;
    // A fresh avatar replaces the fallback only if it is a web address itself; otherwise the older
    // one is kept.
    if (fresh && ChatMessageMenuRules::isWebAddress(*fresh))
        address = *fresh;
    // Neither source gave a usable address, so no viewer opens.
    if (address.isEmpty())
        co_return;
    // The photo viewer takes a gallery, so the avatar goes in as a gallery of one picture.
    ChatBubbleRules::Gallery avatar;
    avatar.urls << address;
    avatar.canSave = canSave;
    const QVariantMap extra = ChatBubbleRules::galleryExtra(avatar);
    co_await ResponsiveUtil::push(this, QStringLiteral("/photo_viewer"), extra);
}
