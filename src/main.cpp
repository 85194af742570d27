#include "app/main_window.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>

#include <cstring>
#include <memory>

namespace {

// Stands in for the meeting window until it exists: right title, size and surface.
std::unique_ptr<QWidget> makeMeetingPlaceholder(const QJsonObject &params)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Orvane会议 - 会议号: ") + json::text(params.value(QLatin1String("roomId"))));
    window->setMinimumSize(800, 600);
    window->resize(1200, 800);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFF171822u));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    centerOnCursorScreen(*window);
    return window;
}

} // namespace

int main(int argc, char *argv[])
{
    setDebugSink(DebugSink{});
    installDiscardingMessageHandler();

    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    QApplication app(argc, argv);

    if (argc > 1 && std::strcmp(argv[1], "multi_window") == 0) {
        const QJsonDocument doc = QJsonDocument::fromJson(argc > 2 ? QByteArray(argv[2]) : QByteArray());
        if (!doc.isObject())
            return 0;
        auto meeting = makeMeetingPlaceholder(doc.object());
        meeting->show();
        return app.exec();
    }

    MainWindow window;
    window.show();
    return app.exec();
}
