/*
 * Pins down the text, time, address and sender rules behind search results by calling SearchRules
 * functions with hand-made input and comparing exact results. No store is opened: entities come
 * from the rows helpers or from small JSON texts, and the reference time is passed in.
 * Table-driven tests come as a pair, where the _data slot adds named rows and the slot of the same
 * name runs once per row. Column names and types must agree between the two, since QFETCH looks a
 * column up by its variable name.
 */
#include "features/search/models/search_rules.h"
#include "support/rows.h"

#include <QJsonDocument>
#include <QLocale>
#include <QTest>

namespace {

// The account the tests act as. The saving rows and the id p2p_5_9 spell out the same 5, so
// changing it here alone breaks them.
const QString kMe = QStringLiteral("5");

using Ranges = QList<QPair<int, int>>;

Ranges rangesOf(const QList<QTextLayout::FormatRange> &formats)
{
    Ranges out;
    for (const QTextLayout::FormatRange &r : formats)
        out << qMakePair(r.start, r.length);
    return out;
}

// The two kind fields are set separately so that a row can make them disagree, as "video by code"
// does with 99 and "video". They are assigned last to replace whatever the helper put there.
MessageEntity typed(qint64 messageType, const QString &type, const QString &content, bool isSelf = false)
{
    MessageEntity m = rows::message(kMe, QStringLiteral("m"), QStringLiteral("p2p_5_9"), {.content = content});
    m.messageType = messageType;
    m.type = type;
    m.isSelf = isSelf;
    return m;
}

// Text that does not parse, or that holds an object at the top, gives an empty array and no error,
// so a slip in a member list would look like a group without members.
QJsonArray members(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

} // namespace

class TestSearchRules final : public QObject {
    Q_OBJECT

private slots:
    void highlights_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<Ranges>("ranges");
        QTest::newRow("every case") << "ABcab" << "ab" << Ranges{{0, 2}, {3, 2}};
        // The search resumes after the end of a match: in "aaaa" the hit at 0 covers 0 and 1, so
        // the next starts at 2 and the possible hit at 1 is skipped.
        QTest::newRow("no overlap") << "aaaa" << "aa" << Ranges{{0, 2}, {2, 2}};
        QTest::newRow("markup stays text") << "<b>x</b>" << "b>" << Ranges{{1, 2}, {6, 2}};
        QTest::newRow("no keyword") << "abc" << "" << Ranges{};
        QTest::newRow("absent") << "abc" << "z" << Ranges{};
        QTest::newRow("chinese") << "张三和张三" << "张三" << Ranges{{0, 2}, {3, 2}};
    }
    void highlights()
    {
        QFETCH(QString, text);
        QFETCH(QString, keyword);
        // The Ranges alias is needed here, because a type with a comma written out would be split
        // into extra macro arguments.
        QFETCH(Ranges, ranges);
        const auto formats = SearchRules::highlightFormats(text, keyword, SearchRules::historyHighlightColor());
        QCOMPARE(rangesOf(formats), ranges);
        for (const QTextLayout::FormatRange &r : formats) {
            QCOMPARE(r.format.fontWeight(), int(QFont::Bold));
            QCOMPARE(r.format.foreground().color(), QColor(0x4C, 0x84, 0xFF));
        }
        QCOMPARE(SearchRules::globalHighlightColor(true), QColor(0x5B, 0xA3, 0xFF));
        QCOMPARE(SearchRules::globalHighlightColor(false), QColor(0x38, 0x77, 0xFF));
    }

