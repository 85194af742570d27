/*
 * Takes a screenshot of a region the user picks, saves it as a PNG and puts it on the clipboard. A
 * capture first reserves an empty temporary file, then gets a picture of the desktop from the
 * portal or, without one, by grabbing the screens. An overlay lets the user choose the region,
 * which is cut out and written over the reserved file. Cancelling and failing look the same to the
 * caller: no path, with failures also logged.
 */
#include "shared/services/desktop_screenshot_util.h"

#include "core/common/debug_print.h"
#include "core/common/signal_wait.h"
#include "shared/services/desktop_clipboard_util.h"
#include "shared/services/screenshot_portal.h"
#include "shared/services/screenshot_region_overlay.h"

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

#include <stdexcept>

namespace {

// Empty by default, in which case captureScreen() runs the built-in region selection.
DesktopScreenshotUtil::CaptureFacility &facility()
{
    static DesktopScreenshotUtil::CaptureFacility f;
    return f;
}

// The free name the screenshot goes to; reserved so no other call takes it.
QString reserveTarget()
{
    // Writing no bytes creates the file at size zero; captureScreen() later takes that size as the
    // sign that no picture was written.
    const QString path = DesktopClipboardUtil::writeNewTempFile(QStringLiteral("screenshot_"), {});
    if (path.isEmpty())
        throw std::runtime_error("no temporary file");
    return path;
}

// Every screen together, in logical pixels.
QRect virtualDesktop()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        throw std::runtime_error("no screen");
    // Screens may lie left of or above the origin: 1920x1080 at (0,0) with 1280x1024 at (-1280,0)
    // gives 3200x1080 starting at (-1280,0).
    QRect area;
    for (QScreen *screen : screens)
        area = area.united(screen->geometry());
    return area;
}

QImage grabScreens(const QRect &virtualArea)
{
    QImage desktop(virtualArea.size(), QImage::Format_RGB32);
    // Screens of unequal size leave parts of the rectangle uncovered, and a new QImage starts with
    // undefined pixels.
    desktop.fill(Qt::black);
    {
        // The painter ends with this block, before the image it draws on is returned.
        QPainter painter(&desktop);
        for (QScreen *screen : QGuiApplication::screens()) {
            const QPixmap shot = screen->grabWindow(0);
            if (shot.isNull())
                throw std::runtime_error("screen grab failed");
            // Moves desktop positions to image positions: with the area starting at x = -1280, a
            // screen at x = 0 is drawn at x = 1280. The target has the logical size, so a denser
            // shot is scaled to fit.
            painter.drawPixmap(QRect(screen->geometry().topLeft() - virtualArea.topLeft(), screen->geometry().size()),
                               shot);
        }
    }
    return desktop;
}

// The user's region of the picture, saved to the target; nothing when cancelled.
QCoro::Task<std::optional<QString>> pickRegion(QImage desktop, QRect virtualArea, QString targetPath)
{
    // The overlay can be destroyed during the wait; the guarded pointer then turns null and the
    // deletion below is skipped.
    QPointer<ScreenshotRegionOverlay> overlay = new ScreenshotRegionOverlay(desktop, virtualArea);
    overlay->show();
    overlay->activateWindow();
    const QRect region = (co_await waitForSignal(overlay.data(), &ScreenshotRegionOverlay::finished)).value_or(QRect());
    if (overlay)
        overlay->deleteLater();
    if (region.isEmpty())
        co_return std::nullopt;
    // The region is used directly as pixels of this picture, so the overlay has to report it in
    // the picture's coordinates.
    if (!desktop.copy(region).save(targetPath, "PNG"))
        throw std::runtime_error("saving the screenshot failed");
    co_return targetPath;
}

} // namespace

void DesktopScreenshotUtil::setCaptureFacility(CaptureFacility f)
{
    facility() = std::move(f);
}

QCoro::Task<std::optional<QString>> DesktopScreenshotUtil::grabWithRegionSelection(QString targetPath)
{
    const QRect area = virtualDesktop();
    // Where the compositor keeps the screen to itself (Wayland) only the portal can read it.
    const ScreenshotPortal portal;
    QImage desktop;
    const bool portalAvailable = co_await portal.isAvailable();
    if (portalAvailable) {
        std::optional<QImage> shot = co_await portal.capture();
        // No picture from the portal ends the capture as cancelled; the screen grab is not tried
        // in its place.
        if (!shot)
            co_return std::nullopt;
        desktop = std::move(*shot);
    } else {
        desktop = grabScreens(area);
    }
    co_return co_await pickRegion(std::move(desktop), area, std::move(targetPath));
}

QCoro::Task<std::optional<QString>> DesktopScreenshotUtil::captureScreen()
{
    try {
        const QString target = reserveTarget();
        std::optional<QString> captured;
        try {
            auto task = facility() ? facility()(target) : grabWithRegionSelection(target);
            captured = co_await std::move(task);
        } catch (const std::exception &e) {
            // There is no external snipping tool to fall back to on this platform.
            debugPrint(QStringLiteral("屏幕截图异常: ") + QString::fromUtf8(e.what()));
            captured.reset();
        }
        // The returned path is checked on disk, so a capture that names a missing or empty file
        // counts as none.
        const QFileInfo info(captured.value_or(QString()));
        if (!captured || !info.isFile() || info.size() <= 0) {
            // The reserved empty file is ours: do not leave it behind.
            if (QFileInfo(target).size() == 0)
                QFile::remove(target);
            co_return std::nullopt;
        }
        // A file that does not decode leaves the clipboard as it was, yet its path is still
        // returned.
        const QImage image(*captured);
        if (!image.isNull())
            QGuiApplication::clipboard()->setImage(image);
        co_return captured;
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("屏幕截图异常: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}
