#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Takes a screenshot into a temporary file and puts it on the clipboard.
class DesktopScreenshotUtil final {
public:
    // Captures into the target path; the file it wrote, or nothing when the
    // user cancelled. Throws when the capture itself fails.
    using CaptureFacility = std::function<QCoro::Task<std::optional<QString>>(QString targetPath)>;

    // The screenshot's path, or nothing. Never throws.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> captureScreen();

    // The default takes the screen from the desktop portal when the session bus has
    // one, else grabs every screen itself; either way the user then selects a
    // region on our own overlay.
    static void setCaptureFacility(CaptureFacility facility);
    [[nodiscard]] static QCoro::Task<std::optional<QString>> grabWithRegionSelection(QString targetPath);
};
