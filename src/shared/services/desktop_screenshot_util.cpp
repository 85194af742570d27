#include "shared/services/desktop_screenshot_util.h"

#include "core/common/debug_print.h"
#include "core/common/signal_wait.h"
#include "shared/services/desktop_clipboard_util.h"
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

DesktopScreenshotUtil::CaptureFacility &facility()
{
    static DesktopScreenshotUtil::CaptureFacility f;
    return f;
}

// The free name the screenshot goes to; reserved so no other call takes it.
QString reserveTarget()
{
    const QString path = DesktopClipboardUtil::writeNewTempFile(QStringLiteral("screenshot_"), {});
    if (path.isEmpty())
        throw std::runtime_error("no temporary file");
    return path;
}

} // namespace

void DesktopScreenshotUtil::setCaptureFacility(CaptureFacility f)
{
    facility() = std::move(f);
}

QCoro::Task<std::optional<QString>> DesktopScreenshotUtil::grabWithRegionSelection(QString targetPath)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        throw std::runtime_error("no screen");
    QRect virtualArea;
    for (QScreen *screen : screens)
        virtualArea = virtualArea.united(screen->geometry());
    QImage desktop(virtualArea.size(), QImage::Format_RGB32);
    desktop.fill(Qt::black);
    {
        QPainter painter(&desktop);
        for (QScreen *screen : screens) {
            const QPixmap shot = screen->grabWindow(0);
            if (shot.isNull())
                throw std::runtime_error("screen grab failed");
            painter.drawPixmap(QRect(screen->geometry().topLeft() - virtualArea.topLeft(), screen->geometry().size()),
                               shot);
        }
    }
    QPointer<ScreenshotRegionOverlay> overlay = new ScreenshotRegionOverlay(desktop, virtualArea);
    overlay->show();
    overlay->activateWindow();
    const QRect region = (co_await waitForSignal(overlay.data(), &ScreenshotRegionOverlay::finished)).value_or(QRect());
    if (overlay)
        overlay->deleteLater();
    if (region.isEmpty())
        co_return std::nullopt;
    if (!desktop.copy(region).save(targetPath, "PNG"))
        throw std::runtime_error("saving the screenshot failed");
    co_return targetPath;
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
        const QFileInfo info(captured.value_or(QString()));
        if (!captured || !info.isFile() || info.size() <= 0) {
            // The reserved empty file is ours: do not leave it behind.
            if (QFileInfo(target).size() == 0)
                QFile::remove(target);
            co_return std::nullopt;
        }
        const QImage image(*captured);
        if (!image.isNull())
            QGuiApplication::clipboard()->setImage(image);
        co_return captured;
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("屏幕截图异常: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}
