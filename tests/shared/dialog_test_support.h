#pragma once

#include "core/theme/app_themes.h"
#include "shared/widgets/overlay_layer.h"

#include <QCoroTask>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <optional>

namespace dialogtest {

// Keeps a dialog's answer once its task completes; the task must outlive the dialog.
template<typename T>
struct Answer {
    std::optional<T> value;
    bool done = false;
};

template<typename T>
QCoro::Task<> keep(QCoro::Task<T> task, Answer<T> *answer)
{
    answer->value = co_await std::move(task);
    answer->done = true;
}

inline QCoro::Task<> keepVoid(QCoro::Task<> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

inline OverlayEntry *topEntry(QWidget *window)
{
    OverlayLayer *layer = OverlayLayer::find(window);
    return layer ? layer->topEntry() : nullptr;
}

inline int openEntries(QWidget *window)
{
    OverlayLayer *layer = OverlayLayer::find(window);
    return layer ? int(layer->entries().size()) : 0;
}

inline void clickChild(QWidget *root, const QString &name)
{
    auto *button = root->findChild<QPushButton *>(name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

// A tap on the barrier, in the window's top-left corner.
inline void tapOutside(OverlayEntry *entry)
{
    QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(3, 3));
}

inline void applyTheme(QWidget *window, bool dark)
{
    window->setPalette((dark ? AppThemes::darkTheme() : AppThemes::lightTheme()).palette());
}

// The data rows of a screenshot test: one run per theme, read as QFETCH(bool, dark).
inline void addThemeRows()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

inline void saveShot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QVERIFY(window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

} // namespace dialogtest
