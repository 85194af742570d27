#include "intake_test_base.h"

#include "core/common/async.h"
#include "core/database/app_database.h"
#include "core/database/message_row_mapper.h"
#include "database/db_test_support.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/message/services/message_intake.h"
#include "features/sync/services/sync_service.h"
#include "support/manual_clock.h"
#include "support/rest_fixture.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(MessageSource)

namespace {

using intaketest::kMe;

const QString kPeerSession = QStringLiteral("p2p_5_12");
const QString kNotices = QStringLiteral("system_notification");
// One millisecond every item below shares.
const qint64 kSent = 1710000000123;

// An item without an id, as each source writes it; `n` tells the items apart.
QJsonObject idLess(MessageSource source, int n, bool timed = true)
{
    QJsonObject item;
    item.insert(QStringLiteral("sendId"), 12);
    item.insert(QStringLiteral("content"), QStringLiteral("无编号 %1").arg(n));
    if (timed) {
        const char *key = source == MessageSource::Frame ? "sendTime"
            : source == MessageSource::History            ? "timestamp"
                                                          : "createTime";
        item.insert(QLatin1String(key), kSent);
    }
    return item;
}

QString mapId(MessageSource source, const QJsonObject &item, const QString &session = kPeerSession)
{
    return MessageRowMapper::map(source, item, kMe, session).messageId;
}

QJsonObject chatFrame(const QJsonObject &data)
{
    QJsonObject d = data;
    d.insert(QStringLiteral("recvId"), kMe);
    return QJsonObject{{QStringLiteral("cmd"), 3}, {QStringLiteral("data"), d}};
}

// The sources as rows of a test table; a crowded millisecond holds more items than it has microseconds.
void addSourceRows(bool crowded)
{
    QTest::addColumn<MessageSource>("source");
    QTest::addColumn<int>("items");
    QTest::newRow("frames") << MessageSource::Frame << 3;
    QTest::newRow("history items") << MessageSource::History << 3;
    QTest::newRow("notices") << MessageSource::OfflineNotice << 3;
    QTest::newRow("page items") << MessageSource::HistoryPage << 3;
    if (crowded)
        QTest::newRow("a crowded millisecond") << MessageSource::Frame << 1500;
}

} // namespace

class TestFallbackMessageIds final : public IntakeTestBase {
    Q_OBJECT

    void fetchNotices(const QJsonArray &notices)
    {
        rest->service.on("GET", QStringLiteral("/message/system/loadOfflineMessage"),
                         [notices](const FakeRequest &) { return FakeResponse::envelope(0, notices); });
        testing::waitFor(sync->syncSystemOfflineMessages(kMe));
        drain();
    }

private slots:
    void init()
    {
        openStore(kSent);
    }
    void cleanup()
    {
        finishIntake();
        closeStore();
    }

    // Items of one millisecond never share an id, and still count from that millisecond.
    void oneMillisecondKeepsItemsApart_data() { addSourceRows(true); }
    void oneMillisecondKeepsItemsApart()
    {
        QFETCH(MessageSource, source);
        QFETCH(int, items);
        QSet<QString> ids;
        for (int n = 0; n < items; ++n) {
            const QString id = mapId(source, idLess(source, n));
            QVERIFY2(id.toLongLong() >= kSent * 1000, qPrintable(id));
            ids.insert(id);
        }
        QCOMPARE(ids.size(), items);
    }

    // The same item read again is the same row, however its keys are ordered.
    void sameItemKeepsItsId_data() { addSourceRows(true); }
    void sameItemKeepsItsId()
    {
        QFETCH(MessageSource, source);
        QFETCH(int, items);
        QStringList first;
        for (int n = 0; n < items; ++n)
            first << mapId(source, idLess(source, n));
        for (int n = items - 1; n >= 0; --n)
            QCOMPARE(mapId(source, idLess(source, n)), first.at(n));
        const QJsonObject item = idLess(source, 0);
        QCOMPARE(mapId(source, QJsonDocument::fromJson(QJsonDocument(item).toJson()).object()), first.at(0));
        // The same words in another conversation are another message.
        QVERIFY(mapId(source, item, QStringLiteral("p2p_5_13")) != first.at(0));
    }

