/*
 * Pins down how chat messages are presented, from marks beside a bubble to sender details, quotes
 * and the picture gallery. Small builders in the unnamed namespace make messages, stored rows and
 * group facts, which the slots hand to the ChatBubbleRules functions under test. Where a slot has
 * a partner ending in _data, Qt Test runs the partner first and then the slot once per row of its
 * table. Lookups that depend on the surroundings, such as loaded rows, cached frames or files on
 * disk, go in as callbacks written in the test. The slots share only constants and builders, so
 * they can run in any order.
 */
#include "features/chat/models/chat_bubble_rules.h"
#include "features/chat/utils/chat_bubble_cache_manager.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "support/rows.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace ChatBubbleRules;

namespace {

// Rows sent by this id stand for the signed-in user; groupFacts() uses the same value as ownId, so
// the two must stay equal.
const QString kMe = QStringLiteral("7");

// Starts as the user's own message. Tests that need a peer's message overwrite isSelf afterwards.
ChatMessage own(const QString &type, qint64 status, bool isRead = false)
{
    ChatMessage m;
    m.isSelf = true;
    m.type = type;
    m.status = status;
    m.isRead = isRead;
    return m;
}

// Puts the row in session group_300, even for the private chat test, where the facts passed along
// make the chat private. An empty extra leaves extraJson as rows::message() set it.
MessageEntity row(const QString &id, const QString &sender, const QString &extra = {}, bool isSelf = false)
{
    MessageEntity m = rows::message(kMe, id, QStringLiteral("group_300"),
                                    {.sendId = sender, .isSelf = isSelf});
    if (!extra.isEmpty())
        m.extraJson = extra;
    return m;
}

// The remark is written only when given, so a member without one can show that the name comes from
// showNickName.
GroupMemberEntity member(const QString &id, const QString &showName, const QString &remark = {})
{
    GroupMemberEntity m;
    m.userId = kMe;
    m.groupId = QStringLiteral("300");
    m.memberUserId = id;
    m.showNickName = showName;
    if (!remark.isEmpty())
        m.remarkNickName = remark;
    return m;
}

// One group with three members, chosen so that their differences drive the expectations in
// senders() and quotes(). Members 1 and 3 have no headImage, which makes the group picture their
// expected avatar; id 99 is left out on purpose to act as an unknown member.
ChatFacts groupFacts()
{
    ChatFacts f;
    f.chatType = ChatType::group;
    f.sessionId = QStringLiteral("group_300");
    f.chatTitle = QStringLiteral("群聊");
    f.targetAvatar = QStringLiteral("https://x/group.png");
    // Ownership comes from this id alone: member 1 carries no flag of its own, yet is expected to
    // get the owner tag.
    f.groupOwnerId = QStringLiteral("1");
    f.ownId = kMe;
    f.ownAvatar = QStringLiteral("https://x/me.png");
    f.groupMembers.insert(QStringLiteral("1"), member(QStringLiteral("1"), QStringLiteral("群主大人")));
    // Has both a nickname and a remark; the expected name is the remark, 老王.
    GroupMemberEntity manager = member(QStringLiteral("2"), QStringLiteral("管家"), QStringLiteral("老王"));
    manager.isManager = true;
    manager.vipStatus = 2;
    manager.isBfType = 1;
    manager.headImage = QStringLiteral("https://x/2.png");
    f.groupMembers.insert(QStringLiteral("2"), manager);
    GroupMemberEntity plain = member(QStringLiteral("3"), QStringLiteral("小李"));
    plain.vipStatus = 3;
    f.groupMembers.insert(QStringLiteral("3"), plain);
    return f;
}

// A picture file on this machine, as a peer might name one.
QString writePicture(const QTemporaryDir &dir)
{
    // The picture lives in the caller's QTemporaryDir, which deletes it when destroyed, so the
    // directory object must outlive each use of the returned path.
    QImage image(8, 8, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before being saved.
    image.fill(Qt::magenta);
    const QString path = dir.filePath(QStringLiteral("secret.png"));
    image.save(path);
    return path;
}

} // namespace

// Names passed to QFETCH must match a column of the _data partner in both spelling and type, so a
// column and its fetch have to be changed together.
class TestChatBubbleRules final : public QObject {
    Q_OBJECT

private slots:
    void statusMatrix_data()
    {
        QTest::addColumn<QString>("type");
        // Qt Test checks the type of each value against its column, which is why the rows write
        // qint64(1) and not a plain 1.
        QTest::addColumn<qint64>("status");
        QTest::addColumn<bool>("isSelf");
        QTest::addColumn<bool>("isRead");
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("spinner");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("read"); // "" none, else the label

        // Paired with the next row: status -1 means sending for both, but only the image is
        // expected to show a spinner. Neither gets a read label yet.
        QTest::newRow("own text sending") << "text" << qint64(-1) << true << false << false << false << false << "";
        QTest::newRow("own image sending") << "image" << qint64(-1) << true << false << false << true << false << "";
        // Status 0 on an image drops the spinner and already brings the unread label, unlike
        // status -1 just above.
        QTest::newRow("own image uploading") << "image" << qint64(0) << true << false << false << false << false
                                             << "未读";
        // Both 2 and -2 count as failed, and a failed message carries no read label.
        QTest::newRow("own failed") << "text" << qint64(2) << true << false << false << false << true << "";
        QTest::newRow("own sticker failed") << "sticker" << qint64(-2) << true << false << false << false << true << "";
        QTest::newRow("own sent unread") << "text" << qint64(1) << true << false << false << false << false << "未读";
        QTest::newRow("own sent read") << "text" << qint64(1) << true << true << false << false << false << "已读";
        // isRead is true here, yet no label is expected, since read labels belong to single chats.
        // The next row shows that the failure mark does survive in a group.
        QTest::newRow("own in a group") << "text" << qint64(1) << true << true << true << false << false << "";
        QTest::newRow("own failed in a group") << "text" << qint64(2) << true << false << true << false << true << "";
        // Same type and status as the own image being sent, with only isSelf changed: a peer's
        // message gets no marks at all.
        QTest::newRow("peer's") << "image" << qint64(-1) << false << false << false << false << false << "";
        // Call records sent as act_rt_video or 110 have no read label, even with isRead set. The
        // type named plainly "call" is not treated as one of them and keeps its label.
        QTest::newRow("own video call") << "act_rt_video" << qint64(1) << true << false << false << false << false
                                        << "";
        QTest::newRow("own call code 110") << "110" << qint64(1) << true << true << false << false << false << "";
        QTest::newRow("own record of kind call") << "call" << qint64(1) << true << true << false << false << false
                                                 << "已读";
    }
    void statusMatrix()
    {
        QFETCH(QString, type);
        QFETCH(qint64, status);
        QFETCH(bool, isSelf);
        QFETCH(bool, isRead);
        QFETCH(bool, group);
        QFETCH(bool, spinner);
        QFETCH(bool, failed);
        QFETCH(QString, read);
        ChatMessage m = own(type, status, isRead);
        // Replaces the true set by own(), so that the peer's row is tested as a peer's.
        m.isSelf = isSelf;
        const StatusMarks marks = statusMarks(m, group ? ChatType::group : ChatType::single);
        QCOMPARE(marks.spinner, spinner);
        QCOMPARE(marks.failed, failed);
        // marks.read has three states, folded into one string for the table: absent gives an empty
        // string, false gives 未读 and true gives 已读.
        const QString shown = marks.read ? (*marks.read ? QStringLiteral("已读") : QStringLiteral("未读")) : QString();
        QCOMPARE(shown, read);
    }

