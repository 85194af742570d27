#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Going back on the desktop: Esc, the platform back key and the mouse's back
// button close what is on top of a window: its top dialog, popover or sheet, an
// open end drawer, else the top page of the stack the user is in. A window with
// nothing left to close stays as it is; leaving the program is never a way back.
class BackGesture final : public QObject {
    Q_OBJECT
public:
    // Lives as long as the window.
    explicit BackGesture(QWidget &window);

    // One step back, seen from the context (the focused widget, the one under the
    // pointer); false when nothing could go back.
    static bool goBack(QWidget *context);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> _window;
};
