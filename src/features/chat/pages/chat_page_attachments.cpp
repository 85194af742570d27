// The attachment actions and the forward options of the chat screen's send part.
#include "features/chat/pages/chat_page_send_mixin.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/frame_type.h"
#include "core/common/json_read.h"
#include "core/common/message_status.h"
#include "core/common/session_id_util.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "features/call/providers/call_activity.h"
#include "features/call/providers/chat_private_video_page.h"
#include "features/chat/models/chat_message_action_rules.h"
#include "features/chat/models/chat_page_rules.h"
#include "features/chat/providers/chat_page_data_mixin.h"
#include "features/chat/widgets/chat_action_sheet.h"
#include "features/message/services/message_api_service.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/navigation/desktop_page_resolver.h"
#include "shared/navigation/responsive_push.h"
#include "shared/navigation/responsive_util.h"
#include "shared/services/image_picker_util.h"
#include "shared/widgets/overlay_layer.h"

#include <QApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <algorithm>
#include <exception>

namespace {

// handleAttachmentAction asks this before it starts a call or opens the camera. While it is true,
// either action ends in a toast and the attachment panel stays as it is.
bool callOrMeetingActive()
{
    return CallActivity::instance().isBusy();
}

// The desktop pickers: centred over a 55 % black barrier, 40 from the window's edges at least.
OverlayEntry *showPickerDialog(QWidget *context, QWidget *page, QSize most)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    // Without an overlay layer nothing would take the page over, so it is deleted here. The caller
    // gets a null entry, which resultOf turns into a null result, the same as a picker that
    // returned nothing.
    if (!layer) {
        delete page;
        return nullptr;
    }
    const QSize window = context->window()->size();
    const int edge = 2 * ChatPageSendMixin::kDialogEdge;
    // The edge is taken off once for both sides together. With 40 a side, a window 600 wide leaves
    // 520, so a page of at most 800 gets 520 and one of at most 400 gets 400. The lower bound of 1
    // keeps a window narrower than its edges from giving a zero or negative size.
    const QSize size(std::clamp(window.width() - edge, 1, most.width()), std::clamp(window.height() - edge, 1, most.height()));
    OverlayEntry::Options options;
    // An alpha of 140 out of 255 is the 55 % named above.
    options.barrierColor = QColor(0, 0, 0, 140);
    options.cornerRadius = 12;
    options.barrierLabel = QStringLiteral("ChatPickerDialog");
    return layer->showDialog(page, size, options);
}

// Lets the callers await a picker without asking whether it could be opened: a null entry gives an
// invalid QVariant, which later reads as an empty map or as no friend.
QCoro::Task<QVariant> resultOf(OverlayEntry *entry)
{
    if (!entry)
        co_return QVariant();
    co_return co_await entry->result();
}

// Reads one field of a page's result. A missing key and a null value both give a null string, and
// a number is turned into its digits, so an id may arrive in either form.
QString textAt(const QVariantMap &map, const char *key)
{
    const QVariant v = map.value(QLatin1String(key));
    return v.isNull() ? QString() : v.toString();
}

// Sends first and stores only what the service accepted; the screen may be gone meanwhile.
QCoro::Task<> deliverCard(QString me, QString sessionId, QString content, std::function<void()> onSent,
                          QPointer<ChatPageDataMixin> screen)
{
    try {
        // From this await on the screen and its mixin may be destroyed, so the coroutine owns
        // copies of all its arguments and reaches the screen through the guarded pointer alone.
        const QJsonValue reply = co_await MessageApiService::sendMessage(
            content, me, sessionId, ChatPageSendMixin::sessionTypeOf(sessionId), FrameType::userCard);
        // The row is built only now, because its id, time and number come from the reply. The
        // clock's time is the fallback for a reply without them.
        const MessageEntity row =
            ChatPageSendMixin::contactCardRow(me, sessionId, content, reply, Clock::current().nowMs());
        AppDatabase &db = AppDatabase::instance();
        // The message goes in before its conversation is updated, and the gap check comes last,
        // when the new number is already stored. That check runs detached, so onSent does not wait
        // for a history fetch.
        co_await db.saveMessage(row);
        co_await db.updateSessionOnMessage(me, sessionId, row, false);
        ChatPageSendMixin::_triggerGapRepairIfNecessary(me, sessionId, row.seqNo);
        // The screen's data object can still exist after the screen has been unmounted, so both
        // are checked before the callback into it is run.
        if (screen && screen->isMounted() && onSent)
            onSent();
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [ChatPageSendMixin] card failed: %1 ======").arg(errorMessage(e)));
        if (screen && screen->isMounted())
            ToastUtil::show(QStringLiteral("发送名片失败: ") + errorMessage(e));
    }
}

