#pragma once

#include "features/profile/models/own_profile_values.h"

#include <QWidget>

class OverlayEntry;
class QPushButton;

// "我的等级": the user's card again with the level, its icons, the acceleration and the days
// to the next level. It asks the service nothing: every value comes from the caller.
class LevelDialog final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;

    explicit LevelDialog(const OwnProfileValues &values, QWidget *parent = nullptr);

    // Opens over the context's window; a tap outside or "我已知晓" closes it. Returns at once.
    static OverlayEntry *show(QWidget *context, const OwnProfileValues &values);

    [[nodiscard]] QPushButton *doneButton() const { return _done; }

private:
    QPushButton *_done = nullptr;
};
