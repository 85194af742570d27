/*
 * Feeds hand-built messages to a ChatMessageList in a real window and checks what comes out: row
 * layouts, child views, grabbed pixels, emitted signals, toasts and recorded navigation. A test
 * calls open(), then show() with its rows, and reaches a row's widget through bubbleOf(), whose
 * layout rects also tell it where to click or which pixels to read. The fixture, the window, the
 * list and the recorded navigation are members; init() and cleanup() renew them around every run.
 * Hooks, call managers and avatar accessories are process-wide state, so cleanup() also puts those
 * back.
 */
#include "chat_fixture.h"

#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/providers/chat_private_video_page.h"
#include "features/call/providers/meeting_pip_manager.h"
#include "features/chat/pages/video_player_page.h"
#include "features/chat/utils/chat_bubble_cache_manager.h"
#include "features/chat/widgets/chat_media_views.h"
#include "features/chat/widgets/chat_message_list.h"
#include "features/chat/widgets/chat_video_dialog.h"
#include "features/chat/widgets/voice_bubble_play_widget.h"
#include "features/message/providers/upload_progress_notifier.h"
#include "shared/navigation/responsive_push.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/windowed_list_view.h"
#include "support/held_meeting.h"
#include "support/call_fixture.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/video_clip.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// The two ids matter to the expectations: a card for user 7 must count as the user's own, and
// redialling from this session must reach 42.
const QString kPrivate = QStringLiteral("p2p_7_42");
// Base for row timestamps. show() counts up from it, so there the oldest row carries exactly this
// value, while decorationsLoadOncePerAddress() counts down from it.
const qint64 kNewest = 1709286000000;

// One navigation caught by the router hook that init() installs: where it went, and the data
// passed along beside the location.
struct Pushed {
    QString location;
    QVariant extra;
};

// The relative luminance and contrast ratio of the accessibility guidelines.
double luminance(QColor c)
{
    // Turns a gamma-encoded channel of 0 to 1 into linear light. Dark values use a straight line,
    // the others the power curve; 0 stays 0 and 1 stays 1.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour is always on top, so the order of the arguments does not matter. The 0.05
    // keeps the divisor above zero: black on white gives 1.05 / 0.05 = 21, and two equal colours
    // give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// The strongest contrast against the background inside the rect: that of the
// drawn strokes' cores, whatever the antialiasing does at their edges.
double strongestContrast(const QImage &shot, const QRect &rect, QColor background)
{
    // 1 is the ratio of two equal colours, so a rect wholly outside the image reports no contrast
    // and fails a minimum check instead of passing it.
    double best = 1;
    // Clipping keeps pixelColor() inside the image. The rect is read as image pixels without
    // scaling, so widget coordinates fit a grab only at a device pixel ratio of 1.
    const QRect r = rect & shot.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, contrast(shot.pixelColor(x, y), background));
    return best;
}
// How many pixels inside the rect are within tolerance of the colour.
int pixelsNear(const QImage &shot, const QRect &rect, QColor colour, int tolerance = 24)
{
    int n = 0;
    const QRect r = rect & shot.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Each comparison adds 0 or 1 to the count. All three channels must be close, bounds
            // included: with a tolerance of 24, a red of 176 accepts 152 to 200. Alpha is not
            // looked at.
            n += qAbs(c.red() - colour.red()) <= tolerance && qAbs(c.green() - colour.green()) <= tolerance
                 && qAbs(c.blue() - colour.blue()) <= tolerance;
        }
    return n;
}

} // namespace

// Qt Test runs each private slot as a test, once per row of its _data slot, with init() before and
// cleanup() after every one of those runs.
class TestChatBubbleViews final : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;
    // Owns the list as its child widget, so resetting the window also destroys the list and its
    // row widgets.
    std::unique_ptr<QWidget> window;
    // Not owned here. It is valid from open() until the window is reset, and cleanup() clears it
    // so that no dangling pointer is left for the next run.
    ChatMessageList *list = nullptr;
    // Navigations in the order they were asked for. init() empties it, so a test can compare the
    // size with the exact number it caused.
    QList<Pushed> pushed;

    // Has to run before show(), bubbleOf() and toast checks. The width selects the behaviour under
    // test: at 400 taps go to the router, at 1000 a video opens inside the window. It waits for
    // exposure because later checks read visibility, geometry and pixels, and it attaches the
    // toast key last, once there is a shown window for toasts to use.
    void open(QSize size = {1000, 700})
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        list = new ChatMessageList(f->ref(), kPrivate, window.get());
        layout->addWidget(list);
        window->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        ToastUtil::navigatorKey().attach(window.get());
    }

    // Rows oldest first, each (type, content, own, status), from the peer unless sender
    // says, with the extra JSON when one is given.
    struct RowSpec {
        // Becomes the message id, which is also the key bubbleOf() looks rows up by, so ids must
        // differ within one show() call.
        QString id;
        // Either a number or a name in text form; "5" and "user_card", for example, both give a
        // user card.
        QString type;
        QString content;
        bool own = false;
        // The picture and video tests use 0 for a message still on its way, which puts an overlay
        // on the media, and 1 for one that has been sent.
        qint64 status = 1;
        // Left empty, the sender that rows::message() chose stays in place.
        QString sender;
        QString extra;
    };
    // Replaces the whole list, so an empty argument removes every row. Bubbles fetched earlier may
    // be gone afterwards and have to be fetched again.
    void show(const QList<RowSpec> &specs)
    {
        QList<MessageEntity> newestFirst;
        for (int i = 0; i < specs.size(); ++i) {
            const RowSpec &s = specs.at(i);
            // Timestamps rise by 1000 per row, which keeps the order of the specs and gives no two
            // rows the same time.
            MessageEntity m = rows::message(f->me, s.id, kPrivate,
                                            {.type = s.type, .content = s.content, .timestamp = kNewest + i * 1000,
                                             .isSelf = s.own, .status = s.status});
            if (!s.sender.isEmpty())
                m.sendId = s.sender;
            if (!s.extra.isEmpty())
                m.extraJson = s.extra;
            m.id = i + 1;
            // Turns the oldest-first specs round, since the list takes newest first. Specs a, b, c
            // get ids 1, 2, 3 and times +0, +1000, +2000, and are handed over as c, b, a.
            newestFirst.prepend(m);
        }
        list->setMessages(newestFirst);
        // Lets queued work finish, so that the caller finds the rows as they are after the update.
        QCoreApplication::processEvents();
    }
    // Goes from message id to model row to the view's widget for that row. The cast is unchecked
    // and relies on the rows being ChatBubble widgets; a null widget stays null, which is why
    // tests verify the result before using it.
    [[nodiscard]] ChatBubble *bubbleOf(const QString &id) const
    {
        return static_cast<ChatBubble *>(list->view().rowWidget(list->model().rowOf(id)));
    }
    // Gives an empty text when no toast is up, so "no toast" can be compared like any message.
    [[nodiscard]] QString toast() const
    {
        ToastWidget *t = ToastUtil::currentToast();
        return t ? t->message() : QString();
    }
    // The point is in the bubble's own coordinates, as the layout's rects are. Qt Test takes a
    // null point to mean the widget's centre, so (0, 0) cannot be aimed at this way.
    static void tap(ChatBubble *b, QPoint at) { QTest::mouseClick(b, Qt::LeftButton, {}, at); }

    // A short clip from GStreamer's test source, or an empty text when the tools are missing.
    static QString makeClip(const QString &dir) { return testing::makeClip(dir); }