// Asks how to forward, then opens the target picker with the messages and the chosen way. The
// messages and the session id are held by value, because the chat may be closed while the sheet is
// open.
QCoro::Task<> forwardOptions(QPointer<QWidget> context, QList<MessageEntity> messages, QString sessionId, bool isGroup)
{
    if (!context)
        co_return;
    const std::optional<int> choice =
        co_await ChatActionSheet::ask(context, QStringLiteral("逐条转发"), QStringLiteral("合并转发"));
    // No choice means that the sheet was dismissed. The context is checked again since the wait
    // may have outlived it.
    if (!choice || !context)
        co_return;
    // The picker of targets belongs to the forwarding pages; it reads what to forward from here.
    // The same message maps as forwarding one message, so the picker reads one shape.
    QVariantList items;
    for (const MessageEntity &m : messages)
        items << ChatMessageActionRules::forwardItem(m);
    // The answer is the position of the label in the sheet: 0 is the first one and becomes
    // oneByOne, 1 becomes merge. Swapping the labels above without this test would forward the
    // wrong way.
    const QVariantMap extra{{QStringLiteral("messages"), items},
                            {QStringLiteral("sourceSessionId"), sessionId},
                            {QStringLiteral("isGroupSource"), isGroup},
                            {QStringLiteral("forwardType"),
                             *choice == 0 ? QStringLiteral("oneByOne") : QStringLiteral("merge")}};
    co_await ResponsiveUtil::push(context, QStringLiteral("/forward_selector"), extra);
}

} // namespace

// The widget this object was parented to, or null when the parent is no widget. Methods that go on
// using it after a co_await keep it in a QPointer, because it can be destroyed during the wait.
QWidget *ChatPageSendMixin::_screen() const
{
    return qobject_cast<QWidget *>(parent());
}

// The gate the senders pass first: it gives the signed-in user's id, or nothing when nobody is
// signed in or the chat's data belongs to another account. The callers then stop without a
// message.
std::optional<QString> ChatPageSendMixin::_me() const
{
    // A chat left open across an account change never sends as the next account.
    const std::optional<UserEntity> &user = signedInUserProvider(_ref).value();
    if (!user || !_data.belongsTo(user->userId))
        return std::nullopt;
    return user->userId;
}

void ChatPageSendMixin::_sendPicked(const MediaSend &hook, const QString &path, const std::function<void()> &onSent,
                                    const char *kind)
{
    // A hook, when set, replaces the built-in sender completely: it gets the path and the
    // callback, and nothing is stored or uploaded from here.
    if (hook) {
        hook(path, onSent);
        return;
    }
    // qstrcmp gives 0 for equal strings. A kind other than "image" is sent as a video.
    const bool image = qstrcmp(kind, "image") == 0;
    // Detached, so several pictures upload side by side. A QCoro task runs at once up to its first
    // suspension, and _sendMedia claims its send time before that, so pictures started one after
    // another get rising times in the order they were picked.
    runDetached(image ? sendImageMessage(path, onSent) : sendVideoMessage(path, onSent),
                image ? QStringLiteral("chat send image") : QStringLiteral("chat send video"));
}

