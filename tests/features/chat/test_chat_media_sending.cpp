/*
 * Runs the chat page's sending code for pictures, videos, voice notes and resends against a fake
 * service, and checks the stored rows, the request bodies, the upload progress and the toasts. A
 * typical test opens a chat, registers held answers, starts a send as a coroutine and looks at the
 * pending row before finish() moves the clock until the task ends. Answers are registered before
 * the send that needs them. The fixture, window, folder and send object are members built anew for
 * each data row, and the tables carry short answer words that the helpers turn into service
 * replies.
 */
#include "chat_fixture.h"

#include "core/common/json_read.h"
#include "core/common/toast_util.h"
#include "features/chat/pages/chat_page_send_mixin.h"
#include "features/message/providers/upload_progress_notifier.h"
#include "support/pictures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace std::chrono_literals;

namespace {

// The 42 in it is the peer: failedRow() and the socket echo name it as recvId, and the look-up
// tables use it as the sender of messages that are not our own.
const QString kPrivate = QStringLiteral("p2p_7_42");
// The service holds each answer this long on the test's clock, so the test looks in between.
constexpr int kReplyDelayMs = 1000;
// Each test starts an hour after the one before: send times stay taken for the whole process.
constexpr qint64 kFirstStart = 1708387200000;

// Comparing parsed objects makes key order and the escaped slashes of the tables irrelevant.
// Broken text or a non-object gives an empty object, so a check against a filled map fails there
// instead of crashing.
QJsonObject mapOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QJsonValue jsonOf(const QString &text)
{
    // An empty table cell becomes a JSON null, which is how the "answer without payload" row gets
    // a successful envelope with nothing in it.
    if (text.isEmpty())
        return QJsonValue::Null;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (doc.isObject())
        return doc.object();
    // A bare text answer, written without quotes in the tables.
    return text;
}

// An upload answer by name: "drop" cuts the link, "fail:<text>" is a business error, else the data.
FakeResponse uploadAnswer(const QString &answer)
{
    if (answer == QLatin1String("drop"))
        return FakeResponse::drop();
    // The five characters of "fail:" are cut off and the rest is the service's message:
    // "fail:文件过大" becomes code 500 with the text 文件过大, which the picture toast then repeats after
    // its own prefix.
    if (answer.startsWith(QLatin1String("fail:")))
        return FakeResponse::envelope(500, QJsonValue::Null, answer.mid(5));
    return FakeResponse::envelope(200, jsonOf(answer));
}

} // namespace

class TestChatMediaSending final : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;
    // Host of the toasts: init() attaches it to the toast key. It is built for each data row, so
    // no toast window is carried over to the next one.
    std::unique_ptr<QWidget> window;
    // Works on the fixture's ref and on *data, so it must be destroyed before the fixture. It
    // stays null until openChat() has run.
    std::unique_ptr<ChatPageSendMixin> send;
    // Holds the files to be sent. The rows store absolute paths into this folder, so it has to
    // exist for as long as a send may still read from it.
    std::unique_ptr<QTemporaryDir> dir;
    // Not owned: it points at what f->open() handed out, and is valid only while the fixture
    // lives.
    ChatPageDataMixin *data = nullptr;

    void openChat()
    {
        // The session row goes in before the page is opened, so a send finds a session to update;
        // pictureRoad() later reads the last message id from it. The send object comes last
        // because it needs the opened page's data.
        f->insert(f->sessionRow(kPrivate));
        data = &f->open(kPrivate);
        send = std::make_unique<ChatPageSendMixin>(f->ref(), *data);
    }
    // A 100 x 50 picture on disk.
    QString picture(const QString &name = QStringLiteral("shot.png"))
    {
        // The two sides differ on purpose in every check that uses them: with 100 by 50, a width
        // and height swapped on the way would show up in the content. The path is returned even if
        // the file could not be written.
        const QString path = dir->filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(testing::solidPng(QSize(100, 50), Qt::red));
        return path;
    }
    // Writes the bytes as they are, whatever the name promises: "clip.mp4" is just a run of 'v'.
    // That is enough wherever the content is not decoded, and it gives x.png a body that is no
    // picture.
    QString fileOf(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir->filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }
    // The handler runs later, when the request arrives, so it keeps its own copy of the answer
    // text. The delay counts on the fixture's clock: the answer stays held until something
    // advances that clock.
    void answerUploads(const QString &path, const QString &answer)
    {
        f->service().onPrefix("POST", path, [answer](const FakeRequest &) {
            return uploadAnswer(answer).withDelay(kReplyDelayMs);
        });
    }
    // Takes the same words as uploadAnswer(): "drop", "fail:<text>", or the data of a successful
    // reply. The delay is put on all three, so a refusal or a cut link also leaves time to look at
    // the pending row.
    void answerSends(const QString &reply)
    {
        f->service().on("POST", QStringLiteral("/message/send"), [reply](const FakeRequest &) {
            const FakeResponse r = reply == QLatin1String("drop")       ? FakeResponse::drop()
                : reply.startsWith(QLatin1String("fail:")) ? FakeResponse::envelope(500, QJsonValue::Null, reply.mid(5))
                                                           : FakeResponse::envelope(200, jsonOf(reply));
            return r.withDelay(kReplyDelayMs);
        });
    }
    // Turns the event loop until the condition holds, for five seconds at most, and returns
    // whether it did. It has no access to the fixture's clock, so waiting here releases no held
    // answer. Checks wrap it in QVERIFY; the loops that only need a pause discard the result.
    template<typename Pred>
    [[nodiscard]] static bool soon(Pred pred)
    {
        return testing::turnUntil(pred, std::chrono::seconds(5));
    }
    // Lets each held answer go as the road reaches it, until the send is over.
    void finish(QCoro::Task<> task)
    {
        // One round releases one step. For a picture, the first advance frees the upload's answer
        // and the wait ends when the send request comes in; the second frees the send's reply and
        // the task ends. The limit of eight leaves room for a repeated request and keeps a stuck
        // send from looping forever.
        for (int i = 0; i < 8 && !task.isReady(); ++i) {
            // Counted before the clock moves, so a request that follows at once is still seen as a
            // new one and the wait does not run its full five seconds.
            const int seen = f->service().requestCount();
            f->clock.advance(std::chrono::milliseconds(kReplyDelayMs));
            (void)soon([&]() { return task.isReady() || f->service().requestCount() > seen; });
        }
        // The task is owned here, so callers holding a named one must move it in and not look at
        // it afterwards. A task that is already over is simply collected.
        await(std::move(task));
    }
    // Keyed by the temporary message id, with values up to 1.0 for a body that is fully out. An
    // entry is expected to vanish when its send ends, whether it went well or not.
    [[nodiscard]] QHash<QString, double> progress() const { return uploadProgressProvider(f->ref()).value(); }
    // A failed own row as the store holds it after a send that did not get through.
    MessageEntity failedRow(const QString &id, const QString &type, qint64 code, const QString &content,
                            qint64 timestamp)
    {
        // Type text and numeric code are separate arguments, so a table can store a row whose kind
        // is given by the text alone, such as "1" with code 0.
        MessageEntity m = f->messageRow(kPrivate, id, timestamp);
        m.sendId = f->me;
        m.recvId = QStringLiteral("42");
        m.isSelf = true;
        m.type = type;
        m.messageType = code;
        m.content = content;
        // The status numbers these tests work with: 0 while sending, 1 once confirmed, 2 failed, 3
        // recalled.
        m.status = 2;
        f->insert(m);
        return m;
    }

