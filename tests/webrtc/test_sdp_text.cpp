/*
 * Qt Test checks SDP text handling in three steps: splitting an offer into its media sections,
 * finding a payload type by codec name, and writing ICE candidates into an answer. The first two
 * read the shared constant kOffer, while the candidate test brings its own small texts. Tables in
 * the _data slots feed the slots of the same name, which run once per row.
 */
#include "core/webrtc/sdp_text.h"

#include <QTest>

using namespace webrtc;

namespace {

// A browser's offer in the older form (stream named beside the ssrc), a bundled audio section
// and a refused one.
const QString kOffer = QStringLiteral(
    "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\na=group:BUNDLE video0 audio1\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 100 96\r\na=mid:video0\r\na=recvonly\r\na=rtpmap:100 H264/90000\r\n"
    "a=rtpmap:96 vp8/90000\r\na=ssrc:1 msid:streamA trackA\r\n"
    "m=audio 0 UDP/TLS/RTP/SAVPF 109\r\na=bundle-only\r\na=mid:audio1\r\na=rtpmap:109 OPUS/48000/2\r\n"
    "a=msid:streamB trackB\r\na=ssrc:2 msid:other x\r\n"
    "m=application 0 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:data2\r\n");

} // namespace

class TestSdpText final : public QObject {
    Q_OBJECT

private slots:
    void sections()
    {
        const QList<sdp::MediaSection> s = sdp::sections(kOffer);
        // QCOMPARE returns from the slot on a mismatch, so this size check also guards the
        // indexing of s[0] to s[2] below.
        QCOMPARE(s.size(), 3);
        QCOMPARE(s[0].kind, QStringLiteral("video"));
        QCOMPARE(s[0].mid, QStringLiteral("video0"));
        QCOMPARE(s[0].direction, QStringLiteral("recvonly"));
        // The video section has no a=msid line, so the id can only come from its a=ssrc line.
        QCOMPARE(s[0].streamId, QStringLiteral("streamA"));
        QVERIFY(!s[0].rejected);
        QCOMPARE(s[1].streamId, QStringLiteral("streamB")); // a=msid before the ssrc form
        // The audio section names no direction, and SDP's default is sendrecv.
        QCOMPARE(s[1].direction, QStringLiteral("sendrecv"));
        QVERIFY(!s[1].rejected); // port 0, but bundled
        // Also port 0, but this section has no a=bundle-only and its mid, data2, is not in the
        // BUNDLE group.
        QVERIFY(s[2].rejected);
    }

    void payloadTypes_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<int>("payload"); // -1: none
        QTest::newRow("vp8, any case") << 0 << "VP8" << 96;
        // The offer spells it OPUS/48000/2, so neither case nor the clock rate and channel count
        // may spoil the match.
        QTest::newRow("opus") << 1 << "opus" << 109;
        QTest::newRow("not offered") << 1 << "VP8" << -1;
        QTest::newRow("no such section") << 5 << "VP8" << -1;
    }
    void payloadTypes()
    {
        QFETCH(int, section);
        QFETCH(QString, encoding);
        QFETCH(int, payload);
        // An empty result becomes -1, which lets one int column hold both outcomes.
        QCOMPARE(sdp::payloadType(kOffer, section, encoding).value_or(-1), payload);
    }

    // An answer's candidates must be inside it: nobody trickles them to a local page.
    void candidatesGoIntoTheirSection_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<QString>("expected");
        const QString two = QStringLiteral("v=0\r\ns=-\r\nm=video 9 X 96\r\na=mid:0\r\nm=application 9 Y z\r\na=mid:1\r\n");
        QTest::newRow("into the first section")
            << two << QList<int>{0}
            << QStringLiteral("v=0\r\ns=-\r\nm=video 9 X 96\r\na=mid:0\r\na=candidate:c0\r\nm=application 9 Y z\r\na=mid:1\r\n");
        // No m= line follows here, so the end of the text has to close the section.
        QTest::newRow("into the last section")
            << two << QList<int>{1}
            << QStringLiteral("v=0\r\ns=-\r\nm=video 9 X 96\r\na=mid:0\r\nm=application 9 Y z\r\na=mid:1\r\na=candidate:c1\r\n");
        QTest::newRow("already there")
            << QStringLiteral("v=0\r\nm=video 9 X 96\r\na=candidate:c0\r\n") << QList<int>{0}
            << QStringLiteral("v=0\r\nm=video 9 X 96\r\na=candidate:c0\r\n");
        QTest::newRow("before the end of candidates")
            << QStringLiteral("v=0\r\nm=video 9 X 96\r\na=end-of-candidates\r\n") << QList<int>{0}
            << QStringLiteral("v=0\r\nm=video 9 X 96\r\na=candidate:c0\r\na=end-of-candidates\r\n");
        // Index 5 is past the two sections and -1 is negative; both candidates are dropped and the
        // text stays unchanged.
        QTest::newRow("an unknown line") << two << QList<int>{5, -1} << two;
        QTest::newRow("bare newlines kept")
            << QStringLiteral("v=0\nm=video 9 X 96\n") << QList<int>{0}
            << QStringLiteral("v=0\nm=video 9 X 96\na=candidate:c0\n");
    }
    void candidatesGoIntoTheirSection()
    {
        QFETCH(QString, sdp);
        QFETCH(QList<int>, lines);
        QFETCH(QString, expected);
        QList<std::pair<int, QString>> candidates;
        // The number is both section index and candidate name: 0 gives "candidate:c0", and
        // withCandidates must add the "a=" and the line ending.
        for (int line : lines)
            candidates.append({line, QStringLiteral("candidate:c") + QString::number(line)});
        QCOMPARE(sdp::withCandidates(sdp, candidates), expected);
    }
};

QTEST_GUILESS_MAIN(TestSdpText)
#include "test_sdp_text.moc"
