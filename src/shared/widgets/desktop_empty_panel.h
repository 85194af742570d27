#pragma once

#include <QString>
#include <QWidget>

class EmptyState;

// The placeholder of an empty desktop detail pane.
class DesktopEmptyPanel final : public QWidget {
    Q_OBJECT
public:
    DesktopEmptyPanel(QString imagePath, QString title, QString hint, QWidget *parent = nullptr);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString hint() const;
    // False when the picture could not be loaded and the drawn icon stands in.
    [[nodiscard]] bool hasPicture() const;

private:
    EmptyState *_state;
};