QCoro::Task<> ChatPageSendMixin::handleAttachmentAction(QString action, std::function<void()> onSent,
                                                        std::function<void(bool)> setAttachmentPanelVisible)
{
    if (!_me())
        co_return;
    // The lambda refers to the coroutine's own parameter, which lives in the coroutine frame. The
    // branches call it before their first co_await, while the panel's owner is still there.
    const auto hidePanel = [&setAttachmentPanelVisible] {
        if (setAttachmentPanelVisible)
            setAttachmentPanelVisible(false);
    };
    // _data is a reference held by this object, so after an await self has to be tested before
    // _data or another member is read.
    QPointer<ChatPageSendMixin> self(this);
    QPointer<QWidget> screen = _screen();
    const QString sessionId = _data.actualSessionId();
    const bool desktop = ResponsiveUtil::isDesktop(screen);

    // The prefix is 11 characters long, so "send_image:/tmp/a.png" leaves "/tmp/a.png". Later
    // colons in the path are kept.
    if (action.startsWith(QLatin1String("send_image:"))) {
        _sendPicked(sendImageHook, action.mid(11), onSent, "image");
    } else if (action == QLatin1String("orvane_meeting")) {
        hidePanel();
        if (screen)
            runDetached(ResponsiveUtil::push(screen, QStringLiteral("/orvane_meeting")), QStringLiteral("meeting home"));
    } else if (action == QLatin1String("voice_call") || action == QLatin1String("video_call")) {
        if (callOrMeetingActive()) {
            ToastUtil::show(QStringLiteral("正在语音/视频通话，无法再次发起"));
            co_return;
        }
        hidePanel();
        // A group has no single peer to ring, so both call actions lead to the meeting page there.
        // The call sheet below is for the other chats.
        if (_data.chatType() == ChatType::group) {
            if (screen)
                runDetached(ResponsiveUtil::push(screen, QStringLiteral("/orvane_meeting")),
                            QStringLiteral("meeting home"));
            co_return;
        }
        // Only a focus inside the chat screen is cleared; a field elsewhere in the application
        // keeps its own.
        if (QWidget *focused = QApplication::focusWidget(); focused && screen && screen->isAncestorOf(focused))
            focused->clearFocus();
        co_await _showCallSheet();
    } else if (action == QLatin1String("image")) {
        QStringList picked;
        try {
            // One more than may be sent: only so is "too many" seen.
            picked = co_await ImagePickerUtil::pickMultiImagesFromGallery(kMaxPickedImages + 1);
        } catch (const std::exception &e) {
            if (self)
                ToastUtil::show(QStringLiteral("选择图片失败: ") + errorMessage(e));
            co_return;
        }
        // self comes first in the test, as _data may not be read once this object is gone. An
        // empty list is a cancelled pick and ends quietly.
        if (!self || !_data.isMounted() || picked.isEmpty())
            co_return;
        // With the limit of 9 the picker is asked for 10. If 10 come back, the toast is shown and
        // the first 9 are still sent.
        if (picked.size() > kMaxPickedImages) {
            ToastUtil::show(QStringLiteral("最多只能选择9张图片"));
            picked = picked.mid(0, kMaxPickedImages);
        }
        for (const QString &path : std::as_const(picked))
            _sendPicked(sendImageHook, path, onSent, "image");
    } else if (action == QLatin1String("camera")) {
        if (callOrMeetingActive()) {
            ToastUtil::show(QStringLiteral("通话过程中不能使用拍摄功能"));
            co_return;
        }
        co_await _camera(onSent);
    } else if (action == QLatin1String("video")) {
        std::optional<QString> picked;
        try {
            picked = co_await ImagePickerUtil::pickVideo();
        } catch (const std::exception &e) {
            if (self)
                ToastUtil::show(QStringLiteral("选择视频失败: ") + errorMessage(e));
            co_return;
        }
        // The same order of tests as for the pictures. Here an empty optional is the cancelled
        // pick.
        if (!self || !_data.isMounted() || !picked)
            co_return;
        _sendPicked(sendVideoHook, *picked, onSent, "video");
    } else if (action == QLatin1String("card")) {
        // The ban concerns groups alone: for a private chat groupIdOf gives nothing and the other
        // tests are skipped. In a group the owner and the managers may share even when ordinary
        // members may not.
        if (SessionIdUtil::groupIdOf(sessionId) && !_data.isGroupOwner() && !_data.isGroupManager()
            && !_data.isAllowShareCard()) {
            ToastUtil::show(QStringLiteral("群主已禁止普通成员分享名片"));
            co_return;
        }
        // A card is still being picked or delivered. The tap is dropped before the panel is
        // touched.
        if (_cardRunning)
            co_return;
        hidePanel();
        co_await _pickAndSendCard(onSent);
    } else if (action == QLatin1String("favorite")) {
        hidePanel();
        if (!screen)
            co_return;
        // The favorites page learns the target conversation from its route, so neither way of
        // opening it waits for a result here.
        const QString where =
            ChatPageRules::location(QStringLiteral("/favorites"), {{QStringLiteral("targetSessionId"), sessionId}});
        if (desktop)
            showPickerDialog(screen, getPageForRoute(where), QSize(kFavoritesDialogWidth, kFavoritesDialogHeight));
        else
            runDetached(ResponsiveUtil::push(screen, where), QStringLiteral("favorites"));
    } else {
        ToastUtil::show(QStringLiteral("功能处理中..."));
    }
}

