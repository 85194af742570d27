#pragma once

#include "core/common/clock.h"
#include "features/group/models/group_settings_rules.h"
#include "shared/widgets/settings_form.h"

#include <QJsonObject>
#include <QWidget>

#include <functional>
#include <memory>

// One cell of the member grid: a member's avatar over their name, or an
// action square with its icon over its label.
class GroupMemberCell final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 48;
    static constexpr int kLongPressMs = 500;

    GroupMemberCell(const GroupGridCell &cell, QString frame, std::function<void()> onTap, QWidget *parent = nullptr);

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

    GroupGridCell::Kind _kind;
    QString _label;
    std::function<void()> _onTap;
    std::unique_ptr<ClockTimer> _longPress;
    bool _longPressed = false;
};

// Five columns of cells, 8 between columns and 6 between rows; as tall as its rows.
class GroupMemberGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 5;

    // cells empty: the ten-cell skeleton.
    GroupMemberGrid(const QList<QWidget *> &cells, QWidget *parent = nullptr);

    [[nodiscard]] bool isSkeleton() const { return _skeleton; }
    [[nodiscard]] int cellCount() const { return _count; }

private:
    bool _skeleton = false;
    int _count = 0;
};
