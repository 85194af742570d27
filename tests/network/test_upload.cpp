/*
 * Sends files from a temporary directory through the static UploadApiService functions and checks
 * the multipart request, the progress reports and the exceptions. These functions take no client,
 * yet their requests land in the fixture's service, so each test builds its RestFixture before
 * uploading. A test then registers an answer, writes a file with writeFile, waits for the upload
 * and reads the recorded requests or the toast.
 */
#include "core/network/api_exception.h"
#include "core/network/upload_api_service.h"
#include "support/rest_fixture.h"
#include "support/wait_for.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Fills a file with 'x' and returns its path, or an empty string if it cannot be opened. An
// existing file is truncated, so data rows may reuse a name. The QFile destructor flushes and
// closes it on return, before an upload reads it.
QString writeFile(const QTemporaryDir &dir, const QString &name, qint64 size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const QByteArray block(4096, 'x');
    // The last block may be partial: for size 10 one write of 10 bytes is made, then left becomes
    // -4086 and the loop ends.
    for (qint64 left = size; left > 0; left -= block.size())
        file.write(block.constData(), std::min<qint64>(left, block.size()));
    return path;
}

FakeResponse uploaded(const FakeRequest &)
{
    return FakeResponse::envelope(0, QJsonObject{{"originUrl", "https://cdn/x.png"}, {"thumbUrl", "https://cdn/t.png"}});
}

} // namespace