    // Without a time of its own an item is still itself while the program runs.
    void untimedItemKeepsItsId_data() { addSourceRows(false); }
    void untimedItemKeepsItsId()
    {
        QFETCH(MessageSource, source);
        const qint64 firstRead = QDateTime::currentMSecsSinceEpoch();
        const QString id = mapId(source, idLess(source, 7, false));
        // Such an item counts from the system's time when read; the next read comes a millisecond later.
        QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > firstRead);
        QCOMPARE(mapId(source, idLess(source, 7, false)), id);
        QVERIFY(mapId(source, idLess(source, 8, false)) != id);
    }

    // One message is one id whichever path reads it, even after its status changed.
    void oneMessageOneIdFromEverySource()
    {
        const QJsonObject item{{QStringLiteral("sendId"), 12}, {QStringLiteral("content"), QStringLiteral("无编号")},
                               {QStringLiteral("timestamp"), kSent}};
        const QString id = mapId(MessageSource::History, item);
        QCOMPARE(mapId(MessageSource::HistoryPage, item), id);
        QJsonObject readSince = item;
        readSince.insert(QStringLiteral("status"), 3);
        QCOMPARE(mapId(MessageSource::HistoryPage, readSince), id);
        const QJsonObject frame{{QStringLiteral("sendTime"), kSent}, {QStringLiteral("content"), QStringLiteral("无编号")}};
        const FrameFacts facts{{}, QStringLiteral("12"), false, 0};
        QCOMPARE(MessageRowMapper::map(MessageSource::Frame, frame, kMe, kPeerSession, facts).messageId, id);
        // The same words without a time are two messages when the service numbered them apart.
        QJsonObject first{{QStringLiteral("sendId"), 12}, {QStringLiteral("content"), QStringLiteral("好")},
                          {QStringLiteral("seqNo"), 7}};
        QJsonObject second = first;
        second.insert(QStringLiteral("seqNo"), 8);
        QVERIFY(mapId(MessageSource::History, first) != mapId(MessageSource::History, second));
        QCOMPARE(mapId(MessageSource::HistoryPage, second), mapId(MessageSource::History, second));
    }

    void idLessFramesOfOneMillisecondKeepTwoRows()
    {
        const QJsonObject a = chatFrame(idLess(MessageSource::Frame, 1));
        const QJsonObject b = chatFrame(idLess(MessageSource::Frame, 2));
        process(a);
        process(b);
        QList<MessageEntity> rows = page(kPeerSession);
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows.at(0).messageId != rows.at(1).messageId);
        QCOMPARE(rows.at(0).timestamp, kSent);
        QCOMPARE(rows.at(1).timestamp, kSent);
        // The link hands the first one over again.
        process(a);
        rows = page(kPeerSession);
        QCOMPARE(rows.size(), 2);
        QStringList contents{rows.at(0).content, rows.at(1).content};
        contents.sort();
        QCOMPARE(contents, (QStringList{QStringLiteral("无编号 1"), QStringLiteral("无编号 2")}));
    }

    void noticeFetchedTwiceIsStoredOnce_data()
    {
        QTest::addColumn<bool>("timed");
        QTest::newRow("with its time") << true;
        QTest::newRow("without a time") << false;
    }
    void noticeFetchedTwiceIsStoredOnce()
    {
        QFETCH(bool, timed);
        const QJsonArray notices{idLess(MessageSource::OfflineNotice, 1, timed),
                                 idLess(MessageSource::OfflineNotice, 2, timed)};
        fetchNotices(notices);
        const QList<MessageEntity> first = page(kNotices);
        QCOMPARE(first.size(), 2);
        fetchNotices(notices);
        const QList<MessageEntity> again = page(kNotices);
        QCOMPARE(again.size(), 2);
        QSet<QString> ids{first.at(0).messageId, first.at(1).messageId};
        QCOMPARE((QSet<QString>{again.at(0).messageId, again.at(1).messageId}), ids);
    }
};

QTEST_MAIN(TestFallbackMessageIds)
#include "test_fallback_message_ids.moc"
