// The README's first command past its build: tools/launch with no service
// configured starts the demo service, the client signs in by the code that
// confirms itself, and the list shows the demo's conversations in order with
// their unread badges, at the desktop width and narrowed, in both themes.
// When the client is told to stop, the demo service ends with it. The contacts
// tab shows the demo's friends, the friend request it pushes and a friend's profile.
// A text typed into a friend's chat is confirmed and answered by the scripted friend.
#include "core/database/database_file.h"
#include "demo/demo_world.h"
#include "e2e_screen.h"
#include "e2e_support.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <optional>

namespace {

constexpr QRgb kBadgeRed = 0xff3b30;
// As many rows as both widths show whole.
constexpr int kRowsChecked = 6;
// The sign-in card is 480 by 560 in the middle of the window; its theme switch sits near its top left.
const QPoint kThemeSwitch(30, 30);

struct Row {
    demo::Conversation conversation;
    QPoint avatar;
};

// The first rows of the demo's list as drawn, or nothing while one is missing.
std::optional<QList<Row>> findRows(const QImage &shot)
{
    const demo::World &w = demo::world();
    QList<Row> rows;
    for (const demo::Conversation &c : w.listOrder().mid(0, kRowsChecked)) {
        const std::optional<QPoint> at = e2e::findColour(shot, w.colour(c));
        if (!at)
            return std::nullopt;
        rows.append({c, *at});
    }
    return rows;
}

// Top to bottom, each badge where the world has unread messages; muted
// conversations draw theirs in another way and are left out of the badge
// check. What is wrong first, or nothing.
QString mismatch(const QImage &shot, const std::optional<QList<Row>> &rows)
{
    if (!rows)
        return QStringLiteral("a conversation is missing");
    for (int i = 1; i < rows->size(); ++i)
        if ((*rows)[i - 1].avatar.y() >= (*rows)[i].avatar.y())
            return QStringLiteral("out of order: ") + (*rows)[i].conversation.sessionId;
    for (const Row &r : *rows) {
        if (r.conversation.isDnd)
            continue;
        // The row right of its avatar, as wide as the list is.
        const QRect band(r.avatar.x() + 30, r.avatar.y() - 30, shot.width(), 60);
        const bool badge = e2e::countColour(shot, band, kBadgeRed) > 20;
        if (badge != (r.conversation.unread > 0))
            return QStringLiteral("badge of ") + r.conversation.sessionId;
    }
    return {};
}

// The list as the world says once it is drawn so, else what is wrong.
QString waitForList(QImage &shot, int timeoutMs)
{
    QString wrong;
    (void)QTest::qWaitFor([&]() {
        shot = e2e::grabScreen();
        wrong = mismatch(shot, findRows(shot));
        return wrong.isEmpty();
    }, timeoutMs);
    return wrong;
}

// A process that ended but is not yet reaped counts as gone.
bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

// The demo's log as tools/launch writes it, read afresh on every look.
class LogLines final {
public:
    void setPath(QString path) { _path = std::move(path); }
    [[nodiscard]] bool has(const QByteArray &line) const { return lines().contains(line); }
    [[nodiscard]] QByteArray startingWith(const QByteArray &prefix) const
    {
        for (const QByteArray &line : lines())
            if (line.startsWith(prefix))
                return line;
        return {};
    }
    [[nodiscard]] QByteArray all() const { return lines().join('\n'); }

private:
    [[nodiscard]] QByteArrayList lines() const
    {
        QFile file(_path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QByteArrayList out;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.isEmpty())
                out << line.trimmed();
        return out;
    }

    QString _path;
};

// tools/launch as tools/run starts it, with no service configured, in a home of its own.
struct Launch {
    QTemporaryDir ownHome;
    QProcess launcher;
    // What the person at the terminal reads.
    e2e::LineReader terminal{launcher};
    // The demo's own lines.
    LogLines out;
    qint64 demoPid = 0;