// The directory lives as long as the test object, so files from one slot are still there for later
// ones. Slots stay apart by using different names, and none may create missing.bin.
class TestUpload final : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    void partNameAndMediaType_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QByteArray>("mediaType");
        // On this system a backslash is an ordinary character, so the whole
        // Windows-style path can be one real file name.
        QTest::newRow("windows path") << "C:\\Users\\me\\pic.png" << "pic.png" << QByteArray("image/png");
        // The extension is matched without regard to case, while the name is sent as it was
        // written.
        QTest::newRow("jpeg") << "photo.JPG" << "photo.JPG" << QByteArray("image/jpeg");
        QTest::newRow("voice note") << "note.m4a" << "note.m4a" << QByteArray("audio/mp4");
        QTest::newRow("no extension") << "README" << "README" << QByteArray("application/octet-stream");
        QTest::newRow("unknown extension") << "data.zzqq" << "data.zzqq" << QByteArray("application/octet-stream");
        // The file on disk is named a"b.txt. The quote is sent with a backslash before it, since a
        // bare one would end the quoted filename in the header.
        QTest::newRow("quote in name") << "a\"b.txt" << "a\\\"b.txt" << QByteArray("text/plain");
    }
    void partNameAndMediaType()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, sentName);
        QFETCH(QByteArray, mediaType);
        RestFixture f;
        f.service.on("POST", QStringLiteral("/file/upload"), uploaded);
        const QString path = writeFile(_dir, fileName, 10);
        QVERIFY(!path.isEmpty());
        testing::waitFor(UploadApiService::uploadNormalFile(path));

        // If no request arrived, value(0) gives a default-constructed one, so the checks below
        // fail in the normal way, where first() on an empty list would be invalid.
        const FakeRequest request = f.service.requestsTo(QStringLiteral("/file/upload")).value(0);
        QVERIFY(request.header("content-type").startsWith("multipart/form-data; boundary="));
        QVERIFY(request.body.contains(
            QStringLiteral("Content-Disposition: form-data; name=\"file\"; filename=\"%1\"").arg(sentName).toUtf8()));
        // On failure the start of the body is printed, which is where the part headers are.
        QVERIFY2(request.body.contains("Content-Type: " + mediaType), request.body.left(300).constData());
        QVERIFY(request.body.contains(QByteArray(10, 'x')));
    }

    void servicePaths()
    {
        RestFixture f;
        f.service.onPrefix("POST", QStringLiteral("/"), uploaded);
        f.store.setValue(QStringLiteral("auth_token"), QStringLiteral("tok"));
        // The same .mp4 goes through the image and the video calls, because the function called
        // decides the endpoint, not the file type.
        const QString path = writeFile(_dir, QStringLiteral("v.mp4"), 10);

        const std::optional<QJsonObject> image = testing::waitFor(UploadApiService::uploadImage(path, true));
        QVERIFY(image);
        QCOMPARE(image->value(QStringLiteral("thumbUrl")).toString(), QStringLiteral("https://cdn/t.png"));
        // Leaving out the second argument must give isPermanent=false, which the second recorded
        // request confirms.
        testing::waitFor(UploadApiService::uploadImage(path));
        testing::waitFor(UploadApiService::uploadVideo(path));

        const QList<FakeRequest> requests = f.service.requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].rawPath, QByteArray("/image/upload?isPermanent=true&thumbSize=200"));
        QCOMPARE(requests[1].rawPath, QByteArray("/image/upload?isPermanent=false&thumbSize=200"));
        QCOMPARE(requests[2].path, QStringLiteral("/video/upload"));
        QCOMPARE(requests[0].header("accesstoken"), QByteArray("tok"));
    }

    // The sender tells an answer without a payload apart from one without an address.
    void answerWithoutPayloadIsNothing()
    {
        RestFixture f;
        f.service.onPrefix("POST", QStringLiteral("/"),
                           [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonValue::Null); });
        const QString path = writeFile(_dir, QStringLiteral("n.png"), 10);
        // A null payload under code 0 gives an empty optional and no exception, whereas a payload
        // of the wrong type throws, as a row of failures_data shows.
        QVERIFY(!testing::waitFor(UploadApiService::uploadImage(path)));
        QVERIFY(!testing::waitFor(UploadApiService::uploadVideo(path)));
    }

    void progressIsMonotonicToTheTotal()
    {
        RestFixture f;
        f.service.on("POST", QStringLiteral("/file/upload"), uploaded);
        const qint64 size = 3 * 1024 * 1024;
        const QString path = writeFile(_dir, QStringLiteral("big.bin"), size);
        QList<QPair<qint64, qint64>> reports;
        testing::waitFor(UploadApiService::uploadNormalFile(
            path, [&reports](qint64 sent, qint64 total) { reports.append({sent, total}); }));

        QVERIFY(!reports.isEmpty());
        const qint64 total = reports.first().second;
        // The total counts the whole multipart body, so the boundaries and part headers push it
        // above the 3145728 bytes of the file.
        QVERIFY(total > size);
        for (qsizetype i = 0; i < reports.size(); ++i) {
            QCOMPARE(reports[i].second, total);
            // Equal neighbours are allowed; only a step backwards is an error.
            if (i > 0)
                QVERIFY(reports[i].first >= reports[i - 1].first);
        }
        QCOMPARE(reports.last().first, total);
    }

    void expiredTokenIsNotRetried()
    {
        RestFixture f;
        // A refresh token is stored, so the zero refresh requests checked below cannot be put down
        // to a missing one.
        f.storeTokens(QStringLiteral("a"), QStringLiteral("r"));
        f.service.on("POST", QStringLiteral("/file/upload"), [](const FakeRequest &) { return FakeResponse::envelope(401); });
        const QString path = writeFile(_dir, QStringLiteral("e.bin"), 10);
        try {
            testing::waitFor(UploadApiService::uploadNormalFile(path));
            QFAIL("expected a failure");
        } catch (const ApiException &e) {
            QCOMPARE(e.message(), QStringLiteral("Token expired"));
        }
        // Unlike a GET through the client, an expired upload neither starts a refresh nor sends
        // the file a second time.
        QCOMPARE(f.service.requestCount(QStringLiteral("/refreshToken")), 0);
        QCOMPARE(f.service.requestCount(QStringLiteral("/file/upload")), 1);
    }

    void failures_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        // The exception text and the toast are separate columns because they can differ: an image
        // answer that is not an object throws with a message but shows no toast.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("connectionLost");
        // The message sent by the server reaches both the exception and the toast unchanged.
        QTest::newRow("business error") << FakeResponse::envelope(500, QJsonValue::Null, "文件过大") << "文件过大"
                                        << "文件过大" << false;
        QTest::newRow("maintenance") << FakeResponse::empty(503) << "服务器正在维护中，请稍后再试"
                                     << "服务器正在维护中，请稍后再试" << false;
        QTest::newRow("image answer that is not an object") << FakeResponse::envelope(0, QJsonArray{1}) << "上传失败"
                                                            << "" << false;
        // This is the one row where connectionLost is expected; a 503 still counts as an answer
        // from the server.
        QTest::newRow("link dropped") << FakeResponse::drop() << "网络连接异常，请检查网络设置"
                                      << "网络连接异常，请检查网络设置" << true;
    }
    void failures()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, text);
        QFETCH(QString, toast);
        QFETCH(bool, connectionLost);
        RestFixture f;
        f.service.onPrefix("POST", QStringLiteral("/image/upload"), [answer](const FakeRequest &) { return answer; });
        const QString path = writeFile(_dir, QStringLiteral("f.png"), 10);
        try {
            testing::waitFor(UploadApiService::uploadImage(path));
            QFAIL("expected a failure");
        } catch (const ApiException &e) {
            QCOMPARE(e.message(), text);
            QCOMPARE(e.connectionLost(), connectionLost);
        }
        QCOMPARE(RestFixture::toastText(), toast);
    }

    void unreadableFileSendsNothing()
    {
        RestFixture f;
        f.service.onPrefix("POST", QStringLiteral("/"), uploaded);
        try {
            // The directory exists but the file was never written, so reading it fails before
            // anything is sent.
            testing::waitFor(UploadApiService::uploadNormalFile(_dir.filePath(QStringLiteral("missing.bin"))));
            QFAIL("expected a failure");
        } catch (const ApiException &) {
            // Local read errors keep their own type, so callers that handle only ApiException will
            // not catch them.
            QFAIL("a file-system failure is not an ApiException");
        } catch (const FileReadError &e) {
            QVERIFY(!e.message().isEmpty());
        }
        QCOMPARE(f.service.requestCount(), 0);
    }
};

// QTEST_MAIN defines main, so each test file has to be built as its own executable.
QTEST_MAIN(TestUpload)
#include "test_upload.moc"
