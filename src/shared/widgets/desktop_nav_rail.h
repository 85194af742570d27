#pragma once

#include <QList>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// The badge text over a tab icon: nothing for 0, the count below 100, else "99+".
[[nodiscard]] QString tabBadgeText(qint64 count);

// One of the four tabs: the icon with its badge and the label, for the rail
// (64 by 64) or the narrow bar (76 wide).
class MainTabItem final : public QWidget {
    Q_OBJECT
public:
    enum class Style { rail, bar };

    MainTabItem(int index, QString label, Style style, QWidget *parent = nullptr);

    [[nodiscard]] int index() const { return _index; }
    [[nodiscard]] QString label() const { return _label; }
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return _selected; }
    void setBadgeCount(qint64 count);
    [[nodiscard]] QString badgeText() const { return tabBadgeText(_badge); }
    void setDot(bool dot);
    [[nodiscard]] bool hasDot() const { return _dot; }

    [[nodiscard]] QSize sizeHint() const override;

signals:
    void clicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void paintIcon(QPainter &p, const QRectF &box, const QColor &color) const;

    int _index;
    QString _label;
    Style _style;
    bool _selected = false;
    qint64 _badge = 0;
    bool _dot = false;
    QVariantAnimation _highlight;
    qreal _highlightValue = 0;
};

// The desktop layout's rail: the four tabs, and sign-out at its foot.
class DesktopNavRail final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 64;

    DesktopNavRail(int selectedIndex, std::function<void(int)> onTap, qint64 unreadCount, QWidget *parent = nullptr);

    void setSelectedIndex(int index);
    void setUnreadCount(qint64 count);
    void setContactBadgeCount(qint64 count);
    [[nodiscard]] MainTabItem *item(int index) const { return _items.value(index); }
    [[nodiscard]] QWidget *signOutButton() const { return _signOut; }

signals:
    void signOutRequested();

private:
    std::function<void(int)> _onTap;
    QList<MainTabItem *> _items;
    QWidget *_signOut;
};

// The names of the four tabs, in order.
[[nodiscard]] const QStringList &mainTabLabels();
