#include "features/call/services/call_event.h"

#include "core/common/json_read.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// The frames are raw strings full of escapes, which moc 6.4 mistakes for the end of the
// class: they stand after it.
void addReadingRows();
void checkDecodedContent();

} // namespace

class TestCallEvent final : public QObject {
    Q_OBJECT

private slots:
    void reading_data() { addReadingRows(); }

    void reading()
    {
        QFETCH(QJsonObject, frame);
        QFETCH(int, type);
        QFETCH(QString, sender);
        QFETCH(QString, receiver);
        QFETCH(QString, group);
        QFETCH(qint64, sendTime);
        QFETCH(QString, content);
        const std::optional<CallEvent> e = CallEvent::read(frame);
        QCOMPARE(e.has_value(), type != 0);
        if (!e)
            return;
        QCOMPARE(e->type, qint64(type));
        QCOMPARE(e->senderId, sender);
        QCOMPARE(e->receiverId, receiver);
        QCOMPARE(e->groupId, group);
        QCOMPARE(e->sendTime, sendTime);
        QCOMPARE(json::text(e->content()), content);
    }

    void decodedContent() { checkDecodedContent(); }
};

namespace {

void addReadingRows()
{
    QTest::addColumn<QJsonObject>("frame");
    QTest::addColumn<int>("type"); // 0: not a call event
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("group");
    QTest::addColumn<qint64>("sendTime");
    QTest::addColumn<QString>("content");

    // one-to-one
    QTest::newRow("cmd 3 offer")
        << obj(R"({"cmd":3,"data":{"type":107,"sendId":9,"recvId":5,"sendTime":1000,"content":"{\"sdp\":\"v=0\"}"}})")
        << 107 << "9" << "5" << "" << qint64(1000) << R"({"sdp":"v=0"})";
    QTest::newRow("cmd 3 message type as text, fromId and toId")
        << obj(R"({"cmd":3,"data":{"messageType":"102","fromId":"9","toId":"5"}})") << 102 << "9" << "5" << ""
        << qint64(0) << "";
    QTest::newRow("64-bit ids stay whole")
        << obj(R"({"cmd":3,"data":{"type":100,"sendId":9007199254740993,"recvId":"12"}})") << 100
        << "9007199254740993" << "12" << "" << qint64(0) << "";
    QTest::newRow("failure reason") << obj(R"({"cmd":3,"data":{"type":105,"sendId":9,"content":"对方忙"}})") << 105
                                    << "9" << "" << "" << qint64(0) << "对方忙";
    // group
    QTest::newRow("cmd 4 prefixed group")
        << obj(R"({"cmd":4,"data":{"type":207,"sendId":9,"groupId":"group_300","content":"{}"}})") << 207 << "9"
        << "" << "300" << qint64(0) << "{}";
    QTest::newRow("cmd 4 group from the session")
        << obj(R"({"cmd":4,"data":{"type":205,"sendId":9,"sessionId":"group_300"}})") << 205 << "9" << "" << "300"
        << qint64(0) << "";
    // events
    QTest::newRow("cmd 6 event type") << obj(R"({"cmd":6,"data":{"eventType":106,"sendId":9,"sessionId":"p2p_5_9"}})")
                                      << 106 << "9" << "" << "p2p_5_9" << qint64(0) << "";
    QTest::newRow("cmd 6 payload keeps its own sender, takes the group")
        << obj(R"({"cmd":6,"data":{"sendId":9,"groupId":"300","sendTime":"1500","payload":{"type":208,"sendId":12,"content":"o"}}})")
        << 208 << "12" << "" << "300" << qint64(1500) << "o";
    QTest::newRow("cmd 6 payload without a sender takes the frame's")
        << obj(R"({"cmd":6,"data":{"type":109,"fromId":9,"payload":{"content":"c"}}})") << 109 << "9" << "" << ""
        << qint64(0) << "c";
    QTest::newRow("cmd 6 data's type before the payload's")
        << obj(R"({"cmd":6,"data":{"type":"111","sessionId":"9","payload":{"type":200}}})") << 111 << "" << ""
        << "9" << qint64(0) << "";
    // the cmd is the type
    QTest::newRow("cmd is the type") << obj(R"({"cmd":109,"data":{"sendId":9,"content":"c"}})") << 109 << "9" << ""
                                     << "" << qint64(0) << "c";
    QTest::newRow("cmd is the type, no data map: the frame")
        << obj(R"({"cmd":"210","sendId":9,"groupId":"group_7","sendTime":33})") << 210 << "9" << "" << "7"
        << qint64(33) << "";
    // not call events
    QTest::newRow("type not numeric") << obj(R"({"cmd":3,"data":{"type":"abc","messageType":101,"sendId":9}})") << 0
                                      << "" << "" << "" << qint64(0) << "";
    QTest::newRow("type with a fraction") << obj(R"({"cmd":3,"data":{"type":101.5,"sendId":9}})") << 0 << "" << ""
                                          << "" << qint64(0) << "";
    QTest::newRow("chat message") << obj(R"({"cmd":3,"data":{"type":1,"sendId":9}})") << 0 << "" << "" << ""
                                  << qint64(0) << "";
    QTest::newRow("110 is no call event") << obj(R"({"cmd":3,"data":{"type":110,"sendId":9}})") << 0 << "" << ""
                                          << "" << qint64(0) << "";
    QTest::newRow("call record") << obj(R"({"cmd":3,"data":{"type":41,"sendId":9}})") << 0 << "" << "" << ""
                                 << qint64(0) << "";
    QTest::newRow("data not a map") << obj(R"({"cmd":3,"data":"{\"type\":101}"})") << 0 << "" << "" << ""
                                    << qint64(0) << "";
    QTest::newRow("cmd outside the stream's") << obj(R"({"cmd":1,"data":{"type":101}})") << 0 << "" << "" << ""
                                              << qint64(0) << "";
    QTest::newRow("payload type not a call's")
        << obj(R"({"cmd":6,"data":{"sessionId":"s","payload":{"type":10}}})") << 0 << "" << "" << "" << qint64(0)
        << "";
    // the send time
    QTest::newRow("time from the data's creation")
        << obj(R"({"cmd":3,"sendTime":5,"data":{"type":100,"createTime":"4000"}})") << 100 << "" << "" << ""
        << qint64(4000) << "";
    QTest::newRow("time from the frame") << obj(R"({"cmd":3,"sendTime":5,"data":{"type":100}})") << 100 << "" << ""
                                         << "" << qint64(5) << "";
    QTest::newRow("time from the frame's creation")
        << obj(R"({"cmd":3,"createTime":"6","data":{"type":100,"sendTime":null}})") << 100 << "" << "" << ""
        << qint64(6) << "";
    QTest::newRow("time not numeric") << obj(R"({"cmd":3,"data":{"type":100,"sendTime":"soon"}})") << 100 << ""
                                      << "" << "" << qint64(0) << "";
}

void checkDecodedContent()
{
    const auto offer = CallEvent::read(obj(R"({"cmd":3,"data":{"type":107,"content":"{\"sdp\":\"v=0\",\"type\":\"offer\"}"}})"));
    QCOMPARE(offer->decodedContent(QJsonObject()).toObject().value(QStringLiteral("sdp")).toString(),
             QStringLiteral("v=0"));
    const QJsonValue fallback(QStringLiteral("none"));
    for (const char *text : {R"({"cmd":3,"data":{"type":107}})", R"({"cmd":3,"data":{"type":107,"content":"{"}})",
                             R"({"cmd":3,"data":{"type":107,"content":{"sdp":"x"}}})"})
        QCOMPARE(CallEvent::read(obj(text))->decodedContent(fallback), fallback);
}

} // namespace

QTEST_GUILESS_MAIN(TestCallEvent)
#include "test_call_event.moc"
