// The system's sound library itself, asked for a device that does not exist: it writes
// its failure to the terminal, until the client quiets it.
#include "core/common/sound_library_quiet.h"

#include <QByteArray>
#include <QTest>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using PcmOpen = int (*)(void **, const char *, int, int);

// What opening a missing playback device wrote to stderr.
QByteArray stderrOfAFailedOpen()
{
    void *library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    auto open = library ? reinterpret_cast<PcmOpen>(dlsym(library, "snd_pcm_open")) : nullptr;
    if (!open)
        return "no library";
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "no pipe";
    ::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    void *pcm = nullptr;
    const int result = open(&pcm, "orvane_no_such_device", 0 /* playback */, 0);
    ::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(pipeEnds[1]);
    ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    QByteArray out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    ::close(pipeEnds[0]);
    return result < 0 ? out : QByteArray("opened");
}

} // namespace

class TestSoundLibraryQuiet final : public QObject {
    Q_OBJECT

private slots:
    void failuresReachTheTerminalOnlyUntilQuieted()
    {
        void *library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (!library)
            QSKIP("no sound library on this machine");
        const QByteArray before = stderrOfAFailedOpen();
        QVERIFY2(before.contains("orvane_no_such_device"), before.constData());
        quietSoundLibrary();
        const QByteArray after = stderrOfAFailedOpen();
        QVERIFY2(after.isEmpty(), after.constData());
    }
};

QTEST_GUILESS_MAIN(TestSoundLibraryQuiet)
#include "test_sound_library_quiet.moc"
