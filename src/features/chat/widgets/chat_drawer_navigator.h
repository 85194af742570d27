#pragma once

#include <QString>
#include <QWidget>

class DesktopNestedNavigator;

// The page stack inside the chat's end drawer. Pages opened from a page in it
// stay in it; keyboard focus does not leave it.
class ChatDrawerNavigator final : public QWidget {
    Q_OBJECT
public:
    explicit ChatDrawerNavigator(const QString &rootLocation, QWidget *parent = nullptr);

    [[nodiscard]] QString rootLocation() const { return _root; }
    [[nodiscard]] DesktopNestedNavigator *navigator() const { return _navigator; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QString _root;
    DesktopNestedNavigator *_navigator = nullptr;
};
