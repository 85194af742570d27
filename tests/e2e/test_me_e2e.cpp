// The Me tab in the running client on a virtual X display against the demo service: the tab
// asks for the balance, the eye reveals it, the level row opens the level dialog; "编辑" opens the
// editor in the pane, where the nickname is changed and a new avatar picked in the client's own
// file dialog; saving updates the service's profile, the card shows the new avatar, the pane
// empties and the balance stays shown. The tab on a narrow window too. Photographed in each theme.
#include "demo/demo_world.h"
#include "e2e_themes.h"
#include "e2e_two_clients.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kNarrowWidth = 560;
// Places on the Me tab's column, from its top left.
const QPoint kBalanceEye(204, 367);
const QPoint kLevelRow(145, 177);
const QPoint kEditButton(248, 202);
const QRect kCardAvatar(36, 102, 76, 76);
const QRect kWalletRow(16, 333, 288, 72);
// The editor's rows in the pane's column, from its top left.
constexpr int kAvatarRowY = 96;
constexpr int kNicknameRowY = 208;
// The level dialog's cream ground and the new avatar's colour.
constexpr QRgb kCream = 0xfff8ea;
constexpr QRgb kNewAvatar = 0x7a3fd1;

} // namespace

class TestMeE2e final : public QObject {
    Q_OBJECT
public:
    explicit TestMeE2e(bool switchTheme)
        : _switchTheme(switchTheme)
    {
    }

private:
    bool _switchTheme;
    e2e::Service _service;
    e2e::Client _client;
    e2e::Window _window;
    QString _theme;
    QTemporaryDir _files;
    QString _avatar;
    QImage _revealed;

    void save(const QString &step)
    {
        QVERIFY2(e2e::saveScreen(QStringLiteral("e2e_me_") + _theme + QLatin1Char('_') + step), qPrintable(step));
    }
    [[nodiscard]] QPoint onColumn(QPoint at) const { return e2e::listColumn(_window).topLeft() + at; }
    [[nodiscard]] QByteArray selfId() const { return QByteArray::number(demo::world().self.id); }
    [[nodiscard]] QRect pane() const { return e2e::paneColumn(_window); }

private slots:
    void initTestCase()
    {
        QVERIFY(_files.isValid());
        QImage picture(400, 400, QImage::Format_RGB32);
        picture.fill(kNewAvatar);
        _avatar = _files.filePath(QStringLiteral("new-face.png"));
        QVERIFY(picture.save(_avatar));
        e2e::startAtTheList(_service, _client, QStringLiteral("e2e-me"), _switchTheme, _window, _theme);
    }

    void cleanupTestCase() { _service.stop(); }

    // The first visit asks for the balance; the eye shows it and hides it again.
    void balanceAndLevel()
    {
        e2e::click(e2e::railItem(_window, 3).center());
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("WALLET " + selfId()), _service.out.all().constData(), 10000);
        QTest::qWait(1000);
        save(QStringLiteral("desktop"));
        const QRect wallet(onColumn(kWalletRow.topLeft()), kWalletRow.size());
        const QImage masked = e2e::grabScreen().copy(wallet);
        e2e::click(onColumn(kBalanceEye));
        QTRY_VERIFY_WITH_TIMEOUT(e2e::grabScreen().copy(wallet) != masked, 5000);
        QTest::qWait(300);
        _revealed = e2e::grabScreen().copy(wallet);
        save(QStringLiteral("balance"));
        QCOMPARE(_service.out.all().count("WALLET " + selfId()), 1);

        e2e::click(onColumn(kLevelRow));
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), _window.geometry, kCream) > 20000, 5000);
        QTest::qWait(400);
        save(QStringLiteral("level_dialog"));
        e2e::keys({QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), _window.geometry, kCream) < 1000, 5000);
    }

    // The editor opens in the pane; a new nickname and avatar are saved, the card shows the
    // avatar after the reload and the pane empties.
    void editAndSave()
    {
        const qsizetype profilesBefore = _service.out.all().count("PROFILE " + selfId());
        e2e::click(onColumn(kEditButton));
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.all().count("PROFILE " + selfId()) > profilesBefore, 10000);
        QTest::qWait(1200);
        save(QStringLiteral("editor"));

        e2e::click(QPoint(pane().right() - 80, pane().top() + kNicknameRowY));
        e2e::keys({QStringLiteral("ctrl+a")});
        e2e::typeText(QStringLiteral("Ming 2027"));
        QTest::qWait(300);

        e2e::click(QPoint(pane().center().x(), pane().top() + kAvatarRowY));
        QString dialog;
        QTRY_VERIFY_WITH_TIMEOUT(!(dialog = e2e::dialogWindowOf(_client.process.processId())).isEmpty(), 10000);
        QTest::qWait(800);
        e2e::chooseInDialog(_client.process.processId(), dialog, _avatar);
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.all().contains("UPLOADED /image/upload"), _service.out.all().constData(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), pane(), kNewAvatar) > 400, 10000);
        QTest::qWait(400);
        save(QStringLiteral("editor_edited"));

        e2e::click(QPoint(pane().center().x(), pane().bottom() - 16 - 24));
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("PROFILE_UPDATED " + selfId() + " Ming 2027"), _service.out.all().constData(),
                                  10000);
        // The reloaded profile reaches the card; the editor closed and left the pane empty.
        const QRect cardAvatar(onColumn(kCardAvatar.topLeft()), kCardAvatar.size());
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), cardAvatar, kNewAvatar) > 2000, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), pane(), kNewAvatar) == 0, 5000);
        QCOMPARE(e2e::grabScreen().copy(QRect(onColumn(kWalletRow.topLeft()), kWalletRow.size())), _revealed);
        QTest::qWait(600);
        save(QStringLiteral("saved"));
        // The same user, saved: the balance is not asked for again.
        QCOMPARE(_service.out.all().count("WALLET " + selfId()), 1);
    }

    // On a narrow window the tab fills the window, with the rows kept for it.
    void narrowTab()
    {
        const e2e::Window wide = _window;
        e2e::resize(_window, QSize(kNarrowWidth, _window.geometry.height()));
        const auto widthNow = [this] {
            const std::optional<e2e::Window> w = _client.window();
            return w ? w->geometry.width() : 0;
        };
        QTRY_COMPARE_WITH_TIMEOUT(widthNow(), kNarrowWidth, 5000);
        QTest::qWait(1000);
        save(QStringLiteral("narrow"));
        e2e::resize(_window, wide.geometry.size());
        QTRY_COMPARE_WITH_TIMEOUT(widthNow(), wide.geometry.width(), 5000);
        QTest::qWait(800);
    }
};

int main(int argc, char *argv[])
{
    return e2e::runInBothThemes<TestMeE2e>(argc, argv);
}

#include "test_me_e2e.moc"
