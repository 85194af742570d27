// Favorites and merged chat records in the running client on a virtual X display against the
// demo service: 赵敏's picture in the team's chat is collected from its menu and merged with 孙浩's
// text into one record for 妈妈; the record's bubble opens its viewer and the picture in it the
// photo viewer; the demo's record, 林晓's last message, plays its voice note; and in 妈妈's chat the
// attachment bar opens the favorites in send mode, where her two favorites, found by her name,
// are sent into the chat. Photographed once in each theme.
#include "demo/demo_world.h"
#include "e2e_themes.h"
#include "e2e_two_clients.h"

#include <QGuiApplication>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

const demo::Group &team()
{
    return demo::world().groups.first();
}
const demo::Person &mum()
{
    return *demo::world().person(10008);
}
const demo::Person &linXiao()
{
    return *demo::world().person(10002);
}

// The picker's dialog: 420 by 560 in the middle of the window.
QRect pickerOf(const e2e::Window &w)
{
    return QRect(w.geometry.center() - QPoint(210, 280) + QPoint(1, 1), QSize(420, 560));
}

// The favorites dialog: at most 500 by 650, 40 from the window's edges, in its middle.
QRect favoritesOf(const e2e::Window &w)
{
    const QSize size(std::min(w.geometry.width() - 80, 500), std::min(w.geometry.height() - 80, 650));
    return QRect(w.geometry.center() - QPoint(size.width() / 2, size.height() / 2) + QPoint(1, 1), size);
}

} // namespace

class TestFavoritesE2e final : public QObject {
    Q_OBJECT
public:
    explicit TestFavoritesE2e(bool switchTheme)
        : _switchTheme(switchTheme)
    {
    }

private:
    bool _switchTheme;
    e2e::Service _service;
    e2e::Client _client;
    e2e::Window _window;
    QString _theme;

    void save(const QString &step)
    {
        QVERIFY2(e2e::saveScreen(QStringLiteral("e2e_favorites_") + _theme + QLatin1Char('_') + step), qPrintable(step));
    }
    [[nodiscard]] QByteArray serviceLines() { return _service.out.all(); }

    void openChat(QRgb avatar)
    {
        const std::optional<QPoint> row = e2e::colourIn(e2e::grabScreen(), e2e::listColumn(_window), avatar);
        QVERIFY(row);
        e2e::click(*row + QPoint(80, 0));
        QTest::qWait(2000);
    }

    // The conversation list stands beside every chat; a page the router shows covers it.
    [[nodiscard]] bool listShown() const
    {
        return e2e::colourIn(e2e::grabScreen(), e2e::listColumn(_window), team().colour).has_value();
    }

    // A record bubble that is the last message of the chat, above the composer: on the right when
    // it is the user's own.
    void openLastRecord(bool own)
    {
        const QRect pane = e2e::detailPane(_window);
        for (int y = pane.bottom() - 200; y > pane.top() + 200 && listShown(); y -= 30) {
            e2e::click(QPoint(own ? pane.right() - 130 : pane.left() + 170, y));
            QTest::qWait(700);
        }
        QVERIFY2(!listShown(), "no record viewer opened");
        QTest::qWait(800);
    }

    // Back from a page the router shows over the window: its chevron at the top left of the
    // centred column.
    void back()
    {
        const QRect g = _window.geometry;
        e2e::click(QPoint(g.center().x() - 420 / 2 + 20, g.top() + 28));
        QTRY_VERIFY_WITH_TIMEOUT(listShown(), 5000);
        QTest::qWait(500);
    }

private slots:
    void initTestCase()
    {
        e2e::startSignedIn(_service, _client, QStringLiteral("e2e-favorites"), _switchTheme, _window);
        if (QTest::currentTestFailed())
            return;
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(e2e::findColour(shot = e2e::grabScreen(), team().colour).has_value(), 20000);
        _theme = e2e::themeAt(shot, e2e::detailPane(_window).center());
    }

    void cleanupTestCase()
    {
        e2e::stop(_client.process);
        _service.stop();
    }

