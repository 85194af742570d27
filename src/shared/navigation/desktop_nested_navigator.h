#pragma once

#include "shared/navigation/navigation_result.h"
#include "shared/navigation/responsive_util.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// The page stack of one desktop detail pane. It is keyed by its location: a
// new location replaces the whole stack instead of pushing onto it.
class DesktopNestedNavigator final : public QWidget, public PageNavigator {
    Q_OBJECT
public:
    static constexpr int kMaxPageWidth = 420;

    explicit DesktopNestedNavigator(const QString &location, QWidget *parent = nullptr);
    ~DesktopNestedNavigator() override;

    [[nodiscard]] QString location() const { return _location; }
    // The same location keeps the stack; another one rebuilds it from its first page.
    void setLocation(const QString &location);

    // Pushes the resolver's page of a location (an empty one falls back to the
    // pane's location); completes with the result it is popped with.
    QCoro::Task<QVariant> push(QString location, QVariant extra = {});
    // Pushes a page built elsewhere; the navigator owns it.
    QCoro::Task<QVariant> pushPage(QWidget *page);
    // Puts the resolver's page of a location in place of the top page; whoever
    // awaits the top page awaits the new one.
    void replace(const QString &location, const QVariant &extra = {});

    [[nodiscard]] bool canPop() const override;
    void pop(const QVariant &result) override;

    [[nodiscard]] int depth() const { return int(_pages.size()); }
    [[nodiscard]] QWidget *currentPage() const;

signals:
    void stackChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Tab and Shift+Tab stay inside the pane's top page.
    bool focusNextPrevChild(bool next) override;

private:
    struct Entry {
        QPointer<QWidget> page;
        QPointer<NavigationResult> result;
    };
    void rebuild();
    void place(QWidget *page);
    void discardAll();

    QString _location;
    QList<Entry> _pages;
};