    // The two answers differ only for the system tip, which has a menu but cannot be selected. A
    // video has neither while its status is 0 and gains both at 1.
    void menuAndSelection_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("status");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<bool>("selectable");
        QTest::newRow("text") << "text" << qint64(1) << true << true;
        QTest::newRow("voice call record") << "act_rt_voice" << qint64(1) << false << false;
        QTest::newRow("video call record") << "act_rt_video" << qint64(1) << false << false;
        QTest::newRow("record of kind 11") << "11" << qint64(1) << false << false;
        QTest::newRow("video uploading") << "video" << qint64(0) << false << false;
        QTest::newRow("video sent") << "video" << qint64(1) << true << true;
        QTest::newRow("system tip") << "tip_text" << qint64(1) << true << false;
    }
    void menuAndSelection()
    {
        QFETCH(QString, type);
        QFETCH(qint64, status);
        QFETCH(bool, menu);
        QFETCH(bool, selectable);
        const ChatMessage m = own(type, status);
        QCOMPARE(hasMenu(m), menu);
        QCOMPARE(isSelectable(m), selectable);
    }

    void bubbleWidth()
    {
        // 450 is 45 % of 1000 and 248 is 62 % of 400, so the flag changes the share of the
        // available width that a bubble may take.
        QCOMPARE(maxBubbleWidth(true, 1000), 450);
        QCOMPARE(maxBubbleWidth(false, 400), 248);
    }