private slots:
    void init()
    {
        // Qt Test calls this before each data row too, not once per test function, so rows of one
        // table share no database, service or file.
        f = std::make_unique<ChatFixture>();
        static int round = 0;
        // The counter is static because it has to survive from test to test. The third run, for
        // example, starts at 1708387200000 + 3 * 3600000 = 1708398000000, far beyond the few
        // seconds that the run before it added with finish().
        f->clock.setNow(QDateTime::fromMSecsSinceEpoch(kFirstStart + qint64(++round) * 3600000));
        dir = std::make_unique<QTemporaryDir>();
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        window->show();
        ToastUtil::navigatorKey().attach(window.get());
    }
    void cleanup()
    {
        // The order matters. Work still under way is drained while everything it uses exists; then
        // the send object goes, as it refers to the page's data and the fixture; then the fixture
        // itself. The window and the folder go last, so nothing in the fixture outlives them.
        f->drain();
        send.reset();
        data = nullptr;
        f.reset();
        window.reset();
        dir.reset();
    }

    // The whole road of one picture: shown at once from the file, uploaded with progress,
    // sent with the remote addresses, confirmed with the local file still named on the row.
    void pictureRoad()
    {
        openChat();
        const QString path = picture();
        answerUploads(QStringLiteral("/image/upload"),
                      R"({"originUrl":"https:\/\/cdn.test/o.png","url":"https:\/\/cdn.test/u.png","thumbUrl":"https:\/\/cdn.test/t.png"})");
        answerSends(R"({"id":9001,"seqNo":4})");
        // Read before the send starts. The clock moves only when a test advances it, so the
        // temporary id must carry exactly this time.
        const qint64 ts = f->clock.nowMs();
        int scrolled = 0;
        QCoro::Task<> task = send->sendImageMessage(path, [&scrolled]() { ++scrolled; });
        // Checked without turning the event loop in between: the callback has to run in the
        // synchronous part of the send, before the coroutine first hands control back.
        QCOMPARE(scrolled, 1);

        QVERIFY(soon([&]() { return f->rows(kPrivate).size() == 1; }));
        const MessageEntity pending = f->rows(kPrivate).first();
        QVERIFY2(pending.messageId.startsWith(QStringLiteral("tmp_%1_").arg(ts)), qPrintable(pending.messageId));
        QCOMPARE(pending.status, qint64(0));
        QCOMPARE(pending.type, QStringLiteral("image"));
        QCOMPARE(pending.messageType, qint64(1));
        QVERIFY(!pending.extraJson);
        // Before the upload both addresses are the local path, so the row can be shown at once.
        // The sizes are read from the file and stand under a short and a long name each.
        QCOMPARE(mapOf(pending.content),
                 (QJsonObject{{"url", path}, {"thumbUrl", path}, {"localPath", path}, {"w", 100}, {"width", 100},
                              {"h", 50}, {"height", 50}}));
        // The whole body is out; the answer is still held.
        QVERIFY(soon([&]() { return progress().value(pending.messageId) == 1.0; }));
        // The service records a request on arrival, not when it answers, so the body can be
        // inspected while its reply is still held.
        const FakeRequest upload = f->service().requestsTo(QStringLiteral("/image/upload")).value(0);
        QCOMPARE(upload.rawPath, QByteArray("/image/upload?isPermanent=false&thumbSize=200"));
        QVERIFY(upload.header("content-type").startsWith("multipart/form-data"));
        QVERIFY(upload.body.contains("filename=\"shot.png\""));
        QVERIFY(upload.body.contains(testing::solidPng(QSize(100, 50), Qt::red)));
        // With the upload unanswered there is no remote address yet, so the send must not have
        // gone out.
        QCOMPARE(f->service().requestCount(QStringLiteral("/message/send")), 0);

        finish(std::move(task));
        // Three choices show here: originUrl wins over url (o.png, not u.png), the file's 100 by
        // 50 fills in for the sizes missing in the answer, and localPath is left out of what the
        // service gets.
        const QJsonObject body = f->sendBodies().value(0);
        QCOMPARE(body.value("type").toInteger(), 1);
        QCOMPARE(mapOf(body.value("content").toString()),
                 (QJsonObject{{"url", "https://cdn.test/o.png"}, {"thumbUrl", "https://cdn.test/t.png"}, {"w", 100},
                              {"width", 100}, {"h", 50}, {"height", 50}}));
        // Confirming replaces the temporary id: the old id finds nothing, and the row is stored
        // under the reply's 9001, which came as a number and is kept as text.
        QVERIFY(!f->row(pending.messageId));
        const MessageEntity confirmed = *f->row(QStringLiteral("9001"));
        QCOMPARE(confirmed.status, qint64(1));
        QCOMPARE(confirmed.seqNo, OptInt(4));
        QCOMPARE(mapOf(confirmed.content).value("localPath").toString(), path);
        QCOMPARE(mapOf(confirmed.content).value("url").toString(), QStringLiteral("https://cdn.test/o.png"));
        QVERIFY(!progress().contains(pending.messageId));
        // The session has to follow the change of id, or its last message would name a row that no
        // longer exists.
        QCOMPARE(await(f->db().getSession(f->me, kPrivate))->lastMessageId, OptText(QStringLiteral("9001")));
    }

    // What the content sent says, by the upload's answer and whether the file is a picture at all.
    void pictureContentFromTheAnswer_data()
    {
        QTest::addColumn<bool>("decodable");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("content");
        // The payload is one level deeper, under "data", and the sizes are text: "640" must leave
        // as the number 640. The answer's sizes win over the file's own 100 by 50, and the missing
        // thumbnail falls back to the url.
        QTest::newRow("sizes as text inside data, no thumbnail")
            << true << R"({"data":{"url":"https:\/\/cdn.test/a.png","w":"640","h":"480"}})"
            << R"({"url":"https:\/\/cdn.test/a.png","thumbUrl":"https:\/\/cdn.test/a.png","w":640,"width":640,"h":480,"height":480})";
        QTest::newRow("no sizes: the file's own")
            << true << R"({"url":"https:\/\/cdn.test/a.png"})"
            << R"({"url":"https:\/\/cdn.test/a.png","thumbUrl":"https:\/\/cdn.test/a.png","w":100,"width":100,"h":50,"height":50})";
        QTest::newRow("long names of the sizes") << true << R"({"url":"https:\/\/cdn.test/a.png","width":30,"height":20})"
                                                 << R"({"url":"https:\/\/cdn.test/a.png","thumbUrl":"https:\/\/cdn.test/a.png","w":30,"width":30,"h":20,"height":20})";
        // With no size in the answer and none readable from the file, the four size keys are left
        // out altogether rather than sent as zero.
        QTest::newRow("not a picture, no sizes anywhere")
            << false << R"({"url":"https:\/\/cdn.test/a.png"})"
            << R"({"url":"https:\/\/cdn.test/a.png","thumbUrl":"https:\/\/cdn.test/a.png"})";
    }
    void pictureContentFromTheAnswer()
    {
        QFETCH(bool, decodable);
        QFETCH(QString, answer);
        QFETCH(QString, content);
        openChat();
        // Both files are named .png, so the difference between the rows comes from the bytes, not
        // from the extension.
        const QString path = decodable ? picture() : fileOf(QStringLiteral("x.png"), "not a picture");
        answerUploads(QStringLiteral("/image/upload"), answer);
        answerSends(R"({"id":9001})");
        finish(send->sendImageMessage(path));
        QCOMPARE(mapOf(f->sendBodies().value(0).value("content").toString()), mapOf(content));
        QCOMPARE(f->row(QStringLiteral("9001"))->status, qint64(1));
    }

    // Pictures picked together are sent side by side, each its own row and upload.
    void picturesSentTogether()
    {
        openChat();
        answerUploads(QStringLiteral("/image/upload"), R"({"url":"https:\/\/cdn.test/a.png"})");
        // Shared with the handler, which outlives this line. It is raised before use, so the first
        // send to arrive gets 9001 and the second 9002.
        auto next = std::make_shared<int>(9000);
        f->service().on("POST", QStringLiteral("/message/send"), [next](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject{{"id", ++*next}});
        });
        QCoro::Task<> first = send->sendImageMessage(picture(QStringLiteral("a.png")));
        QCoro::Task<> second = send->sendImageMessage(picture(QStringLiteral("b.png")));
        QVERIFY(soon([&]() { return f->service().requestCount(QStringLiteral("/image/upload")) == 2; }));
        // Both sends start at the same clock time, so two rows and two progress entries show that
        // the temporary ids differ by more than the time. With equal ids one picture would
        // overwrite the other.
        QVERIFY(soon([&]() { return f->rows(kPrivate).size() == 2 && progress().size() == 2; }));
        // Both uploads are held on one clock, so finishing the first also frees the second's
        // answer. The second call may find its task nearly or fully done.
        finish(std::move(first));
        finish(std::move(second));
        QStringList ids;
        for (const MessageEntity &m : f->rows(kPrivate))
            ids << m.messageId;
        // Which picture gets 9001 depends on whose send arrives first, so only the set of ids is
        // compared.
        ids.sort();
        QCOMPARE(ids, (QStringList{"9001", "9002"}));
    }

    // A picture or a video that does not get through: failed with the content it was created
    // with, and the toast says why.
    void mediaFailures_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("upload");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("toast");
        // An empty reply column means that the failure comes at the upload and no send may follow.
        // Where a reply is given, the upload succeeds and the send itself fails. Pictures and
        // videos have toast prefixes of their own.
        QTest::newRow("address of another scheme")
            << false << R"({"url":"ftp:\/\/cdn.test/a.png"})" << "" << "发送图片失败: 图片上传失败，未获取到有效网络地址";
        QTest::newRow("empty address") << false << R"({"url":""})" << ""
                                       << "发送图片失败: 图片上传失败，未获取到有效网络地址";
        QTest::newRow("answer without payload") << false << "" << "" << "发送图片失败: 文件上传失败，返回为空";
        QTest::newRow("upload refused") << false << "fail:文件过大" << "" << "发送图片失败: 文件过大";
        QTest::newRow("link cut during the upload")
            << false << "drop" << "" << "发送图片失败: 网络连接中断，请检查网络或稍后重试";
        QTest::newRow("send refused") << false << R"({"url":"https:\/\/cdn.test/a.png"})" << "fail:服务繁忙"
                                      << "发送图片失败: 服务繁忙";
        QTest::newRow("link cut during the send") << false << R"({"url":"https:\/\/cdn.test/a.png"})" << "drop"
                                                  << "发送图片失败: 网络连接中断，请检查网络或稍后重试";
        QTest::newRow("video address of another scheme")
            << true << R"({"videoUrl":"file:\/\//v.mp4"})" << "" << "视频发送失败: 视频上传失败，未获取到有效网络地址";
        QTest::newRow("video link cut") << true << "drop" << "" << "视频发送失败: 网络连接中断，请检查网络或稍后重试";
    }
    void mediaFailures()
    {
        QFETCH(bool, video);
        QFETCH(QString, upload);
        QFETCH(QString, reply);
        QFETCH(QString, toast);
        openChat();
        const QString path = video ? fileOf(QStringLiteral("clip.mp4"), QByteArray(2048, 'v')) : picture();
        answerUploads(video ? QStringLiteral("/video/upload") : QStringLiteral("/image/upload"), upload);
        // Even when no send is expected an answer is registered, with a text found in no toast
        // column, so a stray send would fail the toast check as well as the count.
        answerSends(reply.isEmpty() ? QStringLiteral("fail:not to be asked") : reply);
        QCoro::Task<> task = video ? send->sendVideoMessage(path) : send->sendImageMessage(path);
        QVERIFY(soon([&]() { return f->rows(kPrivate).size() == 1; }));
        // A copy from before the failure. Its id is needed to find the row again, as a failed row
        // keeps its temporary id, and its content is later compared as raw text.
        const MessageEntity pending = f->rows(kPrivate).first();
        finish(std::move(task));
        // Qt tries a request once more on a fresh link when a reused one was cut before any answer.
        QCOMPARE(f->service().requestCount(QStringLiteral("/message/send")) > 0, !reply.isEmpty());
        const MessageEntity failed = *f->row(pending.messageId);
        QCOMPARE(failed.status, qint64(2));
        QCOMPARE(failed.content, pending.content);
        QCOMPARE(ChatFixture::toast(), toast);
        QVERIFY(!progress().contains(pending.messageId));
    }

    // A failure after the row was recalled or the screen closed changes nothing more and says nothing.
    void quietFailures_data()
    {
        QTest::addColumn<bool>("recalled");
        QTest::newRow("recalled meanwhile") << true;
        QTest::newRow("screen closed meanwhile") << false;
    }
    void quietFailures()
    {
        QFETCH(bool, recalled);
        openChat();
        // The upload itself succeeds, but its address is unusable, so the failure comes only when
        // the held answer is released. That leaves time to recall the row or close the screen
        // first.
        answerUploads(QStringLiteral("/image/upload"), R"({"url":"ftp:\/\/x"})");
        QCoro::Task<> task = send->sendImageMessage(picture());
        QVERIFY(soon([&]() { return f->rows(kPrivate).size() == 1; }));
        const QString id = f->rows(kPrivate).first().messageId;
        if (recalled) {
            // Writes the recall straight into the table, on the database worker, and waits for it,
            // so it is in place before finish() lets the failure happen.
            await(f->db().worker().run([id, me = f->me](SqlConnection &c) {
                c.execute("UPDATE messages SET status = 3 WHERE user_id = ? AND message_id = ?", me, id);
            }));
        } else {
            data->dispose();
        }
        finish(std::move(task));
        // The two cases end differently: a recalled row keeps 3 and must not be turned into a
        // failed one, while closing the screen still lets the row be marked 2, so it is not left
        // at 0 as if it were being sent.
        QCOMPARE(f->row(id)->status, recalled ? qint64(3) : qint64(2));
        QCOMPARE(ChatFixture::toast(), QString());
    }

    // The video's poster and sizes come from the upload's answer; without a cover, a snapshot of the video.
    void videoContent_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("content");
        // With no cover and no thumbnail the poster is built from the video's own address by
        // adding the snapshot query. It starts with "?" here and with "&" when the address already
        // has a query, as in the next row.
        QTest::newRow("only the address")
            << R"({"videoUrl":"https:\/\/cdn.test/v.mp4"})"
            << R"({"videoUrl":"https:\/\/cdn.test/v.mp4","poster":"https:\/\/cdn.test/v.mp4?x-oss-process=video/snapshot,t_10,f_jpg"})";
        // A signed address keeps its own query: the snapshot is one more pair.
        QTest::newRow("address with a query")
            << R"({"videoUrl":"https:\/\/cdn.test/v.mp4?Expires=9&Signature=s"})"
            << R"({"videoUrl":"https:\/\/cdn.test/v.mp4?Expires=9&Signature=s","poster":"https:\/\/cdn.test/v.mp4?Expires=9&Signature=s&x-oss-process=video/snapshot,t_10,f_jpg"})";
        // coverUrl wins over thumbUrl, and the sizes may mix types: 320 is a number and "240" is
        // text, yet both come out as numbers.
        QTest::newRow("cover before thumbnail, sizes")
            << R"({"data":{"url":"https:\/\/cdn.test/v.mp4","coverUrl":"https:\/\/cdn.test/c.jpg","thumbUrl":"https:\/\/cdn.test/t.jpg","w":320,"h":"240"}})"
            << R"({"videoUrl":"https:\/\/cdn.test/v.mp4","poster":"https:\/\/cdn.test/c.jpg","w":320,"width":320,"h":240,"height":240})";
        // A width without a height is dropped: sizes are sent as a complete pair or not at all.
        // The address comes from originUrl here, the third key accepted for it.
        QTest::newRow("thumbnail, one size only")
            << R"({"originUrl":"https:\/\/cdn.test/v.mp4","thumbUrl":"https:\/\/cdn.test/t.jpg","width":320})"
            << R"({"videoUrl":"https:\/\/cdn.test/v.mp4","poster":"https:\/\/cdn.test/t.jpg"})";
    }
    void videoContent()
    {
        QFETCH(QString, answer);
        QFETCH(QString, content);
        openChat();
        const QString path = fileOf(QStringLiteral("clip.mp4"), QByteArray(4096, 'v'));
        answerUploads(QStringLiteral("/video/upload"), answer);
        // The id may also come as "messageId", and it need not be a number: the row must end up
        // stored under "v1".
        answerSends(R"({"messageId":"v1"})");
        QCoro::Task<> task = send->sendVideoMessage(path);
        QVERIFY(soon([&]() { return f->rows(kPrivate).size() == 1; }));
        const MessageEntity pending = f->rows(kPrivate).first();
        QCOMPARE(pending.type, QStringLiteral("video"));
        QCOMPARE(pending.messageType, qint64(4));
        QCOMPARE(pending.status, qint64(0));
        // Unlike a picture, a pending video has no sizes and no localPath, since only the upload's
        // answer tells its measures. The poster is the video file itself until then.
        QCOMPARE(mapOf(pending.content), (QJsonObject{{"videoUrl", path}, {"poster", path}}));
        QVERIFY(soon([&]() { return progress().value(pending.messageId) == 1.0; }));
        finish(std::move(task));
        QCOMPARE(f->service().requestCount(QStringLiteral("/video/upload")), 1);
        QCOMPARE(f->sendBodies().value(0).value("type").toInteger(), 4);
        QCOMPARE(mapOf(f->sendBodies().value(0).value("content").toString()), mapOf(content));
        // The confirmed row holds exactly what was sent, so the local path of a video is gone from
        // it, where a picture's row keeps it.
        QCOMPARE(mapOf(f->row(QStringLiteral("v1"))->content), mapOf(content));
    }

    // The socket's copy of the picture comes while the reply is held: it takes the pending row
    // over, the late confirmation changes nothing, the progress entry still goes.
    void echoBeforeTheReply()
    {
        openChat();
        answerUploads(QStringLiteral("/image/upload"), R"({"url":"https:\/\/cdn.test/e.png"})");
        answerSends(R"({"id":"9001","seqNo":6})");
        QCoro::Task<> task = send->sendImageMessage(picture());
        QVERIFY(soon([&]() { return f->rows(kPrivate).size() == 1; }));
        const MessageEntity pending = f->rows(kPrivate).first();
        // The upload's answer is let go once the service holds it; the send's stays held.
        QVERIFY(soon([&]() { return f->service().requestCount(QStringLiteral("/image/upload")) == 1; }));
        const auto sends = [this]() { return f->service().requestCount(QStringLiteral("/message/send")); };
        // Works like finish() but stops as soon as the send request is out. One more advance would
        // release the reply, and the echo would no longer be the first to arrive.
        for (int i = 0; i < 8 && sends() == 0; ++i) {
            f->clock.advance(std::chrono::milliseconds(kReplyDelayMs));
            (void)soon([&]() { return sends() == 1; });
        }
        QCOMPARE(sends(), 1);
        // Our own message as the socket delivers it: the id is the one the held reply will give,
        // but the time is 200 ms later than the pending row's. The pending row must be recognised
        // although neither its id nor its time is the same.
        const QJsonObject echo{{QStringLiteral("cmd"), 3},
                               {QStringLiteral("data"),
                                QJsonObject{{QStringLiteral("messageId"), QStringLiteral("9001")},
                                            {QStringLiteral("sendId"), f->me},
                                            {QStringLiteral("recvId"), QStringLiteral("42")},
                                            {QStringLiteral("content"), QStringLiteral(R"({"url":"https:\/\/cdn.test/e.png"})")},
                                            {QStringLiteral("type"), 1},
                                            {QStringLiteral("sendTime"), pending.timestamp + 200},
                                            {QStringLiteral("seqNo"), 6}}}};
        await(CurrentUserNotifier::_processMessage(echo));
        // Checked before the reply is released, so it is the echo alone that has removed the
        // temporary row.
        QVERIFY(!f->row(pending.messageId));
        finish(std::move(task));
        f->drain();
        // One row in the end: the late reply must neither bring the temporary row back nor store
        // 9001 a second time.
        const QList<MessageEntity> all = f->rows(kPrivate);
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().messageId, QStringLiteral("9001"));
        QCOMPARE(all.first().status, qint64(1));
        QVERIFY(progress().isEmpty());
    }

    // A reply without an id: pictures and videos take the time as their id, voice notes keep the temporary one.
    void replyWithoutId()
    {
        openChat();
        answerUploads(QStringLiteral("/image/upload"), R"({"url":"https:\/\/cdn.test/a.png"})");
        answerSends(R"({"seqNo":3})");
        finish(send->sendImageMessage(picture()));
        // Only the form of the id is checked, a plain number without the temporary prefix.
        // finish() has moved the clock since the send began, so the starting time would be the
        // wrong value to compare with.
        const MessageEntity confirmed = f->rows(kPrivate).first();
        QVERIFY2(!confirmed.messageId.startsWith(QLatin1String("tmp_")), qPrintable(confirmed.messageId));
        QVERIFY(json::parseInt(confirmed.messageId).has_value());
        QCOMPARE(confirmed.status, qint64(1));
    }

    // The voice note goes through "/file/upload" without progress; the address may come bare or in a map.
    void voice_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("url");      // empty: the send fails
        QTest::addColumn<QString>("toast");
        QTest::newRow("bare text") << "https://cdn.test/a.m4a" << "https://cdn.test/a.m4a" << "";
        QTest::newRow("origin before url")
            << R"({"originUrl":"https:\/\/cdn.test/o.m4a","url":"https:\/\/cdn.test/u.m4a"})" << "https://cdn.test/o.m4a" << "";
        QTest::newRow("inside data") << R"({"data":{"url":"https:\/\/cdn.test/d.m4a"}})" << "https://cdn.test/d.m4a" << "";
        QTest::newRow("no address") << R"({"name":"a.m4a"})" << "" << "发送语音失败: 上传音频失败";
        QTest::newRow("upload refused") << "fail:文件过大" << "" << "发送语音失败: 文件过大";
    }
    void voice()
    {
        QFETCH(QString, answer);
        QFETCH(QString, url);
        QFETCH(QString, toast);
        openChat();
        const QString path = fileOf(QStringLiteral("note.m4a"), QByteArray(1500, 'a'));
        answerUploads(QStringLiteral("/file/upload"), answer);
        // No id in the reply, so the row stays under its temporary id and can be read there after
        // success as well as after failure.
        answerSends(R"({"seqNo":2})");
        // A voice note's temporary id is "temp_" and the time with nothing after it, so the test
        // can work it out beforehand. That holds only if the clock does not move before the send
        // starts.
        const QString tempId = QStringLiteral("temp_") + QString::number(f->clock.nowMs());
        QCoro::Task<> task = send->sendVoiceMessage(path, 3);
        QVERIFY(soon([&]() { return f->row(tempId).has_value(); }));
        const MessageEntity pending = *f->row(tempId);
        QCOMPARE(pending.type, QStringLiteral("audio"));
        QCOMPARE(pending.messageType, qint64(3));
        QCOMPARE(pending.status, qint64(0));
        QCOMPARE(mapOf(pending.content), (QJsonObject{{"url", path}, {"duration", 3}, {"localPath", path}}));
        finish(std::move(task));
        QVERIFY(progress().isEmpty());
        QVERIFY(f->service().requestsTo(QStringLiteral("/file/upload")).value(0).body.contains(QByteArray(1500, 'a')));
        const MessageEntity after = *f->row(tempId);
        // The empty url marks the failing rows. They must stop before any send and keep the local
        // content unchanged, so that a later resend still finds the file.
        if (url.isEmpty()) {
            QCOMPARE(after.status, qint64(2));
            QCOMPARE(after.content, pending.content);
            QCOMPARE(ChatFixture::toast(), toast);
            QCOMPARE(f->service().requestCount(QStringLiteral("/message/send")), 0);
            return;
        }
        QCOMPARE(f->sendBodies().value(0).value("type").toInteger(), 3);
        QCOMPARE(mapOf(f->sendBodies().value(0).value("content").toString()), (QJsonObject{{"url", url}, {"duration", 3}}));
        QCOMPARE(after.status, qint64(1));
        QCOMPARE(after.seqNo, OptInt(2));
        // The row has the remote address and the local path together, while the body checked above
        // went out without localPath.
        QCOMPARE(mapOf(after.content), (QJsonObject{{"url", url}, {"duration", 3}, {"localPath", path}}));
    }

    // A resend in place: the row keeps its time, a file still only local is uploaded first,
    // nothing local reaches the service.
    void resend_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("content"); // "$file" stands for the path of an existing file
        QTest::addColumn<QString>("uploadPath");
        QTest::addColumn<QString>("upload");
        QTest::addColumn<QString>("sentContent"); // empty: no send
        QTest::addColumn<QString>("toast");
        // A localPath that still exists decides for a new upload, even though url is remote. Both
        // addresses are replaced by the new one, and the sizes 1 and 2 are kept from the row.
        QTest::newRow("picture still on disk, uploaded again although its url is remote")
            << "image" << qint64(1) << R"({"url":"https:\/\/old.test/a.png","localPath":"$file","w":1,"width":1,"h":2,"height":2})"
            << "/image/upload" << R"({"data":{"originUrl":"https:\/\/cdn.test/n.png"}})"
            << R"({"url":"https:\/\/cdn.test/n.png","thumbUrl":"https:\/\/cdn.test/n.png","w":1,"width":1,"h":2,"height":2})"
            << "发送成功";
        QTest::newRow("picture already on the service")
            << "image" << qint64(1) << R"({"url":"https:\/\/cdn.test/a.png","thumbUrl":"https:\/\/cdn.test/t.png"})" << ""
            << "" << R"({"url":"https:\/\/cdn.test/a.png","thumbUrl":"https:\/\/cdn.test/t.png"})" << "发送成功";
        // The file does not exist and the row has no remote address to fall back on, so the resend
        // fails without asking for an upload or a send.
        QTest::newRow("picture gone, only its path") << "image" << qint64(1)
                                                     << R"({"url":"/gone/a.png","localPath":"/gone/a.png"})" << "" << ""
                                                     << "" << "重发失败: 图片上传失败，未获取到有效网络地址";
        QTest::newRow("picture content broken") << "image" << qint64(1) << R"({"url":)" << "" << "" << ""
                                                << "重发失败: 消息内容格式错误";
        // The code is 0 here, so the type text "1" alone must make this a picture; otherwise no
        // picture upload would be made.
        QTest::newRow("picture upload refused") << "1" << qint64(0) << R"({"url":"$file"})" << "/image/upload"
                                                << "fail:文件过大" << "" << "重发失败: 文件过大";
        QTest::newRow("video on disk") << "video" << qint64(4) << R"({"videoUrl":"$file","poster":"$file"})"
                                       << "/video/upload" << R"({"url":"https:\/\/cdn.test/v.mp4","coverUrl":"https:\/\/cdn.test/c.jpg"})"
                                       << R"({"videoUrl":"https:\/\/cdn.test/v.mp4","poster":"https:\/\/cdn.test/c.jpg"})" << "发送成功";
        QTest::newRow("video without a cover") << "video" << qint64(4) << R"({"videoUrl":"$file","poster":"$file"})"
                                               << "/video/upload" << R"({"videoUrl":"https:\/\/cdn.test/v.mp4"})"
                                               << R"({"videoUrl":"https:\/\/cdn.test/v.mp4","poster":"https:\/\/cdn.test/v.mp4?x-oss-process=video/snapshot,t_10,f_jpg"})"
                                               << "发送成功";
        QTest::newRow("voice on disk") << "audio" << qint64(3) << R"({"url":"$file","duration":4,"localPath":"$file"})"
                                       << "/file/upload" << "https://cdn.test/a.m4a"
                                       << R"({"url":"https:\/\/cdn.test/a.m4a","duration":4})" << "发送成功";
        QTest::newRow("voice gone, only its path")
            << "audio" << qint64(3) << R"({"url":"/gone/a.m4a","duration":4,"localPath":"/gone/a.m4a"})" << "" << ""
            << "" << "重发失败: 上传音频失败";
        // For a voice note the service's own reason is not shown: the toast has the general text,
        // whereas the refused picture above repeats 文件过大.
        QTest::newRow("voice upload refused, path left")
            << "audio" << qint64(3) << R"({"url":"$file","duration":4,"localPath":"$file"})" << "/file/upload"
            << "fail:文件过大" << "" << "重发失败: 上传音频失败";
        QTest::newRow("text by its type text") << "0" << qint64(0) << "hello" << "" << "" << "hello" << "发送成功";
    }
    void resend()
    {
        QFETCH(QString, type);
        QFETCH(qint64, code);
        QFETCH(QString, content);
        QFETCH(QString, uploadPath);
        QFETCH(QString, upload);
        QFETCH(QString, sentContent);
        QFETCH(QString, toast);
        openChat();
        // The same 700 bytes serve as picture, video and voice note. They are not decodable, so
        // sizes in the sent content can only come from the stored row or the answer.
        const QString file = fileOf(QStringLiteral("kept.bin"), QByteArray(700, 'k'));
        content.replace(QStringLiteral("$file"), file);
        // The failed row lies a minute back and another message one second after it. A resend that
        // took the current time would jump above that message, which the order check below would
        // catch.
        const qint64 at = f->clock.nowMs() - 60000;
        const MessageEntity failed = failedRow(QStringLiteral("tmp_1_1"), type, code, content, at);
        f->insert(f->messageRow(kPrivate, QStringLiteral("newer"), at + 1000));
        if (!uploadPath.isEmpty())
            answerUploads(uploadPath, upload);
        answerSends(R"({"id":5005,"seqNo":9})");
        QCoro::Task<> task = send->resendMessage(failed);
        // While the service is asked the failed mark is gone.
        if (!uploadPath.isEmpty() || !sentContent.isEmpty())
            QVERIFY(soon([&]() { return f->row(failed.messageId).value_or(MessageEntity()).status == 0; }));
        finish(std::move(task));

        // An empty path means that no upload is expected, so no count is asked for it.
        const int uploads = uploadPath.isEmpty() ? 0 : f->service().requestCount(uploadPath);
        QCOMPARE(uploads, uploadPath.isEmpty() ? 0 : 1);
        QCOMPARE(ChatFixture::toast(), toast);
        if (sentContent.isEmpty()) {
            QCOMPARE(f->service().requestCount(QStringLiteral("/message/send")), 0);
            const MessageEntity again = *f->row(failed.messageId);
            QCOMPARE(again.status, qint64(2));
            // Compared as raw text: after a failed resend the row has to be what it was, local
            // paths included, so that it can be tried again.
            QCOMPARE(again.content, content);
            return;
        }
        const QJsonObject body = f->sendBodies().value(0);
        // The numeric code counts when it is not 0, otherwise the type text is read as a number:
        // "video" with 4 sends 4, and "0" with code 0 sends 0.
        QCOMPARE(body.value("type").toInteger(), code != 0 ? code : type.toLongLong());
        if (sentContent.startsWith(u'{'))
            QCOMPARE(mapOf(body.value("content").toString()), mapOf(sentContent));
        else
            QCOMPARE(body.value("content").toString(), sentContent);
        QVERIFY(!f->row(failed.messageId));
        const MessageEntity resent = *f->row(QStringLiteral("5005"));
        QCOMPARE(resent.status, qint64(1));
        QCOMPARE(resent.seqNo, OptInt(9));
        // Both times stay those of the first try, although the reply came more than a minute later
        // by the test's clock.
        QCOMPARE(resent.timestamp, at);
        QCOMPARE(resent.sendTime, at);
        // Still below the newer message.
        QCOMPARE(f->rows(kPrivate).first().messageId, QStringLiteral("newer"));
        // Applies to the picture and the voice note that were on disk: the address changes to the
        // remote one, yet the row goes on naming its local file.
        if (content.contains(QLatin1String("localPath")))
            QCOMPARE(mapOf(resent.content).value("localPath").toString(), mapOf(content).value("localPath").toString());
    }

    // A quoted text goes again without its quote and mentions; the row keeps them.
    void resendOfAQuotedText()
    {
        openChat();
        // Filled in by hand rather than with failedRow(), which stores the row at once and leaves
        // no moment to set extraJson first.
        MessageEntity failed = f->messageRow(kPrivate, QStringLiteral("temp_5"), f->clock.nowMs() - 10);
        failed.sendId = f->me;
        failed.isSelf = true;
        failed.type = QStringLiteral("text");
        failed.content = QStringLiteral("answer");
        failed.status = 2;
        failed.extraJson = QStringLiteral(R"({"quoteMessageId":"800","quoteMessage":{"id":"800"},"atUserIds":"[42]"})");
        f->insert(failed);
        answerSends(R"({"data":{"seqNo":1}})");
        finish(send->resendMessage(failed));
        const QJsonObject body = f->sendBodies().value(0);
        QVERIFY(!body.contains("quoteMessageId"));
        QVERIFY(!body.contains("atUserIds"));
        QCOMPARE(body.value("type").toInteger(), 0);
        // No id in the reply: the time of the resend.
        const MessageEntity resent = f->rows(kPrivate).first();
        // Compared with the clock as it stands after finish(), so the id is the time at which the
        // reply had arrived, not the one at which the resend began.
        QCOMPARE(resent.messageId, QString::number(f->clock.nowMs()));
        QCOMPARE(resent.extraJson, failed.extraJson);
        QCOMPARE(ChatFixture::toast(), QStringLiteral("发送成功"));
    }

    void resendFailures_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("refused") << "fail:服务繁忙" << "重发失败: 服务繁忙";
        QTest::newRow("link cut") << "drop" << "重发失败: 网络连接中断，请检查网络或稍后重试";
    }
    void resendFailures()
    {
        QFETCH(QString, reply);
        QFETCH(QString, toast);
        openChat();
        // The resend clears the failed mark while it runs, so finding 2 at the end means that it
        // was set again. The row is looked up by its old id, which a failed resend must not
        // change.
        const MessageEntity failed = failedRow(QStringLiteral("temp_9"), QStringLiteral("text"), 0,
                                               QStringLiteral("hello"), f->clock.nowMs() - 10);
        answerSends(reply);
        finish(send->resendMessage(failed));
        QCOMPARE(f->row(failed.messageId)->status, qint64(2));
        QCOMPARE(f->row(failed.messageId)->content, QStringLiteral("hello"));
        QCOMPARE(ChatFixture::toast(), toast);
    }

    // The first send may have reached the service with only its reply lost: the service's
    // messages after the newest stored number are looked at first, and the message goes
    // again only when it is not among them.
    void resendLooksForTheFirstSend_data()
    {
        QTest::addColumn<QString>("history"); // after the stored number 4; "fail" is a refused look-up
        QTest::addColumn<int>("sends");
        QTest::addColumn<QString>("storedAs");
        // $me and $at are filled in by the test. This row counts as the lost first send because it
        // is from us and has the same text, though its time is 300 ms after the stored one.
        QTest::newRow("there, with its reply lost")
            << R"([{"messageId":"6006","seqNo":5,"sendId":"$me","type":0,"content":"hello","sendTime":$at}])" << 0
            << "6006";
        // The same text from the peer must not be taken for ours: the message is sent after all
        // and stored as 77, next to the peer's 6006.
        QTest::newRow("a peer's message with the same text")
            << R"([{"messageId":"6006","seqNo":5,"sendId":"42","type":0,"content":"hello","sendTime":$at}])" << 1
            << "77";
        QTest::newRow("nothing newer") << "[]" << 1 << "77";
        // A refused look-up must not block the resend: it goes on as if nothing had been found.
        QTest::newRow("the look-up refused") << "fail" << 1 << "77";
    }
    void resendLooksForTheFirstSend()
    {
        QFETCH(QString, history);
        QFETCH(int, sends);
        QFETCH(QString, storedAs);
        openChat();
        const qint64 at = f->clock.nowMs() - 10;
        // Carries the number 4, the newest one stored, so the look-up must ask for what follows 4.
        f->insert(f->messageRow(kPrivate, QStringLiteral("older"), at - 1000, 4));
        const MessageEntity failed = failedRow(QStringLiteral("temp_3"), QStringLiteral("text"), 0,
                                               QStringLiteral("hello"), at);
        history.replace(QStringLiteral("$me"), f->me).replace(QStringLiteral("$at"), QString::number(at + 300));
        QStringList asked;
        f->service().on("GET", QStringLiteral("/message/history"), [history, &asked](const FakeRequest &r) {
            asked << r.queryValue(QStringLiteral("afterSeqNo"));
            if (history == QLatin1String("fail"))
                return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("服务繁忙"));
            return FakeResponse::envelope(200, QJsonDocument::fromJson(history.toUtf8()).array());
        });
        // No number in the reply: no gap repair asks the history again.
        answerSends(R"({"id":77})");
        finish(send->resendMessage(failed));
        QCOMPARE(asked, QStringList{QStringLiteral("4")});
        QCOMPARE(f->service().requestCount(QStringLiteral("/message/send")), sends);
        QVERIFY(!f->row(failed.messageId));
        // The empty default has another status than 1, so a missing row fails the check instead of
        // being read from an empty optional.
        QCOMPARE(f->row(storedAs).value_or(MessageEntity()).status, qint64(1));
        // Counts only our own rows with the text. In the row with the peer's message there are two
        // with "hello", but only the resent one is ours; a lost reply that led to a second copy
        // would give 2.
        int copies = 0;
        for (const MessageEntity &m : f->rows(kPrivate))
            copies += m.isSelf && m.content == QLatin1String("hello") ? 1 : 0;
        QCOMPARE(copies, 1);
        QCOMPARE(ChatFixture::toast(), QStringLiteral("发送成功"));
    }

    // Messages of that look-up without an id of their own are each stored, not folded into one.
    void resendLookUpKeepsIdlessMessagesApart()
    {
        openChat();
        const qint64 at = f->clock.nowMs() - 10;
        f->insert(f->messageRow(kPrivate, QStringLiteral("older"), at - 1000, 4));
        const MessageEntity failed = failedRow(QStringLiteral("temp_3"), QStringLiteral("text"), 0,
                                               QStringLiteral("hello"), at);
        // Neither message has an id, and both share one sendTime, so an id made from the time
        // alone would be the same for both and the second would replace the first. Only seqNo,
        // sender-side text and order tell them apart.
        const QJsonArray history{
            QJsonObject{{"seqNo", 5}, {"sendId", "42"}, {"type", 0}, {"content", "甲"}, {"sendTime", at + 100}},
            QJsonObject{{"seqNo", 6}, {"sendId", "42"}, {"type", 0}, {"content", "乙"}, {"sendTime", at + 100}}};
        f->answer("GET", QStringLiteral("/message/history"), history);
        answerSends(R"({"id":77})");
        finish(send->resendMessage(failed));
        QStringList texts;
        QSet<QString> ids;
        for (const MessageEntity &m : f->rows(kPrivate)) {
            if (m.content == QStringLiteral("甲") || m.content == QStringLiteral("乙")) {
                texts << m.content;
                ids << m.messageId;
            }
        }
        // The order of the rows is not the point here, so the texts are sorted by code unit: 乙
        // (U+4E59) comes before 甲 (U+7532).
        texts.sort();
        QCOMPARE(texts, (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
        QCOMPARE(ids.size(), 2);
    }

    // A second resend of the same row while the first is still out asks the service nothing.
    void resendOnlyOnceAtATime()
    {
        openChat();
        const MessageEntity failed = failedRow(QStringLiteral("temp_3"), QStringLiteral("text"), 0,
                                               QStringLiteral("hello"), f->clock.nowMs() - 10);
        answerSends(R"({"id":77})");
        QCoro::Task<> first = send->resendMessage(failed);
        // The first resend must really be out before the second starts, so that the second meets a
        // row in use.
        QVERIFY(soon([&]() { return f->service().requestCount(QStringLiteral("/message/send")) == 1; }));
        QCoro::Task<> second = send->resendMessage(failed);
        // Ready with no turn of the event loop: the second call gives up in its synchronous part,
        // before it could wait for anything.
        QVERIFY(second.isReady());
        finish(std::move(first));
        QCOMPARE(f->service().requestCount(QStringLiteral("/message/send")), 1);
        QCOMPARE(f->row(QStringLiteral("77"))->status, qint64(1));
        // Once it is over, the row may be resent again.
        setStatusFailed(QStringLiteral("77"));
        // Read again after the mark was set, so the copy handed to the resend has the new id 77
        // and status 2.
        MessageEntity again = *f->row(QStringLiteral("77"));
        answerSends(R"({"id":78})");
        finish(send->resendMessage(again));
        // Two in all, one for each completed resend. A row left marked as busy after the first
        // would keep this at 1.
        QCOMPARE(f->service().requestCount(QStringLiteral("/message/send")), 2);
    }

private:
    // Sets the mark directly in the table, past the sending code. The lambda runs on the database
    // worker and therefore holds copies of both ids; waiting for it makes the next read see the
    // change.
    void setStatusFailed(const QString &id)
    {
        await(f->db().worker().run([id, me = f->me](SqlConnection &c) {
            c.execute("UPDATE messages SET status = 2 WHERE user_id = ? AND message_id = ?", me, id);
        }));
    }
};

// Supplies main() with the application object that the widgets need. The .moc file has to be
// included after it because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(TestChatMediaSending)
#include "test_chat_media_sending.moc"