    void names()
    {
        FriendEntity f = rows::friendRow(kMe, QStringLiteral("11"), {.nickname = QStringLiteral("nick"),
                                                                     .showNickName = QStringLiteral("show")});
        QCOMPARE(SearchRules::friendDisplayName(f), QStringLiteral("show"));
        // An optional that holds an empty string counts as no remark, like the reset further down;
        // testing only for presence would give a blank name.
        f.remarkNickName = QString();
        QCOMPARE(SearchRules::friendDisplayName(f), QStringLiteral("show"));
        f.remarkNickName = QStringLiteral("remark");
        QCOMPARE(SearchRules::friendDisplayName(f), QStringLiteral("remark"));
        f.remarkNickName.reset();
        f.showNickName.clear();
        QCOMPARE(SearchRules::friendDisplayName(f), QStringLiteral("nick"));

        GroupSummaryEntity g = rows::group(kMe, QStringLiteral("9"), {.name = QStringLiteral("name")});
        g.showGroupName.clear();
        QCOMPARE(SearchRules::groupDisplayName(g), QStringLiteral("name"));
        g.remarkGroupName = QStringLiteral("mine");
        QCOMPARE(SearchRules::groupDisplayName(g), QStringLiteral("mine"));

        QCOMPARE(SearchRules::idLine(QStringLiteral("8888"), QStringLiteral("11")), QStringLiteral("ID: 8888"));
        QCOMPARE(SearchRules::idLine(QString(), QStringLiteral("11")), QStringLiteral("ID: 11"));
        QCOMPARE(SearchRules::idLine(std::nullopt, QStringLiteral("11")), QStringLiteral("ID: 11"));
        // A name anyone can pick does not make an official account.
        QVERIFY(SearchRules::isOfficialId(QStringLiteral("2")));
        QVERIFY(!SearchRules::isOfficialId(QStringLiteral("官方客服")));
    }

