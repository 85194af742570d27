#include "app/meeting_window.h"

#include "app/main_window.h"
#include "core/common/json_read.h"

#include <QJsonDocument>
#include <QPalette>

std::optional<QJsonObject> MeetingWindowApp::parseArguments(const QByteArray &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::unique_ptr<QWidget> MeetingWindowApp::create(const QJsonObject &arguments)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Orvane会议 - 会议号: ") + json::text(arguments.value(QLatin1String("roomId"))));
    window->resize(1200, 800);
    window->setMinimumSize(800, 600);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kSurfaceColor));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    centerOnCursorScreen(*window);
    return window;
}
