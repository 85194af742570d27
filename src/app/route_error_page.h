#pragma once

#include <QWidget>

class QLabel;

// Shown for a location no route can build.
class RouteErrorPage final : public QWidget {
    Q_OBJECT
public:
    explicit RouteErrorPage(const QString &failure, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const;

private:
    QLabel *_label;
};
