#pragma once

#include "shared/navigation/page_navigation.h"

#include <QWidget>

class QLabel;
class QPushButton;

// Shown for a location no route can build. Its button pops back to the page
// beneath, or goes home when there is none.
class RouteErrorPage final : public QWidget {
    Q_OBJECT
public:
    RouteErrorPage(const QString &failure, PageNavigation navigation, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const;
    [[nodiscard]] QPushButton *backButton() const { return _back; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    [[nodiscard]] bool canPop() const;
    void back();

    PageNavigation _nav;
    QLabel *_label;
    QPushButton *_back;
};