    // 赵敏's picture collected from its menu, then merged with 孙浩's text into one record for 妈妈.
    void collectThenMerge()
    {
        openChat(team().colour);
        const QRect pane = e2e::detailPane(_window);
        const QRect messages(pane.left(), pane.top() + 100, pane.width(), pane.height() - 300);
        const QRgb sender = demo::world().person(10004)->colour;
        std::optional<QPoint> at;
        for (int turn = 0; turn < 12 && !(at = e2e::colourIn(e2e::grabScreen(), messages, sender, 300)); ++turn) {
            e2e::moveTo(messages.center());
            e2e::xdotool({QStringLiteral("click"), QStringLiteral("4")});
            QTest::qWait(400);
        }
        QVERIFY(at);
        QTest::qWait(800);
        at = e2e::colourIn(e2e::grabScreen(), messages, sender, 300);
        QVERIFY(at);
        // 复制图片, 撤回, 引用, 转发, 收藏, 多选.
        e2e::click(*at + kPictureFromAvatar, 3);
        QTest::qWait(900);
        e2e::keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                   QStringLiteral("Down"), QStringLiteral("Return")});
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.startingWith("COLLECTED ").size() > 0, serviceLines().constData(), 10000);

        e2e::click(*at + kPictureFromAvatar, 3);
        QTest::qWait(900);
        e2e::keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                   QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
        QTest::qWait(800);
        const QRect above(pane.left(), pane.top() + 100, pane.width(), pane.height() - 160);
        const std::optional<QPoint> other = e2e::colourIn(e2e::grabScreen(), above, demo::world().person(10005)->colour, 300);
        QVERIFY(other);
        e2e::click(*other + QPoint(90, 20));
        QTest::qWait(600);
        e2e::click(QPoint(pane.right() - kBarForward.x(), pane.bottom() - kBarForward.y()));
        QTest::qWait(900);
        e2e::click(QPoint(_window.geometry.center().x(), _window.geometry.bottom() - kMergeFromBottom));
        QTest::qWait(1500);
        const QRect picker = pickerOf(_window);
        e2e::click(QPoint(picker.right() - 30, picker.top() + 26));
        QTest::qWait(400);
        const std::optional<QPoint> row = e2e::colourIn(e2e::grabScreen(), picker, mum().colour, 300);
        QVERIFY(row);
        e2e::click(*row + QPoint(120, 0));
        QTest::qWait(300);
        e2e::click(QPoint(picker.right() - 80, picker.top() + 26));
        const QByteArray toMum = "MERGED " + demo::privateSessionId(demo::world().self.id, mum().id).toUtf8() + " 2";
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has(toMum), serviceLines().constData(), 10000);
        QTest::qWait(800);
    }

    // The record in 妈妈's chat opens its viewer; the picture in it opens the photo viewer.
    void recordOpensItsViewer()
    {
        openChat(mum().colour);
        save(QStringLiteral("record_in_chat"));
        openLastRecord(true);
        if (QTest::currentTestFailed())
            return;
        save(QStringLiteral("viewer"));
        // The picture is the first item, under its sender's name, in the column centred 420 wide.
        const QRect g = _window.geometry;
        const QImage before = e2e::grabScreen();
        e2e::click(QPoint(g.center().x() - 210 + 16 + 80, g.top() + 56 + 16 + 24 + 80));
        QTRY_VERIFY_WITH_TIMEOUT(e2e::grabScreen() != before, 5000);
        QTest::qWait(1500);
        save(QStringLiteral("photo"));
        e2e::keys({QStringLiteral("Escape")});
        QTest::qWait(800);
        back();
    }

    // The demo's record, 林晓's last message, plays its voice note.
    void recordPlaysItsVoice()
    {
        openChat(linXiao().colour);
        openLastRecord(false);
        if (QTest::currentTestFailed())
            return;
        save(QStringLiteral("viewer_voice"));
        const QRect g = _window.geometry;
        const qsizetype before = serviceLines().count("VOICE_GET ");
        // Below the picture (the second item) and above the video: the text, the voice and the file
        // have no other action.
        for (int y = g.top() + 380; y < g.top() + 520 && serviceLines().count("VOICE_GET ") == before; y += 14) {
            e2e::click(QPoint(g.center().x() - 210 + 16 + 40, y));
            QTest::qWait(600);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(serviceLines().count("VOICE_GET ") > before, serviceLines().constData(), 10000);
        QTest::qWait(500);
        save(QStringLiteral("voice_playing"));
        back();
    }

    // In 妈妈's chat the attachment bar's favorites open in send mode; her two favorites go to the chat.
    void favoritesSendIntoTheChat()
    {
        openChat(mum().colour);
        const QRect pane = e2e::detailPane(_window);
        e2e::click(QPoint(pane.left() + 172, _window.geometry.bottom() - 27));
        QTest::qWait(1500);
        save(QStringLiteral("send_mode"));
        const QRect dialog = favoritesOf(_window);
        e2e::click(QPoint(dialog.center().x(), dialog.top() + 56 + 26));
        e2e::pasteText(mum().name);
        QTest::qWait(1200);
        e2e::click(QPoint(dialog.left() + 50, dialog.bottom() - 30));
        QTest::qWait(500);
        save(QStringLiteral("send_selected"));
        const QByteArray sent = "SENT " + demo::privateSessionId(demo::world().self.id, mum().id).toUtf8();
        const qsizetype before = serviceLines().count(sent);
        e2e::click(QPoint(dialog.right() - 70, dialog.bottom() - 30));
        QTRY_VERIFY2_WITH_TIMEOUT(serviceLines().count(sent) == before + 2, serviceLines().constData(), 10000);
        QTest::qWait(1500);
        save(QStringLiteral("sent"));
    }

private:
    // Measured from the screenshots of the forwarding road.
    static inline const QPoint kPictureFromAvatar{90, 40};
    static inline const QPoint kBarForward{166, 29};
    static constexpr int kMergeFromBottom = 90;
};

int main(int argc, char *argv[])
{
    return e2e::runInBothThemes<TestFavoritesE2e>(argc, argv);
}

#include "test_favorites_e2e.moc"
