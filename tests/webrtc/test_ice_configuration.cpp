#include "core/webrtc/ice_configuration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using webrtc::IceAgentSettings;
using webrtc::PeerConfiguration;

namespace {

QJsonObject configurationOf(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

// The service's ICE servers as the ICE agent takes them, and their log form.
class TestIceConfiguration final : public QObject {
    Q_OBJECT

private slots:
    void agentSettings_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("stun");
        QTest::addColumn<QStringList>("turn");
        QTest::newRow("stun") << R"({"iceServers":[{"urls":"stun:stun.example.org:3478"}]})"
                              << "stun://stun.example.org:3478" << QStringList{};
        QTest::newRow("turn with @ and : in the credential")
            << R"({"iceServers":[{"urls":["turn:turn.example.org:3478?transport=udp"],"username":"u@x","credential":"p:a@ss/w"}]})"
            << "" << QStringList{"turn://u%40x:p%3Aa%40ss%2Fw@turn.example.org:3478?transport=udp"};
        QTest::newRow("turns") << R"({"iceServers":[{"urls":"turns:turn.example.org:5349","username":"u","credential":"c"}]})"
                               << "" << QStringList{"turns://u:c@turn.example.org:5349"};
        QTest::newRow("a list, the first stun wins")
            << R"({"iceServers":[{"urls":["stun:a.example.org:3478","stun:b.example.org:3478","turn:t.example.org:3478"],"username":"u","credential":"c"},{"urls":"stun:c.example.org"}]})"
            << "stun://a.example.org:3478" << QStringList{"turn://u:c@t.example.org:3478"};
        QTest::newRow("an unknown scheme and junk") << R"({"iceServers":[{"urls":["http://x.example.org","stun:",7]},5]})"
                                                    << "" << QStringList{};
        QTest::newRow("no servers") << R"({"sdpSemantics":"unified-plan"})" << "" << QStringList{};
    }
    void agentSettings()
    {
        QFETCH(QString, json);
        QFETCH(QString, stun);
        QFETCH(QStringList, turn);
        const IceAgentSettings s = webrtc::iceAgentSettings(PeerConfiguration::fromJson(configurationOf(qPrintable(json))));
        QCOMPARE(s.stunServer, stun);
        QCOMPARE(s.turnServers, turn);
    }

    void logFormMasksEveryCredential()
    {
        const QJsonObject c = configurationOf(
            R"({"iceServers":[{"urls":"turn:t:1","username":"u","credential":"secret1"},{"nested":{"credential":"secret2"}}]})");
        const QByteArray logged = QJsonDocument(webrtc::maskedForLog(c).toObject()).toJson(QJsonDocument::Compact);
        QVERIFY(!logged.contains("secret"));
        QCOMPARE(logged.count("\"credential\":\"******\""), 2);
        QVERIFY(logged.contains("\"username\":\"u\""));
    }
};

QTEST_GUILESS_MAIN(TestIceConfiguration)
#include "test_ice_configuration.moc"
