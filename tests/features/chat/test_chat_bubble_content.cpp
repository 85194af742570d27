/*
 * Checks the rules that turn a chat message into what its bubble shows, without building a widget.
 * Most rows make a message from a type, a content text, the sending side and a status, pass it to
 * contentOf and compare the fields that matter for the resulting kind. Further tables cover
 * invitations, forwarded records, redialling, profile routes and the resolving of picture
 * addresses. One rule runs through many of them: a local path counts as a file when it is the
 * user's own, while the same text from a peer is read as an address on the service or as plain
 * text.
 */
#include "core/common/app_env.h"
#include "features/chat/models/chat_bubble_content.h"
#include "features/chat/utils/chat_bubble_cache_manager.h"
#include "shared/navigation/route_table.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace ChatBubbleContent;

// Test columns keep their values in a QVariant, so both enums have to be known to Qt's meta-type
// system before addColumn and QFETCH can use them. The macro specialises a Qt template and
// therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(ChatBubbleContent::Kind)
Q_DECLARE_METATYPE(ChatBubbleContent::InviteAction)

namespace {

// The sender follows isSelf: 7 for an own message and 42 for a received one, the same two ids that
// the redial rows use in their sessions. The id m1 is fixed because invitationAnswers expects to
// find it again in the answer.
ChatMessage message(const QString &type, const QString &content, bool isSelf = false, qint64 status = 1)
{
    ChatMessage m;
    m.messageId = QStringLiteral("m1");
    m.senderId = isSelf ? QStringLiteral("7") : QStringLiteral("42");
    m.type = type;
    m.content = content;
    m.isSelf = isSelf;
    m.status = status;
    return m;
}

// Files that "exist" for the rules: only the ones a case names.
FileExists existing(QStringList paths)
{
    // The list is captured by value, so the returned check keeps its own copy after this function
    // has ended. It never looks at the disk, which is why the paths in the rows need not exist on
    // the machine running the test.
    return [paths](const QString &path) { return paths.contains(path); };
}

// The one path that the fake check reports as present. A path such as /gone.png is not on its list
// and so counts as deleted.
const QString kFile = QStringLiteral("/home/me/Pictures/a.png");

} // namespace

// Has no fields, so the cases cannot affect each other through it. The cache of
// ChatBubbleCacheManager is static, however, which is why providers measures its growth and not
// its absolute size.
class TestChatBubbleContent final : public QObject {
    Q_OBJECT

private slots:
    // One fixture per kind: what the bubble shows, and whether it draws its own frame.
    void kinds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("isSelf");
        QTest::addColumn<qint64>("status");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("shown");  // text, title or address, by kind
        QTest::addColumn<QString>("second"); // detail, poster, label ...
        QTest::addColumn<bool>("noBackground");

