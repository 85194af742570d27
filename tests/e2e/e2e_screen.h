// The X server side of the end-to-end runs: pictures of the whole screen,
// colours found on it, and pointer and key input sent to the client's windows,
// its file dialog among them.
#pragma once

#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cstdlib>
#include <optional>

namespace e2e {

inline QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Saves the whole screen; false when nothing but one colour was drawn.
inline bool saveScreen(const QString &name, QImage *shot = nullptr)
{
    const QImage image = grabScreen();
    if (image.isNull())
        return false;
    if (shot)
        *shot = image;
    const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 9)
        for (int x = 0; x < image.width() && !varied; x += 9)
            varied = image.pixel(x, y) != first;
    return image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")) && varied;
}

// The centre of the pixels of exactly this colour, when there are at least
// minPixels of them (an avatar of 44 by 44 has well over a thousand).
inline std::optional<QPoint> findColour(const QImage &image, QRgb colour, int minPixels = 400)
{
    qint64 sx = 0;
    qint64 sy = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                sx += x;
                sy += y;
                ++n;
            }
    }
    if (n < minPixels)
        return std::nullopt;
    return QPoint(int(sx / n), int(sy / n));
}

// "light" or "dark", from the lightness of the screen at a point of the theme's own ground.
inline QString themeAt(const QImage &shot, QPoint at)
{
    return QColor(shot.pixel(at)).lightness() > 128 ? QStringLiteral("light") : QStringLiteral("dark");
}

inline int countColour(const QImage &image, const QRect &area, QRgb colour)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
    return n;
}

inline QString xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(10000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The client's main window, and where it is; empty while it is not shown.
struct Window {
    QString id;
    QRect geometry;
};

inline std::optional<Window> windowOf(const QString &id);

inline std::optional<Window> findWindow()
{
    return windowOf(xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             QStringLiteral("^Orvane$")})
                        .section(QLatin1Char('\n'), 0, 0));
}

// The main window of one client among several on the display.
inline std::optional<Window> findWindowOf(qint64 pid)
{
    return windowOf(xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                             QStringLiteral("^Orvane$")})
                        .section(QLatin1Char('\n'), 0, 0));
}

inline std::optional<Window> windowOf(const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    int values[4] = {-1, -1, -1, -1};
    const char *keys[4] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
    for (const QString &line : shell.split(QLatin1Char('\n')))
        for (int i = 0; i < 4; ++i)
            if (line.startsWith(QLatin1String(keys[i])))
                values[i] = line.mid(int(qstrlen(keys[i]))).toInt();
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return Window{id, QRect(values[0], values[1], values[2], values[3])};
}

// The client's other window: the file dialog it opened; empty while there is none. Its main window is
// asked for afresh, as it may have been made anew for an OpenGL picture.
inline QString dialogWindowOf(qint64 pid)
{
    const std::optional<Window> main = findWindowOf(pid);
    if (!main)
        return {};
    const QString ids = xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--pid"), QString::number(pid), QStringLiteral("")});
    for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (id == main->id)
            continue;
        if (const std::optional<Window> w = windowOf(id); w && w->geometry.width() > 300)
            return id;
    }
    return {};
}

// Where the pointer is; nothing when it cannot be read.
inline std::optional<QPoint> pointerAt()
{
    int x = -1;
    int y = -1;
    for (const QString &line : xdotool({QStringLiteral("getmouselocation"), QStringLiteral("--shell")}).split(u'\n')) {
        if (line.startsWith(QLatin1String("X=")))
            x = line.mid(2).toInt();
        else if (line.startsWith(QLatin1String("Y=")))
            y = line.mid(2).toInt();
    }
    return x >= 0 && y >= 0 ? std::optional<QPoint>(QPoint(x, y)) : std::nullopt;
}

// The xdotool words that move the pointer to a point and wait until it is there. A synced
// move to where the pointer already rests never returns, so then there are none.
inline QStringList moveWords(QPoint at)
{
    if (pointerAt() == at)
        return {};
    return {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y())};
}

inline void moveTo(QPoint at)
{
    if (const QStringList words = moveWords(at); !words.isEmpty())
        xdotool(words);
}

// The pointer rests a moment first, so the client sees it enter and hover
// before the press, as it would a hand.
inline void click(QPoint at, int button = 1)
{
    xdotool(moveWords(at) + QStringList{QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("click"),
                                        QString::number(button)});
}

inline void typeText(const QString &text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

inline void keys(const QStringList &names)
{
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + names);
}

// Text outside the keyboard's map reaches a busy client reliably only pasted: typing it
// remaps a spare key per character, and a client reading a key late reads the next map.
// The test process owns the clipboard, so it must keep turning its loop until the
// client has read it (the QTRY waits that follow do).
inline void pasteText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    keys({QStringLiteral("ctrl+v")});
}

// Notches of the wheel at a point of the screen; down for positive.
inline void wheel(QPoint at, int notches)
{
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("--repeat"), QString::number(std::abs(notches)), QStringLiteral("--delay"), QStringLiteral("40"),
             notches > 0 ? QStringLiteral("5") : QStringLiteral("4")});
}

inline void move(const Window &window, QPoint topLeft)
{
    xdotool({QStringLiteral("windowmove"), window.id, QString::number(topLeft.x()), QString::number(topLeft.y())});
}

// Without a window manager nothing holds a window to its minimum size, so
// this also reaches the narrow layouts of a window that never gets that narrow.
inline void resize(const Window &window, QSize size)
{
    xdotool({QStringLiteral("windowsize"), window.id, QString::number(size.width()), QString::number(size.height())});
}

// Types the path over the file name the client's dialog suggests and confirms it.
inline void chooseInDialog(qint64 pid, const QString &dialog, const QString &path)
{
    const std::optional<Window> box = windowOf(dialog);
    if (!box)
        return;
    // Keys go where the pointer is: into the file name field, 60 above the dialog's foot.
    click(QPoint(box->geometry.center().x(), box->geometry.bottom() - 60));
    keys({QStringLiteral("ctrl+a")});
    typeText(path);
    QTest::qWait(300);
    // The first Return may only take the field's completion.
    keys({QStringLiteral("Return")});
    QTest::qWait(600);
    if (!dialogWindowOf(pid).isEmpty())
        keys({QStringLiteral("Return")});
}

} // namespace e2e
