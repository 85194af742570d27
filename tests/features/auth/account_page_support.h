#pragma once

#include "core/theme/app_themes.h"
#include "shared/navigation/page_navigation.h"
#include "shared/widgets/overlay_layer.h"
#include "support/fake_service.h"

#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QStringList>
#include <QTest>
#include <QWidget>

// Where the account pages went: every go, push and pop in order.
struct NavRecorder {
    QStringList went;
    int pops = 0;
    bool canPop = false;

    [[nodiscard]] PageNavigation navigation()
    {
        PageNavigation nav;
        nav.go = [this](const QString &location) { went << QStringLiteral("go ") + location; };
        nav.push = [this](const QString &location) { went << QStringLiteral("push ") + location; };
        nav.pop = [this](const QVariant &) {
            ++pops;
            went << QStringLiteral("pop");
        };
        // Reads the field at call time, so a test can change it after handing the navigation out.
        nav.canPop = [this]() { return canPop; };
        return nav;
    }
};

// A request body as the service read it, whether or not it travelled encrypted.
inline QJsonObject bodyOf(const FakeRequest &request)
{
    if (const auto plain = request.decryptedJson())
        return plain->toObject();
    return request.json().toObject();
}

inline void saveAccountScreenshot(QWidget &w, const QString &name)
{
    const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // A failed QVERIFY returns from this helper only; the calling test runs on, already marked as
    // failed.
    QVERIFY(w.grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png")));
}

inline void applyTheme(bool dark)
{
    AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
}