    void rowTimes_data()
    {
        QTest::addColumn<qint64>("agoMs");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("prefix");
        const qint64 minute = 60'000;
        const qint64 hour = 60 * minute;
        QTest::newRow("30 minutes") << 30 * minute << "HH:mm" << "";
        // Elapsed time decides, not the calendar: 23 hours ago is normally yesterday's date, yet
        // no prefix is expected. At 30 hours one full day has passed and the 昨天 prefix appears.
        QTest::newRow("23 hours") << 23 * hour << "HH:mm" << "";
        QTest::newRow("30 hours") << 30 * hour << "HH:mm" << "昨天 ";
        QTest::newRow("3 days") << 72 * hour << "weekday" << "";
        QTest::newRow("6 days") << 6 * 24 * hour + hour << "weekday" << "";
        QTest::newRow("8 days") << 8 * 24 * hour << "yyyy-MM-dd HH:mm" << "";
        // A negative age puts the message after now. The distance still picks the form: 49 hours
        // ahead gives the weekday, 5 hours ahead the clock alone.
        QTest::newRow("two days ahead") << -49 * hour << "weekday" << "";
        QTest::newRow("hours ahead") << -5 * hour << "HH:mm" << "";
    }
    void rowTimes()
    {
        QFETCH(qint64, agoMs);
        QFETCH(QString, pattern);
        QFETCH(QString, prefix);
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'760'000'000'000);
        const QDateTime at = now.addMSecs(-agoMs);
        // "weekday" is a marker, not a Qt pattern. Day names depend on the locale, so the
        // expectation names the Chinese one and does not follow the machine's settings.
        const QString expected = pattern == QLatin1String("weekday")
            ? QLocale(QLocale::Chinese, QLocale::China).toString(at, QStringLiteral("dddd HH:mm"))
            : prefix + at.toString(pattern);
        QCOMPARE(SearchRules::formatTimestamp(at.toMSecsSinceEpoch(), now), expected);
        // Checks the expected text itself: if the locale data gave another form of the day name,
        // both sides could agree on it unnoticed.
        if (pattern == QLatin1String("weekday"))
            QVERIFY(expected.startsWith(QStringLiteral("星期")));
    }

    void gridLabels()
    {
        const qint64 ms = 1'760'000'000'000;
        const QString label = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        // Dividing by 1000 loses nothing because ms is a whole number of seconds, so both units
        // must give one label. The 5 is ignored while a send time is present.
        QCOMPARE(SearchRules::formatFullDateTime(ms / 1000, 5), label); // ten digits: seconds
        QCOMPARE(SearchRules::formatFullDateTime(ms, 5), label);
        QCOMPARE(SearchRules::formatFullDateTime(0, ms), label); // no send time: the timestamp
        QCOMPARE(SearchRules::formatFullDateTime(0, 0), QString());
        QCOMPARE(SearchRules::formatTimestamp(0, QDateTime::currentDateTime()), QString());
    }

    void summariesAndAddresses_data()
    {
        QTest::addColumn<qint64>("messageType");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("viewer");
        QTest::newRow("text") << qint64(0) << "0" << "hello" << "hello" << "hello" << "hello";
        // With all three keys present the grid takes thumbUrl and the viewer originUrl; url is
        // left unused.
        QTest::newRow("image keys") << qint64(1) << "1"
                                    << "{\"thumbUrl\":\"http://t\",\"originUrl\":\"http://o\",\"url\":\"http://u\"}"
                                    << "[图片]" << "http://t" << "http://o";
        QTest::newRow("bare image url") << qint64(1) << "1" << "http://bare" << "[图片]" << "http://bare"
                                        << "http://bare";
        QTest::newRow("video") << qint64(4) << "4" << "{\"coverUrl\":\"http://c\",\"videoUrl\":\"http://v\"}"
                               << "[视频]" << "http://c" << "http://v";
        // The code 99 has no summary label, so the raw content becomes the summary, while the
        // address is still read from the url key.
        QTest::newRow("video by code") << qint64(99) << "video" << "{\"url\":\"http://v\"}" << "{\"url\":\"http://v\"}"
                                       << "http://v" << "http://v";
        // A JSON object without an address key gives an empty address, while a url of the wrong
        // type, in the next row, hands back the whole content unchanged.
        QTest::newRow("no url key") << qint64(1) << "1" << "{\"w\":3}" << "[图片]" << "" << "";
        QTest::newRow("url not text") << qint64(1) << "1" << "{\"url\":5}" << "[图片]" << "{\"url\":5}"
                                      << "{\"url\":5}";
        QTest::newRow("file") << qint64(2) << "2" << "{\"name\":\"a.pdf\"}" << "[文件] a.pdf" << "" << "";
        QTest::newRow("file name not text") << qint64(2) << "2" << "{\"name\":3}" << "[文件] 文件" << "" << "";
        QTest::newRow("file not json") << qint64(2) << "2" << "oops" << "[文件] 文件" << "oops" << "oops";
    }
    void summariesAndAddresses()
    {
        QFETCH(qint64, messageType);
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QString, summary);
        QFETCH(QString, grid);
        QFETCH(QString, viewer);
        const MessageEntity m = typed(messageType, type, content);
        QCOMPARE(SearchRules::messageSummary(m), summary);
        QCOMPARE(SearchRules::gridPicture(content), grid);
        QCOMPARE(SearchRules::viewerAddress(m), viewer);
    }

    void mediaSources()
    {
        QCOMPARE(SearchRules::acceptedMediaSource(QStringLiteral("https://x/a.png"), false),
                 std::optional<QString>(QStringLiteral("https://x/a.png")));
        // Another user's content never names a file on this machine.
        QVERIFY(!SearchRules::acceptedMediaSource(QStringLiteral("/etc/passwd"), false));
        QVERIFY(!SearchRules::acceptedMediaSource(QStringLiteral("file:///home/me/a.png"), false));
        QCOMPARE(SearchRules::acceptedMediaSource(QStringLiteral("file:///home/me/a.png"), true),
                 std::optional<QString>(QStringLiteral("/home/me/a.png")));
    }

    void groupSenders()
    {
        const QJsonArray list =
            members("[{\"userId\":\"21\",\"remarkNickName\":\"老王\",\"showNickName\":\"王\",\"headImageThumb\":\"\","
                    "\"headImage\":\"http://h\"},{\"id\":22,\"showNickName\":\"李\",\"headImage\":\"http://l\"},{\"userId\":\"23\"}]");
        SearchRules::SenderCache cache;
        cache.insert(QStringLiteral("23"), {QStringLiteral("cached"), QStringLiteral("http://c")});
        cache.insert(QStringLiteral("24"), {QString(), QStringLiteral("http://d")});
        using Info = SearchRules::SenderInfo;
        // A present but empty thumbnail is taken, and then the cache fills in.
        QCOMPARE(SearchRules::groupSender(QStringLiteral("21"), list, cache), (Info{"老王", ""}));
        // The numeric id 22 has to match the text "22". With no headImageThumb key the lookup
        // moves on to headImage, whereas the empty thumbnail of 21 stopped it.
        QCOMPARE(SearchRules::groupSender(QStringLiteral("22"), list, cache), (Info{"李", "http://l"}));
        QCOMPARE(SearchRules::groupSender(QStringLiteral("23"), list, cache), (Info{"cached", "http://c"}));
        // Only the picture is cached here. The empty cached name gives way to 成员, so name and
        // picture are filled independently.
        QCOMPARE(SearchRules::groupSender(QStringLiteral("24"), list, cache), (Info{"成员", "http://d"}));
        QCOMPARE(SearchRules::groupSender(QStringLiteral("25"), list, cache), (Info{"成员", ""}));

        FriendEntity f = rows::friendRow(kMe, QStringLiteral("26"), {.showNickName = QStringLiteral("show")});
        const UserEntity u = rows::user(QStringLiteral("26"), QStringLiteral("u"), QStringLiteral("http://user"));
        QCOMPARE(SearchRules::cachedSender(f, u), (Info{"show", "http://user"}));
        f.remarkNickName = QStringLiteral("remark");
        f.headImage = QStringLiteral("http://friend");
        QCOMPARE(SearchRules::cachedSender(f, u), (Info{"remark", "http://friend"}));
        // A user row alone lends its picture but not its name "u". The name stays empty, which
        // groupSender later replaces with 成员.
        QCOMPARE(SearchRules::cachedSender(std::nullopt, u), (Info{"", "http://user"}));
        QCOMPARE(SearchRules::cachedSender(std::nullopt, std::nullopt), (Info{}));
    }

    void privateSenders()
    {
        using Info = SearchRules::SenderInfo;
        UserEntity me = rows::user(kMe, QStringLiteral("我自己"), QStringLiteral("http://a"));
        const SessionEntity s = rows::session(kMe, QStringLiteral("p2p_5_9"),
                                              {.name = QStringLiteral("对方"), .avatar = QStringLiteral("http://p")});
        // The first argument is the sender and the second the own account. When they match, name
        // and picture do not come from the session.
        QCOMPARE(SearchRules::privateSender(kMe, kMe, me, s), (Info{"我自己", "http://a"}));
        me.avatarThumb = QStringLiteral("http://thumb");
        QCOMPARE(SearchRules::privateSender(kMe, kMe, me, s), (Info{"我自己", "http://thumb"}));
        QCOMPARE(SearchRules::privateSender(kMe, kMe, std::nullopt, s), (Info{"我", ""}));
        QCOMPARE(SearchRules::privateSender(QStringLiteral("9"), kMe, me, s), (Info{"对方", "http://p"}));
        QCOMPARE(SearchRules::privateSender(QStringLiteral("9"), kMe, me, std::nullopt), (Info{"好友", ""}));
    }

    void saving_data()
    {
        QTest::addColumn<bool>("isGroup");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("memberList");
        QTest::addColumn<bool>("canSave");
        QTest::newRow("private") << false << "" << "[]" << true;
        // Unknown means no: a group without info, or whose info lacks isForbidSave, refuses saving
        // until the flag is seen as false.
        QTest::newRow("group unknown") << true << "" << "[]" << false;
        QTest::newRow("forbid not stated") << true << "{\"ownerId\":\"1\"}" << "[]" << false;
        QTest::newRow("allowed") << true << "{\"ownerId\":\"1\",\"isForbidSave\":false}" << "[]" << true;
        QTest::newRow("forbidden member") << true << "{\"ownerId\":\"1\",\"isForbidSave\":1}"
                                          << "[{\"userId\":\"5\",\"isManager\":false}]" << false;
        QTest::newRow("forbidden manager") << true << "{\"ownerId\":\"1\",\"isForbidSave\":true}"
                                           << "[{\"userId\":\"5\",\"isManager\":true}]" << true;
        // The numeric ownerId 5 has to match the text "5", and with an empty member list ownership
        // alone must lift the ban.
        QTest::newRow("forbidden owner") << true << "{\"ownerId\":5,\"isForbidSave\":true}" << "[]" << true;
    }
    void saving()
    {
        QFETCH(bool, isGroup);
        QFETCH(QString, info);
        QFETCH(QString, memberList);
        QFETCH(bool, canSave);
        const std::optional<QJsonObject> group =
            info.isEmpty() ? std::nullopt : std::optional<QJsonObject>(QJsonDocument::fromJson(info.toUtf8()).object());
        // The bytes from toUtf8 live until the whole call ends, so the raw pointer stays valid
        // while members parses it.
        QCOMPARE(SearchRules::canSaveMedia(isGroup, kMe, group, members(memberList.toUtf8().constData())), canSave);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included here; without
// it the meta-object would be missing.
QTEST_MAIN(TestSearchRules)
#include "test_search_rules.moc"
