// A group made from scratch in the real client on a virtual X display against
// the demo service: the contacts tab's add menu opens the create-group dialog,
// which creates the group with the user alone in it, and the new group's chat
// opens; two friends are invited from its settings, a notice is published
// there and the chat's notice banner shows it, and the group's QR card shows
// its code. One step per test function, the steps in order on one client, run
// once in each theme; every step is photographed.
#include "demo/demo_world.h"
#include "e2e_themes.h"
#include "e2e_two_clients.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr int kTitleBar = 56;

const QString kGroupName = QStringLiteral("Hikers");
const QString kNotice = QStringLiteral("Meet at the north gate at 9");
// The first group the service creates.
const QByteArray kGroupId = "301";
const QByteArray kOwnerId = QByteArray::number(demo::world().self.id);

// The create-group dialog: 560 by 680 in the middle of the window, or the window's height when it is lower.
QRect dialogOf(const e2e::Window &w)
{
    const QSize s(std::min(560, w.geometry.width()), std::min(680, w.geometry.height()));
    return QRect(w.geometry.center() - QPoint(s.width() / 2, s.height() / 2) + QPoint(1, 1), s);
}

// The end drawer's panel, as the chat screen sizes it.
QRect drawerOf(const e2e::Window &w)
{
    const int width = std::clamp(int(std::lround(w.geometry.width() * 0.3)), 300, 480);
    return QRect(w.geometry.right() + 1 - width, w.geometry.top(), width, w.geometry.height());
}

} // namespace

class TestCreateGroupE2e final : public QObject {
    Q_OBJECT
public:
    explicit TestCreateGroupE2e(bool switchTheme)
        : _switchTheme(switchTheme)
    {
    }

private:
    void save(const QString &step)
    {
        QVERIFY2(e2e::saveScreen(QStringLiteral("e2e_create_group_") + _theme + QLatin1Char('_') + step),
                 qPrintable(step));
    }
    [[nodiscard]] QByteArray serviceLines() { return _service.out.all(); }

    bool _switchTheme;
    e2e::Service _service;
    e2e::Client _client;
    e2e::Window _window;
    QString _theme;
    // The strip under the chat's title bar before any notice.
    QImage _bannerBefore;

    [[nodiscard]] QRect bannerStrip() const
    {
        const QRect chat = e2e::detailPane(_window);
        return QRect(chat.left(), chat.top() + kTitleBar, chat.width() - drawerOf(_window).width(), 36);
    }

private slots:
    void initTestCase()
    {
        e2e::startSignedIn(_service, _client, QStringLiteral("e2e-create"), _switchTheme, _window);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(_window.geometry.width() >= 900, "the desktop layout needs a wide window");
        // The list is drawn once its first conversation's avatar shows.
        const QRgb first = demo::world().colour(demo::world().listOrder().first());
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(e2e::findColour(shot = e2e::grabScreen(), first).has_value(), 20000);
        _theme = e2e::themeAt(shot, e2e::detailPane(_window).center());
    }

    void cleanupTestCase()
    {
        e2e::stop(_client.process);
        _service.stop();
    }