    void separators_data()
    {
        // Milliseconds between a message and the older one before it.
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<bool>("shown");
        QTest::newRow("same time") << qint64(0) << false;
        // The limit itself does not count: 300000 ms shows no separator, 300001 ms does.
        QTest::newRow("exactly five minutes") << qint64(300000) << false;
        QTest::newRow("five minutes and 1 ms") << qint64(300001) << true;
    }
    void separators()
    {
        QFETCH(qint64, gap);
        QFETCH(bool, shown);
        const qint64 older = 1700000000000;
        QCOMPARE(showsSeparator(older + gap, older), shown);
        // With no older message to compare with, the separator is shown whatever the time.
        QVERIFY(showsSeparator(older, std::nullopt));
    }

    void tips_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("isSelf");
        QTest::addColumn<bool>("tip");
        QTest::addColumn<QString>("text"); // "-" for none
        // Surrounding blanks are trimmed from the shown text.
        QTest::newRow("tip text") << "tip_text" << " 欢迎 " << false << true << "欢迎";
        QTest::newRow("upper case") << "SYSTEM" << "x" << false << true << "x";
        // The content of a recall is not shown when it is just a number or empty; the sentence is
        // built from isSelf instead. A readable sentence, as in "recall text kept", passes through
        // unchanged.
        QTest::newRow("own recall") << "recall" << "12345" << true << true << "你撤回了一条消息";
        QTest::newRow("peer recall") << "recall" << "" << false << true << "对方撤回了一条消息";
        QTest::newRow("recall text kept") << "system" << "张三撤回了一条消息" << false << true << "张三撤回了一条消息";
        // Digits alone are taken for a recalled message's id, even under tip_text, so the recall
        // sentence replaces them.
        QTest::newRow("digits only") << "tip_text" << "42" << false << true << "对方撤回了一条消息";
        QTest::newRow("pin") << "tip_text" << "置顶了一条消息" << false << true << "置顶了一条消息";
        QTest::newRow("group created") << "group_create" << R"({"groupName":"老友"})" << false << true
                                       << "群聊 \"老友\" 已创建";
        // Still a system tip by type, but with no group name there is nothing to show, hence the
        // absent text.
        QTest::newRow("group created without a name") << "group_create" << R"({"name":""})" << false << true << "-";
        // Content that starts like JSON but does not parse is shown as it stands, not dropped.
        QTest::newRow("looks like JSON") << "tip_text" << "{oops" << false << true << "{oops";
        QTest::newRow("empty") << "tip_time" << "  " << false << true << "-";
        QTest::newRow("a text") << "text" << "hi" << false << false << "";
        QTest::newRow("an invitation") << "group_invite_card" << "{}" << false << false << "";
    }
    void tips()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(bool, isSelf);
        QFETCH(bool, tip);
        QFETCH(QString, text);
        // Gets the type in its original case, so the SYSTEM row proves that this check ignores
        // case.
        QCOMPARE(isSystemTip(type), tip);
        // For other types systemTipContent() is not called, and the text column of those rows goes
        // unused.
        if (!tip)
            return;
        // The type is lowered before systemTipContent() sees it, so this test says nothing about
        // how that function treats upper case.
        ChatMessage m = own(type.toLower(), 1);
        m.isSelf = isSelf;
        m.content = content;
        m.messageId = QStringLiteral("m1");
        const std::optional<QString> shown = systemTipContent(m);
        // The dash stands for nullopt. An empty string here would be a different result and fail
        // the rows that expect "-".
        QCOMPARE(shown.value_or(QStringLiteral("-")), text);
    }

    void senders_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("isSelf");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("vip");
        QTest::addColumn<bool>("liang");
        QTest::newRow("own") << kMe << true << "我" << "https://x/me.png" << "" << "" << false;
        QTest::newRow("owner") << "1" << false << "群主大人" << "https://x/group.png" << "群主" << "" << false;
        // Follows from groupFacts(): vipStatus 2 becomes svip and isBfType 1 becomes isLiang,
        // while the member's own headImage wins over the group picture.
        QTest::newRow("manager with remark") << "2" << false << "老王" << "https://x/2.png" << "管理员" << "svip"
                                             << true;
        QTest::newRow("member") << "3" << false << "小李" << "https://x/group.png" << "" << "zhizunvip" << false;
        // A sender missing from the member map still gets a generic name and the group picture,
        // not empty fields.
        QTest::newRow("unknown member") << "99" << false << "群成员" << "https://x/group.png" << "" << "" << false;
    }
    void senders()
    {
        QFETCH(QString, sender);
        QFETCH(bool, isSelf);
        QFETCH(QString, name);
        QFETCH(QString, avatar);
        QFETCH(QString, role);
        QFETCH(QString, vip);
        QFETCH(bool, liang);
        // No frame lookup is supplied here; frames are covered in privatePeerAndFrames().
        const SenderPresentation p = presentSender(row(QStringLiteral("m"), sender, {}, isSelf), groupFacts(), {});
        QCOMPARE(p.name, name);
        QCOMPARE(p.avatar, avatar);
        // A missing tag becomes an empty string, which is how the table writes "none".
        QCOMPARE(p.roleTag.value_or(QString()), role);
        QCOMPARE(p.vipBadge.value_or(QString()), vip);
        QCOMPARE(p.isLiang, liang);
    }

    // In a private chat the peer's name, avatar and badges come from the chat facts, not from a
    // member map. chatType is left at its default.
    void privatePeerAndFrames()
    {
        ChatFacts f;
        f.chatTitle = QStringLiteral("小红");
        f.targetAvatar = QStringLiteral("https://x/peer.png");
        f.targetIsLiang = true;
        f.targetVipBadge = QStringLiteral("vip");
        f.ownProfile = QJsonDocument::fromJson(R"({"headImageAccessory":"https://x/own-frame.png"})").object();
        // Stands in for the frame cache and knows one sender only. The return type is spelled out
        // so that a miss can be nullopt.
        const auto frameOf = [](const QString &id) -> std::optional<QString> {
            return id == rows::kPeer ? std::optional<QString>(QStringLiteral("https://x/cached-frame.png")) : std::nullopt;
        };
        const SenderPresentation peer = presentSender(row(QStringLiteral("a"), rows::kPeer), f, frameOf);
        QCOMPARE(peer.name, QStringLiteral("小红"));
        QCOMPARE(peer.avatar, QStringLiteral("https://x/peer.png"));
        QVERIFY(peer.isLiang);
        QCOMPARE(peer.vipBadge, QStringLiteral("vip"));
        QVERIFY(!peer.roleTag);
        // An empty frame falls back to the one cached for the sender.
        QCOMPARE(peer.frame, QStringLiteral("https://x/cached-frame.png"));
        // The own frame comes from headImageAccessory in ownProfile.
        const SenderPresentation me = presentSender(row(QStringLiteral("b"), kMe, {}, true), f, frameOf);
        QCOMPARE(me.frame, QStringLiteral("https://x/own-frame.png"));
        // The target's badge and liang flag describe the peer and must not spill over to the
        // user's own messages in the same chat.
        QVERIFY(!me.vipBadge && !me.isLiang);
    }

    void skins_data()
    {
        QTest::addColumn<bool>("isSelf");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("skin"); // "" none
        QTest::newRow("own purchase") << true << R"({"chatBubble":"https://x/b.png"})" << "" << "https://x/b.png";
        QTest::newRow("later key of own purchase") << true << R"({"bubbleUrl":"https://x/c.png"})" << ""
                                                   << "https://x/c.png";
        // The row names its skin under "bubble" and the profile under "chatBubble"; the row is
        // preferred even though the keys differ.
        QTest::newRow("row's own value wins") << true << R"({"chatBubble":"https://x/b.png"})"
                                              << R"({"bubble":"https://x/row.png"})" << "https://x/row.png";
        // A profile is passed, but it belongs to the user, so a peer's row must not pick up its
        // skin.
        QTest::newRow("peer without one") << false << R"({"chatBubble":"https://x/b.png"})" << "" << "";
        QTest::newRow("peer's web skin") << false << "" << R"({"chatBubble":"https://x/p.png"})" << "https://x/p.png";
        QTest::newRow("peer's bundled skin") << false << "" << R"({"chatBubble":"assets/bubbles/a.png"})"
                                             << "assets/bubbles/a.png";
        // A peer may name a web address or a bundled asset. Paths on this machine, file URLs and
        // asset paths that climb out with ".." are expected to give no skin.
        QTest::newRow("peer's local path") << false << "" << R"({"chatBubble":"/etc/passwd"})" << "";
        QTest::newRow("peer's file URL") << false << "" << R"({"chatBubble":"file:///home/u/a.png"})" << "";
        QTest::newRow("asset path leaving the assets") << false << "" << R"({"chatBubble":"assets/../../a.png"})" << "";
        // An empty value in the row counts as not given, so the profile's skin stays.
        QTest::newRow("empty row value keeps the start") << true << R"({"chatBubble":"https://x/b.png"})"
                                                         << R"({"chatBubble":""})" << "https://x/b.png";
    }
    void skins()
    {
        QFETCH(bool, isSelf);
        QFETCH(QString, profile);
        QFETCH(QString, extra);
        QFETCH(QString, skin);
        std::optional<QJsonObject> own;
        // An empty column means no profile at all, which is passed as nullopt and not as an empty
        // object.
        if (!profile.isEmpty())
            own = QJsonDocument::fromJson(profile.toUtf8()).object();
        QCOMPARE(bubbleSkin(row(QStringLiteral("m"), QStringLiteral("3"), extra, isSelf), own).value_or(QString()), skin);
    }

    void mediaSizes_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QSizeF>("size");
        // Scaled to fit a width of 200 and a height of 260 with the ratio kept: 1000x500 shrinks
        // by 5 to 200x100, and 500x1000 is limited by height to 130x260.
        QTest::newRow("landscape") << R"({"w":1000,"h":500})" << QSizeF(200, 100);
        QTest::newRow("portrait") << R"({"width":500,"height":1000})" << QSizeF(130, 260);
        // Fitting 4000x1000 to a width of 200 would leave a height of 50, so the short side is
        // raised to 75 and the ratio is given up. The next row does the same for a width of 26.
        QTest::newRow("very wide") << R"({"w":4000,"h":1000})" << QSizeF(200, 75);
        QTest::newRow("very tall") << R"({"w":100,"h":1000})" << QSizeF(75, 260);
        // Sizes written as strings are accepted. 300x300 is limited by width, since 200 is reached
        // before 260.
        QTest::newRow("square") << R"({"w":"300","h":"300"})" << QSizeF(200, 200);
        // Without two usable dimensions the size falls back to 180x135; a zero width and content
        // that is not JSON are treated alike.
        QTest::newRow("no size") << R"({"url":"https://x/a.png"})" << QSizeF(180, 135);
        QTest::newRow("zero width") << R"({"w":0,"h":10})" << QSizeF(180, 135);
        QTest::newRow("not JSON") << "https://x/a.png" << QSizeF(180, 135);
    }
    void mediaSizes()
    {
        QFETCH(QString, content);
        QFETCH(QSizeF, size);
        QCOMPARE(mediaDisplaySizeOf(content), size);
        // Taller than wide but still limited by width: 1000 * 200 / 900 is about 222.2, below 260.
        // The height is compared with a tolerance because it has no exact decimal value.
        const QSizeF tall = mediaDisplaySize(900, 1000);
        QCOMPARE(tall.width(), 200.0);
        QVERIFY(qAbs(tall.height() - 222.2) < 0.1);
    }

    void keysAndMatching()
    {
        MessageEntity stored = row(QStringLiteral("srv1"), QStringLiteral("3"), R"({"messageId":"alias"})");
        // A row with a database id is keyed by it, giving item_12 in place of the message id. The
        // pending row below gets no id here and is keyed by its message id.
        stored.id = 12;
        QCOMPARE(rowKey(stored), QStringLiteral("item_12"));
        MessageEntity pending = row(QStringLiteral("temp_1"), kMe);
        QCOMPARE(rowKey(pending), QStringLiteral("temp_1"));
        QVERIFY(matchesId(stored, QStringLiteral("srv1")));
        // The id inside extraJson is an equally valid name for the row.
        QVERIFY(matchesId(stored, QStringLiteral("alias")));
        QVERIFY(!matchesId(stored, QStringLiteral("other")));
        // An empty id must match nothing, or a lookup without an id would land on some arbitrary
        // row.
        QVERIFY(!matchesId(stored, QString()));
    }

    void quotes_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("text");   // "-" absent
        QTest::addColumn<QString>("sender"); // "-" absent
        QTest::addColumn<QString>("quoteId");
        QTest::addColumn<bool>("lookup");
        QTest::newRow("quote object")
            << R"({"quoteMessage":{"id":"q1","content":"原话","type":"0","senderName":"阿强"}})" << "原话" << "阿强"
            << "q1" << false;
        // The quote is itself JSON text inside JSON and has to be parsed twice. Its content "{}"
        // has nothing to show, so the type supplies [图片], and with no senderName the numeric
        // sendId 5 becomes the sender.
        QTest::newRow("quote as JSON text")
            << R"({"quoteMessageId":"q2","quoteMessage":"{\"content\":\"{}\",\"type\":\"image\",\"sendId\":5}"})"
            << "[图片]" << "5" << "q2" << false;
        // Only an id is given, so text and sender are taken from the loaded row: 我 for an own row,
        // and the group member's name for the next one, which also uses the key quoteId.
        QTest::newRow("id of an own loaded row") << R"({"quoteMessageId":"loaded-own"})" << "我说的" << "我"
                                                 << "loaded-own" << false;
        QTest::newRow("id of a member's loaded row") << R"({"quoteId":"loaded-member"})" << "群里说的" << "小李"
                                                     << "loaded-member" << false;
        // The id is known but its row is not loaded, the one case here where the caller is told to
        // look it up.
        QTest::newRow("id not loaded") << R"({"quoteMessageId":"elsewhere"})" << "-" << "-" << "elsewhere" << true;
        // An array is no usable quote. The numeric id is still read as "7", but no lookup is
        // requested, unlike the row above where quoteMessage is absent.
        QTest::newRow("quote not a map") << R"({"quoteMessage":[1,2],"quoteMessageId":7})" << "-" << "-" << "7"
                                         << false;
        QTest::newRow("no quote") << R"({"seqNo":3})" << "-" << "-" << "" << false;
    }
    void quotes()
    {
        QFETCH(QString, extra);
        QFETCH(QString, text);
        QFETCH(QString, sender);
        QFETCH(QString, quoteId);
        QFETCH(bool, lookup);
        MessageEntity mine = row(QStringLiteral("loaded-own"), kMe, {}, true);
        mine.content = QStringLiteral("我说的");
        MessageEntity theirs = row(QStringLiteral("loaded-member"), QStringLiteral("3"));
        theirs.content = QStringLiteral("群里说的");
        // Hands out pointers to the two local rows, which must stay alive while decodeQuote() uses
        // them; nullptr means not loaded.
        const auto loaded = [&](const QString &id) -> const MessageEntity * {
            if (id == mine.messageId)
                return &mine;
            if (id == theirs.messageId)
                return &theirs;
            return nullptr;
        };
        const QuoteDecoding d = decodeQuote(row(QStringLiteral("m"), QStringLiteral("3"), extra), groupFacts(), loaded);
        QCOMPARE(d.quote.text.value_or(QStringLiteral("-")), text);
        QCOMPARE(d.quote.senderName.value_or(QStringLiteral("-")), sender);
        QCOMPARE(d.quote.quoteId.value_or(QString()), quoteId);
        QCOMPARE(d.needsLookup, lookup);
    }

    void storedQuote()
    {
        MessageEntity video = row(QStringLiteral("v"), QStringLiteral("3"));
        video.type = QStringLiteral("4");
        // Holds both a cover and a video address; the quote is expected to use the cover as its
        // picture.
        video.content = QStringLiteral(R"({"coverUrl":"https://x/c.jpg","videoUrl":"https://x/v.mp4"})");
        const DecodedQuote q = quoteFromStoredRow(video, QStringLiteral("v"), QStringLiteral("小李"));
        QCOMPARE(q.mediaUrl, QStringLiteral("https://x/c.jpg"));
        QCOMPARE(q.text, QStringLiteral("[视频]"));
        QCOMPARE(q.type, QStringLiteral("4"));
        MessageEntity text = row(QStringLiteral("t"), QStringLiteral("3"));
        // The content has a url, but the row is not of a media type, so it must not be taken for a
        // picture.
        text.content = QStringLiteral(R"({"url":"https://x/not-media"})");
        QVERIFY(!quoteFromStoredRow(text, QStringLiteral("t"), QString()).mediaUrl);
    }

    void gallery()
    {
        QTemporaryDir dir;
        const QString file = writePicture(dir);
        // Status defaults to 1; the one row given 3 stands for a recalled picture, which the
        // gallery is expected to skip.
        const auto image = [](const QString &id, const QString &content, bool isSelf, qint64 status = 1) {
            MessageEntity m = row(id, isSelf ? kMe : QStringLiteral("3"), {}, isSelf);
            m.type = QStringLiteral("1");
            m.content = content;
            m.status = status;
            return m;
        };
        // Has both a local file and an uploaded address, so the test can show which one wins while
        // the file exists and after it is removed.
        const QString localContent = QStringLiteral(R"({"localPath":"%1","url":"https://x/up.png"})").arg(file);
        // Newest first, as the stream delivers them.
        const QList<MessageEntity> list = {
            image(QStringLiteral("e"), QStringLiteral("https://x/e.png"), false),
            image(QStringLiteral("peer-local"), QStringLiteral(R"({"localPath":"%1"})").arg(file), false),
            image(QStringLiteral("peer-path"), file, false),
            image(QStringLiteral("own-local"), localContent, true),
            image(QStringLiteral("peer-service"), QStringLiteral(R"({"url":"upload/p.png"})"), false),
            image(QStringLiteral("recalled"), QStringLiteral("https://x/r.png"), false, 3),
            row(QStringLiteral("text"), QStringLiteral("3")),
            image(QStringLiteral("a"), QStringLiteral(R"({"thumbUrl":"https://x/a-t.png","originUrl":"https://x/a.png"})"),
                  false),
        };
        // Records each path the gallery asks about. It is compared right after the first call,
        // because the later calls add to it.
        QStringList probed;
        const auto exists = [&](const QString &path) {
            probed << path;
            return QFileInfo::exists(path);
        };
        // The qualifier is needed: inside this slot the plain name gallery would find the slot
        // itself and not the function under test.
        const Gallery g = ChatBubbleRules::gallery(list, QStringLiteral("own-local"), {}, true, exists);
        // Of the eight rows four remain, now oldest first. Left out are the text, the recalled
        // picture and the two peer rows that name only a file on this machine.
        QCOMPARE(g.ids, QStringList({QStringLiteral("a"), QStringLiteral("peer-service"), QStringLiteral("own-local"),
                                     QStringLiteral("e")}));
        // A peer's path is one on the service, as its bubble shows it.
        QCOMPARE(g.urls, QStringList({QStringLiteral("https://x/a.png"),
                                      ChatBubbleCacheManager::normalizeUrl(QStringLiteral("upload/p.png")), file,
                                      QStringLiteral("https://x/e.png")}));
        // Position of own-local in the reversed list a, peer-service, own-local, e.
        QCOMPARE(g.index, 2);
        QCOMPARE(g.ownFiles, QStringList{file});
        // The peers' rows naming the file never made the client look at it.
        QCOMPARE(probed, QStringList({file}));
        // When the id is not in the gallery, the address decides and finds e at 3. If that fails
        // too, as in the next check, the index falls back to 0.
        QCOMPARE(ChatBubbleRules::gallery(list, QStringLiteral("gone"), QStringLiteral("https://x/e.png"), true, exists).index,
                 3);
        QCOMPARE(ChatBubbleRules::gallery(list, QStringLiteral("gone"), QStringLiteral("nowhere"), true, exists).index, 0);
        // Once the own file is gone, its uploaded address stands in.
        QFile::remove(file);
        // The rows are unchanged; only the answer of exists() differs now. This has to come last,
        // since the checks above need the file on disk.
        QCOMPARE(ChatBubbleRules::gallery(list, {}, {}, true, exists).urls.at(2), QStringLiteral("https://x/up.png"));
    }

    void saving_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<bool>("forbid");
        QTest::addColumn<bool>("canSave");
        // The ban on saving applies to groups only, so a private chat ignores it.
        QTest::newRow("private") << false << false << false << true << true;
        QTest::newRow("member, saving forbidden") << true << false << false << true << false;
        // Being owner or manager is enough on its own to lift the ban; a plain member may save
        // only when it is not set.
        QTest::newRow("owner, saving forbidden") << true << true << false << true << true;
        QTest::newRow("manager, saving forbidden") << true << false << true << true << true;
        QTest::newRow("member, saving allowed") << true << false << false << false << true;
    }
    void saving()
    {
        QFETCH(bool, group);
        QFETCH(bool, owner);
        QFETCH(bool, manager);
        QFETCH(bool, forbid);
        QFETCH(bool, canSave);
        QCOMPARE(canSaveMedia(group ? ChatType::group : ChatType::single, owner, manager, forbid), canSave);
    }
};

// Runs with a QCoreApplication, so no display is needed; QImage works without a GUI application.
// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestChatBubbleRules)
#include "test_chat_bubble_rules.moc"