    // In a home of its own, or in an earlier run's.
    [[nodiscard]] bool start(const QString &instance, const QTemporaryDir *earlier = nullptr)
    {
        const QTemporaryDir &home = earlier ? *earlier : ownHome;
        if (!earlier && !e2e::prepareHome(home))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"ORVANE_API_URL", "ORVANE_WS_URL", "ORVANE_DOWNLOAD_URL", "ORVANE_AES_KEY",
                                 "ORVANE_AES_IV", "ORVANE_SERVICE_SETTINGS"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("ORVANE_INSTANCE_ID"), instance);
        env.insert(QStringLiteral("ORVANE_DEMO_STATE"), home.path());
        out.setPath(home.filePath(QStringLiteral("demo.log")));
        launcher.setProcessEnvironment(env);
        launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        launcher.start(QStringLiteral(DEMO_LAUNCH), {QStringLiteral(DEMO_BUILD_DIR)});
        if (!launcher.waitForStarted() || !QTest::qWaitFor([this]() { return !out.startingWith("PID ").isEmpty(); }, 20000))
            return false;
        demoPid = out.startingWith("PID ").mid(4).toLongLong();
        return demoPid > 0;
    }

    // The launcher became the client: stopping it stops the client, and the demo goes with it.
    void stop()
    {
        launcher.terminate();
        QVERIFY2(launcher.waitForFinished(10000), "the client did not end within 10 s of SIGTERM");
        QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(demoPid), 5000);
    }

    ~Launch()
    {
        if (launcher.state() != QProcess::NotRunning) {
            launcher.kill();
            launcher.waitForFinished();
        }
    }
};

// Where the sign-in card's account form sits, from the card's top left corner.
const QPoint kModeSwitch(460, 18);
const QPoint kAccountField(240, 246);
const QPoint kPasswordField(240, 310);
const QPoint kSignInButton(240, 386);
const QPoint kAgreementTick(118, 522);

QPoint cardPoint(const e2e::Window &w, QPoint offset)
{
    return w.geometry.center() - QPoint(240, 280) + QPoint(1, 1) + offset;
}

// The contacts tab's item: second in the desktop rail (64 wide, items 64 high
// and 4 apart below a 12 margin), second of four in the narrow bar, which
// stands 8 in from the sides and 72 up from the bottom.
QRect contactsTabItem(const e2e::Window &w)
{
    const QRect g = w.geometry;
    if (g.width() >= 900)
        return QRect(g.left(), g.top() + 12 + 68, 64, 64);
    const int cell = (g.width() - 16) / 4;
    return QRect(g.left() + 8 + cell, g.bottom() + 1 - 72, cell, 64);
}

QImage crop(const QImage &shot, const QRect &area)
{
    return shot.copy(area);
}

// The friends list is on screen: the special-care friend's avatar shows, and
// the conversation list's first group does not.
bool contactsShown(const QImage &shot)
{
    const demo::World &w = demo::world();
    const demo::Person *mum = w.person(10008);
    return mum && mum->specialCare && e2e::findColour(shot, mum->colour)
           && !e2e::findColour(shot, w.groups.first().colour);
}

// A friend's profile page over the list: her face, and no other friend's.
bool profileShown(const QImage &shot)
{
    const demo::World &w = demo::world();
    const demo::Person *mum = w.person(10008);
    if (!mum || !e2e::findColour(shot, mum->colour))
        return false;
    for (const demo::Person &p : w.friends)
        if (p.id != mum->id && e2e::findColour(shot, p.colour))
            return false;
    return true;
}

// The list column ends this far right of a row's avatar centre; the chat pane begins there.
constexpr int kAvatarToPane = 290;

// The messages of a conversation in the client's store: (sender, content, status), oldest first.
struct StoredMessage {
    QString sendId;
    QString content;
    int status = 0;
    bool temporary = false;
};
QList<StoredMessage> storedMessages(const QTemporaryDir &home, const QString &instance, const QString &sessionId)
{
    const QString path = home.filePath(QStringLiteral("Documents/") + QLatin1String(DatabaseFile::kInstancesDir)
                                       + QStringLiteral("/inst_") + instance + QLatin1Char('/')
                                       + QLatin1String(DatabaseFile::kFileName));
    QList<StoredMessage> out;
    if (!QFile::exists(path))
        return out;
    try {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        db.setBusyTimeout(2000);
        SQLite::Statement q(db, "SELECT send_id, content, status, message_id FROM messages WHERE session_id = ? "
                                "ORDER BY timestamp, id");
        q.bind(1, sessionId.toStdString());
        while (q.executeStep())
            out.append({QString::fromStdString(q.getColumn(0).getString()),
                         QString::fromStdString(q.getColumn(1).getString()), q.getColumn(2).getInt(),
                         QString::fromStdString(q.getColumn(3).getString()).startsWith(QLatin1String("temp_"))});
    } catch (const std::exception &) {
        return {};
    }
    return out;
}

} // namespace

