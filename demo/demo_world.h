// The demo world: who the signed-in user is, their friends, groups and
// conversations. The demo service serves it and the tests that run the client
// against the demo read what they expect from it.
#pragma once

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

namespace demo {

// The ways in, printed when the service starts.
inline constexpr const char *kAccount = "13800138000";
inline constexpr const char *kPassword = "demo1234";
inline constexpr const char *kSmsCode = "246810";
inline constexpr const char *kCaptchaCode = "8642";
// Every account's pay password, for buying in the demo.
inline constexpr const char *kPayPassword = "135790";
inline constexpr const char *kAccessToken = "demo-access-token";
inline constexpr const char *kRefreshToken = "demo-refresh-token";
// A second account, nobody's friend at first, for trying the friend road between two clients.
inline constexpr const char *kSecondAccount = "13800138001";
inline constexpr const char *kSecondPassword = "demo5678";
inline constexpr const char *kSecondAccessToken = "demo-access-token-2";
inline constexpr const char *kSecondRefreshToken = "demo-refresh-token-2";
// A third account, a stranger too, so that three clients can be in one call.
inline constexpr const char *kThirdAccount = "13800138002";
inline constexpr const char *kThirdPassword = "demo2468";
inline constexpr const char *kThirdAccessToken = "demo-access-token-3";
inline constexpr const char *kThirdRefreshToken = "demo-refresh-token-3";
// How long after the client's socket signs in the live friend request arrives.
inline constexpr int kLiveRequestDelayMs = 20000;

// Message kinds on the wire.
enum MessageType : int {
    Text = 0,
    Image = 1,
    File = 2,
    Voice = 3,
    Video = 4,
    UserCard = 5,
    GroupCard = 6,
    StickerMessage = 7,
    Recall = 10,
    Notice = 21,
    GroupInvite = 22,
    ForwardRecord = 23,
};

struct Person {
    qint64 id = 0;
    QString name;
    QRgb colour = 0; // the avatar's ground; no two people or groups share one
    int friendGroup = 0;
    bool online = false;
    QString signature;
    bool specialCare = false; // listed first on the contacts tab, too
};

struct Group {
    qint64 id = 0;
    QString name;
    QRgb colour = 0;
    qint64 ownerId = 0;
    QList<qint64> managers;
    QList<qint64> members; // owner and managers included
    QString notice;
};

struct Message {
    qint64 senderId = 0;
    int type = Text;
    // Media contents name their files as "{base}/media/..."; the service puts its address there.
    QString content;
    int minutesAgo = 0;
};

struct Conversation {
    QString sessionId;
    int sessionType = 1; // 1 private, 2 group, 3 system
    qint64 targetId = 0;
    bool isTop = false;
    bool isDnd = false;
    int unread = 0;
    QList<Message> history; // oldest first
};

// A sticker on the signed-in user's list: a picture of one colour.
struct Sticker {
    QString id;
    QString name;
    QRgb colour = 0;
    int size = 96;
};

struct FriendRequest {
    qint64 fromId = 0;
    QString name;
    QRgb colour = 0;
    QString remark;
    int minutesAgo = 0;
};

// A video a message names: "{base}/media/<name>.webm", its poster "{base}/media/<name>-poster.png".
// A playable one is a ball crossing a ground of one colour, its poster the same scene; the file of
// one that is not playable is no video at all.
struct Clip {
    QString name;
    QRgb ground = 0;
    QRgb ball = 0;
    bool playable = true;
    int width = 320;
    int height = 180;
    int frames = 90; // at 30 a second
};

// A message the signed-in user collected, as the favorites list shows it.
struct Favorite {
    qint64 senderId = 0;
    QString sessionId;
    int type = Text;
    // Media contents name their files as "{base}/media/..." like messages do.
    QString content;
    int minutesAgo = 0;
};

// A notice the service sends every user, pushed while the client runs when told to. Its
// content is HTML, or a web page of the service when it has a link.
struct SystemNotice {
    QString id; // a number, as the service's message ids are
    QString title;
    QString intro;
    QString html;
    // "{base}/..." for a page of the service; empty for none.
    QString link;
    qint64 seqNo = 0;
};

// A comment on a post of the moments feed; a reply names the comment it answers.
struct PostComment {
    qint64 id = 0;
    qint64 authorId = 0;
    QString text;
    qint64 replyTo = 0; // 0: on the post itself
    int minutesAgo = 0;
};

// A post of the moments feed: its pictures and video are media of the service, by name, or the
// addresses of a client's uploads. With a video, the first picture is its cover; without one,
// the client asks the service for a snapshot.
struct Post {
    qint64 id = 0;
    qint64 authorId = 0;
    QString text;
    QStringList pictures;
    QString video; // "<clip>.webm" of the world's clips; empty for none
    QList<qint64> likedBy;
    QList<PostComment> comments;
    int minutesAgo = 0;
};

// An article of the security academy; its headline may carry 【】 and · as the service writes them.
struct SafetyArticle {
    qint64 id = 0;
    QString headline;
    QString richText;
    int minutesAgo = 0;
};

// One way to sign in, and whose account it is.
struct Account {
    qint64 userId = 0;
    const char *phone = nullptr;
    const char *password = nullptr;
    const char *accessToken = nullptr;
    const char *refreshToken = nullptr;
};

// A group call the service rings every account into when told to: the group's id and its host.
struct GroupCall {
    qint64 groupId = 0;
    qint64 hostId = 0;
};

struct World {
    Person self;
    // The second account's user: a stranger to everyone in the world.
    Person second;
    // The third account's user, nobody's friend either.
    Person third;
    QStringList friendGroups; // their ids are their positions, from 1
    QList<Person> friends;
    QList<Group> groups;
    QList<Conversation> conversations;
    QList<FriendRequest> requests;
    QList<Sticker> stickers;
    QList<Clip> clips;
    // Pushed one at a time, in this order, each time the service is told to.
    QList<SystemNotice> systemNotices;
    // The signed-in user's favorites, newest first: one of every kind a favorite can be.
    QList<Favorite> favorites;
    // Pushed while the client runs, some time after it signed in.
    FriendRequest liveRequest;
    // The moments feed, newest first: mostly the friends', a few of the user's own.
    QList<Post> posts;
    // Unread moments notices each account finds when it signs in: the main account's, the second's, the third's.
    QList<int> momentsUnread;
    // The security academy's articles, newest first: a little more than one page.
    QList<SafetyArticle> safetyArticles;

