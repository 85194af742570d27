#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Keeps at most one text selection visible in the chat: every press over the message
// list asks every selectable text to drop its selection.
class ChatSelectionManager final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static ChatSelectionManager *instance();

    // Tells every current listener to clear (delivered after this returns, so the pressed
    // bubble sees its own press first), then closes whatever popup menu is open.
    static void clearSelection();
    // Sends clearSelection for every mouse press inside `area` (the message list), for as
    // long as the area lives.
    static void watchPresses(QWidget *area);

signals:
    void onClear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    QList<QPointer<QWidget>> _areas;
    const QEvent *_lastPress = nullptr;
    quint64 _lastPressTime = 0;
};
