#pragma once

#include "core/common/clock.h"
#include "features/group/models/group_settings_rules.h"

#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QGridLayout;

// One cell of the member grid: a member's avatar over their name, or an
// action square with its icon over its label. The grid tells a kept cell its new content.
class GroupMemberCell final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 48;
    static constexpr int kLongPressMs = 500;

    GroupMemberCell(const GroupGridCell &cell, QString frame, std::function<void()> onTap, QWidget *parent = nullptr);

    // Repaints only when what it shows changed; a new avatar only when its picture, frame or name did.
    void setCell(const GroupGridCell &cell, const QString &frame);
    [[nodiscard]] GroupGridCell::Kind kind() const { return _kind; }
    [[nodiscard]] QString label() const { return _label; }
    [[nodiscard]] static QString actionLabel(GroupGridCell::Kind kind);
    [[nodiscard]] QSize sizeHint() const override { return {56, kAvatarSize + 4 + 18}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // A long press on a member's name copies it instead of tapping.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] QRect nameRect() const { return {0, kAvatarSize + 4, width(), 18}; }

    GroupGridCell::Kind _kind = GroupGridCell::Kind::member;
    QString _label;
    QStringList _avatarKey; // picture, frame, name of the avatar shown
    QWidget *_avatar = nullptr;
    std::function<void()> _onTap;
    std::unique_ptr<ClockTimer> _longPress;
    bool _longPressed = false;
};

// Five columns of cells, 8 between columns and 6 between rows; as tall as its rows.
class GroupMemberGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 5;

    // Starts as the ten-cell skeleton; onTap hears which cell was tapped.
    explicit GroupMemberGrid(std::function<void(const GroupGridCell &)> onTap, QWidget *parent = nullptr);

    // cells empty: the skeleton. The cells shown are kept and given their new content;
    // only the count's difference is created or removed. frames runs beside cells.
    void setCells(const QList<GroupGridCell> &cells, const QStringList &frames);
    [[nodiscard]] bool isSkeleton() const { return !_skeleton.isEmpty(); }
    [[nodiscard]] int cellCount() const { return int(_cells.size()); }

private:
    void showSkeleton();

    QGridLayout *_grid = nullptr;
    std::function<void(const GroupGridCell &)> _onTap;
    QList<GroupGridCell> _shown;
    QList<GroupMemberCell *> _cells;
    QList<QWidget *> _skeleton;
};