    // The signed-in user's account first, then the second's and the third's.
    [[nodiscard]] QList<Account> accounts() const;
    // In the first group, hosted by its first member nobody signs in as: no client plays the host.
    [[nodiscard]] GroupCall groupCall() const;
    [[nodiscard]] const Person *person(qint64 id) const;
    [[nodiscard]] const Group *group(qint64 id) const;
    [[nodiscard]] const Clip *clip(const QString &name) const;
    // The conversation's title and avatar colour, as its list row shows them.
    [[nodiscard]] QString title(const Conversation &c) const;
    [[nodiscard]] QRgb colour(const Conversation &c) const;
    // The line a conversation row shows under its title.
    [[nodiscard]] QString preview(const Conversation &c) const;
    // Pinned first, then newest first: the order of the conversation list.
    [[nodiscard]] QList<Conversation> listOrder() const;
};

[[nodiscard]] const World &world();

// What the end-to-end runs serve of the world: a friend's chat with unread
// messages, another friend's chat and a group the user is a plain member of,
// newest first and a few minutes apart, none of them pinned or muted.
struct Scene {
    Conversation chat;
    Conversation other;
    Conversation group;

    [[nodiscard]] QList<Conversation> conversations() const { return {chat, other, group}; }
};

[[nodiscard]] const Scene &scene();

// The private conversation id of two users, the smaller id first.
[[nodiscard]] QString privateSessionId(qint64 a, qint64 b);

} // namespace demo
