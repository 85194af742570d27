#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class ChatDrawerNavigator;

// The desktop chat's end drawer over its page: a scrim and, along the end
// edge, a fresh page stack each time it opens. A tap on the scrim closes it.
class ChatEndDrawer final : public QWidget {
    Q_OBJECT
public:
    explicit ChatEndDrawer(QWidget *parent);

    // Shows the drawer with a new stack rooted at the location; an open one starts over.
    void open(const QString &rootLocation);
    void closeDrawer();
    [[nodiscard]] bool isOpen() const { return isVisible(); }
    [[nodiscard]] ChatDrawerNavigator *navigator() const { return _navigator; }
    [[nodiscard]] QRect panelRect() const;

signals:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void _place();

    QPointer<ChatDrawerNavigator> _navigator;
};
