/*
 * Makes the demo's files in memory and returns their bytes. Pictures are painted on a QImage and
 * go through encode(), the voice is computed sample by sample behind a hand-written WAV header,
 * and the clip comes from running GStreamer's launcher on a temporary file. The functions share no
 * state, so they can be called in any order.
 */
#include "demo/demo_media.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

namespace demo {

namespace {

QByteArray encode(const QImage &image, const char *format)
{
    // The buffer writes straight into bytes, so they are complete once save() returns.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Lowest byte first, as WAV wants: 8000 is 0x1f40 and becomes 40 1f 00 00 in four bytes.
void appendLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

} // namespace

QByteArray avatarPng(const QString &name, QRgb colour, int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(size * 2 / 5);
    p.setFont(font);
    p.setPen(Qt::white);
    // Drawing text needs a QGuiApplication, here and in captchaPng. An empty name leaves the plain
    // ground.
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, name.left(1));
    // The painter must let go of the image before it is encoded.
    p.end();
    return encode(image, "PNG");
}

QByteArray photoPng(const QString &name, QSize size)
{
    // The hue picked from the name drives every colour but the sun's. Sums are wrapped at 360
    // because fromHsv takes hues up to 359: 350 + 40 becomes 30.
    const int hue = int(qHash(name) % 360);
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 235));
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 60, 255));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 170));
    const int sun = size.height() / 6;
    p.drawEllipse(QPoint(size.width() * 3 / 4, size.height() / 4), sun, sun);
    // Painted from back to front: the base lines lie at 0.55, 0.68 and 0.81 of the height, and
    // each nearer layer is darker and covers the one behind.
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills;
        const double base = size.height() * (0.55 + 0.13 * layer);
        // Starting and ending in the bottom corners makes the fill reach from the wave down to the
        // lower edge.
        hills.moveTo(0, size.height());
        for (int x = 0; x <= size.width(); x += 8)
            hills.lineTo(x, base - std::sin((x + layer * 90) / (60.0 + 25 * layer)) * size.height() * 0.07);
        hills.lineTo(size.width(), size.height());
        hills.closeSubpath();
        p.setBrush(QColor::fromHsv((hue + 150 + layer * 12) % 360, 110 + layer * 30, 170 - layer * 40));
        p.drawPath(hills);
    }
    p.end();
    return encode(image, "PNG");
}

QByteArray voiceWav(int seconds)
{
    constexpr int rate = 8000;
    const int samples = rate * seconds;
    QByteArray data;
    data.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // Syllables: a few bursts a second, the pitch drifting.
        const double envelope = std::pow(std::sin(M_PI * std::fmod(t * 3.2, 1.0)), 2) * (0.6 + 0.4 * std::sin(t * 1.3));
        const double pitch = 180 + 40 * std::sin(t * 2.1);
        // The tone and its octave are weighted 0.7 and 0.3, and the envelope stays within 0 to 1,
        // so v never passes ±1 and the samples stay within ±9000, well inside 16 bits.
        const double v = envelope * (0.7 * std::sin(2 * M_PI * pitch * t) + 0.3 * std::sin(4 * M_PI * pitch * t));
        // Going through qint16 keeps the sign in two's complement: -1 is written as ff ff.
        appendLe(data, quint32(qint16(v * 9000)) & 0xffff, 2);
    }
    QByteArray out("RIFF");
    // Counts everything after this field: 4 bytes of "WAVE", 24 of the format chunk and 8 of the
    // data chunk's header make 36. One second has 16000 bytes of samples, so 16036 is written.
    appendLe(out, quint32(36 + data.size()), 4);
    out.append("WAVEfmt ");
    appendLe(out, 16, 4);
    appendLe(out, 1, 2); // PCM
    appendLe(out, 1, 2); // mono
    appendLe(out, rate, 4);
    // Bytes per second, then bytes per sample frame, then bits per sample; all three must agree
    // with the two-byte mono samples above.
    appendLe(out, rate * 2, 4);
    appendLe(out, 2, 2);
    appendLe(out, 16, 2);
    out.append("data");
    appendLe(out, quint32(data.size()), 4);
    return out + data;
}

QByteArray notesText()
{
    QString text = QStringLiteral("接口说明 v3\n\n");
    const char *endpoints[] = {"登录", "会话列表", "消息历史", "发送消息", "好友列表", "群成员"};
    int n = 1;
    for (const char *e : endpoints)
        text += QStringLiteral("%1. %2：请求与返回字段见附表，错误码统一。\n").arg(n++).arg(QString::fromUtf8(e));
    text += QStringLiteral("\n——演示环境生成的文档\n");
    return text.toUtf8();
}

QByteArray clipWebm(QRgb ground, QRgb ball, QSize size, int frames)
{
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    // Deletes the folder and the clip on return, so the bytes are read before that.
    const QTemporaryDir dir;
    if (launcher.isEmpty() || !dir.isValid())
        return {};
    const QString file = dir.filePath(QStringLiteral("clip.webm"));
    // The test source's colours are big-endian ARGB.
    const auto argb = [](QRgb c) { return QStringLiteral("0x%1").arg(0xff000000u | (c & 0xffffffu), 8, 16, QLatin1Char('0')); };
    QProcess p;
    // No shell is involved, so each "!" is an argument of its own. num-buffers ends the stream,
    // which lets the muxer finish the file; 90 frames last three seconds.
    p.start(launcher, {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("pattern=ball"),
                       QStringLiteral("num-buffers=%1").arg(frames), QStringLiteral("background-color=") + argb(ground),
                       QStringLiteral("foreground-color=") + argb(ball), QStringLiteral("!"),
                       QStringLiteral("video/x-raw,width=%1,height=%2,framerate=30/1").arg(size.width()).arg(size.height()),
                       QStringLiteral("!"), QStringLiteral("vp8enc"), QStringLiteral("!"), QStringLiteral("webmmux"),
                       QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + file});
    // Blocks the caller for up to a minute. A launcher that didn't start, crashed or reported an
    // error gives an empty result, not a partial clip.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    QFile out(file);
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

QByteArray clipPosterPng(QRgb ground, QRgb ball, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(ground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(ball));
    // The radius is a tenth of the height, 48 at 480, with the ball resting in the middle.
    const int r = size.height() / 10;
    p.drawEllipse(QPoint(size.width() / 2, size.height() / 2), r, r);
    p.end();
    return encode(image, "PNG");
}

QByteArray brokenVideo()
{
    // Noise from a fixed seed: no container's signature, the same bytes each run.
    QByteArray bytes(8192, Qt::Uninitialized);
    // A xorshift generator: the seed must not be zero, or every byte would be zero.
    quint32 x = 0x2545f491u;
    for (char &c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x >> 24);
    }
    return bytes;
}

QByteArray captchaPng(const QString &code)
{
    QImage image(120, 44, QImage::Format_RGB32);
    image.fill(QColor(238, 242, 248));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The lines run from y = 8 to 40 for the first and 36 to 16 for the last, so they cross. They
    // are drawn before the text, which stays readable on top.
    for (int i = 0; i < 5; ++i) {
        p.setPen(QPen(QColor::fromHsv(i * 70, 90, 200), 2));
        p.drawLine(0, 8 + i * 7, 120, 40 - i * 6);
    }
    QFont font;
    font.setPixelSize(28);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(40, 60, 110));
    p.drawText(image.rect(), Qt::AlignCenter, code);
    p.end();
    return encode(image, "PNG");
}

} // namespace demo
