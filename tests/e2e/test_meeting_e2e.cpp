// Meetings from the running client on a virtual X display against the demo service, whose
// account holds no meeting membership at first. In a group chat's attachment panel the meeting
// entry opens the meeting home; creating a meeting asks to buy a plan, and the membership page
// buys one with the pay password typed into its sheet; creating again confirms the bought size
// and a second program opens the meeting window on the service's page, the room in its title;
// joining by the room's number opens another. The pay password shows in no output of the
// client. Every step is photographed, once in each theme.
#include "demo/demo_world.h"
#include "e2e_themes.h"
#include "e2e_two_clients.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

namespace {

constexpr int kNarrowWidth = 560;
// The meeting home's membership banner and the join button, each of one colour.
constexpr QRgb kBanner = 0xE3F0FF;
constexpr QRgb kJoinBlue = 0x1E88E5;
// The membership page's buy button.
constexpr QRgb kGold = 0xE8C06A;
// What the demo sells second, and how many it lets into a meeting.
constexpr int kPlanIndex = 1;
const QByteArray kPlanId = "12";
constexpr int kPlanSize = 500;

const demo::Group &team()
{
    return demo::world().groups.first();
}

} // namespace

class TestMeetingE2e final : public QObject {
    Q_OBJECT
public:
    explicit TestMeetingE2e(bool switchTheme)
        : _switchTheme(switchTheme)
    {
    }

private:
    bool _switchTheme;
    e2e::Service _service;
    e2e::Client _client;
    QByteArray _clientOutput;
    e2e::Window _window;
    QString _theme;
    QByteArray _room;
    QList<qint64> _meetingPids;

    void save(const QString &step)
    {
        QVERIFY2(e2e::saveScreen(QStringLiteral("e2e_meeting_") + _theme + QLatin1Char('_') + step), qPrintable(step));
    }
    [[nodiscard]] QByteArray serviceLines() { return _service.out.all(); }
    [[nodiscard]] int profileReads() { return int(serviceLines().count("PROFILE ")); }

    [[nodiscard]] QRect g() const { return _window.geometry; }
    [[nodiscard]] QPoint dialogPoint(QPoint fromCentre) const { return g().center() + fromCentre; }

    // The visible meeting windows of this room, each its own program.
    [[nodiscard]] static QStringList meetingWindows(const QByteArray &room)
    {
        const QString ids = e2e::xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--name"), QStringLiteral("会议号: ") + QString::fromLatin1(room)});
        return ids.isEmpty() ? QStringList() : ids.split(QLatin1Char('\n'));
    }

    // Waits for one more meeting window of the room than there were, and for its page to be asked for.
    void expectMeetingWindow(int before, const char *step)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(meetingWindows(_room).size() == before + 1, serviceLines().constData(), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(serviceLines().count("MEETING_PAGE " + _room) >= before + 1, serviceLines().constData(),
                                  60000);
        const QString id = meetingWindows(_room).last();
        const qint64 pid = e2e::xdotool({QStringLiteral("getwindowpid"), id}).toLongLong();
        QVERIFY(pid > 0);
        QVERIFY(pid != _client.process.processId());
        if (!_meetingPids.contains(pid))
            _meetingPids << pid;
        // The page has had time to draw.
        QTest::qWait(2500);
        save(QString::fromLatin1(step));
    }

    void closeMeetingWindows()
    {
        for (const qint64 pid : std::as_const(_meetingPids))
            ::kill(pid_t(pid), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(meetingWindows(_room).isEmpty(), 15000);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(_service.start({QStringLiteral("demo")}));
        const QString settings = e2e::demoSettings(_service);
        QVERIFY(!settings.isEmpty());
        // Everything the client and the meeting programs it starts print is kept, and shown as it comes.
        connect(&_client.process, &QProcess::readyRead, this, [this] {
            const QByteArray chunk = _client.process.readAll();
            _clientOutput += chunk;
            std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stderr);
        });
        QVERIFY(_client.start(_switchTheme ? QStringLiteral("e2e-meeting-switched") : QStringLiteral("e2e-meeting"),
                              _service, settings, QProcess::MergedChannels));
        e2e::Window window;
        e2e::signInAtLeft(_client.process, _service, _switchTheme, window);
        if (QTest::currentTestFailed())
            return;
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(e2e::findColour(shot = e2e::grabScreen(), team().colour).has_value(), 20000);
        _theme = e2e::themeAt(shot, window.geometry.center());
        // The meeting entry is in the narrow composer's attachment panel.
        e2e::resize(window, {kNarrowWidth, window.geometry.height()});
        QTRY_COMPARE_WITH_TIMEOUT(e2e::findWindowOf(_client.process.processId())->geometry.width(), kNarrowWidth, 5000);
        _window = *e2e::findWindowOf(_client.process.processId());
    }

    void cleanupTestCase()
    {
        for (const qint64 pid : std::as_const(_meetingPids))
            ::kill(pid_t(pid), SIGKILL);
        e2e::stop(_client.process);
        _service.stop();
    }

    // The team's chat, its attachment panel, and the panel's meeting entry.
    void openTheMeetingHome()
    {
        std::optional<QPoint> row;
        QTRY_VERIFY_WITH_TIMEOUT((row = e2e::findColour(e2e::grabScreen(), team().colour)).has_value(), 10000);
        e2e::click(*row + QPoint(80, 0));
        QTest::qWait(2000);
        save(QStringLiteral("chat"));
        // The composer's last button, 28 square, 12 in from the right and 8 up.
        e2e::click(QPoint(g().right() - 12 - 14, g().bottom() - 8 - 14));
        QTest::qWait(800);
        save(QStringLiteral("panel"));
        // The panel's fourth cell, the first row's last.
        e2e::click(QPoint(g().left() + kMeetingEntry.x(), g().bottom() - kPanelHeight + kMeetingEntry.y()));
        QTRY_VERIFY_WITH_TIMEOUT(e2e::findColour(e2e::grabScreen(), kBanner).has_value(), 10000);
        QTest::qWait(600);
        save(QStringLiteral("home"));
    }