    // The contacts tab's add button, its second entry, the dialog's name field and its button.
    void createFromTheContactsAddMenu()
    {
        e2e::click(e2e::railItem(_window, 1).center());
        QTest::qWait(1500);
        save(QStringLiteral("contacts"));
        const QPoint add(e2e::listColumn(_window).right() - 28, _window.geometry.top() + 27);
        e2e::click(add);
        QTest::qWait(800);
        save(QStringLiteral("add_menu"));
        e2e::click(QPoint(add.x() - 128 + 70, add.y() + 12 + 30 + 44));
        QTest::qWait(1000);
        const QRect dialog = dialogOf(_window);
        save(QStringLiteral("dialog"));
        e2e::click(QPoint(dialog.center().x(), dialog.top() + kNameFieldY));
        e2e::typeText(kGroupName);
        QTest::qWait(300);
        save(QStringLiteral("named"));
        e2e::click(QPoint(dialog.center().x(), dialog.top() + kCreateButtonY));
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("GROUP_CREATED " + kGroupId + ' ' + kGroupName.toUtf8()),
                                  serviceLines().constData(), 10000);
    }

    // The dialog closes and the chats tab shows the new group's chat.
    void theGroupChatOpens()
    {
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("HISTORY group_" + kGroupId), serviceLines().constData(), 10000);
        QTest::qWait(1500);
        save(QStringLiteral("chat"));
        _bannerBefore = e2e::grabScreen().copy(bannerStrip());
        QVERIFY2(!_service.out.has("GROUP_CREATED 302 " + kGroupName.toUtf8()), "the group was created twice");
    }

    // Opens the chat's drawer on the group's settings.
    void openTheSettings()
    {
        e2e::click(QPoint(_window.geometry.right() - 30, _window.geometry.top() + kTitleBar / 2));
        QTest::qWait(1500);
        save(QStringLiteral("settings"));
    }

    // The member panel's invite tile opens the selection page; two friends are ticked and confirmed.
    void inviteTwoFriends()
    {
        const QRect drawer = drawerOf(_window);
        e2e::click(drawer.topLeft() + kInviteTile);
        QTest::qWait(1500);
        save(QStringLiteral("select"));
        const demo::World &w = demo::world();
        // Two friends near the list's top, ticked by the round mark at their row's start.
        for (const qint64 id : kInvited) {
            std::optional<QPoint> row;
            QTRY_VERIFY_WITH_TIMEOUT(
                (row = e2e::findColour(e2e::grabScreen().copy(drawer), w.person(id)->colour, 200)).has_value(), 10000);
            e2e::click(drawer.topLeft() + QPoint(kTickX, row->y()));
            QTest::qWait(400);
        }
        save(QStringLiteral("selected"));
        e2e::click(QPoint(drawer.center().x(), drawer.bottom() - kConfirmFromBottom));
        // The two friends, whom nobody signs in as, take the invitation at once.
        for (const qint64 friendId : kInvited) {
            const QByteArray id = QByteArray::number(friendId);
            QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("GROUP_INVITED " + kGroupId + ' ' + kOwnerId + ' ' + id),
                                      serviceLines().constData(), 10000);
            QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("GROUP_INVITE_ACCEPTED " + kGroupId + ' ' + id),
                                      serviceLines().constData(), 10000);
        }
        QTest::qWait(1500);
        save(QStringLiteral("invited"));
    }

    // The notices tile, its "+" and the publish sheet.
    void publishANotice()
    {
        const QRect drawer = drawerOf(_window);
        e2e::click(drawer.topLeft() + kNoticeTile);
        QTest::qWait(1500);
        save(QStringLiteral("notices"));
        e2e::click(drawer.topLeft() + QPoint(drawer.width() - 28, kTitleBar / 2));
        QTest::qWait(1000);
        // The sheet rises from the window's bottom edge: its text field, then its button at its foot.
        const QRect g = _window.geometry;
        e2e::click(QPoint(g.center().x(), g.bottom() - kSheetFieldFromBottom));
        e2e::typeText(kNotice);
        QTest::qWait(300);
        save(QStringLiteral("notice_sheet"));
        e2e::click(QPoint(g.center().x(), g.bottom() - kPublishFromBottom));
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("NOTICE_PUBLISHED " + kGroupId + ' ' + kNotice.toUtf8()),
                                  serviceLines().constData(), 10000);
        QTest::qWait(1500);
        save(QStringLiteral("published"));
    }

    // With the drawer closed, the banner under the chat's title bar shows the notice.
    void theBannerShowsTheNotice()
    {
        e2e::keys({QStringLiteral("Escape")});
        QTest::qWait(800);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::grabScreen().copy(bannerStrip()) != _bannerBefore, 10000);
        QTest::qWait(800);
        save(QStringLiteral("banner"));
        QVERIFY2(!_service.out.has("UNSERVED"), serviceLines().constData());
    }

    // The settings' QR tile opens the group's card: its code, dark modules on white, where the tiles were.
    void showTheQrCard()
    {
        const auto codeShows = [this]() {
            const QImage shot = e2e::grabScreen();
            const QRect code(drawerOf(_window).topLeft() + kQrCode.topLeft(), kQrCode.size());
            return e2e::countColour(shot, code, kQrInk) > 5000 && e2e::countColour(shot, code, 0xffffff) > 5000;
        };
        e2e::click(QPoint(_window.geometry.right() - 30, _window.geometry.top() + kTitleBar / 2));
        QTest::qWait(1500);
        QVERIFY(!codeShows());
        e2e::click(drawerOf(_window).topLeft() + kQrTile);
        QTRY_VERIFY_WITH_TIMEOUT(codeShows(), 10000);
        QTest::qWait(800);
        save(QStringLiteral("qr_card"));
        QVERIFY2(!_service.out.has("UNSERVED"), serviceLines().constData());
    }

private:
    // Measured from the screenshots of each step; with three members the member panel holds two rows.
    static constexpr int kNameFieldY = 223;
    static constexpr int kCreateButtonY = 479;
    static constexpr int kTickX = 27;
    static constexpr int kConfirmFromBottom = 38;
    // 何雨 and 吴倩.
    static constexpr qint64 kInvited[2] = {10012, 10007};
    static inline const QPoint kInviteTile{52, 298};
    static inline const QPoint kNoticeTile{146, 566};
    static inline const QPoint kQrTile{146, 644};
    // The code inside the card's white box, from the drawer's corner, and its ink.
    static inline const QRect kQrCode{70, 270, 180, 180};
    static constexpr QRgb kQrInk = 0x222438;
    static constexpr int kSheetFieldFromBottom = 315;
    static constexpr int kPublishFromBottom = 44;
};

int main(int argc, char *argv[])
{
    return e2e::runInBothThemes<TestCreateGroupE2e>(argc, argv);
}

#include "test_create_group_e2e.moc"
