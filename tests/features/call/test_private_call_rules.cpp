/*
 * Checks the rules behind a one-to-one call screen as plain functions, with no engine, widget or
 * service. A View holds the flags of a call, and the table test derives from it which blocks,
 * buttons and controls the screen shows, in which order and which of them are lit. The other two
 * tests cover the texts, with their fallbacks and limits, and the media constraints for voice,
 * front and back camera.
 */
#include "core/theme/app_icon.h"
#include "features/call/models/private_call_rules.h"

#include <QTest>

using namespace PrivateCallRules;

// Makes View known to the meta-type system, through which addColumn and QFETCH carry it; the macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(PrivateCallRules::View)

class TestPrivateCallRules final : public QObject {
    Q_OBJECT

private slots:
    void screenByState_data()
    {
        QTest::addColumn<View>("view");
        QTest::addColumn<bool>("peerBlock");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QStringList>("controls"); // labels in order
        QTest::addColumn<QStringList>("active");
        // The flags go by position. A row that stops after four leaves muted, cameraOff and
        // speaker off.
        const auto v = [](bool video, bool host, bool connected, bool accepted, bool muted = false,
                          bool cameraOff = false, bool speaker = false) {
            return View{video, host, connected, accepted, muted, cameraOff, speaker};
        };
        QTest::newRow("caller ringing") << v(true, true, false, false) << true << false << QStringList() << QStringList();
        QTest::newRow("callee ringing") << v(false, false, false, false) << true << true << QStringList() << QStringList();
        // Accepted but not yet connected: the button goes at once, while the peer block stays
        // until pictures can take its place.
        QTest::newRow("callee accepting") << v(false, false, false, true) << true << false << QStringList()
                                          << QStringList();
        // The last flag turns the speaker on, yet a video call offers no speaker control and
        // lights nothing for it.
        QTest::newRow("video connected")
            << v(true, true, true, false, false, false, true) << false << false
            << QStringList{"静音", "关闭摄像头", "翻转镜头"} << QStringList();
        QTest::newRow("video muted, camera off")
            << v(true, false, true, true, true, true, true) << false << false
            << QStringList{"已静音", "已关摄像头", "翻转镜头"} << QStringList{"已静音", "已关摄像头"};
        // A voice call keeps the peer block after connecting, and its second control is named by
        // the present output, so the label changes with the flag.
        QTest::newRow("voice connected, earpiece")
            << v(false, true, true, false) << true << false << QStringList{"静音", "听筒"} << QStringList();
        QTest::newRow("voice, speaker on")
            << v(false, true, true, false, false, false, true) << true << false << QStringList{"静音", "扬声器"}
            << QStringList{"扬声器"};
    }
    void screenByState()
    {
        QFETCH(View, view);
        QFETCH(bool, peerBlock);
        QFETCH(bool, accept);
        QFETCH(QStringList, controls);
        QFETCH(QStringList, active);
        QCOMPARE(showsPeerBlock(view), peerBlock);
        QCOMPARE(showsAccept(view), accept);
        QStringList labels;
        QStringList lit;
        // The full name is needed: QFETCH made a local variable called controls, which hides the
        // function.
        for (const Control c : PrivateCallRules::controls(view)) {
            labels << controlLabel(c, view);
            if (controlActive(c, view))
                lit << controlLabel(c, view);
            QVERIFY2(AppIcon::has(controlIcon(c, view)), qPrintable(controlIcon(c, view)));
        }
        QCOMPARE(labels, controls);
        QCOMPARE(lit, active);
    }

    void texts()
    {
        QCOMPARE(invitationText(false), QStringLiteral("邀请你进行语音通话"));
        QCOMPARE(invitationText(true), QStringLiteral("邀请你进行视频通话"));
        QCOMPARE(peerName(QString(), QStringLiteral("9")), QStringLiteral("9"));
        QCOMPARE(peerName(QStringLiteral("李雷"), QStringLiteral("9")), QStringLiteral("李雷"));
        const View connected{false, true, true};
        // Minutes are not folded into hours: 6000 s is 100 * 60 + 0, and 3725 s is 62 * 60 + 5.
        QCOMPARE(statusLine(connected, QStringLiteral("x"), 6000), QStringLiteral("100:00"));
        QCOMPARE(statusLine(connected, QStringLiteral("x"), 3725), QStringLiteral("62:05"));
        // A default View is not connected, so the given text wins and the 30 seconds are ignored.
        QCOMPARE(statusLine(View{}, QStringLiteral("正在呼叫对方..."), 30), QStringLiteral("正在呼叫对方..."));
        QCOMPARE(candidateType(QStringLiteral("candidate:1 1 UDP 2 10.0.0.1 5000 typ srflx raddr 0.0.0.0")),
                 QStringLiteral("srflx"));
        QCOMPARE(candidateType(QStringLiteral("candidate:1 1 UDP 2 10.0.0.1 5000")), QStringLiteral("unknown"));
        // Here "typ" is the last word, with no type after it; that counts the same as no "typ" at
        // all.
        QCOMPARE(candidateType(QStringLiteral("candidate:1 typ")), QStringLiteral("unknown"));
        QCOMPARE(failureReason(QJsonValue()), QStringLiteral("通话失败"));
        QCOMPARE(failureReason(QStringLiteral("  ")), QStringLiteral("通话失败"));
        QCOMPARE(failureReason(QStringLiteral("对方\n正忙")), QStringLiteral("对方 正忙"));
        // A reason is cut to 80 characters, so 100 come back as 80.
        QCOMPARE(failureReason(QString(100, QLatin1Char('x'))).size(), 80);
    }

    void constraints()
    {
        const QVariantMap voice = mediaConstraints(false, true);
        QCOMPARE(voice.value(QStringLiteral("video")), QVariant(false));
        const QVariantMap off = voice.value(QStringLiteral("audio")).toMap().value(QStringLiteral("mandatory")).toMap();
        // The size is checked first, since the loop below would also pass over an empty map.
        QCOMPARE(off.size(), 8);
        for (const QVariant &value : off)
            QCOMPARE(value.toString(), QStringLiteral("false"));
        const QVariantMap front = mediaConstraints(true, true).value(QStringLiteral("video")).toMap();
        QCOMPARE(front.value(QStringLiteral("facingMode")).toString(), QStringLiteral("user"));
        QCOMPARE(front.value(QStringLiteral("mandatory")).toMap().value(QStringLiteral("minFrameRate")).toString(),
                 QStringLiteral("30"));
        QCOMPARE(mediaConstraints(true, false).value(QStringLiteral("video")).toMap().value(QStringLiteral("facingMode")),
                 QVariant(QStringLiteral("environment")));
    }
};

QTEST_MAIN(TestPrivateCallRules)
#include "test_private_call_rules.moc"