class TestDemoRoadE2e final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void signsInAndShowsTheDemoWorld_data()
    {
        QTest::addColumn<bool>("switchTheme");
        QTest::newRow("first theme") << false;
        QTest::newRow("switched theme") << true;
    }

    void signsInAndShowsTheDemoWorld()
    {
        QFETCH(bool, switchTheme);
        Launch run;
        QVERIFY(run.start(switchTheme ? QStringLiteral("e2e-demo-switched") : QStringLiteral("e2e-demo")));

        QTRY_VERIFY_WITH_TIMEOUT(run.out.has("QR_WAITING"), 30000);
        const std::optional<e2e::Window> signIn = e2e::findWindow();
        QVERIFY(signIn);
        if (switchTheme) {
            e2e::click(cardPoint(*signIn, kThemeSwitch));
            QTest::qWait(500);
        }
        QTRY_VERIFY_WITH_TIMEOUT(run.out.has("SIGNED_IN_BY qr"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(run.out.has("SIGNED_IN"), 20000);
        // The terminal says how to sign in, how to start the second client and where the log is;
        // the demo's protocol stays in the log.
        const QByteArray terminal = run.terminal.all();
        for (const char *told : {"Sign in with the QR code", "Second client, as the second account:", "The demo's log:"})
            QVERIFY2(terminal.contains(told), terminal.constData());
        for (const char *hidden : {"PID ", "READY ", "SETTINGS ", "QR_", "SIGNED_IN", "NOTE "})
            QVERIFY2(!terminal.contains(hidden), terminal.constData());

        QImage shot;
        QString wrong = waitForList(shot, 20000);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + QLatin1Char('\n') + QString::fromUtf8(run.out.all())));
        const QString theme = e2e::themeAt(shot, signIn->geometry.center());
        QVERIFY(e2e::saveScreen(QStringLiteral("demo_main_") + theme));

        const std::optional<e2e::Window> window = e2e::findWindow();
        QVERIFY(window);
        e2e::resize(*window, {560, window->geometry.height()});
        QTRY_COMPARE_WITH_TIMEOUT(e2e::findWindow()->geometry.width(), 560, 5000);
        QTest::qWait(600);
        wrong = waitForList(shot, 5000);
        QVERIFY(e2e::saveScreen(QStringLiteral("demo_main_") + theme + QStringLiteral("_narrow")));
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("narrow: ") + wrong));
        run.stop();
    }

    void showsTheContactsTab_data()
    {
        QTest::addColumn<bool>("switchTheme");
        QTest::newRow("first theme") << false;
        QTest::newRow("switched theme") << true;
    }

    // After the bootstrap: the contacts tab, the friend request the demo pushes
    // raising the tab's badge, and a tap on a friend, at both widths.
    void showsTheContactsTab()
    {
        QFETCH(bool, switchTheme);
        Launch run;
        QVERIFY(run.start(switchTheme ? QStringLiteral("e2e-contacts-switched") : QStringLiteral("e2e-contacts")));
        QTRY_VERIFY_WITH_TIMEOUT(run.out.has("QR_WAITING"), 30000);
        const std::optional<e2e::Window> signIn = e2e::findWindow();
        QVERIFY(signIn);
        if (switchTheme) {
            e2e::click(cardPoint(*signIn, kThemeSwitch));
            QTest::qWait(500);
        }
        QTRY_VERIFY_WITH_TIMEOUT(run.out.has("SIGNED_IN"), 40000);
        QImage shot;
        const QString wrong = waitForList(shot, 20000);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        const QString theme = e2e::themeAt(shot, signIn->geometry.center());
        const QString name = QStringLiteral("demo_contacts_") + theme;

        std::optional<e2e::Window> window = e2e::findWindow();
        QVERIFY(window);
        const QSize desktopSize = window->geometry.size();
        QVERIFY2(run.out.startingWith("FRIEND_REQUEST_PUSHED").isEmpty(),
                 "the live friend request came before the tab was opened");
        e2e::click(contactsTabItem(*window).center());
        QVERIFY(QTest::qWaitFor([&]() { return contactsShown(shot = e2e::grabScreen()); }, 10000));
        QTest::qWait(800);
        const QImage badgeBefore = crop(e2e::grabScreen(), contactsTabItem(*window));
        QVERIFY(e2e::saveScreen(name + QStringLiteral("_before_request")));

        QTRY_VERIFY2_WITH_TIMEOUT(!run.out.startingWith("FRIEND_REQUEST_PUSHED").isEmpty(), run.out.all().constData(),
                                  demo::kLiveRequestDelayMs + 20000);
        QVERIFY2(QTest::qWaitFor([&]() { return crop(e2e::grabScreen(), contactsTabItem(*window)) != badgeBefore; }, 5000),
                 "the tab's badge did not change with the friend request");
        QVERIFY(e2e::saveScreen(name));

        // Beside the list, the pane leaves its placeholder for the friend's page.
        const QRgb mum = demo::world().person(10008)->colour;
        shot = e2e::grabScreen();
        std::optional<QPoint> row = e2e::findColour(shot, mum);
        QVERIFY(row);
        const QRect g = window->geometry;
        const QRect pane(g.left() + 64 + 1 + 320 + 1, g.top(), g.width() - 64 - 1 - 320 - 1, g.height());
        const QImage placeholder = crop(shot, pane);
        e2e::click(*row + QPoint(80, 0));
        QVERIFY2(QTest::qWaitFor([&]() { return crop(e2e::grabScreen(), pane) != placeholder; }, 10000),
                 "the detail pane did not change for the friend");
        QTest::qWait(800);
        QVERIFY(e2e::saveScreen(name + QStringLiteral("_friend")));

        e2e::resize(*window, {560, desktopSize.height()});
        QTRY_COMPARE_WITH_TIMEOUT(e2e::findWindow()->geometry.width(), 560, 5000);
        window = e2e::findWindow();
        QVERIFY(QTest::qWaitFor([&]() { return contactsShown(shot = e2e::grabScreen()); }, 5000));
        QTest::qWait(600);
        QVERIFY(e2e::saveScreen(name + QStringLiteral("_narrow")));
        shot = e2e::grabScreen();
        row = e2e::findColour(shot, mum);
        QVERIFY(row);
        e2e::click(*row + QPoint(80, 0));
        QVERIFY2(QTest::qWaitFor([&]() { return profileShown(shot = e2e::grabScreen()); }, 10000),
                 "no page opened on the friend");
        QTest::qWait(1200);
        QVERIFY(e2e::saveScreen(name + QStringLiteral("_narrow_friend")));
        QVERIFY2(!run.out.has("UNSERVED"), run.out.all().constData());
        run.stop();
    }

    // The account and password the terminal prints, typed before the code confirms itself.
    void signsInWithThePrintedPassword()
    {
        Launch run;
        QVERIFY(run.start(QStringLiteral("e2e-demo-password")));
        QTRY_VERIFY_WITH_TIMEOUT(run.out.has("QR_WAITING"), 30000);
        const std::optional<e2e::Window> window = e2e::findWindow();
        QVERIFY(window);
        e2e::click(cardPoint(*window, kModeSwitch));
        QTest::qWait(600);
        e2e::click(cardPoint(*window, kAccountField));
        e2e::typeText(QLatin1String(demo::kAccount));
        e2e::click(cardPoint(*window, kPasswordField));
        e2e::typeText(QLatin1String(demo::kPassword));
        e2e::click(cardPoint(*window, kAgreementTick));
        e2e::click(cardPoint(*window, kSignInButton));
        QTRY_VERIFY_WITH_TIMEOUT(run.out.has("SIGNED_IN_BY password"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(run.out.has("SIGNED_IN"), 20000);
        QImage shot;
        const QString wrong = waitForList(shot, 20000);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QVERIFY2(!run.out.has("SIGNED_IN_BY qr"), run.out.all().constData());
        run.stop();
    }

    // A friend's chat on the demo road: Enter sends the typed text, the service
    // confirms it, and the friend's scripted answer follows about a second later.
    void aSentTextGetsTheScriptedReply()
    {
        const QString instance = QStringLiteral("e2e-demo-send");
        Launch run;
        QVERIFY(run.start(instance));
        QTRY_VERIFY_WITH_TIMEOUT(run.out.has("SIGNED_IN"), 40000);
        QImage shot;
        const QString wrong = waitForList(shot, 20000);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

        const demo::World &w = demo::world();
        const demo::Person &friendOne = *w.person(10003);
        const QString sessionId = demo::privateSessionId(w.self.id, friendOne.id);
        const std::optional<e2e::Window> window = e2e::findWindow();
        QVERIFY(window);
        const std::optional<QPoint> row = e2e::findColour(shot, friendOne.colour);
        QVERIFY(row);
        const QRect g = window->geometry;
        const QRect pane(row->x() + kAvatarToPane, g.top(), g.right() - row->x() - kAvatarToPane, g.height());
        e2e::click(*row + QPoint(80, 0));
        // The friend's side of the history, drawn in the pane.
        int friendPixels = 0;
        QVERIFY2(QTest::qWaitFor([&]() {
                     friendPixels = e2e::countColour(e2e::grabScreen(), pane, friendOne.colour);
                     return friendPixels > 400;
                 }, 10000),
                 "the friend's chat did not open in the pane");
        QTest::qWait(800);
        friendPixels = e2e::countColour(e2e::grabScreen(), pane, friendOne.colour);

        // The desktop composer spans the pane's foot.
        e2e::click(QPoint(pane.center().x(), g.bottom() - 60));
        const QString text = QStringLiteral("see you at eight");
        e2e::typeText(text);
        e2e::keys({QStringLiteral("Return")});
        QTRY_VERIFY2_WITH_TIMEOUT(run.out.has("SENT " + sessionId.toUtf8()), run.out.all().constData(), 10000);
        // Confirmed in the store: the service's id in place of the temporary one.
        const auto confirmed = [&]() {
            for (const StoredMessage &m : storedMessages(run.ownHome, instance, sessionId))
                if (m.content == text && m.sendId == QString::number(w.self.id))
                    return m.status == 1 && !m.temporary;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(confirmed(), 10000);

        QTRY_VERIFY2_WITH_TIMEOUT(run.out.has("REPLIED " + sessionId.toUtf8()), run.out.all().constData(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(([&]() {
                                     const QList<StoredMessage> stored = storedMessages(run.ownHome, instance, sessionId);
                                     return !stored.isEmpty() && stored.last().sendId == QString::number(friendOne.id)
                                            && stored.size() >= 2 && stored.at(stored.size() - 2).content == text;
                                 }()),
                                 10000);
        // Another row of the friend's, with its avatar, under the sent text.
        QVERIFY2(QTest::qWaitFor([&]() {
                     return e2e::countColour(e2e::grabScreen(), pane, friendOne.colour) > friendPixels + 300;
                 }, 10000),
                 "the reply did not appear in the chat");
        QTest::qWait(500);
        QVERIFY(e2e::saveScreen(QStringLiteral("demo_chat_reply")));
        run.stop();
    }

    // tools/run once more: the client keeps its sign-in and opens on the demo's list, from a store
    // that starts afresh with the demo's world.
    void aSecondRunOpensSignedIn()
    {
        QImage shot;
        Launch first;
        QVERIFY(first.start(QStringLiteral("e2e-demo-again")));
        QTRY_VERIFY_WITH_TIMEOUT(first.out.has("SIGNED_IN"), 40000);
        QString wrong = waitForList(shot, 20000);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        first.stop();

        Launch second;
        QVERIFY(second.start(QStringLiteral("e2e-demo-again"), &first.ownHome));
        QTRY_VERIFY_WITH_TIMEOUT(second.out.has("SIGNED_IN"), 30000);
        wrong = waitForList(shot, 20000);
        QVERIFY(e2e::saveScreen(QStringLiteral("demo_main_second_run")));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QVERIFY2(second.out.startingWith("SIGNED_IN_BY").isEmpty(), second.out.all().constData());
        second.stop();
    }
};

QTEST_MAIN(TestDemoRoadE2e)
#include "test_demo_road_e2e.moc"
