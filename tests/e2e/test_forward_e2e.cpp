// Forwarding in the running client on a virtual X display against the demo service: in the
// team's chat the message menu forwards 赵敏's picture, the picker finds 许嘉 (a friend without a
// chat) by name and sends it after the confirmation, and one conversation with him appears in
// the list; then two messages picked in multi-select are merged into one record for a friend and
// a group, and both chats show it; and the team's card is shared from its settings. Every step is
// photographed, once in each theme.
#include "demo/demo_world.h"
#include "e2e_themes.h"
#include "e2e_two_clients.h"

#include <QGuiApplication>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const demo::Group &team()
{
    return demo::world().groups.first();
}

// 赵敏 sent the team's only picture; 许嘉 has no chat in the world.
const demo::Person &pictureSender()
{
    return *demo::world().person(10004);
}
const demo::Person &friendWithoutChat()
{
    return *demo::world().person(10013);
}

// The picker's dialog: 420 by 560 in the middle of the window.
QRect pickerOf(const e2e::Window &w)
{
    return QRect(w.geometry.center() - QPoint(210, 280) + QPoint(1, 1), QSize(420, 560));
}

// The chat's end drawer, as the chat screen sizes it.
QRect drawerOf(const e2e::Window &w)
{
    const int width = std::clamp(int(std::lround(w.geometry.width() * 0.3)), 300, 480);
    return QRect(w.geometry.right() + 1 - width, w.geometry.top(), width, w.geometry.height());
}

} // namespace

class TestForwardE2e final : public QObject {
    Q_OBJECT
public:
    explicit TestForwardE2e(bool switchTheme)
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
        QVERIFY2(e2e::saveScreen(QStringLiteral("e2e_forward_") + _theme + QLatin1Char('_') + step), qPrintable(step));
    }
    [[nodiscard]] QByteArray serviceLines() { return _service.out.all(); }

