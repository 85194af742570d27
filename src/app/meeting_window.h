#pragma once

#include <QByteArray>
#include <QCloseEvent>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QApplication;

// The meeting's own window: the meeting page's host and nothing else. However it closes, the
// screen share stops first.
class MeetingWindow final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingWindow(QWidget *parent = nullptr);

    // The page's host; null when the web view module could not be loaded.
    [[nodiscard]] QWidget *host() const { return _host; }
    void setHost(QWidget *host);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _stopThenClose();

    QWidget *_host = nullptr;
    bool _stopping = false;
    bool _stopped = false;
};

// The second window a meeting opens: the program started again with "multi_window" and one
// JSON text {"url", "roomId"}. It has no store, link, signed-in user or state container.
class MeetingWindowApp final {
public:
    // The argument text as an object; nothing when it is not a JSON object.
    [[nodiscard]] static std::optional<QJsonObject> parseArguments(const QByteArray &text);
    [[nodiscard]] static QString titleFor(const QJsonObject &arguments);

    // Before the application object exists: the page's action scheme.
    static void prepareProcess();
    // The window's look whatever the main window's: dark, in Chinese, toasts in this window.
    static void setUpApplication(QApplication &app);

    // The meeting's window, titled with the room, 1200 by 800, at least 800 by 600, centred on
    // the screen under the pointer, its host on the join URL.
    [[nodiscard]] static std::unique_ptr<MeetingWindow> create(const QJsonObject &arguments);
};
