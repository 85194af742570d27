#pragma once

#include "support/wait_for.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QWidget>

namespace testing {

// The file dialog the code under test opened, once it shows; null when none shows in time.
inline QPointer<QFileDialog> shownFileDialog()
{
    QPointer<QFileDialog> dialog;
    (void)turnUntil([&]() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                dialog = d;
        return !dialog.isNull();
    });
    return dialog;
}

} // namespace testing