QCoro::Task<> ChatPageSendMixin::_showCallSheet()
{
    QPointer<QWidget> screen = _screen();
    const std::optional<QString> me = _me();
    if (!screen || !me)
        co_return;
    const QString sessionId = _data.actualSessionId();
    // The peer is worked out before the sheet is awaited. Afterwards the code touches only locals
    // and the guarded screen, so it needs no check that this object still lives.
    const QString peer = receiverIdOf(sessionId, *me);
    const std::optional<int> choice =
        co_await ChatActionSheet::ask(screen, QStringLiteral("视频通话"), QStringLiteral("语音通话"));
    if (!choice || !screen)
        co_return;
    // 0 is the first label of the sheet, the video call; the other answer starts a voice call.
    ChatPrivateVideoPage::startCall(screen, true, *choice == 0 ? QStringLiteral("video") : QStringLiteral("voice"),
                                    sessionId, peer);
}

QCoro::Task<> ChatPageSendMixin::_camera(std::function<void()> onSent)
{
    QPointer<ChatPageSendMixin> self(this);
    QPointer<QWidget> screen = _screen();
    if (!screen)
        co_return;
    QVariant result;
    try {
        // The desktop has no camera picker of its own: the capture page opens in a dialog.
        if (ResponsiveUtil::isDesktop(screen)) {
            using namespace ResponsiveNavigation;
            OverlayLayer *layer = OverlayLayer::of(screen);
            OverlayEntry *entry = layer ? layer->showDialog(getPageForRoute(QStringLiteral("/mivo_camera")),
                                                            QSize(kFallbackDialogWidth, kFallbackDialogHeight))
                                        : nullptr;
            // When there was no layer the entry is null and the result invalid. The path below is
            // then empty and the method ends as if the capture had been cancelled.
            result = co_await resultOf(entry);
        } else {
            result = co_await ResponsiveUtil::push(screen, QStringLiteral("/mivo_camera"));
        }
    } catch (const std::exception &e) {
        if (self)
            ToastUtil::show(QStringLiteral("拍摄失败: ") + errorMessage(e));
        co_return;
    }
    if (!self || !_data.isMounted())
        co_return;
    // An invalid result converts to an empty map, so a closed capture page and a result without a
    // path end in the same quiet return.
    const QVariantMap map = result.toMap();
    const QString path = textAt(map, "path");
    if (path.isEmpty())
        co_return;
    // The capture page says what it made. A type other than these two sends nothing.
    const QString type = textAt(map, "type");
    if (type == QLatin1String("image"))
        _sendPicked(sendImageHook, path, onSent, "image");
    else if (type == QLatin1String("video"))
        _sendPicked(sendVideoHook, path, onSent, "video");
}

QCoro::Task<> ChatPageSendMixin::_pickAndSendCard(std::function<void()> onSent)
{
    QPointer<ChatPageSendMixin> self(this);
    QPointer<QWidget> screen = _screen();
    if (!screen)
        co_return;
    // Set before the first suspension, so that a second tap on the card action already finds it.
    _cardRunning = true;
    QVariant result;
    if (ResponsiveUtil::isDesktop(screen))
        result = co_await resultOf(showPickerDialog(screen, getPageForRoute(QStringLiteral("/friend_selector")),
                                                    QSize(kFriendDialogWidth, kFriendDialogHeight)));
    else
        result = co_await ResponsiveUtil::push(screen, QStringLiteral("/friend_selector"));
    if (!self)
        co_return;
    // The delivery is awaited too, so the flag stays up until the card has been sent or has
    // failed, not just until the picker closes.
    if (const std::optional<FriendEntity> picked = pickedFriend(result); picked && _data.isMounted())
        co_await sendContactCard(*picked, std::move(onSent));
    // Sending suspends as well, so this object may have gone since the last check.
    if (self)
        _cardRunning = false;
}

QCoro::Task<> ChatPageSendMixin::sendContactCard(FriendEntity friendRow, std::function<void()> onSent)
{
    const std::optional<QString> me = _me();
    if (!me)
        co_return;
    const QString content = QString::fromUtf8(json::encode(contactCardContent(friendRow)));
    // A free coroutine with copied values does the sending, so the card is still stored when the
    // chat is closed during the request.
    co_await deliverCard(*me, _data.actualSessionId(), content, std::move(onSent), QPointer<ChatPageDataMixin>(&_data));
}