    // Without a membership the service grants no one: the upgrade dialog leads to the membership page.
    void createAsksForMembership()
    {
        const QPoint banner = *e2e::findColour(e2e::grabScreen(), kBanner);
        const int reads = profileReads();
        e2e::click(banner + QPoint(0, kBannerToCreate));
        QTRY_VERIFY2_WITH_TIMEOUT(profileReads() > reads, serviceLines().constData(), 10000);
        QTest::qWait(1000);
        save(QStringLiteral("upgrade_dialog"));
        QVERIFY2(_service.out.startingWith("MEETING_CREATED").isEmpty(), serviceLines().constData());
        e2e::click(dialogPoint(kDialogConfirm));
        QTRY_VERIFY_WITH_TIMEOUT(e2e::findColour(e2e::grabScreen(), kGold).has_value(), 10000);
        QTest::qWait(1000);
        save(QStringLiteral("member"));
        // Membership is sold on a dark page in either theme: the gap between the first two plans is its ground.
        const QPoint gap(g().center().x(), g().top() + kFirstPlanY + kPlanStep / 2);
        QVERIFY2(QColor(e2e::grabScreen().pixel(gap)).lightness() < 80, qPrintable(_theme));
    }

    // The second plan, the agreement, the buy button; the sheet takes the six digits from the keyboard.
    void buyAPlan()
    {
        // The buy button, the gold along the page's foot.
        const QRect foot(g().left(), g().bottom() - 61, g().width(), 62);
        const std::optional<QPoint> found = e2e::findColour(e2e::grabScreen().copy(foot), kGold);
        QVERIFY(found);
        const QPoint buy = *found + foot.topLeft();
        e2e::click(QPoint(g().left() + 60, g().top() + kFirstPlanY + kPlanIndex * kPlanStep));
        QTest::qWait(300);
        e2e::click(QPoint(g().left() + 16 + 9, buy.y() - 23 - 10 - 9));
        QTest::qWait(300);
        save(QStringLiteral("member_chosen"));
        e2e::click(buy);
        QTest::qWait(1200);
        save(QStringLiteral("pay_sheet"));
        const int reads = profileReads();
        e2e::typeText(QLatin1String(demo::kPayPassword));
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("MEETING_VIP_BOUGHT " + kPlanId + ' '
                                                   + QByteArray::number(demo::world().self.id)),
                                  serviceLines().constData(), 10000);
        // "购买成功", and the profile read again: the card shows the membership's end.
        QTRY_VERIFY2_WITH_TIMEOUT(profileReads() > reads, serviceLines().constData(), 10000);
        QTest::qWait(400);
        save(QStringLiteral("bought"));
    }

    // Back on the home page, creating confirms the bought size, and the meeting's window opens.
    void createAMeeting()
    {
        e2e::click(QPoint(g().left() + 28, g().top() + 28));
        QTRY_VERIFY_WITH_TIMEOUT(e2e::findColour(e2e::grabScreen(), kBanner).has_value(), 10000);
        const QPoint banner = *e2e::findColour(e2e::grabScreen(), kBanner);
        e2e::click(banner + QPoint(0, kBannerToCreate));
        QTest::qWait(1200);
        save(QStringLiteral("create_dialog"));
        e2e::click(dialogPoint(kDialogConfirm));
        const QByteArray created = "MEETING_CREATED ";
        QTRY_VERIFY2_WITH_TIMEOUT(!_service.out.startingWith(created).isEmpty(), serviceLines().constData(), 10000);
        const QList<QByteArray> parts = _service.out.startingWith(created).split(' ');
        QCOMPARE(parts.value(2), QByteArray::number(kPlanSize));
        _room = parts.value(1);
        expectMeetingWindow(0, "created_window");
    }

    // The room's number typed on the home page joins the same meeting in one more window.
    void joinByNumber()
    {
        const std::optional<e2e::Window> main = e2e::findWindowOf(_client.process.processId());
        QVERIFY(main);
        // No window manager raises it: the meeting window stands over it until told.
        e2e::xdotool({QStringLiteral("windowraise"), main->id});
        e2e::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main->id});
        QTest::qWait(500);
        const QPoint join = *e2e::findColour(e2e::grabScreen().copy(g()), kJoinBlue) + g().topLeft();
        e2e::click(join - QPoint(0, 23 + 12 + 22));
        e2e::typeText(QString::fromLatin1(_room));
        QTest::qWait(300);
        save(QStringLiteral("room_typed"));
        e2e::click(join);
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("MEETING_JOINED " + _room), serviceLines().constData(), 10000);
        expectMeetingWindow(1, "joined_window");
        closeMeetingWindows();
    }

    // The six digits went to the service in the purchase's query and nowhere the client writes.
    void thePayPasswordStaysUnwritten()
    {
        _client.process.waitForReadyRead(200);
        QVERIFY2(!_clientOutput.contains(demo::kPayPassword), _clientOutput.constData());
    }

private:
    // Measured from the screenshots of each step.
    static constexpr int kPanelHeight = 280;
    static inline const QPoint kMeetingEntry{481, 71};
    static constexpr int kBannerToCreate = 139;
    static inline const QPoint kDialogConfirm{70, 60};
    static constexpr int kFirstPlanY = 278;
    static constexpr int kPlanStep = 116;
};

int main(int argc, char *argv[])
{
    return e2e::runInBothThemes<TestMeetingE2e>(argc, argv);
}

#include "test_meeting_e2e.moc"
