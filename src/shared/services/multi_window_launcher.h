#pragma once

#include <QString>

// Opens this program again as a second window of its own: started with "multi_window" and one
// argument text, directly (never through a shell), shown at launch. Tests install a stand-in.
class MultiWindowLauncher {
public:
    virtual ~MultiWindowLauncher() = default;

    // False when the window's program could not be started.
    virtual bool createWindow(const QString &argumentsText) = 0;

    [[nodiscard]] static MultiWindowLauncher &instance();
    // Null puts the real one back.
    static void installInstance(MultiWindowLauncher *launcher);
};

// The real launcher: the given program (this one's own by default) as a detached process.
class ProcessWindowLauncher final : public MultiWindowLauncher {
public:
    ProcessWindowLauncher();
    explicit ProcessWindowLauncher(QString program);

    bool createWindow(const QString &argumentsText) override;

private:
    QString _program;
};
