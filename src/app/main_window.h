#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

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

    // Runs before the window really closes (the orderly release of the link and
    // the database); the close goes ahead once it has finished, whatever it met.
    using ExitCleanup = std::function<QCoro::Task<>()>;
    void setExitCleanup(ExitCleanup cleanup) { _exitCleanup = std::move(cleanup); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QStackedWidget *_pages;
    ExitCleanup _exitCleanup;
    enum class ExitState { Running, CleaningUp, Done };
    ExitState _exitState = ExitState::Running;
};