        const QString file = kFile;
        // This row and the next show the same local file and differ only in the background: with
        // an address beside the file the picture draws its own frame, with the file alone it stays
        // inside a bubble.
        QTest::newRow("picture, own local file wins over the address")
            << "image" << QStringLiteral(R"({"localPath":"%1","originUrl":"https:\/\/cdn/a.png"})").arg(file) << true
            << qint64(1) << Kind::image << file << QString() << true;
        QTest::newRow("picture, own local file only: inside a bubble")
            << "image" << QStringLiteral(R"({"localPath":"%1"})").arg(file) << true << qint64(1) << Kind::image << file
            << QString() << false;
        QTest::newRow("picture, remote") << "image" << R"({"url":"https:\/\/cdn/b.png","w":10,"h":5})" << false
                                         << qint64(1) << Kind::image << "https://cdn/b.png" << QString() << true;
        // Content that is not JSON has no address to offer, so the bubble falls back to the words
        // themselves and keeps its background.
        QTest::newRow("picture, plain text") << "image" << "就是一段字" << false << qint64(1) << Kind::plainText
                                             << "就是一段字" << QString() << false;
        // The path is the one the fake check knows. The row therefore fails if the sender is
        // ignored, because the file would then be found and shown as a local picture.
        QTest::newRow("picture, a peer's local path is a path on the service")
            << "image" << QStringLiteral(R"({"url":"%1"})").arg(file) << false << qint64(1) << Kind::image
            << ChatBubbleCacheManager::normalizeUrl(file) << QString() << true;
        // From a peer the localPath key yields no picture and there is no other address, so the
        // raw content becomes the text. The file is on the list here as well, which makes the
        // sender the deciding point.
        QTest::newRow("picture, a peer's localPath is never looked at")
            << "image" << QStringLiteral(R"({"localPath":"%1"})").arg(file) << false << qint64(1) << Kind::plainText
            << QStringLiteral(R"({"localPath":"%1"})").arg(file) << QString() << false;
        QTest::newRow("video with poster") << "video" << R"({"url":"https:\/\/v/a.mp4","cover":"https:\/\/v/a.jpg"})"
                                           << false << qint64(1) << Kind::video << "https://v/a.mp4"
                                           << "https://v/a.jpg" << true;
        // Without a cover the poster is the video's address with a snapshot query added. It is
        // joined with "?" here and with "&" in the next row, where the address already has a
        // query; a second "?" would make the parameters unreadable as separate ones.
        QTest::newRow("video without poster: the snapshot")
            << "video" << R"({"videoUrl":"https:\/\/v/a.mp4"})" << false << qint64(1) << Kind::video << "https://v/a.mp4"
            << "https://v/a.mp4?x-oss-process=video/snapshot,t_10,f_jpg" << true;
        QTest::newRow("video with a query: the snapshot joins with &")
            << "video" << R"({"videoUrl":"https:\/\/v/a.mp4?sig=1"})" << false << qint64(1) << Kind::video
            << "https://v/a.mp4?sig=1" << "https://v/a.mp4?sig=1&x-oss-process=video/snapshot,t_10,f_jpg" << true;
        // A snapshot query means nothing on a local path, so the poster stays empty. The path is
        // not on the list of existing files, yet it remains the source: for an own video it is
        // taken without that check.
        QTest::newRow("own local video: no poster") << "video" << R"({"url":"/tmp/clip.webm"})" << true << qint64(0)
                                                    << Kind::video << "/tmp/clip.webm" << QString() << true;
        QTest::newRow("sticker, http") << "sticker" << R"({"imageUrl":"https:\/\/s/1.gif"})" << false << qint64(1)
                                       << Kind::sticker << "https://s/1.gif" << QString() << true;
        // A rooted path is resolved against the service even though the sticker is the user's own,
        // unlike a picture's localPath.
        QTest::newRow("sticker, rooted path on the service")
            << "sticker" << R"({"url":"/stickers/2.png"})" << true << qint64(1) << Kind::sticker
            << ChatBubbleCacheManager::normalizeUrl(QStringLiteral("/stickers/2.png")) << QString() << true;
        // A drive path gives no usable address, not even in an own message. The kind drops to
        // plain text with a placeholder, while noBackground stays true, unlike in the picture rows
        // that end as plain text.
        QTest::newRow("sticker, drive path") << "sticker" << R"({"url":"C:\\s\\3.png"})" << true << qint64(1)
                                             << Kind::plainText << "[表情]" << QString() << true;
        // For a voice message the checked text is the preview with the length in seconds, so a
        // duration of 5 gives [语音] 5".
        QTest::newRow("voice, its preview until the player") << "audio" << R"({"url":"https:\/\/a/1.m4a","duration":5})"
                                                             << false << qint64(1) << Kind::voice << "[语音] 5\""
                                                             << QString() << false;
        QTest::newRow("file with size") << "file" << R"({"fileName":"报告.pdf","size":"1.2MB"})" << false << qint64(1)
                                        << Kind::file << "报告.pdf" << "文件 (1.2MB)" << false;
        QTest::newRow("file without size") << "file" << R"({"name":"a.zip"})" << false << qint64(1) << Kind::file
                                           << "a.zip" << "文件卡片" << false;
        // U+202E makes the letters after it run backwards on screen, so this program name would
        // read as if it ended in .pdf. Only the mark is removed and the rest keeps its order,
        // which leaves the real ending .exe visible.
        QTest::newRow("file name with a right-to-left override")
            << "file" << R"({"name":"invoice\u202efdp.exe"})" << false << qint64(1) << Kind::file << "invoicefdp.exe"
            << "文件卡片" << false;
        QTest::newRow("user card") << "user_card" << R"({"nickName":"小明","userId":88})" << false << qint64(1)
                                   << Kind::userCard << "小明" << "个人名片" << true;
        QTest::newRow("group card") << "group_card" << R"({"groupName":"徒步群","groupId":"300"})" << false
                                    << qint64(1) << Kind::groupCard << "徒步群" << "群名片" << true;
        // Types arrive as names or as numeric codes: "22" and group_invite_card both lead to an
        // invitation. The detail line depends on the side, naming the inviter to the receiver and
        // telling the sender that the invitation went out.
        QTest::newRow("invitation with inviter") << "22" << R"({"groupName":"读书会","inviterNickName":"老王"})"
                                                 << false << qint64(1) << Kind::invite << "读书会"
                                                 << "\"老王\" 邀请你加入群聊" << true;
        // An empty object has to be enough for a complete card, with a general title in place of
        // the group's name.
        QTest::newRow("own invitation without inviter") << "group_invite_card" << R"({})" << true << qint64(1)
                                                        << Kind::invite << "群聊邀请" << "你发出了群聊邀请" << true;
        QTest::newRow("forward record") << "forward_record" << R"({"title":"群聊的聊天记录","count":12})" << false
                                        << qint64(1) << Kind::forwardRecord << "群聊的聊天记录" << "共 12 条" << false;
        QTest::newRow("VIP card") << "vip_card" << R"({"duration":"12个月","price":99})" << false << qint64(1)
                                  << Kind::vipCard << "VIP会员购买" << "套餐: 12个月" << false;
        QTest::newRow("number card, meeting") << "9" << R"({"beType":2,"number":"888"})" << false << qint64(1)
                                              << Kind::numberCard << "会议靓号购买" << "靓号: 888" << false;
        QTest::newRow("number card, group") << "number_card" << R"({"beType":1})" << false << qint64(1)
                                            << Kind::numberCard << "群靓号购买" << QString() << false;
        // beType is honoured as a number only. The number 2 gives the meeting title two rows
        // above, while the text "2" is not recognised and gives the personal title.
        QTest::newRow("number card, beType as text") << "number_card" << R"({"beType":"2"})" << false << qint64(1)
                                                     << Kind::numberCard << "个人靓号购买" << QString() << false;
        QTest::newRow("recharge card") << "24" << R"({"coins":"1000币","price":"10"})" << false << qint64(1)
                                       << Kind::rechargeCard << "Kesto币充值" << "1000币" << true;
        // Without content the record is labelled after its type; the next row has content and
        // shows that instead.
        QTest::newRow("video call record") << "act_rt_video" << "" << true << qint64(1) << Kind::callRecord
                                           << "视频通话" << QString() << false;
        QTest::newRow("voice call record") << "110" << "通话时长 01:02" << false << qint64(1) << Kind::callRecord
                                           << "通话时长 01:02" << QString() << false;
        // The type named unknown gives the notice that it is not supported and hides the content.
        // A code that is merely unrecognised, such as 999 in the next row, shows its content as
        // text instead.
        QTest::newRow("unknown") << "unknown" << "{}" << false << qint64(1) << Kind::unsupported
                                 << "[暂不支持该消息类型]" << QString() << false;
        QTest::newRow("unrecognised code: its text") << "999" << "原样显示" << false << qint64(1) << Kind::text
                                                     << "原样显示" << QString() << false;
    }
    // Takes each row through contentOf and isMediaNoBg with the same message and the same file
    // check, so that both answer for the same situation.
    void kinds()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(bool, isSelf);
        QFETCH(qint64, status);
        QFETCH(Kind, kind);
        QFETCH(QString, shown);
        QFETCH(QString, second);
        QFETCH(bool, noBackground);
        const ChatMessage m = message(type, content, isSelf, status);
        const FileExists files = existing({kFile});
        const Content c = contentOf(m, files);
        QCOMPARE(c.kind, kind);
        // The columns shown and second land in different fields depending on the kind, and this
        // switch is the mapping. Pictures, stickers and the kinds under default do not compare
        // second at all, so a value put there in a new row would go unchecked.
        switch (kind) {
        case Kind::image:
        case Kind::sticker:
            QCOMPARE(c.source, shown);
            break;
        case Kind::video:
            QCOMPARE(c.source, shown);
            QCOMPARE(c.posterUrl, second);
            break;
        case Kind::file:
        case Kind::userCard:
        case Kind::groupCard:
        case Kind::invite:
        case Kind::vipCard:
        case Kind::numberCard:
        case Kind::rechargeCard:
            QCOMPARE(c.title, shown);
            // User and group cards keep their second line in label; the other kinds in this group
            // keep it in detail.
            QCOMPARE(kind == Kind::userCard || kind == Kind::groupCard ? c.label : c.detail, second);
            break;
        case Kind::forwardRecord:
            QCOMPARE(c.title, shown);
            QCOMPARE(c.footerRight, second);
            break;
        default:
            QCOMPARE(c.text, shown);
        }
        QCOMPARE(isMediaNoBg(m, files), noBackground);
    }

    // Uploading takes three things together: an own message, a local source and status 0. The rows
    // take them away one at a time, for instance with status 1, where the picture is still local
    // but no longer uploading.
    void uploadingAndLocal_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("isSelf");
        QTest::addColumn<qint64>("status");
        QTest::addColumn<bool>("isLocal");
        QTest::addColumn<bool>("uploading");
        const QString local = QStringLiteral(R"({"localPath":"%1","originUrl":"https:\/\/cdn/a.png"})").arg(kFile);
        QTest::newRow("own local picture, sending") << "image" << local << true << qint64(0) << true << true;
        QTest::newRow("own local picture, sent") << "image" << local << true << qint64(1) << true << false;
        // /gone.png is not on the list of existing files, so the picture comes from its url. It
        // then counts neither as local nor as uploading, although the message is the user's own
        // and its status is 0.
        QTest::newRow("own picture gone from disk") << "image" << R"({"localPath":"/gone.png","url":"https:\/\/c/a.png"})"
                                                    << true << qint64(0) << false << false;
        QTest::newRow("peer picture, status 0") << "image" << local << false << qint64(0) << false << false;
        // The video's path is not on the list either and still counts as local. For a video the
        // form of the address decides, as the remote row below shows.
        QTest::newRow("own local video, sending") << "video" << R"({"url":"/tmp/v.mp4"})" << true << qint64(0) << true
                                                  << true;
        QTest::newRow("remote video, status 0") << "video" << R"({"url":"https:\/\/v/a.mp4"})" << true << qint64(0)
                                                << false << false;
    }
    void uploadingAndLocal()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(bool, isSelf);
        QFETCH(qint64, status);
        QFETCH(bool, isLocal);
        QFETCH(bool, uploading);
        const Content c = contentOf(message(type, content, isSelf, status), existing({kFile}));
        QCOMPARE(c.isLocal, isLocal);
        QCOMPARE(c.isUploading, uploading);
    }

    // Each row gives the sender's and the receiver's view of the same three numbers. Status 2, 3
    // and 4 are final and leave neither side an action. With status 1 the other two decide:
    // invitee 1 with admin 0 lets the sender recall and the receiver answer, and invitee 2 with
    // admin 1 waits for the managers.
    void invitationStates_data()
    {
        QTest::addColumn<qint64>("status");
        QTest::addColumn<qint64>("invitee");
        QTest::addColumn<qint64>("admin");
        QTest::addColumn<QString>("ownText");
        QTest::addColumn<InviteAction>("ownAction");
        QTest::addColumn<QString>("peerText");
        QTest::addColumn<InviteAction>("peerAction");
        const QString none;
        QTest::newRow("joined") << qint64(2) << qint64(0) << qint64(0) << "已入群" << InviteAction::none << "已入群"
                                << InviteAction::none;
        QTest::newRow("refused") << qint64(3) << qint64(1) << qint64(1) << "已拒绝" << InviteAction::none << "已拒绝"
                                 << InviteAction::none;
        QTest::newRow("recalled") << qint64(4) << qint64(2) << qint64(0) << "已撤回" << InviteAction::none << "已撤回"
                                  << InviteAction::none;
        QTest::newRow("open") << qint64(1) << qint64(1) << qint64(0) << none << InviteAction::recall << none
                              << InviteAction::answer;
        QTest::newRow("awaiting the managers") << qint64(1) << qint64(2) << qint64(1) << "等待管理员审核"
                                               << InviteAction::none << "等待管理员审核" << InviteAction::none;
        // This row and the two after it are combinations that match none of the states above. They
        // have to give an empty text and no button, not the nearest state.
        QTest::newRow("invitee 2, admin 0") << qint64(1) << qint64(2) << qint64(0) << none << InviteAction::none << none
                                            << InviteAction::none;
        QTest::newRow("invitee 3") << qint64(1) << qint64(3) << qint64(1) << none << InviteAction::none << none
                                   << InviteAction::none;
        QTest::newRow("no status") << qint64(0) << qint64(1) << qint64(1) << none << InviteAction::none << none
                                   << InviteAction::none;
    }
    void invitationStates()
    {
        QFETCH(qint64, status);
        QFETCH(qint64, invitee);
        QFETCH(qint64, admin);
        QFETCH(QString, ownText);
        QFETCH(InviteAction, ownAction);
        QFETCH(QString, peerText);
        QFETCH(InviteAction, peerAction);
        QCOMPARE(inviteState(status, invitee, admin, true), (InviteState{ownText, ownAction}));
        QCOMPARE(inviteState(status, invitee, admin, false), (InviteState{peerText, peerAction}));
        // The same through the content, the fields as text.
        const QString content = QStringLiteral(R"({"status":"%1","inviteeStatus":%2,"adminStatus":%3})")
                                    .arg(status)
                                    .arg(invitee)
                                    .arg(admin);
        // The status is quoted in the content while the other two are not, so text and numbers
        // both have to be read as the same values. The message is a received one, so it is
        // compared with the receiver's view.
        QCOMPARE(contentOf(message(QStringLiteral("77"), content, false)).invite, (InviteState{peerText, peerAction}));
    }

    // When the content is JSON the answer is taken from it, so the id is the invitation's own 5.
    // Plain text has no such id: the answer is then built from the message's id m1 and the text,
    // and the invitation cannot be recalled.
    void invitationAnswers()
    {
        const Content decoded = contentOf(message(QStringLiteral("72"), QStringLiteral(R"({"id":5,"status":1})")));
        QVERIFY(decoded.recallable);
        QCOMPARE(decoded.answer.value(QLatin1String("id")).toInteger(), qint64(5));
        const Content plain = contentOf(message(QStringLiteral("72"), QStringLiteral("邀请")));
        QVERIFY(!plain.recallable);
        QCOMPARE(plain.answer, (QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")},
                                            {QStringLiteral("content"), QStringLiteral("邀请")}}));
    }

    // Covers the limits and the fallbacks of a forwarded record, first with more data than the
    // card has room for and then with none.
    void forwardRecords()
    {
        const QString many = QStringLiteral(
            R"({"preview":["一","二","三","四"],"list":[{"content":"x"}],"items":[{"content":"全部"}]})");
        // Four preview lines are given and three are kept. Both list and items are present and
        // items wins, so the records hold 全部 and not x. There is no count, so the footer stays
        // empty.
        const Content c = contentOf(message(QStringLiteral("23"), many));
        QCOMPARE(c.previewLines, (QStringList{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}));
        QCOMPARE(c.records, QJsonDocument::fromJson(R"([{"content":"全部"}])").array());
        QCOMPARE(c.footerRight, QString());

        // An empty object still has to give a card that can be drawn: a general title, one
        // placeholder line, and no records behind it.
        const Content bare = contentOf(message(QStringLiteral("forward_record"), QStringLiteral("{}")));
        QCOMPARE(bare.previewLines, QStringList{QStringLiteral("[聊天记录详情]")});
        QCOMPARE(bare.title, QStringLiteral("聊天记录"));
        QVERIFY(bare.records.isEmpty());
    }

    void forwardPreview_data()
    {
        // Written with apostrophes for quotes and carets for quotes escaped inside a string.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("line");
        // The number in type or messageType selects the label: 1 picture, 2 file, 3 voice, 4
        // video, 5 user card, 6 group card, 7 sticker. A sender's name, under any of the keys used
        // in these rows, goes in front followed by a colon and a space.
        QTest::newRow("sender and picture type") << R"({"sendNickName":"小红","type":1})" << "小红: [图片]";
        // Here content is itself JSON text and no type is given, so the keys inside it tell the
        // kind: url alone means a picture, url with duration a voice message, and url with
        // videoUrl a video.
        QTest::newRow("quoted url key") << "{'content':'{^url^:^https://a^}'}" << "[图片]";
        QTest::newRow("url and duration") << "{'content':'{^url^:^u^,^duration^:3}'}" << "[语音]";
        QTest::newRow("url and videoUrl") << "{'content':'{^url^:^u^,^videoUrl^:^v^}'}" << "[视频]";
        QTest::newRow("video type as text") << R"({"messageType":"4","sender":"甲"})" << "甲: [视频]";
        QTest::newRow("file") << R"({"type":2})" << "[文件]";
        QTest::newRow("user card") << R"({"type":5})" << "[个人名片]";
        QTest::newRow("group card") << R"({"type":6})" << "[群名片]";
        QTest::newRow("sticker") << R"({"type":7})" << "[动画表情]";
        QTest::newRow("JSON with only text") << "{'content':'{^text^:^你好^}'}" << "你好";
        QTest::newRow("JSON content wins over text") << "{'content':'{^content^:^甲^,^text^:^乙^}'}" << "甲";
        QTest::newRow("JSON without either") << "{'content':'{^a^:1}'}" << "[消息]";
        // Text that starts like JSON but does not parse gives the general label, so that no stray
        // braces appear in the preview.
        QTest::newRow("broken JSON") << "{'content':'{oops'}" << "[消息]";
        // A summary is preferred over the label that type 1 would give, and the sender still goes
        // in front of it. In the next row the summary looks like JSON, so it is passed over and
        // type 3 decides.
        QTest::newRow("summary taken unchanged") << R"({"summary":"[位置]","type":1,"senderName":"乙"})" << "乙: [位置]";
        QTest::newRow("summary that is JSON is derived") << R"({"summary":"{x}","type":3})" << "[语音]";
        QTest::newRow("plain content") << R"({"content":"晚上见","senderNickName":"丙"})" << "丙: 晚上见";
        // An item need not be an object: a string is shown as it is, a number as its digits, and
        // null gives an empty line.
        QTest::newRow("plain text item") << R"("一句话")" << "一句话";
        QTest::newRow("number item") << "12" << "12";
        QTest::newRow("null item") << "null" << "";
    }
    void forwardPreview()
    {
        QFETCH(QString, item);
        QFETCH(QString, line);
        const QChar quote(0x22);
        // The code points are caret 0x5E, backslash 0x5C, apostrophe 0x27 and double quote 0x22. A
        // caret becomes a backslash and a quote, and an apostrophe becomes a quote, so '{^a^:1}'
        // turns into "{\"a\":1}". Rows written with ordinary quotes contain neither character and
        // pass through unchanged.
        item.replace(QChar(0x5E), QString(QChar(0x5C)) + quote).replace(QChar(0x27), quote);
        // QJsonDocument accepts only an object or an array at the top, so a bare string, 12 or
        // null could not be parsed by itself. The brackets make the item the single element of an
        // array, from which it is taken out again below.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + item.toUtf8() + "]");
        QVERIFY(doc.isArray());
        QCOMPARE(formatForwardPreviewText(doc.array().at(0)), line);
    }

    void redial_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QString>("me");
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("isSelf");
        QTest::addColumn<QString>("peer"); // empty: no call
        // The session names both sides and the peer is whichever is not the user: in p2p_7_42 user
        // 7 gets 42, and in the next row user 42 gets 7.
        QTest::newRow("A in p2p_A_B") << "p2p_7_42" << "7" << false << true << "42";
        QTest::newRow("B in p2p_A_B") << "p2p_7_42" << "42" << false << true << "7";
        // With a fourth part the session no longer says who the peer is. A received call can still
        // fall back on its sender, which message() sets to 42; the own call in the next row has
        // only the user as sender, so there is nobody to call.
        QTest::newRow("four parts, received") << "p2p_7_42_1" << "7" << false << false << "42";
        QTest::newRow("four parts, own") << "p2p_7_42_1" << "7" << false << true << "";
        QTest::newRow("bare id") << "42" << "7" << false << true << "42";
        QTest::newRow("group") << "group_300" << "7" << true << false << "";
        QTest::newRow("no session, received") << "" << "7" << false << false << "42";
        // Without a known user there is no call, even though the sender of this received message
        // would be available as a fallback.
        QTest::newRow("signed out") << "p2p_7_42" << "" << false << false << "";
        // This row passes the single chat type, so the prefix of the id alone has to keep it from
        // being taken for a person's id.
        QTest::newRow("bare group id") << "group_" << "7" << false << true << "";
    }
    void redial()
    {
        QFETCH(QString, sessionId);
        QFETCH(QString, me);
        QFETCH(bool, group);
        QFETCH(bool, isSelf);
        QFETCH(QString, peer);
        const std::optional<QString> got = redialPeer(sessionId, me, group ? ChatType::group : ChatType::single,
                                                      message(QStringLiteral("act_rt_voice"), {}, isSelf));
        // No peer is written as an empty string in the table, so the empty optional is turned into
        // the same form before comparing.
        QCOMPARE(got.value_or(QString()), peer);
    }

    void cardRoutes_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("route");
        QTest::newRow("someone") << "88" << "7" << "/user_profile?id=88&isSelf=false&source=4";
        QTest::newRow("myself") << "7" << "7" << "/user_profile?id=7&isSelf=true&source=4";
        // The & and = inside the id are encoded as %26 and %3D and so remain part of it. Left as
        // they are, they would end the id early and put a second isSelf into the route.
        QTest::newRow("an id that tries to add a key")
            << "88&isSelf=true" << "7" << "/user_profile?id=88%26isSelf%3Dtrue&isSelf=false&source=4";
    }
    void cardRoutes()
    {
        QFETCH(QString, id);
        QFETCH(QString, me);
        QFETCH(QString, route);
        QCOMPARE(userCardRoute(id, me), route);
        // The router reads back the id whole and one isSelf only.
        const RouteState state = RouteState::parse(route);
        QCOMPARE(state.queryValue(QStringLiteral("id")).value_or(QString()), id);
        // Counts the keys after parsing, which catches a doubled isSelf even if its value happened
        // to match.
        QCOMPARE(state.query.allQueryItemValues(QStringLiteral("isSelf")).size(), 1);
        // Slashes and the question mark are encoded while the dots may stay, since without a bare
        // slash they cannot act as a step up in the path.
        QCOMPARE(groupCardRoute(QStringLiteral("3/../x?y")), QStringLiteral("/group_info?id=3%2F..%2Fx%3Fy"));
    }

    void normalizeUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("own");
        QTest::addColumn<QString>("expected"); // "@" stands for the case's existing file
        const QString base = QStringLiteral("https://api.example");
        QTest::newRow("empty") << "" << base << true << "";
        QTest::newRow("https") << "https://x/a.png" << base << false << "https://x/a.png";
        QTest::newRow("asset") << "assets/images/a.png" << base << false << "assets/images/a.png";
        // This row and the next two have to end in the same address: base and path are joined by
        // exactly one slash, whether neither side brings one, the path does, or the base does.
        QTest::newRow("relative") << "upload/a.png" << base << false << "https://api.example/upload/a.png";
        QTest::newRow("rooted") << "/upload/a.png" << base << false << "https://api.example/upload/a.png";
        QTest::newRow("base with slash") << "upload/a.png" << "https://api.example/" << false
                                         << "https://api.example/upload/a.png";
        // The same existing file is asked for twice. As the user's own it comes back untouched;
        // from a peer the base is put in front. The "@" there follows the base directly, because
        // the file's absolute path starts with its own slash.
        QTest::newRow("own existing file") << "@" << base << true << "@";
        QTest::newRow("peer's existing file") << "@" << base << false << "https://api.example@";
        // An own path under /Users/ is kept although no such file exists, so the prefix alone is
        // enough. The same path from a peer, in the next row, goes to the service.
        QTest::newRow("own /Users/ path, missing") << "/Users/me/x.png" << base << true << "/Users/me/x.png";
        QTest::newRow("peer /Users/ path") << "/Users/me/x.png" << base << false << "https://api.example/Users/me/x.png";
        QTest::newRow("own file URL") << "file:///tmp/a.png" << base << true << "file:///tmp/a.png";
        // With the base in front, the file address from a peer is nothing but a path on the
        // service and can no longer name a local file.
        QTest::newRow("peer file URL") << "file:///tmp/a.png" << base << false << "https://api.example/file:///tmp/a.png";
        // A drive path gets no allowance like the one for /Users/: since the file is missing, even
        // the user's own is joined to the base like a relative path.
        QTest::newRow("missing drive path") << "C:\\missing.png" << base << true << "https://api.example/C:\\missing.png";
    }
    // Unlike contentOf, this function is given no file check, so the file for the own and peer
    // rows has to be really created on disk.
    void normalizeUrl()
    {
        QFETCH(QString, address);
        QFETCH(QString, base);
        QFETCH(bool, own);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("here.png"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The temporary directory gets its name at run time, so the rows can only hold a
        // placeholder. Address and expectation are filled with the same path; rows without "@"
        // stay as they are.
        address.replace(u'@', file);
        expected.replace(u'@', file);
        using M = ChatBubbleCacheManager;
        QCOMPARE(M::normalizeUrl(address, own ? M::Origin::own : M::Origin::peer, base), expected);
    }

    // Checks which kind of source an address leads to and when the cache grows. The steps share
    // that cache, so the counts below depend on their order.
    void providers()
    {
        using M = ChatBubbleCacheManager;
        // Without a base the configured service address is used. One trailing slash is taken off
        // the expectation, so the check holds for an address configured with or without it.
        QCOMPARE(M::normalizeUrl(QStringLiteral("a.png")),
                 (AppEnv::apiUrl().endsWith(u'/') ? AppEnv::apiUrl().chopped(1) : AppEnv::apiUrl())
                     + QStringLiteral("/a.png"));
        // Taken as a starting point because lookups made elsewhere in the same process may already
        // have filled the cache.
        const int before = M::size();
        const auto empty = M::getProvider({});
        QCOMPARE(empty->kind(), ChatImageSource::Kind::asset);
        QCOMPARE(empty->path(), QLatin1String(M::kEmptyAsset));
        // Compares identity: each empty address gets a source of its own instead of a shared one.
        // Neither these lookups nor the empty preload may leave an entry, which the size check
        // after them confirms.
        QVERIFY(M::getProvider({}) != empty);
        M::preload({});
        QCOMPARE(M::size(), before);

        // Both spell the same path on the service: one source.
        const auto relative = M::getProvider(QStringLiteral("zz-missing.png"));
        QCOMPARE(M::getProvider(QStringLiteral("/zz-missing.png")), relative);
        QCOMPARE(relative->kind(), ChatImageSource::Kind::network);
        // The source already exists from the lookups above, so preloading it must not add another.
        // Two spellings and one preload together make the cache grow by a single entry.
        M::preload(QStringLiteral("zz-missing.png"));
        QCOMPARE(M::size(), before + 1);

        QCOMPARE(M::getProvider(QStringLiteral("assets/images/x.png"))->kind(), ChatImageSource::Kind::asset);
        // A decoration from anybody is never a file here; the user's own may be.
        QCOMPARE(M::getProvider(QStringLiteral("file:///tmp/skin.png"))->kind(), ChatImageSource::Kind::network);
        // The address looked up before without an origin gave a network source. Asked for as the
        // user's own it has to give a file with the scheme removed, so the cache must not answer
        // one request with the other's result.
        const auto own = M::getProvider(QStringLiteral("file:///tmp/skin.png"), M::Origin::own);
        QCOMPARE(own->kind(), ChatImageSource::Kind::file);
        QCOMPARE(own->path(), QStringLiteral("/tmp/skin.png"));
        // Being the user's own is not enough to make a rooted path a file. This one has no file
        // scheme, is not under /Users/ and is expected not to exist, so it is looked for on the
        // service.
        QCOMPARE(M::getProvider(QStringLiteral("/private/x.png"), M::Origin::own)->kind(),
                 ChatImageSource::Kind::network);
    }
};

QTEST_MAIN(TestChatBubbleContent)
#include "test_chat_bubble_content.moc"
