/*
 * Checks how raw chat message data becomes display values: a type name from text or number, the
 * text and media address of a quoted message, clock labels, and epoch milliseconds from several
 * encodings. Most tests come as a pair: a _data() slot declares columns and rows, and the slot of
 * the same name fetches them by column name and makes one call. The current time is passed in as
 * an argument, so no result depends on when the tests run. The last test works on a parse cache
 * shared by the whole process and therefore clears it first.
 */
#include "features/chat/utils/chat_page_utils.h"
#include "features/chat/utils/message_parse_cache.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

class TestMessageUtils final : public QObject {
    Q_OBJECT

private slots:
    void normalizeMessageType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("VOICE") << "VOICE" << qint64(0) << "audio";
        QTest::newRow("system_message") << "system_message" << qint64(0) << "system";
        QTest::newRow("invite text 77") << "77" << qint64(0) << "group_invite_card";
        QTest::newRow("code when text empty") << "" << qint64(23) << "forward_record";
        // The text "1" alone would give image and the code 4 video, so this row shows which of the
        // two is asked first.
        QTest::newRow("numeric text wins over code") << "1" << qint64(4) << "image";
        QTest::newRow("unmapped number passes") << "60" << qint64(0) << "60";
        // The same number ends differently by source: 60 as text comes back as "60", but 60 as a
        // code with no text gives "unknown".
        QTest::newRow("unmapped code") << "" << qint64(60) << "unknown";
        // Unlike 60, the number 75 does not pass through as text: it is turned into "unknown".
        QTest::newRow("hidden request") << "75" << qint64(0) << "unknown";
        QTest::newRow("system range") << "90" << qint64(0) << "system";
        QTest::newRow("call records") << "41" << qint64(0) << "act_rt_video";
        QTest::newRow("tips") << "20" << qint64(0) << "tip_time";
        QTest::newRow("above range") << "96" << qint64(0) << "96";
        QTest::newRow("negative") << "-1" << qint64(0) << "-1";
        QTest::newRow("unknown keeps its case") << "MyKind" << qint64(15) << "MyKind";
        // A word that is not recognised yields to a code that is: "MyKind" with 1 becomes image,
        // while with 15 in the row above the word is kept.
        QTest::newRow("unknown text mapped code") << "MyKind" << qint64(1) << "image";
    }
    void normalizeMessageType()
    {
        QFETCH(QString, type);
        QFETCH(qint64, code);
        QFETCH(QString, expected);
        QCOMPARE(ChatPageUtils::normalizeMessageType(type, code), expected);
    }

    void quoteText_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << "0" << "你好" << "你好";
        QTest::newRow("image") << "image" << "x" << "[图片]";
        QTest::newRow("file") << "2" << R"({"name":"a.pdf"})" << "[文件] a.pdf";
        QTest::newRow("file name with a right-to-left override") << "2" << R"({"name":"invoice\u202efdp.exe"})"
                                                                 << "[文件] invoicefdp.exe";
        // Content that does not parse, or parses to something other than an object, gives the
        // general label; the raw text is not quoted.
        QTest::newRow("file not json") << "2" << "a.pdf" << "[消息]";
        QTest::newRow("file json list") << "file" << "[1]" << "[消息]";
        QTest::newRow("voice") << "3" << R"({"duration":5})" << "[语音] 5\"";
        QTest::newRow("voice without duration") << "audio" << R"({})" << "[语音] \"";
        QTest::newRow("video") << "4" << "" << "[视频]";
        QTest::newRow("user card") << "5" << R"({"nickName":"阿明"})" << "[个人名片] 阿明";
        QTest::newRow("group card") << "group_card" << R"({"groupName":"同学"})" << "[群名片] 同学";
        QTest::newRow("sticker") << "7" << R"({"name":"笑"})" << "[动画表情] 笑";
        QTest::newRow("forward record") << "23" << R"({"title":"t"})" << "[消息]";
    }
    void quoteText()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QString, expected);
        QCOMPARE(ChatPageUtils::getQuoteText(type, content), expected);
    }

    void quoteMedia_data()
    {
        // Taken from the constant in the code under test, so the expected addresses follow if the
        // suffix changes.
        const QString snap = QString::fromLatin1(ChatPageUtils::kVideoSnapshotSuffix);
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("expected");
        QTest::newRow("image thumb first") << "1" << R"({"url":"u","thumbUrl":"t"})" << true << "t";
        // For an image the presence of thumbUrl decides, not its value: the empty text is returned
        // and url is not tried. The video row with an empty poster below differs, as it moves on
        // to videoUrl.
        QTest::newRow("present even if empty") << "image" << R"({"thumbUrl":"","url":"u"})" << true << "";
        QTest::newRow("image without keys") << "7" << R"({"w":1})" << true << R"({"w":1})";
        QTest::newRow("image not json") << "1" << "/tmp/a.png" << true << "/tmp/a.png";
        QTest::newRow("image value not text") << "1" << R"({"thumbUrl":3})" << true << R"({"thumbUrl":3})";
        QTest::newRow("video url only") << "4" << R"({"url":"https://v/x.mp4"})" << true
                                        << "https://v/x.mp4" + snap;
        QTest::newRow("video empty poster") << "video" << R"({"poster":"","videoUrl":"https://v/y.mp4"})" << true
                                            << "https://v/y.mp4" + snap;
        QTest::newRow("video cover") << "4" << R"({"coverUrl":"c","videoUrl":"https://v"})" << true << "c";
        // A snapshot address can be built only from a web address, so a local path gives no value
        // at all, which differs from a present but empty text.
        QTest::newRow("video local file") << "4" << R"({"url":"/home/me/x.mp4"})" << false << "";
        QTest::newRow("video bare path") << "4" << "/home/me/x.mp4" << false << "";
        QTest::newRow("video bare address") << "4" << "http://v/z.mp4" << true << "http://v/z.mp4" + snap;
        QTest::newRow("forward record") << "23" << R"({"url":"u"})" << false << "";
        QTest::newRow("text") << "0" << "hi" << false << "";
    }
    void quoteMedia()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(bool, present);
        QFETCH(QString, expected);
        const auto url = ChatPageUtils::getQuoteMediaUrl(type, content);
        QCOMPARE(url.has_value(), present);
        // Reading an empty optional is undefined, so the text is compared only in rows that expect
        // one.
        if (present)
            QCOMPARE(*url, expected);
    }

    void formatTime()
    {
        // Both this and the ms helper build local times, so the expected labels hold in whatever
        // time zone the tests run.
        const QDateTime now(QDate(2026, 6, 15), QTime(10, 30));
        const auto ms = [](QDate d, QTime t) { return QDateTime(d, t).toMSecsSinceEpoch(); };
        QCOMPARE(ChatPageUtils::formatTime(0, now), QString());
        QCOMPARE(ChatPageUtils::formatTime(ms(QDate(2026, 6, 15), QTime(9, 5)), now), QStringLiteral("09:05"));
        // "Yesterday" goes by calendar date, not by elapsed hours: 23:59 on the 14th is only 10 h
        // 31 min before now.
        QCOMPARE(ChatPageUtils::formatTime(ms(QDate(2026, 6, 14), QTime(23, 59)), now), QStringLiteral("昨天 23:59"));
        QCOMPARE(ChatPageUtils::formatTime(ms(QDate(2026, 6, 13), QTime(23, 59)), now), QStringLiteral("6/13 23:59"));
        // A date two years back is still shown as month and day, without its year.
        QCOMPARE(ChatPageUtils::formatTime(ms(QDate(2024, 3, 5), QTime(8, 7)), now), QStringLiteral("3/5 08:07"));
    }

    void parseTimestamp_data()
    {
        // Has to equal the fallback passed in parseTimestamp() below, since the rows "nothing" and
        // "garbage" expect that fallback back.
        const qint64 now = 1781000000123;
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("nothing") << QJsonValue(QJsonValue::Null) << now;
        QTest::newRow("seconds") << QJsonValue(qint64(1700000000)) << qint64(1700000000000);
        QTest::newRow("milliseconds") << QJsonValue(qint64(1700000000123)) << qint64(1700000000123);
        // Zero counts as a real time and stays 0; it is not treated as missing and replaced by
        // now.
        QTest::newRow("zero") << QJsonValue(0) << qint64(0);
        QTest::newRow("numeric text") << QJsonValue(QStringLiteral("1700000000")) << qint64(1700000000000);
        QTest::newRow("iso with zone") << QJsonValue(QStringLiteral("2023-11-14T22:13:20Z")) << qint64(1700000000000);
        // The fraction is half a second, so ".5" adds 500 ms and not 5.
        QTest::newRow("iso with millis") << QJsonValue(QStringLiteral("2023-11-14T22:13:20.5Z"))
                                         << qint64(1700000000500);
        QTest::newRow("garbage") << QJsonValue(QStringLiteral("soon")) << now;
    }
    void parseTimestamp()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, expected);
        QCOMPARE(ChatPageUtils::parseTimestamp(value, 1781000000123), expected);
    }

    void parseTimestampLocalIso()
    {
        // Text without a zone is read as local time, with either a "T" or a space in the middle.
        // The fallback of 0 makes a failed parse stand out.
        const qint64 expected = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)).toMSecsSinceEpoch();
        QCOMPARE(ChatPageUtils::parseTimestamp(QJsonValue(QStringLiteral("2024-01-02T03:04:05")), 0), expected);
        QCOMPARE(ChatPageUtils::parseTimestamp(QJsonValue(QStringLiteral("2024-01-02 03:04:05")), 0), expected);
    }

    void parseCache()
    {
        MessageParseCache::clear();
        const auto first = MessageParseCache::decodeMap(QStringLiteral(R"({"a":1})"));
        QVERIFY(first);
        QCOMPARE(first->value(QStringLiteral("a")).toInt(), 1);
        // This compares the pointers, not the maps: outer whitespace leads to the same entry,
        // which is why the size is still 1 below.
        QCOMPARE(MessageParseCache::decodeMap(QStringLiteral("  {\"a\":1}\n")), first);
        // Text that is not a JSON object gives null and takes up no place in the cache, as the
        // size check after these lines shows.
        QVERIFY(!MessageParseCache::decodeMap(QStringLiteral("[1,2]")));
        QVERIFY(!MessageParseCache::decodeMap(QStringLiteral("{broken")));
        QVERIFY(!MessageParseCache::decodeMap(QStringLiteral("12")));
        QVERIFY(!MessageParseCache::decodeMap(QString()));
        QCOMPARE(MessageParseCache::size(), 1);

        // First in, first out: reading the first entry does not save it.
        for (int i = 1; i < MessageParseCache::kCapacity; ++i)
            (void)MessageParseCache::decodeMap(QStringLiteral(R"({"n":%1})").arg(i));
        // One entry from before plus kCapacity - 1 from the loop fill the cache exactly, so the
        // first is still there. The next new text pushes it out, although it was just read.
        QCOMPARE(MessageParseCache::decodeMap(QStringLiteral(R"({"a":1})")), first);
        (void)MessageParseCache::decodeMap(QStringLiteral(R"({"n":"last"})"));
        QCOMPARE(MessageParseCache::size(), MessageParseCache::kCapacity);
        const auto again = MessageParseCache::decodeMap(QStringLiteral(R"({"a":1})"));
        // The test still holds the old map, so its address cannot be reused and a different
        // pointer proves a new parse.
        QVERIFY(again != first);
        QCOMPARE(*again, *first);
    }
};

QTEST_GUILESS_MAIN(TestMessageUtils)
#include "test_message_utils.moc"
