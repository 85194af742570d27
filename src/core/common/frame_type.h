#pragma once

#include <QtGlobal>

// The "cmd" of a frame on the real-time stream.
namespace FrameCmd {
enum : qint64 {
    signIn = 0,
    heartbeat = 1,
    signedInElsewhere = 2,
    privateChat = 3,
    groupChat = 4,
    systemNotice = 5,
    // Names its conversation itself and may carry a "payload".
    event = 6,
    // A sign-in elsewhere waits for this device's consent; also sent as an event's "eventType",
    // where it is not the group settings type of the same number.
    signInConsent = 88,
};

// The frames the message intake reads.
[[nodiscard]] constexpr bool carriesMessage(qint64 cmd)
{
    return cmd >= privateChat && cmd <= event;
}
} // namespace FrameCmd

// The "type" of a message or event, as a frame's data, a history item and a stored row carry it.
namespace FrameType {
enum : qint64 {
    text = 0,
    image = 1,
    file = 2,
    voice = 3,
    video = 4,
    userCard = 5,
    groupCard = 6,
    sticker = 7,
    vipCard = 8,
    numberCard = 9,
    recall = 10,
    // Both mark the own messages of the conversation read and clear its unread count.
    messagesRead = 11,
    readReceipt = 12,
    timeTip = 20,
    // Stored as a tip; the all-mute tips also switch the group's all-mute.
    textTip = 21,
    groupInviteCard = 22,
    forwardRecord = 23,
    rechargeCard = 24,
    // Stored, and the group is fetched again for its pinned message.
    messagePinned = 28,
    voiceCallRecord = 40,
    videoCallRecord = 41,
    lastCallRecord = 49,
    // Each signs the account out when it concerns this account.
    accountBanned = 50,
    accountDeleted = 54,
    phoneChanged = 56,
    passwordChanged = 57,
    signedOutElsewhere = 58,
    // Belongs to the moments badge; the chats never store it.
    momentNotice = 59,
    // The friend requests and group requests below are left to their badges and lists, except
    // where a name says what else follows.
    friendRequest = 70,
    // The contacts are fetched anew, then synced.
    friendRequestAccepted = 71,
    // Closes a friend request on the badge; the intake syncs.
    friendRequestClosed = 72,
    friendRequestRecalled = 73,
    groupJoinRequest = 74,
    groupJoinRequestClosed = 75,
    groupRequestNotice = 76,
    // Stored as an invitation card, and the group invitations are synced.
    groupInvitation = 77,
    groupInvitationClosed = 78,
    // New content for a stored invitation card.
    groupInviteCardUpdate = 79,
    newFriend = 80,
    friendDeleted = 81,
    // Any of these sets a user's online and busy marks from the frame.
    firstPresence = 82,
    lastPresence = 86,
    // The group is fetched again.
    groupChanged = 87,
    groupSettingsChanged = 88,
    groupCreated = 90,
    // An event of the sync: the conversation's row goes.
    conversationDeleted = 91,
    groupAllMuted = 95,
    // This account's own mute in the group.
    groupMemberMuted = 96,
    groupForbidNickChange = 98,
    groupMemberChange = 99,
    // One-to-one calls.
    voiceCallInvite = 100,
    videoCallInvite = 101,
    callAccepted = 102,
    callRejected = 103,
    // The caller gave up ringing; call records end a call UI as this.
    callHangUp = 104,
    callFailed = 105,
    callPeerHungUp = 106,
    callOffer = 107,
    callAnswer = 108,
    callCandidate = 109,
    callAnsweredElsewhere = 111,
    // Group calls.
    groupCallInvite = 200,
    groupCallInvitationList = 201,
    groupCallRejected = 202,
    groupCallMemberLeft = 205,
    groupCallMemberJoined = 207,
    groupCallOffer = 208,
    groupCallAnswer = 209,
    groupCallCandidate = 210,
    groupCallMediaState = 211,
};

// Events about a call: never stored, never shown as messages.
[[nodiscard]] constexpr bool isCallEvent(qint64 type)
{
    return (type >= voiceCallInvite && type <= callCandidate) || type == callAnsweredElsewhere
        || (type >= groupCallInvite && type <= groupCallMediaState);
}

// The ends of a call; these reach the call entry however old and whoever sent them.
[[nodiscard]] constexpr bool isCallEnd(qint64 type)
{
    return (type >= callRejected && type <= callPeerHungUp) || type == callAnsweredElsewhere
        || type == groupCallRejected || type == groupCallMemberLeft;
}

[[nodiscard]] constexpr bool isCallRecord(qint64 type)
{
    return type >= voiceCallRecord && type <= lastCallRecord;
}

// Presence comes as an event's type or as a frame's own cmd, with the same numbers.
[[nodiscard]] constexpr bool isPresence(qint64 type)
{
    return type >= firstPresence && type <= lastPresence;
}
} // namespace FrameType
