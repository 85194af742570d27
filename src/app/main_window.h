#pragma once

#include <QWidget>

class QStackedWidget;

// Puts a top-level window in the middle of the screen under the mouse cursor
// (the primary screen when none is there), kept inside that screen's work area.
void centerOnCursorScreen(QWidget &window);

// The client's top-level window. Until the router arrives it holds an empty
// page area; it is the window toasts and services open over.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] QStackedWidget *pageArea() const { return _pages; }

private:
    QStackedWidget *_pages;
};
