/*
 * Declares a contact list row and the presence-dot wrapper that holds its avatar. ContactTile
 * receives its Data and tap callback through the constructor and offers no setter, so new data
 * means a new tile. The status text is worked out from the stored flags on each call and is not
 * kept as a separate field.
 */
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class OrvaneAvatar;
class VipNameText;

// A child with a presence dot over its bottom-right corner.
class OnlineStatusBadge final : public QWidget {
    Q_OBJECT
public:
    // Three adjacent bools and two adjacent doubles convert silently, so a swapped pair of
    // arguments still compiles.
    OnlineStatusBadge(QWidget *child, bool hideDot, bool isOnline, bool isBusy, double dotSize, double borderWidth,
                      QWidget *parent = nullptr);

    [[nodiscard]] QColor dotColor() const;
    [[nodiscard]] QWidget *child() const { return _child; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // QPointer turns null when the child is destroyed, so child() can return null later on.
    QPointer<QWidget> _child;
    bool _hideDot;
    bool _online;
    bool _busy;
    double _dot;
    double _border;
};

// A row of the contact list: avatar with presence, name with badges, status and detail.
class ContactTile final : public QWidget {
    Q_OBJECT
public:
    struct Data {
        QString avatarUrl;
        QString frame;
        QString name;
        bool isOnline = false;
        bool isBusy = false;
        QString detail;
        bool isSelected = false;
        bool isBlocked = false;
        int vipLevel = 0;
        bool isLiang = false;
        bool isOfficial = false;
    };

    ContactTile(Data data, std::function<void()> onTap, QWidget *parent = nullptr);

    // "已拉黑", "忙碌", "在线" or "离线".
    [[nodiscard]] static QString statusWord(bool blocked, bool busy, bool online);
    // The flags must go in the order blocked, busy, online; all three are plain bools.
    [[nodiscard]] QString statusText() const { return statusWord(_data.isBlocked, _data.isBusy, _data.isOnline); }
    [[nodiscard]] QSize sizeHint() const override { return {320, 64}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Data _data;
    std::function<void()> _onTap;
    OnlineStatusBadge *_avatar;
    VipNameText *_title;
};
