// The main of an end-to-end test that walks its road in both themes.
#pragma once

#include <QApplication>
#include <QTest>

namespace e2e {

// Test is built with switchTheme: false keeps the theme the client starts in, true has the sign-in
// card switch it. Each run has a client of its own; the failures of both are summed.
template<typename Test>
int runInBothThemes(int &argc, char *argv[])
{
    QApplication app(argc, argv);
    int failures = 0;
    for (const bool switchTheme : {false, true}) {
        Test test(switchTheme);
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures;
}

} // namespace e2e