// The card's name is the remark if there is one, else the shown name, else the nickname. With
// nickname "ann", shown name "Ann B" and an empty remark the card says "Ann B".
QJsonObject ChatPageSendMixin::contactCardContent(const FriendEntity &friendRow)
{
    QString name = friendRow.nickname;
    if (friendRow.remarkNickName && !friendRow.remarkNickName->isEmpty())
        name = *friendRow.remarkNickName;
    else if (!friendRow.showNickName.isEmpty())
        name = friendRow.showNickName;
    return {{QStringLiteral("userId"), friendRow.friendId},
            {QStringLiteral("nickName"), name},
            {QStringLiteral("headImage"), friendRow.headImage}};
}

// Builds the row of a card the service has already accepted, so it starts as sent and needs no
// temporary id or later confirmation.
MessageEntity ChatPageSendMixin::contactCardRow(const QString &me, const QString &sessionId, const QString &content,
                                                const QJsonValue &reply, qint64 now)
{
    MessageEntity row;
    row.id = 0;
    row.userId = me;
    row.sendId = me;
    row.messageId = serverIdOf(reply, QString::number(now));
    row.sessionId = sessionId;
    row.recvId = receiverIdOf(sessionId, me);
    // receiverIdOf is empty for a private session id that names no peer. The session id then fills
    // the field.
    if (row.recvId.isEmpty())
        row.recvId = sessionId;
    row.type = QStringLiteral("user_card");
    row.content = content;
    const std::optional<qint64> serverTime = _extractServerTimestamp(reply);
    // A missing time falls back to the caller's clock, and sendTime follows the same value so that
    // the two agree.
    row.timestamp = serverTime && *serverTime > 0 ? *serverTime : now;
    row.sendTime = row.timestamp;
    row.isRead = false;
    row.isSelf = true;
    row.status = MessageStatus::sent;
    row.messageType = FrameType::userCard;
    row.extraJson = std::nullopt;
    row.seqNo = _extractServerSeqNo(reply);
    return row;
}

// Accepts the friend as an entity, as a variant map or as a JSON object. Other results, including
// the invalid one of a closed picker, give nothing, and so does a friend without an id in each
// accepted form.
std::optional<FriendEntity> ChatPageSendMixin::pickedFriend(const QVariant &result)
{
    if (result.metaType() == QMetaType::fromType<FriendEntity>()) {
        FriendEntity row = result.value<FriendEntity>();
        return row.friendId.isEmpty() ? std::nullopt : std::optional<FriendEntity>(row);
    }
    QVariantMap map;
    if (result.typeId() == QMetaType::QVariantMap)
        map = result.toMap();
    else if (result.typeId() == QMetaType::QJsonObject)
        map = result.toJsonObject().toVariantMap();
    else
        return std::nullopt;
    FriendEntity row;
    row.friendId = textAt(map, "friendId");
    if (row.friendId.isEmpty())
        return std::nullopt;
    row.nickname = textAt(map, "nickname");
    row.showNickName = textAt(map, "showNickName");
    // The remark is filled only when the map really has one. An absent or null remark stays unset,
    // which is different from an empty string in the entity.
    if (map.contains(QStringLiteral("remarkNickName")) && !map.value(QStringLiteral("remarkNickName")).isNull())
        row.remarkNickName = textAt(map, "remarkNickName");
    row.headImage = textAt(map, "headImage");
    return row;
}

void ChatPageSendMixin::showForwardOptionsBottomSheet(QWidget *context, QList<MessageEntity> messages)
{
    const bool isGroup = _data.chatType() == ChatType::group;
    // The ban applies to ordinary members of a group; the owner, the managers and private chats
    // pass. It is tested before the sheet opens, so nobody chooses a way that is then refused.
    if (isGroup && _data.isForbidForward() && !_data.isGroupOwner() && !_data.isGroupManager()) {
        ToastUtil::show(QStringLiteral("群管理员已禁止转发群消息"));
        return;
    }
    runDetached(forwardOptions(QPointer<QWidget>(context), std::move(messages), _data.actualSessionId(), isGroup),
                QStringLiteral("chat forward options"));
}