private slots:
    void init()
    {
        // Tests look at the result after a single processEvents() and would otherwise depend on
        // how far an overlay's animation had come.
        OverlayLayer::setAnimationsEnabled(false);
        f = std::make_unique<ChatFixture>();
        pushed.clear();
        // Stands in for the app's router. The arguments are taken by value so that they live in
        // the coroutine's own frame, and the task completes at once with an empty result, so code
        // awaiting the navigation can go on.
        ResponsiveNavigation::setRouterPush([this](QString location, QVariant extra) -> QCoro::Task<QVariant> {
            pushed.append({location, extra});
            co_return QVariant();
        });
    }
    // Runs after failed tests too, so state set in the middle of a test does not reach the next
    // one. The order counts: the toast key lets go of the window before it is destroyed, and the
    // window with its list goes before the fixture whose ref() the list was built on.
    void cleanup()
    {
        ToastUtil::navigatorKey().detach();
        window.reset();
        list = nullptr;
        f.reset();
        ResponsiveNavigation::setRouterPush({});
        // callRecordRedials() installs a hook that refers to a local variable of that test, so it
        // must not stay installed once the test has returned.
        ChatPrivateVideoPage::setStartCallHook({});
        // Ends the call or meeting a test may have started; a later redial would otherwise be
        // refused as busy.
        CallPipManager::instance().close();
        MeetingPipManager::instance().close();
        // Drops the accessories avatarFrames() registers by user id, which are not tied to the
        // fixture.
        UserAvatarFrameHelper::resetForTests();
    }

    // Each kind shows its texts, and the list reserves exactly the height the row takes.
    void kindsShowTheirTexts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("own");
        // Compared as a whole list, so order and repeats count: a title that also serves as the
        // footer has to appear twice.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("background");
        QTest::newRow("file") << "2" << R"({"name":"季度报告.pdf","size":"2.4MB"})" << false
                              << QStringList{"季度报告.pdf", "文件 (2.4MB)"} << true;
        QTest::newRow("user card") << "5" << R"({"nickName":"小明","userId":"88"})" << false
                                   << QStringList{"小明", "个人名片"} << false;
        QTest::newRow("group card") << "6" << R"({"groupName":"徒步群","groupId":"300"})" << true
                                    << QStringList{"徒步群", "群名片"} << false;
        // An open invitation has two sets of buttons: the receiver gets accept and reject, while
        // the sender in the next case gets only recall.
        QTest::newRow("invitation, received") << "group_invite_card"
                                              << R"({"groupName":"读书会","inviter":"老王","status":1,"inviteeStatus":1})"
                                              << false
                                              << QStringList{"读书会", "\"老王\" 邀请你加入群聊", "同意", "拒绝", "群聊邀请"}
                                              << false;
        QTest::newRow("invitation, own") << "group_invite_card" << R"({"groupName":"读书会","status":1,"inviteeStatus":1})"
                                         << true << QStringList{"读书会", "你发出了群聊邀请", "撤回邀请", "群聊邀请"}
                                         << false;
        // Also covers missing names: without a groupName the title falls back to the generic
        // invitation text, and without an inviter the sentence drops the quoted name. The waiting
        // line takes the place of the buttons.
        QTest::newRow("invitation, awaiting") << "group_invite_card"
                                              << R"({"status":1,"inviteeStatus":2,"adminStatus":1})" << false
                                              << QStringList{"群聊邀请", "邀请你加入群聊", "等待管理员审核", "群聊邀请"}
                                              << false;
        // With this inviteeStatus there are neither buttons nor a waiting line, only title,
        // sentence and footer.
        QTest::newRow("invitation, invitee 3") << "group_invite_card" << R"({"status":1,"inviteeStatus":3})" << false
                                               << QStringList{"群聊邀请", "邀请你加入群聊", "群聊邀请"} << false;
        // The preview mixes both accepted shapes: an object, whose type 1 is written out as a
        // picture mark after the nickname, and a ready-made text, which is kept as it is.
        QTest::newRow("forward record") << "forward_record"
                                        << R"({"title":"聊天记录","count":12,"preview":[{"sendNickName":"甲","type":1},"乙: 好"]})"
                                        << false << QStringList{"聊天记录", "甲: [图片]", "乙: 好", "聊天记录", "共 12 条"}
                                        << true;
        // The price is a number here and a text in the number card below; both must come out with
        // the currency sign in front.
        QTest::newRow("VIP card") << "vip_card" << R"({"duration":"1个月","price":30})" << true
                                  << QStringList{"VIP会员购买", "套餐: 1个月", "VIP会员购买 咨询", "¥30"} << true;
        QTest::newRow("number card") << "number_card" << R"({"beType":1,"number":"66666","price":"188"})" << false
                                     << QStringList{"群靓号购买", "靓号: 66666", "靓号咨询", "¥188"} << true;
        QTest::newRow("recharge card") << "recharge_card" << R"({"coins":"600币","price":6})" << false
                                       << QStringList{"¥6", "600币", "Kesto币充值"} << false;
        QTest::newRow("call record") << "40" << "" << true << QStringList{"语音通话"} << true;
        // A sticker is no card, so it has no card texts, and it is drawn without a bubble
        // background. The address is on the loopback interface, so the row is judged without its
        // picture.
        QTest::newRow("sticker") << "sticker" << R"({"url":"http:\/\/127.0.0.1:1/s.gif"})" << false << QStringList{}
                                 << false;
    }
    void kindsShowTheirTexts()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(bool, own);
        QFETCH(QStringList, texts);
        QFETCH(bool, background);
        open();
        show({{QStringLiteral("k"), type, content, own}});
        ChatBubble *b = bubbleOf(QStringLiteral("k"));
        QVERIFY(b);
        const ChatBubbleLayout &l = b->currentLayout();
        QCOMPARE(l.card.texts(), texts);
        // The layout stores the negative, so the column is compared with its inverse.
        QCOMPARE(!l.noBackground, background);
        QVERIFY(l.bubble.contains(l.content));
        // The view reserves this height from the layout while the widget takes its own. If the two
        // differed, rows would overlap or leave gaps.
        QCOMPARE(list->view().visualRect(0).height(), b->height());
        // Computes the layout again from the row, the width and the font alone. It must agree with
        // the live widget, so the height may not depend on state that only the widget has.
        QCOMPARE(ChatBubble::layout(list->model().rowAt(0), {}, b->width(), b->font()).height, b->height());
    }

    // Content that cannot be shown as its kind turns into a line of text: a notice for an unknown
    // type, the raw content for a picture that is not JSON, a mark for a sticker at a drive path.
    // Of these cases only the real text message can be selected.
    void textKinds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("selectable");
        QTest::newRow("unknown") << "70" << "{}" << "[暂不支持该消息类型]" << false;
        QTest::newRow("picture, plain text") << "1" << "不是图片" << "不是图片" << false;
        QTest::newRow("sticker, drive path") << "7" << R"({"url":"D:\\a.png"})" << "[表情]" << false;
        QTest::newRow("text") << "0" << "你好" << "你好" << true;
    }
    void textKinds()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QString, text);
        QFETCH(bool, selectable);
        open();
        show({{QStringLiteral("k"), type, content}});
        ChatBubble *b = bubbleOf(QStringLiteral("k"));
        QVERIFY(b);
        QCOMPARE(b->currentLayout().text, text);
        QCOMPARE(b->currentLayout().selectableText, selectable);
        // A fallback must not leave an empty media area beside its text.
        QVERIFY(!b->currentLayout().media);
        QCOMPARE(list->view().visualRect(0).height(), b->height());
    }

    // A voice row holds the player, sized by its length, instead of a text line.
    void voiceRowsShowThePlayer_data()
    {
        QTest::addColumn<bool>("own");
        QTest::newRow("received") << false;
        QTest::newRow("own") << true;
    }
    // The bubble's width comes from the player's own widthFor(), so the layout and the widget
    // share one rule. The view must then fill the content rect exactly, and 7 seconds must read as
    // 7\".
    void voiceRowsShowThePlayer()
    {
        QFETCH(bool, own);
        open();
        show({{QStringLiteral("k"), QStringLiteral("3"), QStringLiteral(R"({"url":"https:\/\/a/v.m4a","duration":7})"), own}});
        ChatBubble *b = bubbleOf(QStringLiteral("k"));
        QVERIFY(b);
        const ChatBubbleLayout &l = b->currentLayout();
        QVERIFY(l.voice);
        QVERIFY(l.text.isEmpty());
        QVERIFY(!l.selectableText && !l.media);
        QCOMPARE(l.content.width(), VoiceBubblePlayWidget::widthFor(7, false));
        QVERIFY(l.bubble.contains(l.content));
        QVERIFY(b->voiceView() && b->voiceView()->isVisible());
        QCOMPARE(b->voiceView()->geometry(), l.content);
        QCOMPARE(b->voiceView()->lengthText(), QStringLiteral("7\""));
        QCOMPARE(list->view().visualRect(0).height(), b->height());
    }

    void cardTapsOpenTheirPages_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("location");
        QTest::newRow("user card") << "user_card" << R"({"nickName":"x","userId":"88"})"
                                   << "/user_profile?id=88&isSelf=false&source=4";
        // Same card, but the id is that of the signed-in user, so isSelf has to turn true.
        QTest::newRow("own card") << "user_card" << R"({"nickName":"x","userId":"7"})"
                                  << "/user_profile?id=7&isSelf=true&source=4";
        // The id is percent-encoded before it goes into the location: & becomes %26 and = becomes
        // %3D, so the whole text stays one value and the real isSelf remains false.
        QTest::newRow("id trying to add a key") << "user_card" << R"({"nickName":"x","userId":"88&isSelf=true"})"
                                                << "/user_profile?id=88%26isSelf%3Dtrue&isSelf=false&source=4";
        // Here the id is a number under "id", not a text under "groupId", and it still reaches the
        // location as 300.
        QTest::newRow("group card") << "group_card" << R"({"groupName":"g","id":300})" << "/group_info?id=300";
        // An empty location stands for no navigation at all: without an id the tap must do
        // nothing.
        QTest::newRow("card without id") << "user_card" << R"({"nickName":"x"})" << "";
        QTest::newRow("forward record") << "forward_record" << R"({"list":[{"content":"a"}]})"
                                        << "/chat_history_detail";
    }
    void cardTapsOpenTheirPages()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QString, location);
        open({400, 700}); // the narrow layout: every location goes to the router
        show({{QStringLiteral("k"), type, content}});
        ChatBubble *b = bubbleOf(QStringLiteral("k"));
        QVERIFY(b);
        // A corner of the card counts as much as its middle.
        tap(b, b->currentLayout().content.topLeft() + QPoint(3, 3));
        QCoreApplication::processEvents();
        if (location.isEmpty()) {
            // Nothing can follow for this case, and pushed.first() below needs an entry to exist.
            QVERIFY(pushed.isEmpty());
            return;
        }
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(pushed.first().location, location);
        // A record is too large for a location, so its content travels in the extra value. The
        // test content has no title, which makes the expected one a default, and its single entry
        // must arrive in the list.
        if (type == QLatin1String("forward_record")) {
            const QVariantMap extra = pushed.first().extra.toMap();
            QCOMPARE(extra.value(QStringLiteral("title")).toString(), QStringLiteral("聊天记录"));
            QCOMPARE(extra.value(QStringLiteral("list")).toList().size(), 1);
        }
    }

    // Presses the three buttons of two open invitations, one received and one sent, and expects
    // one signal from the list for each. The buttons only report: after accepting, the reject
    // button of the same row is still there and still works, since the message itself has not
    // changed.
    void invitationAnswers()
    {
        open();
        show({{QStringLiteral("in"), QStringLiteral("22"), QStringLiteral(R"({"id":9,"status":1,"inviteeStatus":1})")},
              {QStringLiteral("out"), QStringLiteral("22"), QStringLiteral(R"({"id":10,"status":1,"inviteeStatus":1})"),
               true}});
        QSignalSpy accepted(list, &ChatMessageList::inviteAccepted);
        QSignalSpy rejected(list, &ChatMessageList::inviteRejected);
        QSignalSpy recalled(list, &ChatMessageList::inviteRecalled);
        // Finds the button by its label in the row's current layout. The lambda has to return
        // void, because QVERIFY and QFAIL leave it with a plain return.
        const auto press = [&](const QString &id, const QString &label) {
            ChatBubble *b = bubbleOf(id);
            QVERIFY(b);
            for (const ChatBubbleCards::Item &item : b->currentLayout().card.items) {
                if (item.kind == ChatBubbleCards::Item::Kind::button && item.text == label) {
                    // Item rects count from the content's top left corner, so that corner is added
                    // to get bubble coordinates. Returning right after the tap also means the loop
                    // does not go on over a layout the click may have replaced.
                    tap(b, b->currentLayout().content.topLeft() + item.rect.center());
                    return;
                }
            }
            QFAIL(qPrintable(QStringLiteral("no button ") + label));
        };
        press(QStringLiteral("in"), QStringLiteral("同意"));
        press(QStringLiteral("in"), QStringLiteral("拒绝"));
        press(QStringLiteral("out"), QStringLiteral("撤回邀请"));
        QCOMPARE(accepted.size(), 1);
        QCOMPARE(rejected.size(), 1);
        QCOMPARE(recalled.size(), 1);
        // The signals carry the message first and the card's parsed JSON second. The ids 9 and 10
        // differ, so a signal raised for the wrong row would show.
        QCOMPARE(accepted.first().at(0).value<MessageEntity>().messageId, QStringLiteral("in"));
        QCOMPARE(accepted.first().at(1).value<QJsonObject>().value(QLatin1String("id")).toInteger(), qint64(9));
        QCOMPARE(recalled.first().at(1).value<QJsonObject>().value(QLatin1String("id")).toInteger(), qint64(10));
    }

    void callRecordRedials_data()
    {
        QTest::addColumn<QString>("busyWith");
        QTest::addColumn<bool>("multiSelect");
        QTest::newRow("idle") << QString() << false;
        QTest::newRow("during a call") << QStringLiteral("call") << false;
        QTest::newRow("during a meeting") << QStringLiteral("meeting") << false;
        QTest::newRow("selecting") << QString() << true;
    }
    // A tap on a call record starts the same kind of call again, unless a call or meeting is
    // running, which gives a toast, or rows are being selected, which gives nothing at all.
    void callRecordRedials()
    {
        QFETCH(QString, busyWith);
        // A call and a meeting block redialling in the same way and with the same toast, so one
        // flag covers both.
        const bool callActive = !busyWith.isEmpty();
        QFETCH(bool, multiSelect);
        struct Call {
            bool host;
            QString mode;
            QString session;
            QString target;
        };
        QList<Call> calls;
        // Takes the place of starting a call and only records the arguments. It holds a reference
        // to calls, so it may be used no longer than this test runs; cleanup() removes it.
        ChatPrivateVideoPage::setStartCallHook([&](QWidget *, bool host, const QString &mode, const QString &session,
                                                   const QString &target) { calls.append({host, mode, session, target}); });
        // The call or meeting has to be running before the tap, because the tap is when the row
        // decides between dialling and the toast.
        if (busyWith == QLatin1String("call"))
            testing::startCall(QStringLiteral("99"));
        if (busyWith == QLatin1String("meeting"))
            testing::holdMeeting(QStringLiteral("room"));
        open();
        show({{QStringLiteral("call"), QStringLiteral("41"), QStringLiteral("通话时长 00:12"), true}});
        if (multiSelect) {
            list->setMultiSelect(true, {});
            QCoreApplication::processEvents();
        }
        ChatBubble *b = bubbleOf(QStringLiteral("call"));
        QVERIFY(b);
        // Blank parts of the record redial as well.
        tap(b, b->currentLayout().bubble.bottomRight() - QPoint(2, 2));
        QCoreApplication::processEvents();
        if (multiSelect) {
            // While selecting, even the busy toast would be wrong, so both the call and the toast
            // are ruled out.
            QVERIFY(calls.isEmpty());
            QCOMPARE(toast(), QString());
        } else if (callActive) {
            QVERIFY(calls.isEmpty());
            QCOMPARE(toast(), QStringLiteral("正在语音/视频通话，无法再次发起"));
        } else {
            QCOMPARE(calls.size(), 1);
            // The user is the calling side. Type 41 redials as video, in the same session, and the
            // target is the other user, 42, although the record itself is the user's own row.
            QVERIFY(calls.first().host);
            QCOMPARE(calls.first().mode, QStringLiteral("video"));
            QCOMPARE(calls.first().session, kPrivate);
            QCOMPARE(calls.first().target, QStringLiteral("42"));
        }
    }

    // Follows one picture of the user's own from sending to sent. While it is on its way the local
    // file is shown under an overlay and taps are ignored; afterwards the overlay is gone and a
    // tap opens the file.
    void uploadingPicture()
    {
        QTemporaryDir dir;
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString file = dir.filePath(QStringLiteral("mine.png"));
        QVERIFY(image.save(file));
        open();
        show({{QStringLiteral("up"), QStringLiteral("1"),
               QStringLiteral(R"({"localPath":"%1","originUrl":"http:\/\/127.0.0.1:1/x.png","w":400,"h":300})").arg(file),
               true, 0}});
        ChatBubble *b = bubbleOf(QStringLiteral("up"));
        QVERIFY(b && b->imageView());
        QVERIFY(b->imageView()->isVisible());
        QCOMPARE(b->imageView()->geometry(), b->currentLayout().content);
        // The message names a local file and a web address; for the user's own row the local file
        // wins, so the picture is there before any download.
        QCOMPARE(b->imageView()->input().url, file);
        QCOMPARE(b->imageView()->overlayText(), QStringLiteral("正在发送..."));
        TURN_VERIFY(b->imageView()->hasPicture());
        QSignalSpy taps(b, &ChatBubble::imageTapped);
        tap(b, b->currentLayout().content.center());
        // The click goes to the middle of the picture, the same spot that does open it once the
        // message is sent.
        QCOMPARE(taps.size(), 0);

        // Progress is stored by message id and reaches the existing view without another show():
        // 0.5 becomes 50% and replaces the general sending text.
        uploadProgressProvider(f->ref()).setProgress(QStringLiteral("up"), 0.5);
        QCOMPARE(b->imageView()->overlayText(), QStringLiteral("50%"));
        // Sent: the overlay goes and a tap opens the picture.
        show({{QStringLiteral("up"), QStringLiteral("1"),
               QStringLiteral(R"({"localPath":"%1","originUrl":"http:\/\/127.0.0.1:1/x.png","w":400,"h":300})").arg(file),
               true, 1}});
        // show() has replaced the messages, so the bubble is looked up again, and the new spy must
        // watch this one rather than the one before.
        b = bubbleOf(QStringLiteral("up"));
        QCOMPARE(b->imageView()->overlayText(), QString());
        QSignalSpy later(b, &ChatBubble::imageTapped);
        tap(b, b->currentLayout().content.center());
        QCOMPARE(later.size(), 1);
        QCOMPARE(later.first().at(0).toString(), file);
    }

    // Both rows get the same 600 x 300 picture, but only one message states a size. The row
    // without one has to change its layout when the picture arrives, while the other must not.
    void picturesWithoutSizeTakeTheirOwn()
    {
        for (const char *path : {"/wide.png", "/sized.png"}) {
            f->service().on("GET", QString::fromLatin1(path), [](const FakeRequest &) {
                return FakeResponse::text(testing::solidPng(QSize(600, 300), Qt::red), "image/png");
            });
        }
        const QString base = f->service().httpUrl().toString();
        const auto content = [&](const QString &path, int w, int h) {
            QJsonObject o{{QStringLiteral("url"), base + path}};
            // A width of 0 leaves both keys out, which is how a message without a size looks.
            if (w > 0) {
                o.insert(QStringLiteral("w"), w);
                o.insert(QStringLiteral("h"), h);
            }
            return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
        };
        open();
        show({{QStringLiteral("a"), QStringLiteral("1"), content(QStringLiteral("/wide.png"), 0, 0)},
              {QStringLiteral("b"), QStringLiteral("1"), content(QStringLiteral("/sized.png"), 100, 100)}});
        QCOMPARE(bubbleOf(QStringLiteral("a"))->currentLayout().content.size(), QSize(180, 135));
        // Checked until it holds, since the download ends later. The 600 x 300 picture is scaled
        // to a longer side of 200 with its 2:1 shape kept, which gives 200 x 100.
        TURN_VERIFY(bubbleOf(QStringLiteral("a"))->currentLayout().content.size() == QSize(200, 100));
        ChatBubble *a = bubbleOf(QStringLiteral("a"));
        QCOMPARE(a->imageView()->geometry(), a->currentLayout().content);
        // The list must have taken over the new height too, not just the bubble.
        QCOMPARE(list->view().visualRect(list->model().rowOf(QStringLiteral("a"))).height(), a->height());

        // A message that carries its size keeps it, whatever the picture turns out to be.
        TURN_VERIFY(NetworkImageLoader::instance().cached(base + QStringLiteral("/sized.png"), QSize(400, 400)));
        // The picture is loaded by now; this gives a wrongly queued layout change its chance to
        // happen before the size is compared.
        QCoreApplication::processEvents();
        // The stated 100 x 100 is scaled up to 200 x 200 and keeps its square shape although the
        // file is 2:1.
        QCOMPARE(bubbleOf(QStringLiteral("b"))->currentLayout().content.size(), QSize(200, 200));
        // The size found in the file is not even recorded for an address whose message already
        // states one.
        QVERIFY(!ResolvedMediaSizes::find(base + QStringLiteral("/sized.png")));
    }

    void decorationsLoadOncePerAddress()
    {
        int requests = 0;
        f->service().on("GET", QStringLiteral("/skin.png"), [&requests](const FakeRequest &) {
            ++requests;
            // No markers: the thirds stretch, and the red corner keeps its 20×13 pixels.
            QImage picture(60, 40, QImage::Format_ARGB32);
            picture.fill(Qt::yellow);
            // The painter is a temporary that ends with this statement, so the picture is complete
            // before it is encoded below.
            QPainter(&picture).fillRect(0, 0, 20, 13, Qt::red);
            return FakeResponse::text(testing::pngBytes(picture), "image/png");
        });
        const QString skin = f->service().httpUrl().toString() + QStringLiteral("/skin.png");
        const QString extra = QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("chatBubble"), skin}}).toJson(QJsonDocument::Compact));
        open();
        QList<MessageEntity> rows;
        // Built in the order the list takes, newest first: the timestamps fall from row to row, so
        // d0 is the newest.
        for (int i = 0; i < 3; ++i) {
            MessageEntity m = rows::message(f->me, QStringLiteral("d%1").arg(i), kPrivate,
                                            {.content = QStringLiteral("装扮 %1 的一段较长的文字").arg(i), .timestamp = kNewest - i});
            m.id = i + 1;
            m.extraJson = extra;
            rows.append(m);
        }
        list->setMessages(rows);
        TURN_VERIFY(ChatBubbleCacheManager::getProvider(skin)->image().has_value());
        QCoreApplication::processEvents();
        // Three rows name the same address, so a request per row would give 3 here.
        QCOMPARE(requests, 1);
        QCOMPARE(ChatBubbleCacheManager::getProvider(skin), ChatBubbleCacheManager::getProvider(skin));
        // The decoration is what the row draws behind its text, as a nine-patch: the corner
        // stays its own size however wide the bubble is.
        ChatBubble *b = bubbleOf(QStringLiteral("d0"));
        QVERIFY(b);
        // The bubble must be at least twice as wide as the 60 px picture for the next checks to
        // mean anything. Plain scaling would spread the red to 20 / 60 of the width, over 40 px,
        // and the point at 24 would be red.
        QVERIFY(b->currentLayout().bubble.width() > 120);
        const QImage shot = b->grab().toImage();
        const QPoint corner = b->currentLayout().bubble.topLeft();
        // The points sit on both sides of the 20 x 13 corner: (2, 2) inside it, (24, 2) just past
        // its width and (2, 16) just below its height.
        QCOMPARE(shot.pixelColor(corner + QPoint(2, 2)), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(corner + QPoint(24, 2)), QColor(Qt::yellow));
        QCOMPARE(shot.pixelColor(corner + QPoint(2, 16)), QColor(Qt::yellow));
    }

    void videos_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("own");
        QTest::addColumn<qint64>("status");
        QTest::addColumn<QString>("poster");
        // Held as an int so that the enum needs no registration as a test data type; the test
        // converts its side in the same way.
        QTest::addColumn<int>("base");
        QTest::addColumn<QString>("overlay");
        // Without a poster the view asks for a still of the video itself, by adding a snapshot
        // query to the video's address.
        QTest::newRow("remote without poster asks for the snapshot")
            << R"({"url":"http:\/\/127.0.0.1:1/v.mp4"})" << false << qint64(1)
            << "http://127.0.0.1:1/v.mp4?x-oss-process=video/snapshot,t_10,f_jpg" << int(AutoAspectRatioVideo::Base::poster)
            << "";
        QTest::newRow("remote with poster") << R"({"url":"http:\/\/127.0.0.1:1/v.mp4","poster":"http:\/\/127.0.0.1:1/p.jpg"})"
                                            << false << qint64(1) << "http://127.0.0.1:1/p.jpg"
                                            << int(AutoAspectRatioVideo::Base::poster) << "";
        // With no file to take a still from, the view falls back to the placeholder, and the
        // unsent status still puts the uploading text on top.
        QTest::newRow("missing local file") << R"({"url":"/nowhere/clip.mp4"})" << true << qint64(0) << ""
                                            << int(AutoAspectRatioVideo::Base::placeholder) << "正在上传...";
    }
    void videos()
    {
        QFETCH(QString, content);
        QFETCH(bool, own);
        QFETCH(qint64, status);
        QFETCH(QString, poster);
        QFETCH(int, base);
        QFETCH(QString, overlay);
        open();
        show({{QStringLiteral("v"), QStringLiteral("4"), content, own, status}});
        ChatBubble *b = bubbleOf(QStringLiteral("v"));
        QVERIFY(b && b->videoView());
        // This is the address asked for, not a loaded picture, so the check needs no server to
        // answer.
        QCOMPARE(b->videoView()->requestedPoster(), poster);
        QCOMPARE(int(b->videoView()->base()), base);
        QCOMPARE(b->videoView()->overlayText(), overlay);
        QCOMPARE(b->videoView()->geometry(), b->currentLayout().content);
    }

    void videoTapOpensThePlayer_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow: the route") << 400;
        QTest::newRow("desktop: a dialog over the chat") << 1000;
    }
    void videoTapOpensThePlayer()
    {
        QFETCH(int, width);
        // The space shows who encodes: the route must carry it as %20 inside its query value,
        // while the dialog's player gets the address unchanged.
        const QString video = QStringLiteral("http:") + QStringLiteral("//127.0.0.1:1/a b.mp4");
        open({width, 700});
        show({{QStringLiteral("v"), QStringLiteral("4"),
               QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("url"), video}}).toJson(QJsonDocument::Compact))}});
        ChatBubble *b = bubbleOf(QStringLiteral("v"));
        tap(b, b->currentLayout().content.center());
        QCoreApplication::processEvents();
        // The bound only separates the two data rows, 400 and 1000.
        if (width < 720) {
            QCOMPARE(pushed.size(), 1);
            QCOMPARE(pushed.first().location,
                     QStringLiteral("/video_player?url=http%3A%2F%2F127.0.0.1%3A1%2Fa%20b.mp4&canSave=true"));
            return;
        }
        QVERIFY(pushed.isEmpty());
        // Searching the chat window's children also shows that the player opened inside that
        // window and not as a separate one.
        const QList<VideoPlayerPage *> players = window->findChildren<VideoPlayerPage *>();
        QCOMPARE(players.size(), 1);
        QCOMPARE(players.first()->url(), video);
        QVERIFY(players.first()->canSave());
        // The page must fill the whole dialog. For the 1000 x 700 window used here the dialog's
        // rule comes to 850 x 520.
        QCOMPARE(players.first()->size(), ChatVideoDialog::sizeFor(window->size()));
        QCOMPARE(players.first()->size(), QSize(850, 520));
    }

    // A player shows a local file only if the path is in the list given as its third argument. The
    // same clip plays when listed and is refused when not, and a listed path without a file is an
    // error as well.
    void playerPlaysALocalClip()
    {
        QTemporaryDir dir;
        const QString clip = makeClip(dir.path());
        if (clip.isEmpty())
            QSKIP("GStreamer's test source and VP8 encoder are not installed (tools/install-deps)");
        VideoPlayerPage player(clip, false, {clip});
        player.resize(320, 240);
        player.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player));
        // Waiting for a frame or an error ends the wait as soon as decoding fails, and the next
        // line then reports that failure instead of a timeout.
        TURN_VERIFY(player.framesShown() > 0 || player.hasError());
        QVERIFY(!player.hasError());
        // No key has been pressed yet, so playback has to begin by itself; the space key then
        // pauses it.
        TURN_VERIFY(player.isPlaying());
        QTest::keyClick(&player, Qt::Key_Space);
        TURN_VERIFY(!player.isPlaying());

        VideoPlayerPage refused(QStringLiteral("/nowhere/clip.webm"), false, {QStringLiteral("/nowhere/clip.webm")});
        // The error is there straight after construction, without showing the page or running
        // events.
        QVERIFY(refused.hasError());
        // Another user's path, however real, is no source.
        VideoPlayerPage notOwn(clip, false);
        QVERIFY(notOwn.hasError());
    }

    void localVideoStill()
    {
        QTemporaryDir dir;
        const QString clip = makeClip(dir.path());
        if (clip.isEmpty())
            QSKIP("GStreamer's test source and VP8 encoder are not installed (tools/install-deps)");
        open();
        show({{QStringLiteral("v"), QStringLiteral("4"), QStringLiteral(R"({"url":"%1"})").arg(clip), true, 1}});
        ChatBubble *b = bubbleOf(QStringLiteral("v"));
        QVERIFY(b && b->videoView());
        QCOMPARE(b->videoView()->base(), AutoAspectRatioVideo::Base::localPreview);
        LocalVideoPreview *preview = b->videoView()->preview();
        QVERIFY(preview);
        // The still is decoded later, so either outcome ends the wait and the next line tells them
        // apart.
        TURN_VERIFY(!preview->still().isNull() || preview->hasError());
        QVERIFY(!preview->hasError());
        QVERIFY(preview->initialized());
        // The still sits in its 180 x 120 box in the middle of the bubble, under the play mark.
        const QImage shot = b->videoView()->grab().toImage();
        // The box reaches 90 px to each side of the middle and 60 px up and down, so this point
        // lies 20 px and 15 px inside its top left corner, away from the play mark in the centre.
        const QPoint inBox = QPoint(shot.width() / 2, shot.height() / 2) + QPoint(-70, -45);
        // Some brightness proves that a frame was drawn; a black area would mean the box is there
        // but the still is not.
        QVERIFY(shot.pixelColor(inBox).value() > 40);
        QVERIFY(shot.pixelColor(inBox) != QColor(Qt::black));

        // The row goes: the player and its view with it.
        QPointer<AutoAspectRatioVideo> view = b->videoView();
        show({});
        QVERIFY(!view);
    }

    void missingLocalVideoShowsTheFilm()
    {
        open();
        show({{QStringLiteral("v"), QStringLiteral("4"), QStringLiteral(R"({"url":"/nowhere/clip.webm"})"), true, 1}});
        ChatBubble *b = bubbleOf(QStringLiteral("v"));
        QCOMPARE(b->videoView()->base(), AutoAspectRatioVideo::Base::placeholder);
        // For a missing file the view does not create a preview at all, so there is no player
        // waiting on a path that leads nowhere.
        QVERIFY(!b->videoView()->preview());
    }

    // The paths in these messages come from the other side, so they must not be opened even though
    // the file exists. It is filled with magenta, and a single pixel of that colour in a row would
    // show that it was read.
    void receivedPicturesNeverReadLocalFiles()
    {
        QTemporaryDir dir;
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        const QString file = dir.filePath(QStringLiteral("secret.png"));
        QVERIFY(image.save(file));
        open();
        // The rows try three ways in: a bare path as the picture, a file address, and a path as a
        // video's poster. None is marked as own, which is what makes them received.
        show({{QStringLiteral("p1"), QStringLiteral("1"), QStringLiteral(R"({"url":"%1","w":64,"h":64})").arg(file)},
              {QStringLiteral("p2"), QStringLiteral("1"), QStringLiteral(R"({"originUrl":"file:\/\/%1"})").arg(file)},
              {QStringLiteral("p3"), QStringLiteral("4"), QStringLiteral(R"({"url":"%1","poster":"%1"})").arg(file)}});
        for (const QString &id : {QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")}) {
            ChatBubble *b = bubbleOf(id);
            QVERIFY(b);
            QVERIFY(!b->currentLayout().body.isLocal);
            // The layout already turns the path into a source that begins with http, so the
            // loading behind it has no local path to work with.
            QVERIFY(b->currentLayout().body.source.startsWith(QLatin1String("http")));
            const QImage shot = b->grab().toImage();
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    QVERIFY(shot.pixelColor(x, y) != QColor(Qt::magenta));
        }
    }

    // decodeDataUrl() gives an empty optional for whatever it will not decode, whether the data is
    // over the limit, is no picture, or is missing.
    void dataAddressesAreCappedBeforeDecoding()
    {
        QByteArray png;
        {
            // The inner scope closes the buffer and ends its use of png before the bytes are read
            // below.
            QImage image(8, 4, QImage::Format_RGB32);
            image.fill(Qt::green);
            QBuffer buffer(&png);
            QVERIFY(buffer.open(QIODevice::WriteOnly));
            QVERIFY(image.save(&buffer, "PNG"));
        }
        const QString url = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
        const std::optional<QImage> small = BubblePicture::decodeDataUrl(url, {});
        QVERIFY(small);
        QCOMPARE(small->size(), QSize(8, 4));
        // The limit is inclusive and counts decoded bytes: the base64 text is about a third longer
        // than png.size(), yet it passes with exactly that limit, and half of it is refused.
        QVERIFY(BubblePicture::decodeDataUrl(url, {}, png.size()));
        QVERIFY(!BubblePicture::decodeDataUrl(url, {}, png.size() / 2));
        QVERIFY(!BubblePicture::decodeDataUrl(QStringLiteral("data:image/png;base64,AAAA"), {}));
        QVERIFY(!BubblePicture::decodeDataUrl(QStringLiteral("data:nothing"), {}));
    }

    // The length and the speaker stand out from the bubble behind them, on both sides and in both themes.
    void voiceNotesReadInBothThemes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void voiceNotesReadInBothThemes()
    {
        QFETCH(bool, dark);
        // Applied before open(), so the widgets are created in the theme under test.
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        // The theme belongs to the application and would stay for later tests; the guard brings
        // the light one back even when a check returns early.
        const auto back = qScopeGuard([] { AppThemes::apply(*qApp, AppThemes::lightTheme()); });
        open({600, 400});
        const QString voice = QStringLiteral(R"({"url":"https:\/\/a/v.m4a","duration":12})");
        show({{QStringLiteral("in"), QStringLiteral("3"), voice},
              {QStringLiteral("out"), QStringLiteral("3"), voice, true}});
        QVERIFY(testing::saveScreenshot(*window, QStringLiteral("voice_bubble_%1").arg(dark ? "dark" : "light")));
        for (const bool own : {false, true}) {
            ChatBubble *b = bubbleOf(own ? QStringLiteral("out") : QStringLiteral("in"));
            QVERIFY(b && b->voiceView() && b->voiceView()->isVisible());
            const ChatBubbleLayout &l = b->currentLayout();
            const QImage shot = b->grab().toImage();
            // In the margin beside the content, clear of the corners.
            const QColor background = shot.pixelColor(l.bubble.left() + 4, l.bubble.center().y());
            // The speaker takes the 20 px on the avatar's side, the length the rest.
            const QRect c = l.content;
            // right() is the last column inside the rect, so right() - 19 begins a strip of
            // exactly 20 px. In a content 100 px wide starting at 0, the own speaker covers
            // columns 80 to 99.
            const QRect speaker(own ? c.right() - 19 : c.left(), c.top(), 20, c.height());
            // 28 is the speaker's 20 px and a further 8 px of gap, so no stroke of the speaker can
            // lend its contrast to the length.
            const QRect length = own ? c.adjusted(0, 0, -28, 0) : c.adjusted(28, 0, 0, 0);
            const QString side = own ? QStringLiteral("own") : QStringLiteral("received");
            const double speakerContrast = strongestContrast(shot, speaker, background);
            const double lengthContrast = strongestContrast(shot, length, background);
            // 3 to 1 is the accessibility guidelines' minimum for graphics and large text. The
            // message names the side and the measured ratio, which a plain QVERIFY would not.
            QVERIFY2(speakerContrast >= 3.0, qPrintable(side + QStringLiteral(" speaker: %1").arg(speakerContrast)));
            QVERIFY2(lengthContrast >= 3.0, qPrintable(side + QStringLiteral(" length: %1").arg(lengthContrast)));
        }
    }

    // The quote line's thumbnail: the user's own quoted picture from its file while it is
    // there; anything else that is no web address, or a file gone, shows the dark box
    // with the camera mark.
    void quoteThumbnails_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("mark");
        // %1 a picture on this machine, %2 a path where there is none.
        const QString local = QStringLiteral(R"({"url":"%1","thumbUrl":"%1","localPath":"%1"})");
        // Builds the extra JSON of a quoting row. The quoted content is itself JSON kept as a
        // string, so it is escaped a second time here; the paths filled in later land inside both
        // levels.
        const auto quote = [](const QString &content, const char *type, const QString &sender) {
            const QJsonObject q{{QStringLiteral("id"), QStringLiteral("mine")},
                                {QStringLiteral("content"), content},
                                {QStringLiteral("type"), QString::fromLatin1(type)},
                                {QStringLiteral("senderName"), sender}};
            const QJsonObject extra{{QStringLiteral("quoteMessage"), q}};
            return QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact));
        };
        const QString me = QStringLiteral("我");
        QTest::newRow("own picture, quoted in full") << true << quote(local, "1", me) << true << false;
        // Carries the id only, so the quoted message has to be found among the loaded rows. There,
        // "mine" and "theirs" have the same content and differ only in whose they are.
        QTest::newRow("own picture, by id") << true << QStringLiteral(R"({"quoteMessageId":"mine"})") << true << false;
        QTest::newRow("peer's picture, by id")
            << true << QStringLiteral(R"({"quoteMessageId":"theirs"})") << false << true;
        QTest::newRow("own picture, file gone")
            << true << quote(QStringLiteral(R"({"thumbUrl":"%2"})"), "1", me) << false << true;
        // The quote claims to be from the user, but the row around it was received, so the claim
        // does not count and the file is not opened.
        QTest::newRow("peer's quote naming a file here") << false << quote(local, "1", me) << false << true;
        // The row is the user's own but the quoted sender is somebody else, so paths in the quoted
        // content belong to that person's device.
        QTest::newRow("own row quoting a peer's file name")
            << true << quote(local, "1", QStringLiteral("阿强")) << false << true;
        // The video file itself is missing; the poster alone is enough for the thumbnail.
        QTest::newRow("own video, poster at its path")
            << true << quote(QStringLiteral(R"({"url":"%2","poster":"%1"})"), "4", me) << true << false;
    }
    void quoteThumbnails()
    {
        QFETCH(bool, own);
        QFETCH(QString, extra);
        QFETCH(bool, picture);
        QFETCH(bool, mark);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("mine.png"));
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QVERIFY(image.save(file));
        const QString gone = dir.filePath(QStringLiteral("gone.png"));
        // Works on the copy QFETCH made, so the table's row stays as it was.
        extra.replace(QStringLiteral("%1"), file).replace(QStringLiteral("%2"), gone);
        const QString content = QStringLiteral(R"({"url":"%1","thumbUrl":"%1","localPath":"%1"})").arg(file);
        open();
        show({{QStringLiteral("mine"), QStringLiteral("1"), content, true},
              {QStringLiteral("theirs"), QStringLiteral("1"), content},
              {.id = QStringLiteral("q"), .type = QStringLiteral("0"), .content = QStringLiteral("看这个"), .own = own,
               .extra = extra}});
        ChatBubble *b = bubbleOf(QStringLiteral("q"));
        QVERIFY(b);
        const QRect thumb = b->currentLayout().quoteThumb;
        QVERIFY(!thumb.isEmpty());
        const QColor camera(0xB0, 0xB3, 0xC2);
        // Checks for the one thing the case expects, the picture's colour or the mark, since
        // either may appear only some time after the row does.
        const auto shown = [&] {
            const QImage shot = b->grab().toImage();
            // Beside the play mark a video's thumbnail carries.
            const QPoint inside = thumb.center() - QPoint(12, 0);
            return picture ? shot.pixelColor(inside) == QColor(Qt::magenta) : pixelsNear(shot, thumb, camera) > 4;
        };
        // Once the expected thing is there, a fresh grab is checked for both, so a thumbnail with
        // picture and mark together would fail.
        TURN_VERIFY(shown());
        const QImage shot = b->grab().toImage();
        QCOMPARE(pixelsNear(shot, thumb, QColor(Qt::magenta)) > 0, picture);
        // A few pixels may come near the camera's grey by antialiasing, hence more than 4 rather
        // than any at all.
        QCOMPARE(pixelsNear(shot, thumb, camera) > 4, mark);
    }

    // A sender's avatar frame, by web address or by the name of a bundled picture, lies over the avatar.
    void avatarFrames_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("shown");
        QTest::newRow("web address") << QStringLiteral("/frame.png") << true;
        QTest::newRow("bundled asset") << QStringLiteral("assets/images/default/lianghao.png") << true;
        QTest::newRow("missing asset") << QStringLiteral("assets/none.png") << false;
    }
    void avatarFrames()
    {
        QFETCH(QString, frame);
        QFETCH(bool, shown);
        f->service().on("GET", QStringLiteral("/frame.png"), [](const FakeRequest &) {
            return FakeResponse::text(testing::solidPng(QSize(120, 120), Qt::blue), "image/png");
        });
        // The server's address is known only at run time, so the table holds just the path and the
        // rest is put in front here.
        if (frame.startsWith(QLatin1Char('/')))
            frame = f->service().httpUrl().toString() + frame;
        // Registered by user id before the rows exist. Only sender 43 gets a frame; 44 stays
        // without one as the comparison.
        UserAvatarFrameHelper::setAccessory(QStringLiteral("43"), frame);
        open();
        const auto from = [](const char *id, const char *sender) {
            return RowSpec{.id = QString::fromLatin1(id), .type = QStringLiteral("0"), .content = QStringLiteral("hi"),
                           .sender = QString::fromLatin1(sender)};
        };
        show({from("framed", "43"), from("plain", "44")});
        ChatBubble *framed = bubbleOf(QStringLiteral("framed"));
        ChatBubble *plain = bubbleOf(QStringLiteral("plain"));
        QVERIFY(framed && plain);
        QCOMPARE(framed->row()->message.avatarFrame, frame);
        // The first row sits under the time separator: each avatar is taken where its row puts it.
        const auto area = [](ChatBubble *b) {
            const QRect avatar = b->currentLayout().avatar;
            // A frame reaches past the avatar's edge, so the compared area grows by that overhang
            // on all four sides.
            const int o = OrvaneAvatar::frameOverhang(avatar.width());
            return b->grab().toImage().copy(avatar.adjusted(-o, -o, o, o));
        };
        // The two senders' avatars look alike without a frame, as the missing-asset case requires,
        // so any difference between the areas comes from the frame.
        const auto differs = [&] { return area(framed) != area(plain); };
        if (shown) {
            TURN_VERIFY(differs());
        } else {
            // No event tells that a frame will not come, so the test waits a moment before it
            // checks that nothing was drawn.
            QTest::qWait(50);
            QVERIFY(!differs());
        }
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Lays out the message kinds together and saves one picture per theme for people to look at.
    // It checks that the media has loaded and the file was written; the picture is not compared
    // with another.
    void screenshots()
    {
        QFETCH(bool, dark);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        // The media views too: an own picture being sent, and a still of an own local clip.
        QTemporaryDir dir;
        QImage photo(400, 300, QImage::Format_RGB32);
        photo.fill(QColor(0x4F, 0x8C, 0xFF));
        const QString photoFile = dir.filePath(QStringLiteral("photo.png"));
        QVERIFY(photo.save(photoFile));
        const QString clip = makeClip(dir.path());
        // Building the object escapes the paths properly, which pasting them into a raw string
        // would not.
        const auto json = [](const QJsonObject &o) {
            return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
        };
        // Set before the rows exist, and only for "r", so the picture shows both sending states:
        // "q" with the general text and "r" with 42%.
        uploadProgressProvider(f->ref()).setProgress(QStringLiteral("r"), 0.42);
        open({1000, 2500});
        show({{QStringLiteral("q"), QStringLiteral("1"),
               json({{QStringLiteral("localPath"), photoFile}, {QStringLiteral("w"), 400}, {QStringLiteral("h"), 300}}),
               true, 0},
              {QStringLiteral("r"), QStringLiteral("1"),
               json({{QStringLiteral("localPath"), photoFile}, {QStringLiteral("w"), 300}, {QStringLiteral("h"), 400}}),
               true, 0},
              {QStringLiteral("s"), QStringLiteral("4"), json({{QStringLiteral("url"), clip}}), true, 1},
              {QStringLiteral("a"), QStringLiteral("2"), QStringLiteral(R"({"name":"季度报告-最终版.pdf","size":"2.4MB"})")},
              {QStringLiteral("b"), QStringLiteral("2"), QStringLiteral(R"({"name":"照片.zip"})"), true},
              {QStringLiteral("c"), QStringLiteral("5"), QStringLiteral(R"({"nickName":"小明","userId":"88"})")},
              {QStringLiteral("d"), QStringLiteral("6"), QStringLiteral(R"({"groupName":"周末徒步群","groupId":"300"})"), true},
              {QStringLiteral("e"), QStringLiteral("22"),
               QStringLiteral(R"({"groupName":"读书会","inviterNickName":"老王","status":1,"inviteeStatus":1})")},
              {QStringLiteral("f"), QStringLiteral("22"), QStringLiteral(R"({"groupName":"读书会","status":1,"inviteeStatus":1})"), true},
              {QStringLiteral("g"), QStringLiteral("22"), QStringLiteral(R"({"groupName":"摄影群","status":2})")},
              {QStringLiteral("h"), QStringLiteral("23"),
               QStringLiteral(R"({"count":3,"preview":[{"sendNickName":"甲","type":1},{"sendNickName":"乙","content":"明天见"},{"type":4}]})")},
              {QStringLiteral("i"), QStringLiteral("8"), QStringLiteral(R"({"duration":"12个月","price":199})"), true},
              {QStringLiteral("j"), QStringLiteral("9"), QStringLiteral(R"({"beType":2,"number":"88888","price":"520"})")},
              {QStringLiteral("k"), QStringLiteral("24"), QStringLiteral(R"({"coins":"6000币","price":60})")},
              {QStringLiteral("l"), QStringLiteral("41"), QStringLiteral("通话时长 03:21"), true},
              {QStringLiteral("m"), QStringLiteral("40"), QString()},
              {QStringLiteral("n"), QStringLiteral("70"), QStringLiteral("{}")},
              {QStringLiteral("o"), QStringLiteral("4"), QStringLiteral(R"({"url":"/nowhere.mp4","w":640,"h":360})"), true},
              {QStringLiteral("p"), QStringLiteral("7"), QStringLiteral(R"({"url":"http:\/\/127.0.0.1:1/s.gif"})")}});
        list->view().scrollToBottom();
        QCoreApplication::processEvents();
        ChatBubble *sending = bubbleOf(QStringLiteral("r"));
        QVERIFY(sending && sending->imageView());
        TURN_VERIFY(sending->imageView()->hasPicture());
        // The clip is empty when the tools to make it are missing. The row is still in the list
        // then, only without a still to wait for.
        if (!clip.isEmpty()) {
            ChatBubble *still = bubbleOf(QStringLiteral("s"));
            QVERIFY(still && still->videoView() && still->videoView()->preview());
            // An error is accepted here, unlike in localVideoStill(); the screenshot is taken
            // either way.
            TURN_VERIFY(!still->videoView()->preview()->still().isNull() || still->videoView()->preview()->hasError());
        }
        const QImage shot = window->grab().toImage();
        // The environment variable chooses the directory, with the system's temporary one as the
        // fallback.
        const QString out = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(out);
        // The theme is part of the name, so the second run does not overwrite the first one's
        // picture.
        QVERIFY(shot.save(QDir(out).filePath(QStringLiteral("chat_bubble_kinds_%1.png").arg(dark ? "dark" : "light"))));
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
};

// Creates the application object and runs the slots. The class is declared in a .cpp file, so the
// moc output has to be included below it, or its meta-object would be missing at link time.
QTEST_MAIN(TestChatBubbleViews)
#include "test_chat_bubble_views.moc"