private slots:
    void initTestCase()
    {
        e2e::startSignedIn(_service, _client, QStringLiteral("e2e-forward"), _switchTheme, _window);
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

    void forwardAPictureToAFriendWithoutAChat()
    {
        QVERIFY(!e2e::colourIn(e2e::grabScreen(), e2e::listColumn(_window), friendWithoutChat().colour).has_value());
        const std::optional<QPoint> row = e2e::colourIn(e2e::grabScreen(), e2e::listColumn(_window), team().colour);
        QVERIFY(row);
        e2e::click(*row + QPoint(80, 0));
        QTest::qWait(2000);
        save(QStringLiteral("chat"));
        // Her picture is a few messages up: the wheel brings it into view.
        const QRect pane = e2e::detailPane(_window);
        const QRect messages(pane.left(), pane.top() + 100, pane.width(), pane.height() - 300);
        std::optional<QPoint> sender;
        for (int turn = 0; turn < 12 && !(sender = e2e::colourIn(e2e::grabScreen(), messages, pictureSender().colour, 300)); ++turn) {
            e2e::moveTo(messages.center());
            e2e::xdotool({QStringLiteral("click"), QStringLiteral("4")});
            QTest::qWait(400);
        }
        QVERIFY(sender);
        QTest::qWait(800);
        sender = e2e::colourIn(e2e::grabScreen(), messages, pictureSender().colour, 300);
        QVERIFY(sender);
        // The picture beside her avatar; its menu: 复制图片, 撤回, 引用, 转发.
        e2e::click(*sender + QPoint(kPictureFromAvatar), 3);
        QTest::qWait(900);
        save(QStringLiteral("menu"));
        e2e::keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                   QStringLiteral("Return")});
        QTest::qWait(1500);
        save(QStringLiteral("picker"));
        const QRect picker = pickerOf(_window);
        e2e::click(QPoint(picker.center().x(), picker.top() + kSearchY));
        e2e::pasteText(friendWithoutChat().name);
        std::optional<QPoint> target;
        QTRY_VERIFY_WITH_TIMEOUT((target = e2e::colourIn(e2e::grabScreen(), picker, friendWithoutChat().colour, 300)).has_value(),
                                 10000);
        QTest::qWait(500);
        save(QStringLiteral("picker_found"));
        e2e::click(*target + QPoint(120, 0));
        QTest::qWait(1000);
        save(QStringLiteral("confirm"));
        e2e::click(_window.geometry.center() + kConfirmSend);
        const QByteArray chat = "SENT " + demo::privateSessionId(demo::world().self.id, friendWithoutChat().id).toUtf8();
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has(chat), serviceLines().constData(), 10000);
        // One conversation with him in the list, at once.
        QTRY_VERIFY_WITH_TIMEOUT(
            e2e::colourIn(e2e::grabScreen(), e2e::listColumn(_window), friendWithoutChat().colour).has_value(), 10000);
        QTest::qWait(800);
        save(QStringLiteral("sent"));
        QCOMPARE(serviceLines().count(chat), 1);
    }

    // The picture and 孙浩's text picked in multi-select and merged into one record for 妈妈 and the
    // badminton group: one merge request, a record in each of the two chats.
    void mergeTwoMessagesForAFriendAndAGroup()
    {
        const QRect pane = e2e::detailPane(_window);
        const QRect messages(pane.left(), pane.top() + 100, pane.width(), pane.height() - 300);
        const std::optional<QPoint> sender = e2e::colourIn(e2e::grabScreen(), messages, pictureSender().colour, 300);
        QVERIFY(sender);
        // 复制图片, 撤回, 引用, 转发, 收藏, 多选.
        e2e::click(*sender + kPictureFromAvatar, 3);
        QTest::qWait(900);
        e2e::keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                   QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
        QTest::qWait(800);
        // Above the multi-select bar.
        const QRect above(pane.left(), pane.top() + 100, pane.width(), pane.height() - 160);
        const std::optional<QPoint> other = e2e::colourIn(e2e::grabScreen(), above, demo::world().person(10005)->colour, 300);
        QVERIFY(other);
        e2e::click(*other + QPoint(90, 20));
        QTest::qWait(600);
        save(QStringLiteral("multi_select"));
        e2e::click(QPoint(pane.right() - kBarForward.x(), pane.bottom() - kBarForward.y()));
        QTest::qWait(900);
        save(QStringLiteral("forward_kind"));
        e2e::click(QPoint(_window.geometry.center().x(), _window.geometry.bottom() - kMergeFromBottom));
        QTest::qWait(1500);
        save(QStringLiteral("merge_picker"));
        const QRect picker = pickerOf(_window);
        e2e::click(QPoint(picker.right() - 30, picker.top() + 26));
        QTest::qWait(400);
        const demo::Person &mum = *demo::world().person(10008);
        const demo::Group &badminton = demo::world().groups.at(1);
        for (const QRgb colour : {mum.colour, badminton.colour}) {
            const std::optional<QPoint> row = e2e::colourIn(e2e::grabScreen(), picker, colour, 300);
            QVERIFY(row);
            e2e::click(*row + QPoint(120, 0));
            QTest::qWait(300);
        }
        save(QStringLiteral("merge_picked"));
        e2e::click(QPoint(picker.right() - 80, picker.top() + 26));
        const QByteArray toMum = "MERGED " + demo::privateSessionId(demo::world().self.id, mum.id).toUtf8() + " 2";
        const QByteArray toGroup = "MERGED group_" + QByteArray::number(badminton.id) + " 2";
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has(toMum) && _service.out.has(toGroup), serviceLines().constData(), 10000);
        QCOMPARE(serviceLines().count("MERGED "), 2);
        // The picker closes once the copies are stored, which takes a while on a busy machine.
        std::optional<QPoint> row;
        QTRY_VERIFY_WITH_TIMEOUT((row = e2e::colourIn(e2e::grabScreen(), e2e::listColumn(_window), mum.colour)).has_value(),
                                 10000);
        save(QStringLiteral("merged"));
        // 妈妈's chat shows the record at once.
        e2e::click(*row + QPoint(80, 0));
        QTest::qWait(1500);
        save(QStringLiteral("record_in_chat"));
        const std::optional<QPoint> group = e2e::colourIn(e2e::grabScreen(), e2e::listColumn(_window), badminton.colour);
        QVERIFY(group);
        e2e::click(*group + QPoint(80, 0));
        QTest::qWait(1500);
        save(QStringLiteral("record_in_group"));
    }

    // The team's settings in the chat's drawer share its card: the picker in its own larger dialog,
    // and the card to 妈妈.
    void shareTheGroupCardFromItsSettings()
    {
        const std::optional<QPoint> row = e2e::colourIn(e2e::grabScreen(), e2e::listColumn(_window), team().colour);
        QVERIFY(row);
        e2e::click(*row + QPoint(80, 0));
        QTest::qWait(1500);
        e2e::click(QPoint(_window.geometry.right() - 30, _window.geometry.top() + 28));
        QTest::qWait(1500);
        const QRect drawer = drawerOf(_window);
        for (int i = 0; i < 10; ++i) {
            e2e::moveTo(drawer.center());
            e2e::xdotool({QStringLiteral("click"), QStringLiteral("5")});
            QTest::qWait(150);
        }
        QTest::qWait(600);
        save(QStringLiteral("group_settings"));
        // "分享该群聊", the history section's last row.
        e2e::click(QPoint(drawer.center().x(), _window.geometry.bottom() - kShareFromBottom));
        QTest::qWait(1500);
        save(QStringLiteral("share_picker"));
        const QRect picker(_window.geometry.center() - QPoint(260, 300) + QPoint(1, 1), QSize(520, 600));
        const demo::Person &mum = *demo::world().person(10008);
        const std::optional<QPoint> target = e2e::colourIn(e2e::grabScreen(), picker, mum.colour, 300);
        QVERIFY(target);
        e2e::click(*target + QPoint(120, 0));
        QTest::qWait(1000);
        save(QStringLiteral("share_confirm"));
        const int before = int(serviceLines().count("SENT " + demo::privateSessionId(demo::world().self.id, mum.id).toUtf8()));
        e2e::click(_window.geometry.center() + kCardConfirmSend);
        const QByteArray chat = "SENT " + demo::privateSessionId(demo::world().self.id, mum.id).toUtf8();
        QTRY_VERIFY2_WITH_TIMEOUT(serviceLines().count(chat) == before + 1, serviceLines().constData(), 10000);
        QTest::qWait(800);
        save(QStringLiteral("shared"));
    }

private:
    // Measured from the screenshots of each step.
    static inline const QPoint kPictureFromAvatar{90, 40};
    static constexpr int kSearchY = 78;
    static inline const QPoint kConfirmSend{105, 80};
    // The multi-select bar's forward button from the pane's bottom right, and the sheet's "合并转发".
    static inline const QPoint kBarForward{166, 29};
    static constexpr int kMergeFromBottom = 90;
    static constexpr int kShareFromBottom = 163;
    static inline const QPoint kCardConfirmSend{105, 100};
};

int main(int argc, char *argv[])
{
    return e2e::runInBothThemes<TestForwardE2e>(argc, argv);
}

#include "test_forward_e2e.moc"
