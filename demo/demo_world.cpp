/*
 * Fills one fixed set of demo data in memory and answers questions about it. build() creates it a
 * single time behind world(), and scene() cuts three re-timed conversations out of that finished
 * set. Message contents are made by small helpers that return JSON text with a literal "{base}" in
 * their addresses, to be replaced by whoever serves it. Times are minutes before now, so a smaller
 * number is newer, and nothing here reads a clock or a random source. The lookups scan the lists
 * and hand out pointers into the World itself, and the title and colour of a conversation depend
 * on its target being found.
 */
#include "demo/demo_world.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace demo {

namespace {

// Ids in the groups, sessions and posts are checked against this one, so build() and scene() share
// it rather than repeat the number.
constexpr qint64 kSelf = 10001;

// Compact form keeps the whole object on one line without spaces. QJsonObject holds its keys
// sorted, so the text lists them alphabetically, not in the order the callers write them.
QString json(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The thumbnail is the same file with a query added: picture("sunset", 640, 420) gives
// "{base}/media/sunset.png" and "{base}/media/sunset.png?thumb=1". The name goes through
// QLatin1String, so it has to stay Latin-1, and it comes without its extension.
QString picture(const char *name, int width, int height)
{
    const QString url = QStringLiteral("{base}/media/") + QLatin1String(name) + QStringLiteral(".png");
    return json({{QStringLiteral("originUrl"), url},
                 {QStringLiteral("thumbUrl"), url + QStringLiteral("?thumb=1")},
                 {QStringLiteral("width"), width},
                 {QStringLiteral("height"), height}});
}

// The name shown and the stored file are independent, so a Chinese title can sit on a plain ASCII
// path such as "api-notes.txt". The size is the same fixed number for every file.
QString file(const QString &name, const char *path)
{
    return json({{QStringLiteral("name"), name},
                 {QStringLiteral("url"), QStringLiteral("{base}/media/") + QLatin1String(path)},
                 {QStringLiteral("size"), 1536}});
}

// Every voice message points at the same recording; only the stated duration differs, so voice(6)
// claims six seconds whatever the recording holds.
QString voice(int seconds)
{
    return json({{QStringLiteral("url"), QStringLiteral("{base}/media/voice.wav")}, {QStringLiteral("duration"), seconds}});
}

// Takes the Clip itself, so address, poster and dimensions agree with the clip list: "rally"
// becomes "{base}/media/rally.webm" with "{base}/media/rally-poster.png" at 320 by 180.
QString video(const Clip &clip)
{
    const QString at = QStringLiteral("{base}/media/") + clip.name;
    return json({{QStringLiteral("videoUrl"), at + QStringLiteral(".webm")},
                 {QStringLiteral("poster"), at + QStringLiteral("-poster.png")},
                 {QStringLiteral("width"), clip.width},
                 {QStringLiteral("height"), clip.height}});
}

// One message inside a merged chat record, as the service writes it.
QJsonObject recordItem(const QString &sender, int type, const QString &content)
{
    // Stays an object so that chatRecord() can nest it and read it back. For media the content is
    // already JSON text, so it ends up as a string inside JSON and a reader has to parse it a
    // second time.
    return {{QStringLiteral("sendNickName"), sender}, {QStringLiteral("type"), type}, {QStringLiteral("content"), content}};
}

// A merged chat record: its items, the count and the preview lines its bubble shows.
QString chatRecord(const QString &title, const QList<QJsonObject> &items)
{
    QJsonArray all;
    QJsonArray preview;
    for (const QJsonObject &item : items) {
        all.append(item);
        // Only the preview stops at three; the item was appended above, so the record keeps all of
        // them. With six items the count is 6 and the preview has lines for the first three.
        if (preview.size() >= 3)
            continue;
        const int type = item.value(QLatin1String("type")).toInt();
        // Kinds listed here are shown by label, others by their content as it stands, which is
        // what Text needs: "林晓: 新版本…" but "赵敏: [图片]". A kind whose content is JSON needs an entry,
        // or its raw JSON lands in the bubble.
        static const QHash<int, QString> kinds{{Image, QStringLiteral("[图片]")}, {Voice, QStringLiteral("[语音]")},
                                               {Video, QStringLiteral("[视频]")}, {File, QStringLiteral("[文件]")}};
        preview.append(item.value(QLatin1String("sendNickName")).toString() + QStringLiteral(": ")
                       + kinds.value(type, item.value(QLatin1String("content")).toString()));
    }
    return json({{QStringLiteral("title"), title},
                 {QStringLiteral("count"), int(items.size())},
                 {QStringLiteral("items"), all},
                 {QStringLiteral("preview"), preview}});
}

// What a generated post carries besides its words.
enum class PostMedia { video, text, pictures3, longText, picture1, videoAndPictures, pictures2, pictures9, pictures4, pictures5 };

// Older posts behind the hand-written ones, so the feed pages through a few screens: every kind of
// media several times, likes on most, comments and replies on many. The same every run.
QList<Post> olderPosts(const World &w, qint64 newestId, int newestMinutesAgo, qint64 firstCommentId, int count)
{
    // Taken in turn, so the first page already shows every kind.
    static const QList<PostMedia> kinds{PostMedia::video,       PostMedia::text,     PostMedia::pictures3,
                                        PostMedia::longText,    PostMedia::picture1, PostMedia::videoAndPictures,
                                        PostMedia::pictures2,   PostMedia::pictures9, PostMedia::pictures4,
                                        PostMedia::pictures5};
    // Fifteen texts against ten kinds of media: the two cycles only line up again after thirty
    // posts, so a text comes back with a different kind the first time round.
    static const QStringList texts{
        QStringLiteral("周末去爬山，空气真好 ⛰️"),
        QStringLiteral("新买的咖啡机到了，早上终于有点仪式感 ☕"),
        QStringLiteral("加班到现在，版本终于上线了 🎉"),
        QStringLiteral("今天的晚饭：番茄炒蛋和排骨汤"),
        QStringLiteral("阳台的花开了 🌸"),
        QStringLiteral("跑完十公里，打卡 🏃"),
        QStringLiteral("读完了一本好书，推荐给大家"),
        QStringLiteral("雨后的城市好安静"),
        QStringLiteral("和老同学聚会，聊到半夜"),
        QStringLiteral("第一次做蛋糕，卖相一般，味道还行 🍰"),
        QStringLiteral("换了新工位，窗外能看到江"),
        QStringLiteral("猫咪今天又把花盆打翻了 🐱"),
        QStringLiteral("出差第三天，想家了"),
        QStringLiteral("这家面馆开了二十年，还是那个味道"),
        QStringLiteral("晚霞加江风，完美的一天"),
    };
    // Each well over four lines at the feed's width, so it folds.
    static const QStringList longTexts{
        QStringLiteral("这次出门走了整整一周，从海边一路开到山里。第一天在海边看日出，风很大，但是太阳跳出来的那一刻，"
                       "所有的困意都没了。第三天进山，路上下起了小雨，山谷里全是雾，像走进了一幅水墨画。住的民宿老板"
                       "特别热情，晚上请我们吃了自己种的菜，还教我们认星座。最后一天下山的时候有点舍不得，想着明年一定"
                       "还要再来一次，带上更多的朋友，把没走完的路线走完。"),
        QStringLiteral("今年给自己定的几件小事：\n1. 每周至少运动三次\n2. 每个月读完一本书\n3. 学会做五道拿手菜\n"
                       "4. 少刷手机，早点睡觉\n5. 每个季度出去走走\n6. 多给家里打电话\n一起监督我吧 💪"),
        QStringLiteral("项目终于告一段落了。回头看这三个月，从需求评审到联调上线，每个人都熬了不少夜。印象最深的是上线"
                       "前一天晚上，测试环境突然出了问题，大家一直排查到凌晨两点，最后发现只是一个配置写错了。虽然很累，"
                       "但是看到用户的反馈越来越好，觉得一切都值得。庆功那天大家一起去吃了火锅，聊了很多平时没机会聊的"
                       "事情。感谢每一位同事，下一个版本我们继续加油！"),
    };
    // Posts start three names apart and take consecutive ones. With fifteen names and at most nine
    // pictures a post never shows the same picture twice; a shorter list than nine would break
    // that.
    static const QStringList pictureNames{
        QStringLiteral("lake"),   QStringLiteral("city"),   QStringLiteral("forest"), QStringLiteral("beach"),
        QStringLiteral("hill"),   QStringLiteral("snow"),   QStringLiteral("field"),  QStringLiteral("river"),
        QStringLiteral("bridge"), QStringLiteral("harbor"), QStringLiteral("desert"), QStringLiteral("valley"),
        QStringLiteral("garden"), QStringLiteral("sunset"), QStringLiteral("court"),
    };
    static const QStringList remarks{QStringLiteral("真好看 👍"), QStringLiteral("在哪里？"),   QStringLiteral("下次带上我"),
                                     QStringLiteral("哈哈哈哈"),   QStringLiteral("羡慕了"),     QStringLiteral("周末一起"),
                                     QStringLiteral("太厉害了"),   QStringLiteral("收藏了")};
    static const QStringList answers{QStringLiteral("好呀"), QStringLiteral("就在老地方"), QStringLiteral("没问题 😄"),
                                     QStringLiteral("说定了")};
    // Who likes things: the signed-in user among them, so some posts show as liked.
    const QList<qint64> likers{w.self.id, 10002, 10003, 10008, 10010, 10012, 10006};

    QList<Post> out;
    // Runs on across all generated posts, so ids stay unique over the whole feed. Replies refer to
    // them by number, which is why it has to start above the ids already used.
    qint64 commentId = firstCommentId;
    // Counts posts with a video, of both video kinds, so that every third one names w.clips.at(1).
    // Videos fall on k = 0, 5, 10 and so on, which makes k = 10, 25, 40 and 55 the broken ones. At
    // least two clips must exist by now.
    int videos = 0;
    for (int k = 0; k < count; ++k) {
        Post p;
        // Ids count down from just below newestId, so a higher id means a newer post throughout
        // the feed: after 70001 come 70000, 69999 and so on.
        p.id = newestId - 1 - k;
        // A step of 170 minutes plus an offset of 0 to 52 that makes the gaps uneven. The offset
        // is smaller than the step, so each post is still older than the one before: from 1500 the
        // first three are 1670, 1877 and 2031.
        p.minutesAgo = newestMinutesAgo + (k + 1) * 170 + (k * 37) % 53;
        // A few of the signed-in user's own, so deleting can be tried.
        p.authorId = k % 7 == 2 ? w.self.id : w.friends.at((k * 5 + 1) % w.friends.size()).id;
        const PostMedia kind = kinds.at(k % kinds.size());
        // One long text comes up in each round of ten, so dividing k by the number of kinds moves
        // to the next: k = 3, 13, 23 take entries 0, 1, 2 and k = 33 starts over. Using k itself
        // as the index would not follow that order.
        p.text = kind == PostMedia::longText ? longTexts.at((k / kinds.size()) % longTexts.size()) : texts.at(k % texts.size());
        int pictures = 0;
        // There is no default, so a compiler that checks enum switches can point out a new
        // PostMedia value that is not handled here.
        switch (kind) {
        case PostMedia::picture1:
            pictures = 1;
            break;
        case PostMedia::pictures2:
            pictures = 2;
            break;
        case PostMedia::pictures3:
            pictures = 3;
            break;
        case PostMedia::pictures4:
            pictures = 4;
            break;
        case PostMedia::pictures5:
            pictures = 5;
            break;
        case PostMedia::pictures9:
            pictures = 9;
            break;
        case PostMedia::videoAndPictures:
            // This kind is the sixth of ten, so k is 5, 15, 25 and so on, always odd, and the sum
            // comes to two: the cover and one more picture.
            pictures = 1 + k % 2; // the first is the video's cover
            // Falling through is what gives this kind its video; with a break here it would be a
            // plain picture post.
            [[fallthrough]];
        case PostMedia::video:
            // Now and then the clip whose file is broken.
            p.video = w.clips.at(videos++ % 3 == 2 ? 1 : 0).name + QStringLiteral(".webm");
            break;
        case PostMedia::text:
        case PostMedia::longText:
            break;
        }
        for (int i = 0; i < pictures; ++i)
            p.pictures.append(pictureNames.at((k * 3 + i) % pictureNames.size()) + QStringLiteral(".png"));

        // Every fifth post, k = 4, 9, 14 and so on, is left without likes.
        if (k % 5 != 4) {
            const int wanted = 1 + k % 4;
            // Seven likers and a step of two: seven is odd, so j from 0 to 6 reaches each of them
            // once. Even with the author skipped six remain, enough for the most ever wanted,
            // four. For k = 2, a post of the user's own, three are wanted and 10003, 10010 and
            // 10006 are taken.
            for (int j = 0; j < likers.size() && p.likedBy.size() < wanted; ++j) {
                const qint64 id = likers.at((k + j * 2) % likers.size());
                if (id != p.authorId && !p.likedBy.contains(id))
                    p.likedBy.append(id);
            }
        }

        // Two posts in three get comments; those with k = 1, 4, 7 and so on have none.
        if (k % 3 != 1) {
            // The author and the commenter are picked by different formulas that sometimes meet.
            // For k = 5 both give friend index 2, so the next friend, index 3, comments instead
            // and nobody opens the talk under their own post.
            qint64 commenter = w.friends.at((k * 7 + 3) % w.friends.size()).id;
            if (commenter == p.authorId)
                commenter = w.friends.at((k * 7 + 4) % w.friends.size()).id;
            // Kept in a variable because the answer needs its id. Comments are newer than their
            // post, so minutes are taken off; each later one in the thread takes off more, which
            // keeps the list oldest first.
            const PostComment first{commentId++, commenter, remarks.at(k % remarks.size()), 0, p.minutesAgo - 20};
            p.comments.append(first);
            if (k % 2 == 0) {
                // The author answers, and every other time is answered back: a reply to a reply.
                const PostComment reply{commentId++, p.authorId, answers.at(k % answers.size()), first.id, p.minutesAgo - 25};
                p.comments.append(reply);
                // This answers the reply, not the first comment, so the thread is three deep. With
                // first id 71004, post k = 0 gets 71004, then 71005 replying to it, then 71006
                // replying to 71005.
                if (k % 4 == 0)
                    p.comments.append({commentId++, commenter, QStringLiteral("👌"), reply.id, p.minutesAgo - 30});
            }
            // Stands outside the reply branch, so it also follows a lone remark. The remark is
            // taken three places further on, so it differs from the one that opened the thread.
            if (k % 5 == 0 && p.authorId != w.self.id)
                p.comments.append({commentId++, w.self.id, remarks.at((k + 3) % remarks.size()), 0, p.minutesAgo - 40});
        }
        out.append(p);
    }
    return out;
}

World build()
{
    // The order of filling matters. Conversations and favorites read w.clips for their videos, and
    // olderPosts() reads self, friends and clips, so those must be set first.
    World w;
    // The braces here and below fill fields by position, so reordering a struct's fields in the
    // header changes what these values mean, in places without a compile error. Colours are
    // written without alpha, which leaves the alpha byte of the QRgb at 0.
    w.self = {kSelf, QStringLiteral("陈一鸣"), 0x3d7eff, 0, true, QStringLiteral("把每一天过成想要的样子")};
    // Friend group 0 matches no entry, since group ids start at 1. This user and the third are
    // kept out of w.friends, and person() checks for them separately.
    w.second = {10030, QStringLiteral("江月"), 0x4f7f3a, 0, true, QStringLiteral("刚来这里，请多关照")};
    w.third = {10031, QStringLiteral("苏晴"), 0x9b4a62, 0, true, QStringLiteral("慢慢来，比较快")};
    w.friendGroups = {QStringLiteral("同事"), QStringLiteral("家人和朋友")};
    // Avatar grounds are far from the theme's own colours, so a row is found by its avatar.
    w.friends = {
        {10002, QStringLiteral("林晓"), 0xd8457a, 1, true, QStringLiteral("产品经理，需求找我")},
        {10003, QStringLiteral("王磊"), 0x2f9e6e, 1, true, QStringLiteral("代码写得好，bug 少不了")},
        {10004, QStringLiteral("赵敏"), 0xe0892b, 1, false, QStringLiteral("设计让生活更美好")},
        {10005, QStringLiteral("孙浩"), 0x6a4fc8, 1, false, QStringLiteral("测试一下")},
        {10006, QStringLiteral("周婷"), 0x1f8fb8, 1, true, QStringLiteral("")},
        {10007, QStringLiteral("吴倩"), 0xa8661a, 1, false, QStringLiteral("在路上")},
        {10008, QStringLiteral("妈妈"), 0xc23b3b, 2, true, QStringLiteral("家和万事兴"), true},
        {10009, QStringLiteral("爸爸"), 0x4d6b2a, 2, false, QStringLiteral("")},
        {10010, QStringLiteral("李娜"), 0x9c3fb0, 2, true, QStringLiteral("羽毛球约起来")},
        {10011, QStringLiteral("郑凯"), 0x2b5fa8, 2, false, QStringLiteral("跑步中")},
        {10012, QStringLiteral("何雨"), 0x3aa39a, 2, true, QStringLiteral("今天也要开心")},
        {10013, QStringLiteral("许嘉"), 0x8a5a44, 2, false, QStringLiteral("")},
    };
    // The first group and the order of its members decide groupCall(). Every group that a
    // conversation targets must be listed here, because title() and colour() use the found group
    // without a check.
    w.groups = {
        {201, QStringLiteral("产品研发组"), 0x0f7d8c, kSelf, {10002}, {kSelf, 10002, 10003, 10004, 10005, 10006, 10007},
         QStringLiteral("每周三下午三点例会，请准时参加。")},
        {202, QStringLiteral("周末羽毛球"), 0x7a9a1e, 10010, {kSelf}, {10010, kSelf, 10011, 10012, 10003},
         QStringLiteral("周六上午九点，体育馆 3 号场。")},
        {203, QStringLiteral("相亲相爱一家人"), 0xb0502a, 10008, {}, {10008, 10009, kSelf}, QString()},
    };

    // A rally that plays, and an older video whose file is broken on the service.
    w.clips = {{QStringLiteral("rally"), 0xa6e22e, 0x1e3a8a, true, 320, 180, 90},
               {QStringLiteral("old-match"), 0xc03cf0, 0xf4f1e4, false}};

    // Each history must hold at least one message, oldest first, since listOrder() and scene()
    // read the last one as the newest. Private targets must be known to person() and group targets
    // to group(). The entries need not be in display order: the last one here, at 1200 minutes, is
    // sorted ahead of two that stand before it.
    w.conversations = {
        {QStringLiteral("group_201"), 2, 201, true, false, 4, {
             {10002, Notice, QStringLiteral("林晓 邀请 周婷 加入了群聊"), 600},
             {10002, Text, QStringLiteral("新版本的原型图已经更新了，大家看一下"), 130},
             {10004, Image, picture("prototype", 640, 420), 128},
             {10005, Text, QStringLiteral("测试环境部署好了 👍"), 95},
             {10005, Recall, QStringLiteral("孙浩 撤回了一条消息"), 94},
             {kSelf, Text, QStringLiteral("收到，我下午过一遍"), 60},
             {10003, File, file(QStringLiteral("接口说明 v3.txt"), "api-notes.txt"), 20},
             {10003, Text, QStringLiteral("今天下午三点评审，大家准备一下"), 4},
         }},
        {privateSessionId(kSelf, 10008), 1, 10008, true, false, 2, {
             {10008, Text, QStringLiteral("儿子，最近工作忙不忙？"), 300},
             {kSelf, Text, QStringLiteral("还好，这周有点忙 😅"), 290},
             {10008, Voice, voice(6), 35},
             {10008, Text, QStringLiteral("周末回家吃饭吗？炖了排骨 🍲😊"), 34},
         }},
        {privateSessionId(kSelf, 10002), 1, 10002, false, false, 3, {
             {kSelf, Text, QStringLiteral("需求文档我看完了，有几个问题"), 240},
             {10002, Text, QStringLiteral("好呀，你说"), 238},
             {10002, UserCard,
              json({{QStringLiteral("userId"), 10004}, {QStringLiteral("nickName"), QStringLiteral("赵敏")},
                    {QStringLiteral("headImage"), QStringLiteral("{base}/avatar/10004.png")}}),
              12},
             {10002, Text, QStringLiteral("交互的问题可以找赵敏 🙌"), 11},
             {10002, Image, picture("whiteboard", 480, 640), 10},
             {10002, ForwardRecord,
              chatRecord(QStringLiteral("产品研发组的聊天记录"),
                         {recordItem(QStringLiteral("林晓"), Text, QStringLiteral("新版本的原型图已经更新了，大家看一下")),
                          recordItem(QStringLiteral("赵敏"), Image, picture("prototype", 640, 420)),
                          recordItem(QStringLiteral("孙浩"), Voice, voice(6)),
                          recordItem(QStringLiteral("王磊"), File, file(QStringLiteral("接口说明 v3.txt"), "api-notes.txt")),
                          recordItem(QStringLiteral("李娜"), Video, video(w.clips.at(0))),
                          recordItem(QStringLiteral("王磊"), Text, QStringLiteral("今天下午三点评审，大家准备一下"))}),
              9},
         }},
        {QStringLiteral("group_202"), 2, 202, false, true, 12, {
             {10010, Text, QStringLiteral("这周六谁去？"), 200},
             {10011, Text, QStringLiteral("我去！"), 190},
             {10012, Image, picture("court", 640, 400), 180},
             {10010, Text, QStringLiteral("周六上午九点老地方 🏸"), 25},
         }},
        {privateSessionId(kSelf, 10010), 1, 10010, false, false, 0, {
             {10010, Text, QStringLiteral("来打球吗？我拉你进群"), 1500},
             {10010, GroupInvite,
              json({{QStringLiteral("groupId"), 202}, {QStringLiteral("groupName"), QStringLiteral("周末羽毛球")},
                    {QStringLiteral("headImage"), QStringLiteral("{base}/avatar/group-202.png")},
                    {QStringLiteral("inviterName"), QStringLiteral("李娜")}}),
              1490},
             {kSelf, Text, QStringLiteral("好嘞 🎉"), 1480},
             {10010, Video, video(w.clips.at(1)), 1470},
             {10010, Text, QStringLiteral("上次比赛拍的，看看这个球 🏸"), 121},
             {10010, Video, video(w.clips.at(0)), 120},
             {10010, GroupCard,
              json({{QStringLiteral("groupId"), 202}, {QStringLiteral("groupName"), QStringLiteral("周末羽毛球")},
                    {QStringLiteral("headImage"), QStringLiteral("{base}/avatar/group-202.png")}}),
              70},
         }},
        {privateSessionId(kSelf, 10003), 1, 10003, false, false, 0, {
             {10003, Text, QStringLiteral("接口文档发你了"), 400},
             {10003, File, file(QStringLiteral("接口说明 v3.txt"), "api-notes.txt"), 399},
             {kSelf, Text, QStringLiteral("谢谢，辛苦了"), 150},
         }},
        {QStringLiteral("system_notification"), 3, 0, false, false, 1, {
             {0, Text, QStringLiteral("欢迎来到演示环境，这里的好友和消息都是虚构的。"), 2000},
             {0, Text, QStringLiteral("你的账号在一台新的桌面设备上登录"), 200},
         }},
        {QStringLiteral("group_203"), 2, 203, false, true, 0, {
             {10009, Text, QStringLiteral("今天的晚霞真好看"), 720},
             {10009, Image, picture("sunset", 640, 420), 719},
             {10008, Image, picture("garden", 640, 420), 710},
             {10008, Text, QStringLiteral("真美 👍👍"), 700},
         }},
        {privateSessionId(kSelf, 10011), 1, 10011, false, false, 0, {
             {10011, Text, QStringLiteral("明早跑步吗"), 2900},
             {kSelf, Text, QStringLiteral("七点，公园门口"), 2890},
             {10011, Recall, QStringLiteral("郑凯 撤回了一条消息"), 2880},
         }},
        {privateSessionId(kSelf, 10004), 1, 10004, false, false, 0, {
             {10004, Text, QStringLiteral("图标我重新画了一版，看看哪个好"), 4300},
             {10004, Image, picture("icons", 600, 600), 4299},
         }},
        {privateSessionId(kSelf, 10012), 1, 10012, false, false, 2, {
             {kSelf, Text, QStringLiteral("周末一起去爬山吗？"), 1202},
             {10012, Text, QStringLiteral("好啊，几点出发"), 1201},
             {10012, Text, QStringLiteral("早上八点，地铁站见"), 1200},
         }},
    };
    // These senders are not in w.friends, so person() returns null for them; name and colour
    // therefore travel with the request.
    w.requests = {
        {10020, QStringLiteral("刘洋"), 0x5c7d99, QStringLiteral("我是市场部的刘洋，加个好友"), 45},
        {10021, QStringLiteral("高远"), 0x996f5c, QStringLiteral("羽毛球群里认识的"), 180},
    };
    w.stickers = {{QStringLiteral("sticker-blue"), QStringLiteral("蓝"), 0x1e90c8}};
    // One notice of each shape: the first has HTML and no link, the second a link and no HTML. The
    // sequence numbers rise in list order, which is also the order they are pushed in.
    w.systemNotices = {
        {QStringLiteral("880001"), QStringLiteral("【公告】系统升级·通知"), QStringLiteral("本周六凌晨进行系统升级，期间可能无法登录。"),
         QStringLiteral("<p>各位用户：</p><p>本周六 <strong>02:00–04:00</strong> 进行系统升级，期间可能无法登录。</p>"
                        "<p><br></p><p>升级后 1 &lt; 2 的问题将修复 &amp; 体验更流畅。</p>"),
         QString(), 57},
        {QStringLiteral("880002"), QStringLiteral("新功能上线"), QStringLiteral("收藏和聊天记录查看已上线，点击查看详情。"), QString(),
         QStringLiteral("{base}/news/features"), 58},
    };
    // Newest first, with falling ids. The last entry must stay the oldest with the lowest id,
    // because the generated posts continue downwards from its id and its time.
    w.posts = {
        {70003, 10008, QStringLiteral("今天的晚霞太美了 🌇"), {QStringLiteral("sunset.png")}, {}, {10003, kSelf},
         {{71001, 10003, QStringLiteral("在哪拍的？"), 0, 50}, {71002, 10008, QStringLiteral("江边，下次一起去"), 71001, 45}},
         60},
        {70002, 10003, QStringLiteral("周六羽毛球，老地方，还差两个人！"), {QStringLiteral("court.png"), QStringLiteral("sunset.png")},
         {}, {10010}, {{71003, kSelf, QStringLiteral("算我一个"), 0, 200}}, 240},
        {70001, kSelf, QStringLiteral("新的一年，新的开始。"), {}, {}, {10008, 10010, 10003}, {}, 1500},
    };
    // Four pages of fifteen behind them.
    qint64 lastCommentId = 0;
    // Comments are not ordered by id across posts, so the highest is searched for; it is 71003
    // here and the generated ones start at 71004. as_const keeps the loop from asking the QList
    // for mutable iterators, which could make it detach.
    for (const Post &p : std::as_const(w.posts))
        for (const PostComment &c : p.comments)
            lastCommentId = std::max(lastCommentId, c.id);
    // The count is what is left to reach sixty: three written by hand leave 57. The generated list
    // is complete before it is appended, so reading w.posts in the arguments sees only the
    // hand-written posts.
    w.posts += olderPosts(w, w.posts.last().id, w.posts.last().minutesAgo, lastCommentId + 1, 60 - int(w.posts.size()));
    // Matched by position with accounts(), so the two must keep the same order.
    w.momentsUnread = {2, 5, 0};
    w.safetyArticles = {
        {90014, QStringLiteral("【重要】警惕冒充客服·退款诈骗"),
         QStringLiteral("近期有不法分子冒充电商或快递客服，以商品质量问题、快递丢失为由主动联系用户，声称可以办理双倍退款。"
                        "对方会诱导您下载陌生的会议软件并开启屏幕共享，进而获取银行卡信息和验证码。"
                        "官方客服不会要求您共享屏幕，也不会索要验证码。遇到此类情况请立即挂断，并通过官方渠道核实。"),
         30},
        {90013, QStringLiteral("验证码就是钱包钥匙"),
         QStringLiteral("短信验证码是确认您本人操作的最后一道防线。任何人以任何理由向您索要验证码，都可能是诈骗。"
                        "即使对方自称是平台工作人员、警察或您的好友，也请不要透露。"),
         180},
        {90012, QStringLiteral("【防骗指南】刷单返利·全是陷阱"),
         QStringLiteral("“动动手指就能赚钱”“先垫付后返现”是刷单诈骗的典型话术。前几单小额返利只是诱饵，"
                        "等您投入大额资金后，对方会以任务未完成、操作失误等理由拒绝返还，随后将您拉黑。"
                        "刷单本身就是违法行为，请远离一切刷单兼职。"),
         600},
        {90011, QStringLiteral("设置一个安全的密码"),
         QStringLiteral("请为账号设置包含大小写字母、数字和符号的密码，长度不少于十二位。"
                        "不要在多个网站使用同一个密码，也不要使用生日、手机号等容易被猜到的组合。定期更换密码能进一步降低风险。"),
         1500},
        {90010, QStringLiteral("【提醒】陌生链接不要点"),
         QStringLiteral("聊天中收到的中奖通知、积分兑换、账号异常等链接，可能指向仿冒的钓鱼网站。"
                        "在这些页面输入的账号、密码和银行卡信息会被直接窃取。如需办理业务，请从官方应用内进入。"),
         2900},
        {90009, QStringLiteral("好友借钱·先打电话确认"),
         QStringLiteral("骗子可能盗用您好友的账号，以急用钱、住院、被扣押等理由向您借款。"
                        "收到借钱请求时，请务必通过电话或视频与好友本人确认，切勿仅凭文字消息转账。"),
         4300},
        {90008, QStringLiteral("【安全学院】识别虚假投资平台"),
         QStringLiteral("所谓“内部消息”“稳赚不赔”“导师带单”的投资群，往往是精心设计的骗局。"
                        "虚假平台前期会让您看到账面盈利，当您试图提现时却要求缴纳各种费用。"
                        "请通过正规金融机构进行投资，不要相信网络上陌生人的推荐。"),
         5800},
        {90007, QStringLiteral("开启登录保护"),
         QStringLiteral("在设置中开启新设备登录验证后，陌生设备登录您的账号时需要经过额外确认。"
                        "即使密码不慎泄露，他人也难以登录。建议所有用户开启这一功能。"),
         7200},
        {90006, QStringLiteral("【警惕】“注销校园贷”是骗局"),
         QStringLiteral("骗子会自称平台客服，称您的账号存在校园贷记录，不注销将影响征信。"
                        "随后诱导您在多个借贷平台借款并转入所谓的“安全账户”。征信记录不会因为一通电话而改变，"
                        "请拨打官方客服电话核实。"),
         8700},
        {90005, QStringLiteral("公共Wi-Fi·谨慎使用"),
         QStringLiteral("商场、车站等场所的免费Wi-Fi可能被人搭建用于窃取数据。在公共网络下，"
                        "请避免登录网银或进行支付操作。不使用时关闭手机的自动连接功能。"),
         10100},
        {90004, QStringLiteral("保护好您的个人信息"),
         QStringLiteral("身份证照片、银行卡号、家庭住址等信息一旦泄露，可能被用于精准诈骗。"
                        "请不要在社交平台随意晒出车票、快递单和证件照片，丢弃前记得涂抹掉个人信息。"),
         11500},
        {90003, QStringLiteral("【防骗指南】网络交友要当心"),
         QStringLiteral("在网上认识不久的“完美恋人”，如果开始谈论投资、赌博或向您借钱，就要提高警惕。"
                        "这类“杀猪盘”骗局往往会花很长时间培养感情，再引导您投入大额资金。"),
         13000},
        {90002, QStringLiteral("及时更新应用版本"),
         QStringLiteral("新版本通常会修复已知的安全问题。请从官方渠道下载并及时更新应用，"
                        "不要安装来历不明的安装包，以免被植入恶意程序。"),
         14400},
        {90001, QStringLiteral("遇到诈骗怎么办"),
         QStringLiteral("如果不幸被骗，请立即保存聊天记录、转账凭证等证据，第一时间拨打报警电话并联系银行冻结账户。"
                        "同时可以在应用内举报对方账号，帮助更多人免受损失。"),
         15800},
    };
    const QString family = QStringLiteral("group_203");
    // Contents have the same shapes as in messages, with two differences to mind. Text appears
    // both as a JSON object with a "content" key and as bare words, and the invite names its
    // sender under "inviterNickName" where the conversation's invite uses "inviterName".
    w.favorites = {
        {10009, family, Image, picture("sunset", 640, 420), 30},
        {10008, privateSessionId(kSelf, 10008), Voice, voice(6), 60},
        {10010, privateSessionId(kSelf, 10010), Video, video(w.clips.at(0)), 90},
        {10010, privateSessionId(kSelf, 10010), StickerMessage,
         json({{QStringLiteral("url"), QStringLiteral("{base}/media/sticker-cheer.png")}, {QStringLiteral("emoji"), true}}),
         120},
        {10003, privateSessionId(kSelf, 10003), ForwardRecord,
         chatRecord(QStringLiteral("周末羽毛球的聊天记录"),
                    {recordItem(QStringLiteral("李娜"), Text, QStringLiteral("这周六谁去？")),
                     recordItem(QStringLiteral("郑凯"), Text, QStringLiteral("我去！")),
                     recordItem(QStringLiteral("何雨"), Image, picture("court", 640, 400)),
                     recordItem(QStringLiteral("李娜"), Text, QStringLiteral("周六上午九点老地方 🏸"))}),
         150},
        {10010, privateSessionId(kSelf, 10010), GroupInvite,
         json({{QStringLiteral("groupId"), 202}, {QStringLiteral("groupName"), QStringLiteral("周末羽毛球")},
               {QStringLiteral("headImage"), QStringLiteral("{base}/avatar/group-202.png")},
               {QStringLiteral("inviterNickName"), QStringLiteral("李娜")}}),
         180},
        {10010, privateSessionId(kSelf, 10010), GroupCard,
         json({{QStringLiteral("groupId"), 202}, {QStringLiteral("groupName"), QStringLiteral("周末羽毛球")},
               {QStringLiteral("headImage"), QStringLiteral("{base}/avatar/group-202.png")}}),
         210},
        {10002, privateSessionId(kSelf, 10002), UserCard,
         json({{QStringLiteral("userId"), 10004}, {QStringLiteral("nickName"), QStringLiteral("赵敏")},
               {QStringLiteral("headImage"), QStringLiteral("{base}/avatar/10004.png")}}),
         240},
        {10003, privateSessionId(kSelf, 10003), File, file(QStringLiteral("接口说明 v3.txt"), "api-notes.txt"), 270},
        {10002, QStringLiteral("group_201"), Text,
         json({{QStringLiteral("content"), QStringLiteral("每周三下午三点例会，请准时参加。")}}), 300},
        {10008, privateSessionId(kSelf, 10008), Text, QStringLiteral("周末回家吃饭吗？炖了排骨 🍲😊"), 330},
    };

    // Has an id of its own, apart from the waiting requests, and zero minutes because it counts as
    // sent when it is pushed.
    w.liveRequest = {10022, QStringLiteral("宋佳"), 0x7c8a3e, QStringLiteral("你好，我是设计部的宋佳"), 0};
    return w;
}

} // namespace

// Ordering the ids makes both sides of a chat arrive at the same session: (10012, 10001) and
// (10001, 10012) both give "p2p_10001_10012".
QString privateSessionId(qint64 a, qint64 b)
{
    return QStringLiteral("p2p_%1_%2").arg(std::min(a, b)).arg(std::max(a, b));
}

const World &world()
{
    // Built on the first call; C++ makes concurrent first calls wait for that one build. It then
    // lives until the program ends, so pointers from its lookups can be kept.
    static const World w = build();
    return w;
}

const Scene &scene()
{
    static const Scene s = []() {
        const World &w = world();
        // Works on a copy, so the world keeps its own times and flags. The search result is used
        // without a check: the session id must be one that build() created.
        const auto find = [&w](const QString &sessionId, int minutesAgo) {
            Conversation c = *std::find_if(w.conversations.cbegin(), w.conversations.cend(),
                                           [&sessionId](const Conversation &x) { return x.sessionId == sessionId; });
            // The whole history moves, so it still ends where the list says it does.
            const int shift = minutesAgo - c.history.last().minutesAgo;
            // The shift is usually negative. For the chat with 10012, moved to 3, it is 3 - 1200 =
            // -1197, and 1202, 1201, 1200 become 5, 4, 3, keeping the gaps between messages.
            for (Message &m : c.history)
                m.minutesAgo += shift;
            // The flags come along with the copy, and group_203 is muted in the world, so they are
            // cleared here.
            c.isTop = false;
            c.isDnd = false;
            return c;
        };
        // The rising times 3, 6 and 9 match the order of the fields, so the three are newest first
        // without sorting.
        return Scene{find(privateSessionId(kSelf, 10012), 3), find(privateSessionId(kSelf, 10011), 6),
                     find(QStringLiteral("group_203"), 9)};
    }();
    return s;
}

QList<Account> World::accounts() const
{
    // Joins the user ids with the sign-in constants. The strings are pointers to constants that
    // last as long as the program, so an Account can be copied and kept freely.
    return {{self.id, kAccount, kPassword, kAccessToken, kRefreshToken},
            {second.id, kSecondAccount, kSecondPassword, kSecondAccessToken, kSecondRefreshToken},
            {third.id, kThirdAccount, kThirdPassword, kThirdAccessToken, kThirdRefreshToken}};
}

GroupCall World::groupCall() const
{
    const Group &g = groups.first();
    // Held in a variable because both iterators below must come from the same list; two calls to
    // accounts() would give iterators into two different ones.
    const QList<Account> all = accounts();
    // In group 201 the first member, 10001, has an account and is passed over, so 10002 becomes
    // the host.
    for (qint64 member : g.members)
        if (std::none_of(all.cbegin(), all.cend(), [member](const Account &a) { return a.userId == member; }))
            return {g.id, member};
    // Reached only when every member has an account; the owner then hosts, although a client may
    // be signed in as them.
    return {g.id, g.ownerId};
}

// Returns a pointer into this World, valid while it exists and its lists are unchanged. Unknown
// ids give null, among them 0, the sender of system messages, and the ids of people who only sent
// a friend request.
const Person *World::person(qint64 id) const
{
    if (id == self.id)
        return &self;
    if (id == second.id)
        return &second;
    if (id == third.id)
        return &third;
    for (const Person &p : friends)
        if (p.id == id)
            return &p;
    return nullptr;
}

// Compares the bare name, case included, so the ".webm" that a post's video carries has to be cut
// off first.
const Clip *World::clip(const QString &name) const
{
    for (const Clip &c : clips)
        if (c.name == name)
            return &c;
    return nullptr;
}

const Group *World::group(qint64 id) const
{
    for (const Group &g : groups)
        if (g.id == id)
            return &g;
    return nullptr;
}

QString World::title(const Conversation &c) const
{
    // Tested before any lookup: a system conversation has target 0, which belongs to no person or
    // group. The other types dereference the lookup directly, so their target must exist in this
    // World.
    if (c.sessionType == 3)
        return QStringLiteral("系统通知");
    if (c.sessionType == 2)
        return group(c.targetId)->name;
    return person(c.targetId)->name;
}

QRgb World::colour(const Conversation &c) const
{
    // The system conversation has no person or group to take a colour from, so it gets a fixed
    // one; the order of the tests matters here as in title().
    if (c.sessionType == 3)
        return 0x5f6b7a;
    return c.sessionType == 2 ? group(c.targetId)->colour : person(c.targetId)->colour;
}

QString World::preview(const Conversation &c) const
{
    if (c.history.isEmpty())
        return {};
    const Message &m = c.history.last();
    // Parsed whatever the type is. Plain words are not a JSON object, so this yields an empty one,
    // which does no harm because only the kinds with JSON content read it. A missing key reads as
    // an empty string and leaves just the label.
    const QJsonObject o = QJsonDocument::fromJson(m.content.toUtf8()).object();
    switch (m.type) {
    case Image:
        return QStringLiteral("[图片]");
    case File:
        return QStringLiteral("[文件] ") + o.value(QLatin1String("name")).toString();
    case Voice:
        return QStringLiteral("[语音]");
    case Video:
        return QStringLiteral("[视频]");
    case UserCard:
        return QStringLiteral("[个人名片] ") + o.value(QLatin1String("nickName")).toString();
    case GroupCard:
        return QStringLiteral("[群名片] ") + o.value(QLatin1String("groupName")).toString();
    case GroupInvite:
        return QStringLiteral("[群邀请] ") + o.value(QLatin1String("groupName")).toString();
    case ForwardRecord:
        return QStringLiteral("[聊天记录]");
    default:
        break;
    }
    // Text, recalls and notices carry readable words and are shown unchanged. Group 201 ends in
    // plain text and shows it whole, while the chat with 10010 ends in a group card and shows
    // "[群名片] 周末羽毛球".
    return m.content;
}

QList<Conversation> World::listOrder() const
{
    QList<Conversation> out = conversations;
    // Stable, so conversations with equal pin state and equal time keep the order they have in the
    // world.
    std::stable_sort(out.begin(), out.end(), [](const Conversation &a, const Conversation &b) {
        // Time counts only between two conversations with the same pin state: the pinned chat with
        // 10008, 34 minutes old, comes before the unpinned one with 10002 at 9 minutes.
        if (a.isTop != b.isTop)
            return a.isTop;
        return a.history.last().minutesAgo < b.history.last().minutesAgo;
    });
    return out;
}

} // namespace demo
