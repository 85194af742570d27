/*
 * Drives a real chat message list in a shown window and checks what a reader would see: scroll
 * position, row heights, toasts, menus, selection and effects. Tests either fill the store with
 * rows and let the fixture's pump deliver them page by page, or hand rows straight to the list
 * with setMessages, newest first. In both cases the model turns the order round, so row 0 is the
 * oldest and the last row the newest. Waiting goes through the fixture: pumpUntil for deliveries,
 * its clock for animations and long presses.
 */
#include "chat_fixture.h"

#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "features/chat/widgets/chat_message_list.h"
#include "features/chat/widgets/chat_text_content.h"
#include "features/chat/widgets/gift_effect_manager.h"
#include "features/message/providers/message_providers.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/windowed_list_view.h"
#include "support/rows.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Session ids that the helpers share. The private one carries the peer id 42, which store() also
// uses as the sender of received rows; the group one carries the 300 that screenshots() passes to
// memberRow.
const QString kPrivate = QStringLiteral("p2p_7_42");
const QString kGroup = QStringLiteral("group_300");
const qint64 kNewest = 1709286000000; // 2024-03-01 09:40 local, a little before the fixture's clock

// The text depends only on n, so a test can work out what any stored row says. For n = 250, 250 %
// 4 is 2, which gives the long third phrase followed by " #250"; quoteByIdFromTheStore compares
// against exactly that.
QString textOf(int n)
{
    // A few lengths, so rows differ in height and some wrap.
    static const QStringList words = {QStringLiteral("好的"), QStringLiteral("明天见，记得带上资料"),
                                      QStringLiteral("这是一条比较长的消息，用来看看换行以后气泡的高度是不是和量出来的一样，多写几句。"),
                                      QStringLiteral("ok")};
    return words.at(n % words.size()) + QStringLiteral(" #%1").arg(n);
}

// Content of a picture on a loopback port nobody answers: it shows its box, never a download.
QString picture(const QString &name, int w, int h)
{
    // Port 1 on loopback keeps the test off the network, so the picture looks the same on every
    // run.
    QJsonObject o{{QStringLiteral("url"), QStringLiteral("http:") + QStringLiteral("//127.0.0.1:1/") + name},
                  {QStringLiteral("w"), w},
                  {QStringLiteral("h"), h}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the matching _data slot where there is
// one, with init() before and cleanup() after every run. Helpers therefore stay outside the slots
// section. Since the class with Q_OBJECT lives in a .cpp, the moc file has to be included at the
// end.
class TestChatMessageList final : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;
    // Declared after the fixture so that it is destroyed first: the list inside was built on the
    // fixture's ref and must not outlive it. cleanup() keeps the same order.
    std::unique_ptr<QWidget> window;
    // Not owned. The window is the parent and deletes the list, so this pointer is good only until
    // the window is reset or open() runs again.
    ChatMessageList *list = nullptr;
    // Set only when open() attaches. Tests that pass attach = false must not touch it, because it
    // is still null there.
    ChatPageDataMixin *data = nullptr;

    // Rows newest first: "local0" is the newest, one minute apart, every seventh gap ten minutes.
    void store(const QString &sessionId, int count)
    {
        QList<MessageEntity> rows;
        qint64 t = kNewest;
        for (int i = 0; i < count; ++i) {
            MessageEntity m = f->messageRow(sessionId, QStringLiteral("local%1").arg(i), t);
            m.content = textOf(i);
            m.isSelf = i % 3 == 0;
            m.sendId = m.isSelf ? f->me : QStringLiteral("42");
            rows.append(m);
            t -= i % 7 == 6 ? 600000 : 60000;
        }
        // One transaction for all rows keeps thousands of inserts quick, and the await means that
        // the history is complete before a test opens the list. The rows are captured by value
        // because the lambda is handed to the database worker.
        await(f->db().worker().run([rows](SqlConnection &c) {
            c.transaction([&](SqlConnection &tx) {
                for (const MessageEntity &m : rows)
                    insertRow<MessagesTable>(tx, m);
            });
        }));
    }

    // Builds window and list anew. With attach the list follows the session's data and fills from
    // the store; without it the list shows only what a test gives it through setMessages or
    // showTexts, and nothing from the store can change the rows in between.
    void open(const QString &sessionId, QSize size = {1000, 700}, bool attach = true)
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        list = new ChatMessageList(f->ref(), sessionId, window.get());
        layout->addWidget(list);
        window->resize(size);
        if (attach) {
            data = &f->open(sessionId);
            list->attach(*data);
        }
        // Geometry, visibility and screen() mean something only once the window is exposed, so
        // that wait comes before a test reads any of them. Toasts need a host window, which is
        // attached last.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        ToastUtil::navigatorKey().attach(window.get());
    }

    // Time moves on a little and the store's deliveries come in.

    [[nodiscard]] WindowedListView &view() const { return list->view(); }
    [[nodiscard]] int screen() const { return view().viewport()->height(); }
    // An empty string means that no toast is up, which lets pumpUntil wait for any toast and the
    // test compare its words afterwards.
    [[nodiscard]] QString toast() const
    {
        ToastWidget *t = ToastUtil::currentToast();
        return t ? t->message() : QString();
    }
    // The row is looked up by message id each time because arriving pages shift row numbers. The
    // list is windowed, so a row far off screen may have no widget; callers check for null. The
    // pointer should not be kept across scrolling, since row widgets are reused for other
    // messages.
    [[nodiscard]] ChatBubble *bubbleOf(const QString &messageId) const
    {
        return static_cast<ChatBubble *>(view().rowWidget(list->model().rowOf(messageId)));
    }
    // Null covers three cases: no widget for the row, a bubble without text content, and a text
    // content that is hidden. The last matters because a bubble may hold one it is not showing.
    [[nodiscard]] ChatTextContent *textOfRow(const QString &messageId) const
    {
        ChatBubble *b = bubbleOf(messageId);
        return b && b->textContent() && b->textContent()->isVisible() ? b->textContent() : nullptr;
    }
    // Text rows received in a private chat, oldest first, shown without the store.
    void showTexts(const QStringList &texts)
    {
        QList<MessageEntity> newestFirst;
        for (int i = 0; i < texts.size(); ++i) {
            MessageEntity m = rows::message(f->me, QStringLiteral("t%1").arg(i), kPrivate,
                                            {.content = texts.at(i), .timestamp = kNewest + i * 1000});
            m.id = i + 1;
            newestFirst.prepend(m);
        }
        list->setMessages(newestFirst);
        // Row widgets and their layout are read right after this call, so whatever the new rows
        // posted must be worked off first.
        QCoreApplication::processEvents();
    }
    // Delivers one mouse event directly to the target, with no hit test. `held` is the button
    // state after the event, so a release passes NoButton while a move during a drag passes
    // LeftButton. A move has no button of its own, which is how Qt reports moves.
    static void sendMouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButtons held)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

private slots:
    void init()
    {
        // The switch is static and holds for the whole process, so it is set again before every
        // test rather than relied on.
        OverlayLayer::setAnimationsEnabled(false);
        f = std::make_unique<ChatFixture>();
        // The service has no history beyond the store. Paging past the oldest stored row therefore
        // gets an empty answer, and that is what turns noMoreHistory() true in the tests that wait
        // for it.
        f->answer("GET", QStringLiteral("/message/history"), QJsonArray());
    }
    // Takes things down from the outside in: the toast host is detached while its window still
    // exists, then the window goes with the list in it, and the fixture they were built on goes
    // last.
    void cleanup()
    {
        ToastUtil::navigatorKey().detach();
        window.reset();
        list = nullptr;
        data = nullptr;
        f.reset();
        // The question is static and outlives the test. The one set in rowActions refers to a
        // local counter, so it must not be left in place for the next test.
        ChatBubble::setResendQuestion({});
    }

    // Scrolls from the newest row to the oldest of 5000 in half-screen steps while pages arrive
    // above. It checks two things on the way: the number of live row widgets stays bounded, and an
    // arriving page does not move what the reader is looking at.
    void scrollingThroughALongHistory()
    {
        store(kPrivate, 5000);
        open(kPrivate);
        QVERIFY(f->pumpUntil([&] { return list->model().rowCount() == MessageProviders::kDefaultMessageLimit; }));
        QVERIFY(view().isAtBottom());
        QCOMPARE(list->model().entityAt(list->model().rowCount() - 1).messageId, QStringLiteral("local0"));

        // Every row is at least an avatar and its padding tall.
        const int smallest = ChatBubble::kAvatarSize + 2 * ChatBubble::kRowPadding;
        // Three screens full of the smallest possible row, plus three for rows cut at the edges
        // and for rounding. Taller rows need fewer widgets, so real counts lie below it. It
        // depends on the screen and not on the 5000 rows, which is the point of a windowed list.
        const int bound = 3 * screen() / smallest + 3;
        int pages = 0;
        // The step count only stops a list that never gets there. The normal way out is the break,
        // which needs both the top reached and all 5000 rows loaded, because the top of a partly
        // loaded history is just a place to wait for the next page.
        for (int step = 0; step < 3000; ++step) {
            QVERIFY2(view().liveWidgetCount() <= bound,
                     qPrintable(QStringLiteral("%1 live, bound %2").arg(view().liveWidgetCount()).arg(bound)));
            if (view().distanceFromTop() == 0 && list->model().rowCount() == 5000)
                break;
            const int rows = list->model().rowCount();
            // Where the screen stands before an older page can arrive. The row's bottom edge is
            // where its bubble ends: the oldest row loses its time separator to the page above
            // it, and only that separator goes.
            const int anchor = view().firstVisibleRow();
            const QString anchorKey = list->model().data(list->model().index(anchor), ListRowRole::Key).toString();
            const int anchorBottom = view().visualRect(anchor).bottom();
            // The anchor was read just before this call, so any difference afterwards comes from
            // deliveries and not from the test's own scrolling.
            f->pump();
            if (list->model().rowCount() != rows) {
                ++pages;
                // New rows go in above, so the same message now has a higher number: an anchor at
                // row 2 is found at row 52 after 50 rows arrive. Its key must be unchanged and its
                // bottom edge on the same pixel.
                const int moved = list->model().rowCount() - rows;
                QCOMPARE(list->model().data(list->model().index(anchor + moved), ListRowRole::Key).toString(), anchorKey);
                QCOMPARE(view().visualRect(anchor + moved).bottom(), anchorBottom);
                // No scrolling in a step that received a page, so the next step takes a fresh
                // anchor first.
                continue;
            }
            view().setDistanceFromBottom(view().distanceFromBottom() + screen() / 2);
        }
        QCOMPARE(list->model().rowCount(), 5000);
        QCOMPARE(view().distanceFromTop(), qint64(0));
        QCOMPARE(list->model().entityAt(view().firstVisibleRow()).messageId, QStringLiteral("local4999"));
        // The history has to come in over more than 100 arrivals. A list that fetched everything
        // in a few large jumps would pass the position checks but fail here.
        QVERIFY(pages > 100);
        // Widgets were reused, not piled up.
        QVERIFY(view().createdWidgetCount() <= bound);
        // The oldest end reached, the last page asked the service and found nothing more.
        QVERIFY(f->pumpUntil([&] { return data->noMoreHistory(); }));
    }

    // Rows arriving at the bottom are treated in two ways: a list standing at the end follows
    // them, and a list scrolled up stays where it is. The effect signal is counted alongside, as
    // it must fire for newcomers and not for history.
    void readerPositionWhenRowsArrive()
    {
        store(kPrivate, 120);
        open(kPrivate);
        QVERIFY(f->pumpUntil([&] { return list->model().rowCount() == 50; }));
        QSignalSpy effects(list, &ChatMessageList::giftEffectCandidate);
        // Inserts one festive message and waits until the model holds it, so the checks after the
        // call see the list with the row already in place.
        const auto arrive = [&](const QString &id, qint64 at) {
            MessageEntity m = f->messageRow(kPrivate, id, at);
            m.content = QStringLiteral("🎉");
            f->insert(m);
            QVERIFY(f->pumpUntil([&] { return list->model().rowOf(id) >= 0; }));
        };
        arrive(QStringLiteral("new1"), kNewest + 1000);
        QVERIFY(view().isAtBottom());
        QCOMPARE(list->model().entityAt(list->model().rowCount() - 1).messageId, QStringLiteral("new1"));
        // The newcomer is considered for its effect once; the rows there at opening never.
        QVERIFY(f->pumpUntil([&] { return effects.count() == 1; }));
        QCOMPARE(effects.first().at(0).toString(), QStringLiteral("new1"));

        // A reader scrolled up stays on the same rows, though the page's oldest row leaves above.
        view().setDistanceFromBottom(screen());
        const QString id = list->model().entityAt(view().firstVisibleRow()).messageId;
        // The position is remembered by message id and not by row number. When new2 comes in, the
        // page can drop its oldest row, and the same message then has a lower number.
        const int top = view().visualRect(list->model().rowOf(id)).top();
        arrive(QStringLiteral("new2"), kNewest + 2000);
        QCOMPARE(list->model().entityAt(view().firstVisibleRow()).messageId, id);
        QCOMPARE(view().visualRect(list->model().rowOf(id)).top(), top);
        QVERIFY(!view().isAtBottom());

        // An older page arriving plays nothing.
        messageLimitProvider(f->ref(), kPrivate).setValue(100);
        QVERIFY(f->pumpUntil([&] { return list->model().rowCount() == 100; }));
        // One more round lets a late signal arrive before the count is read. It stays at 2, for
        // new1 and new2.
        f->pump();
        QCOMPARE(effects.count(), 2);

        list->_scrollToBottom();
        QVERIFY(list->isAnimating());
        // The animation runs on the fixture's clock, so it ends without real waiting. The extra 20
        // ms put the clock past the last frame.
        f->clock.advance(ChatMessageList::kToBottomMs + 20ms);
        QVERIFY(!list->isAnimating());
        QVERIFY(view().isAtBottom());
    }

    // Two rows do not fill the screen, and they must hang from the top and not rest on the bottom
    // edge as the end of a long chat does.
    void shortChatStartsAtTheTop()
    {
        store(kPrivate, 2);
        open(kPrivate);
        QVERIFY(f->pumpUntil([&] { return list->model().rowCount() == 2; }));
        QCOMPARE(view().visualRect(0).top(), 0);
        QVERIFY(view().visualRect(1).bottom() < screen() / 2);
        QVERIFY(!list->showsEmptyState());
        // Shorter than the screen: the list pages at once, and the last page finds no more.
        QVERIFY(f->pumpUntil([&] { return data->noMoreHistory(); }));
    }

    // The empty state is set directly, without waiting for the store to report no rows. Grabbing
    // the list makes it paint once in that state.
    void emptyChat()
    {
        open(kPrivate);
        list->setMessages({});
        QVERIFY(list->showsEmptyState());
        const QImage shot = list->grab().toImage();
        QVERIFY(!shot.isNull());
    }

    // The third size has odd sides, so the middle of the window falls between two pixels when the
    // empty state is centred.
    void emptyChatLook_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light") << false << QSize(1000, 700);
        QTest::newRow("dark") << true << QSize(1000, 700);
        QTest::newRow("odd") << false << QSize(401, 701);
    }
    // Leaves a picture per row for looking at; the only automatic checks are that the empty state
    // shows and that the file could be written.
    void emptyChatLook()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        open(kPrivate, size, false);
        list->setMessages({});
        QVERIFY(list->showsEmptyState());
        const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
        // Saving an image does not create missing directories, so the path is made first. That
        // matters when the directory comes from the environment.
        QDir().mkpath(dir);
        QVERIFY(window->grab().save(QDir(dir).filePath(QStringLiteral("chat_list_empty_%1.png")
                                                           .arg(QString::fromLatin1(QTest::currentDataTag())))));
        // The theme belongs to the application and not to the window, so it would carry over into
        // the following tests.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    // A press must take the focus from the input and ask for the panels to close, wherever it
    // lands. The blank viewport and a row are tried separately because a row is a widget of its
    // own and receives its presses itself.
    void pointerDownClearsFocusAndClosesPanels()
    {
        store(kPrivate, 10);
        open(kPrivate);
        auto *input = new QLineEdit(window.get());
        window->layout()->addWidget(input);
        input->show();
        window->activateWindow();
        // A line edit gets keyboard focus only in an active window; without this wait hasFocus()
        // could stay false whatever the list does.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        input->setFocus();
        QTRY_VERIFY(input->hasFocus());
        QVERIFY(f->pumpUntil([&] { return list->model().rowCount() == 10; }));
        QSignalSpy panels(list, &ChatMessageList::closePanelsRequested);
        // QTest sends the press to the widget it is given, even if a row covers that point, so
        // this exercises the viewport's own handling.
        QTest::mousePress(view().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!input->hasFocus());
        QCOMPARE(panels.count(), 1);
        QWidget *row = view().rowWidget(list->model().rowCount() - 1);
        QVERIFY(row);
        input->setFocus();
        // Two pixels below the row's top edge in the middle of its width. The focus was given back
        // just before, so losing it again is due to this press.
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(row->width() / 2, 2));
        QVERIFY(!input->hasFocus());
        QCOMPARE(panels.count(), 2);
    }

    // A message that names its quote only by id must still show the quoted words and sender.
    // local250 is not the user's own, as 250 % 3 is 1, so it comes from 42, and the name shown is
    // the remark the user gave that friend.
    void quoteByIdFromTheStore()
    {
        store(kPrivate, 300);
        f->insert(rows::friendRow(f->me, QStringLiteral("42"), {.remarkNickName = QStringLiteral("老朋友")}));
        MessageEntity quoting = f->messageRow(kPrivate, QStringLiteral("quoting"), kNewest + 1000);
        quoting.extraJson = QStringLiteral(R"({"quoteMessageId":"local250"})");
        f->insert(quoting);
        // The rows are stored before the list opens, so the quote is looked up for a message that
        // belongs to the first page.
        open(kPrivate);
        // The quoted message is far older than the page: the store answers for it.
        QVERIFY(f->pumpUntil([&] {
            // Waits for the row and for its text together: the row can be in the model before the
            // store has answered for the quote, and quoteText is empty until then.
            const int row = list->model().rowOf(QStringLiteral("quoting"));
            return row >= 0 && list->model().rowAt(row).message.quoteText.has_value();
        }));
        const ChatMessage &m = list->model().rowAt(list->model().rowOf(QStringLiteral("quoting"))).message;
        QCOMPARE(*m.quoteText, textOf(250));
        QCOMPARE(m.quoteSender, QStringLiteral("老朋友"));
        QCOMPARE(m.quoteId, QStringLiteral("local250"));
        // Both collections are keyed by the message that quotes, not by the message quoted.
        QVERIFY(data->quoteCache().contains(QStringLiteral("quoting")));
        QVERIFY(data->quoteLoadingIds().contains(QStringLiteral("quoting")));
    }

    // The target is outside the 50 rows loaded at first, so the list must widen its page before it
    // can scroll. The toast comes when the message has been found, while the scroll still has to
    // run.
    void locatesAPinnedMessageOlderThanThePage()
    {
        store(kPrivate, 200);
        open(kPrivate);
        QVERIFY(f->pumpUntil([&] { return list->model().rowCount() == 50; }));
        list->locateMessage(QStringLiteral("local120"), QStringLiteral("已定位到置顶消息"));
        // 121 rows from it to the newest: the page grows to hold them and a margin.
        QVERIFY(f->pumpUntil([&] { return toast() == QStringLiteral("已定位到置顶消息"); }));
        // local120 is counted from 0, so 121 rows reach from it to the newest, and 25 more give it
        // neighbours above: 146 in all.
        QCOMPARE(messageLimitProvider(f->ref(), kPrivate).value(), 121 + 25);
        f->clock.advance(ChatMessageList::kToRowMs + 20ms);
        QVERIFY(!list->isAnimating());
        const QRect rect = view().visualRect(list->model().rowOf(QStringLiteral("local120")));
        // The row is brought to the middle of the screen. One pixel is allowed because halving odd
        // heights rounds.
        QVERIFY2(qAbs(rect.center().y() - screen() / 2) <= 1,
                 qPrintable(QStringLiteral("row centre %1, screen %2").arg(rect.center().y()).arg(screen())));

        // A loaded message is scrolled to at once, with the quote's text.
        list->locateMessage(QStringLiteral("local3"));
        QCOMPARE(toast(), QStringLiteral("已定位到引用消息"));
    }

    // Whether older pages remain decides between "not found" and "still loading", and whether a
    // pinned text was passed decides which "not found" is shown.
    void locatingAMessageNotStored_data()
    {
        QTest::addColumn<bool>("exhausted");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QString>("text");
        QTest::newRow("history exhausted") << true << false << "未找到该消息";
        QTest::newRow("pinned, history exhausted") << true << true << "未找到置顶消息";
        QTest::newRow("older pages may hold it") << false << false << "正在加载历史消息，请稍后再试...";
    }
    void locatingAMessageNotStored()
    {
        QFETCH(bool, exhausted);
        QFETCH(bool, pinned);
        QFETCH(QString, text);
        store(kPrivate, 100);
        open(kPrivate);
        QVERIFY(f->pumpUntil([&] { return list->model().rowCount() == 50; }));
        // Paged to the oldest end, the service has nothing older.
        for (int i = 0; exhausted && !data->noMoreHistory() && i < 10; ++i) {
            await(data->loadMoreHistory());
            f->pump();
        }
        QCOMPARE(data->noMoreHistory(), exhausted);
        // A caller coming from a pinned message passes its success text and one coming from a
        // quote passes nothing. That is how the list knows which wording to use when it fails.
        list->locateMessage(QStringLiteral("nowhere"),
                            pinned ? std::optional<QString>(QStringLiteral("已定位到置顶消息")) : std::nullopt);
        // Waits for any toast instead of the expected one, so a wrong text is reported as a
        // mismatch and not as a timeout.
        QVERIFY(f->pumpUntil([&] { return !toast().isEmpty(); }));
        QCOMPARE(toast(), text);
        // With history possibly left, the list also scrolls to the oldest loaded row, from where
        // further pages can load.
        if (!exhausted) {
            f->clock.advance(ChatMessageList::kToOldestMs + 20ms);
            QCOMPARE(view().distanceFromTop(), qint64(0));
        }
    }

    // Clicks are aimed with the rectangles of each bubble's current layout, so the test does not
    // repeat any sizes. The call row serves as the counterexample: it opens no menu and cannot be
    // selected.
    void rowActions()
    {
        open(kPrivate, {1000, 700}, false);
        // Makes one of the user's own messages. The status tells the rows apart: 2 brings up the
        // failed mark that is clicked below, 1 does not.
        const auto own = [&](const QString &id, const QString &type, qint64 status, qint64 minute) {
            MessageEntity m = rows::message(f->me, id, kPrivate,
                                            {.type = type, .timestamp = kNewest + minute * 60000, .isSelf = true,
                                             .status = status});
            m.id = minute + 1;
            return m;
        };
        // Newest first, as setMessages takes it: minutes 3, 2 and 1.
        QList<MessageEntity> rows = {own(QStringLiteral("call"), QStringLiteral("41"), 1, 3),
                                     own(QStringLiteral("failed"), QStringLiteral("0"), 2, 2),
                                     own(QStringLiteral("text"), QStringLiteral("0"), 1, 1)};
        list->setMessages(rows);
        QCoreApplication::processEvents();

        QSignalSpy resend(list, &ChatMessageList::resendRequested);
        int asked = 0;
        // Stands in for the confirmation, says yes and counts how often it was asked. It is a
        // coroutine, so the resend follows once its answer is taken up, and the test pumps for the
        // signal.
        ChatBubble::setResendQuestion([&asked](QWidget *) -> QCoro::Task<bool> {
            ++asked;
            co_return true;
        });
        ChatBubble *failed = bubbleOf(QStringLiteral("failed"));
        QVERIFY(failed);
        QVERIFY(!failed->currentLayout().failed.isEmpty());
        QTest::mouseClick(failed, Qt::LeftButton, {}, failed->currentLayout().failed.center());
        QVERIFY(f->pumpUntil([&] { return resend.count() == 1; }));
        QCOMPARE(asked, 1);
        QCOMPARE(resend.first().at(0).value<MessageEntity>().messageId, QStringLiteral("failed"));

        QSignalSpy menus(list, &ChatMessageList::menuRequested);
        const auto rightClick = [](ChatBubble *b) {
            QContextMenuEvent e(QContextMenuEvent::Mouse, b->currentLayout().bubble.center(),
                                b->mapToGlobal(b->currentLayout().bubble.center()));
            QApplication::sendEvent(b, &e);
        };
        rightClick(bubbleOf(QStringLiteral("call")));
        QCOMPARE(menus.count(), 0);
        rightClick(bubbleOf(QStringLiteral("text")));
        QCOMPARE(menus.count(), 1);

        list->setMultiSelect(true, {});
        // Switching to multi-select changes the layout of the rows. The checkbox rectangles are
        // read after the events have run.
        QCoreApplication::processEvents();
        QSignalSpy toggles(list, &ChatMessageList::toggleSelectRequested);
        ChatBubble *call = bubbleOf(QStringLiteral("call"));
        // The click goes where the layout puts the checkbox of the call row, and still nothing is
        // toggled.
        QTest::mouseClick(call, Qt::LeftButton, {}, call->currentLayout().checkbox.center());
        QCOMPARE(toggles.count(), 0);
        ChatBubble *text = bubbleOf(QStringLiteral("text"));
        QVERIFY(!text->currentLayout().checkbox.isEmpty());
        // Blank parts of the row toggle too.
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(text->width() / 2, text->height() - 2));
        QCOMPARE(toggles.count(), 1);
    }

    // Texts that could measure differently from how they are drawn: emoji codes between
    // characters, emoji across a wrap, and a code with an unknown name, which stays as text.
    void textRowsMeasureWhatTheyShow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("好的");
        QTest::newRow("inline emoji") << QStringLiteral("周末去爬山#憨笑;\U0001F44D 记得带水");
        QTest::newRow("wrapping with emoji")
            << QStringLiteral("这是一条很长的消息\U0001F389，里面夹着表情#憨笑;，看看换行以后量出来的高度和画出来的一样不一样，再多写几句。");
        QTest::newRow("cake and an unknown name") << QStringLiteral("\U0001F382 #不存在;");
        QTest::newRow("one festive emoji") << QStringLiteral("\U0001F389");
    }
    void textRowsMeasureWhatTheyShow()
    {
        QFETCH(QString, text);
        open(kPrivate, {1000, 700}, false);
        showTexts({text});
        ChatBubble *b = bubbleOf(QStringLiteral("t0"));
        QVERIFY(b);
        ChatTextContent *view = textOfRow(QStringLiteral("t0"));
        QVERIFY(view);
        // text() returns the string as it was sent, codes such as #憨笑; included, whatever is drawn
        // in their place.
        QCOMPARE(view->text(), text);
        QCOMPARE(view->geometry(), b->currentLayout().content);
        QVERIFY(b->currentLayout().bubble.contains(view->geometry()));
        // The height the list reserved is the height the row takes.
        QCOMPARE(this->view().visualRect(0).height(), b->height());
        // Layout is a static calculation that needs no widget, which is how heights can be known
        // for rows that have none. For the same width and font it must agree with the real bubble
        // to the pixel, or rows would overlap or leave gaps.
        QCOMPARE(ChatBubble::layout(list->model().rowAt(0), {}, b->width(), b->font()).height, b->height());
    }

    // A hold opens the menu and a drag must not, because dragging selects text. Eleven pixels
    // count as a drag.
    void longPressOnTextOpensTheMessageMenu_data()
    {
        QTest::addColumn<int>("moveBy");
        QTest::addColumn<bool>("opens");
        QTest::newRow("held still") << 0 << true;
        QTest::newRow("moved 11 px first") << 11 << false;
    }
    // The text widget takes the press before the bubble does, so two long presses could answer one
    // hold. The test walks through press, hold, further hold and release, and counts the menus at
    // the end.
    void longPressOnTextOpensTheMessageMenu()
    {
        QFETCH(int, moveBy);
        QFETCH(bool, opens);
        open(kPrivate, {1000, 700}, false);
        showTexts({QStringLiteral("按住这段文字打开消息菜单，不要松手")});
        ChatTextContent *text = textOfRow(QStringLiteral("t0"));
        QVERIFY(text);
        QSignalSpy menus(list, &ChatMessageList::menuRequested);
        QWidget *viewport = text->viewport();
        const QPoint down(10, 8);
        sendMouse(viewport, QEvent::MouseButtonPress, down, Qt::LeftButton);
        if (moveBy > 0)
            sendMouse(viewport, QEvent::MouseMove, down + QPoint(moveBy, 0), Qt::LeftButton);
        // Moves the clock by exactly the long press time, so the menu must open at that moment and
        // not later.
        f->clock.advance(std::chrono::milliseconds(SelectionWithCustomLongPress::kLongPressMs));
        if (opens) {
            QCOMPARE(menus.count(), 1);
            QCOMPARE(menus.first().at(0).value<MessageEntity>().messageId, QStringLiteral("t0"));
            // The menu is placed by global coordinates at the point of the press.
            QCOMPARE(menus.first().at(1).toPoint(), viewport->mapToGlobal(down));
            // The hold also asks for a context menu: the selection menu stays shut.
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, down, viewport->mapToGlobal(down));
            QApplication::sendEvent(viewport, &menuEvent);
            QVERIFY(!text->selectionMenu());
        }
        // Held on past the row's own long press: still one menu at most.
        f->clock.advance(1s);
        // The release comes at the place the pointer was left, so it adds no movement. The second
        // that follows shows whether the release sets anything off later.
        sendMouse(viewport, QEvent::MouseButtonRelease, down + QPoint(moveBy, 0), Qt::NoButton);
        f->clock.advance(1s);
        QCOMPARE(menus.count(), opens ? 1 : 0);
        QVERIFY(!text->selectionMenu());
    }

    // A right click on a bubble's text as X11 delivers it: the context menu event comes with the
    // press, and the open menu takes the release. One click, one menu.
    void rightClickOnTextOpensOneMenu()
    {
        open(kPrivate, {1000, 700}, false);
        showTexts({QStringLiteral("右键点这段文字")});
        ChatTextContent *text = textOfRow(QStringLiteral("t0"));
        QVERIFY(text);
        QSignalSpy menus(list, &ChatMessageList::menuRequested);
        QWidget *viewport = text->viewport();
        const QPoint at(10, 8);
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::RightButton,
                         Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &down);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &menuEvent);
        // No release is ever sent, as the menu takes it. Two seconds give any hold timer started
        // by the press time to fire, and a second menu would then be counted.
        f->clock.advance(2s);
        QCoreApplication::processEvents();
        QCOMPARE(menus.count(), 1);
        QVERIFY(!text->selectionMenu());
    }

    // A text of megabytes lays out only its start, and the bubble offers the whole: "查看全文"
    // opens it in a window of its own, every character of it. A text of ordinary length has no link.
    void hugeTextShowsItsStartAndTheWholeOnDemand()
    {
        open(kPrivate, {1000, 700}, false);
        QString huge;
        // Grows the text until it passes two million characters. The number in each piece makes
        // all pieces different, so a part lost or out of order shows in the comparison with the
        // whole.
        for (int i = 0; huge.size() < 2'000'000; ++i)
            huge += QStringLiteral("line %1 of a very long paste, ").arg(i);
        showTexts({huge, QStringLiteral("短消息")});
        ChatTextContent *text = textOfRow(QStringLiteral("t0"));
        QVERIFY(text);
        // The extra character is the ellipsis that marks the cut.
        QCOMPARE(text->text().size(), ChatBubbleContent::kMaxShownTextChars + 1);
        QVERIFY(text->text().endsWith(u'…'));
        QVERIFY(bubbleOf(QStringLiteral("t1"))->currentLayout().fullText.isEmpty());
        ChatBubble *b = bubbleOf(QStringLiteral("t0"));
        const QRect link = b->currentLayout().fullText;
        QVERIFY(!link.isEmpty());
        QVERIFY(b->currentLayout().bubble.contains(link));
        // The link has a place of its own inside the bubble. If it lay under the text, the text
        // widget would take the click.
        QVERIFY(!text->geometry().intersects(link));
        QTest::mouseClick(b, Qt::LeftButton, {}, link.center());
        QDialog *dialog = nullptr;
        // The condition is evaluated again on every try, so the search and the assignment repeat
        // until the dialog exists. It is found by object name among the children of the list's
        // window.
        QTRY_VERIFY((dialog = list->window()->findChild<QDialog *>(QStringLiteral("fullTextDialog"))) != nullptr);
        QPlainTextEdit *whole = dialog->findChild<QPlainTextEdit *>();
        QVERIFY(whole);
        QCOMPARE(whole->toPlainText(), huge);
        dialog->close();
    }

    // A text that wraps at its words draws every line it is measured for, however its row is
    // bound: first, on a new list, and again after the list took another emission.
    void wrappedLatinTextDrawsEveryLine()
    {
        const QString latin = QStringLiteral("This is a long plain message that wraps at word boundaries over several "
                                             "lines of its bubble and keeps on going to the very END");
        // The client's own style sheet and fonts, as the program runs.
        AppThemes::apply(*qApp, AppThemes::darkTheme());
        // The second round opens a new window and list, then hands over the same rows plus one.
        // Message t1 keeps its id and text, so its row is bound a second time with nothing about
        // it changed.
        for (int round = 0; round < 2; ++round) {
            open(kPrivate, {1000, 700}, false);
            showTexts({QStringLiteral("短"), latin});
            if (round == 1)
                showTexts({QStringLiteral("短"), latin, QStringLiteral("又一条")});
            QCoreApplication::processEvents();
            ChatBubble *b = bubbleOf(QStringLiteral("t1"));
            ChatTextContent *text = textOfRow(QStringLiteral("t1"));
            QVERIFY(b && text);
            QCOMPARE(text->geometry(), b->currentLayout().content);
            // More than 40 pixels means that the text really wrapped; on a single line the checks
            // below would prove little.
            QVERIFY2(text->height() > 40, qPrintable(QString::number(text->height())));
            // A viewport as tall as the widget, not scrolled, with the document wrapped at the
            // widget's width: together these mean that no line is cut off at the bottom or moved
            // out at the top.
            QCOMPARE(text->viewport()->height(), text->height());
            QCOMPARE(text->verticalScrollBar()->value(), 0);
            QCOMPARE(int(text->document()->textWidth()), text->width());
        }
    }

    void oneSelectionInTheChat_data()
    {
        QTest::addColumn<QString>("pressedOn");
        QTest::newRow("another bubble's text") << QStringLiteral("text");
        QTest::newRow("another bubble's avatar") << QStringLiteral("avatar");
        QTest::newRow("the list around the rows") << QStringLiteral("list");
    }
    // Text selected in one bubble must be dropped when the user presses elsewhere, including
    // places that have no text. The second bubble must not gain a selection from the click.
    void oneSelectionInTheChat()
    {
        QFETCH(QString, pressedOn);
        open(kPrivate, {1000, 700}, false);
        showTexts({QStringLiteral("第一条消息的文字，拖动选中一段"), QStringLiteral("第二条")});
        ChatTextContent *first = textOfRow(QStringLiteral("t0"));
        ChatTextContent *second = textOfRow(QStringLiteral("t1"));
        QVERIFY(first && second);
        QWidget *viewport = first->viewport();
        sendMouse(viewport, QEvent::MouseButtonPress, QPoint(1, 6), Qt::LeftButton);
        // The press's own clear goes out before the pointer moves on.
        QCoreApplication::processEvents();
        sendMouse(viewport, QEvent::MouseMove, QPoint(40, 6), Qt::LeftButton);
        // The drag goes on to the last pixel column of the text, by way of a point in between, as
        // a real pointer would move.
        sendMouse(viewport, QEvent::MouseMove, QPoint(viewport->width() - 1, 6), Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseButtonRelease, QPoint(viewport->width() - 1, 6), Qt::NoButton);
        QCoreApplication::processEvents();
        QVERIFY(first->hasSelectedText());

        if (pressedOn == QLatin1String("text")) {
            // The click starts near the left edge of the second text and does not move, so it
            // selects nothing itself.
            QTest::mouseClick(second->viewport(), Qt::LeftButton, {}, QPoint(2, 6));
        } else if (pressedOn == QLatin1String("avatar")) {
            ChatBubble *b = bubbleOf(QStringLiteral("t1"));
            QTest::mouseClick(b, Qt::LeftButton, {}, b->currentLayout().avatar.center());
        } else {
            // Four pixels above the lower edge. Two short rows start at the top and end far above
            // it, so the click meets the bare viewport.
            QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, QPoint(view().viewport()->width() / 2, screen() - 4));
        }
        TURN_VERIFY(!first->hasSelectedText());
        QVERIFY(!second->hasSelectedText());
    }

    // An effect plays when a festive message comes in while the chat is open, and only then. Three
    // things must stay quiet: rows loaded at opening, a change to a known row, and old rows paged
    // in.
    void festiveEmojiPlaysOnceForNewMessagesOnly()
    {
        store(kPrivate, 120);
        open(kPrivate);
        QVERIFY(f->pumpUntil([&] { return list->model().rowCount() == 50; }));
        const auto effects = [&] { return GiftEffectManager::entries(list).size(); };
        const auto effectsGone = [&] {
            f->clock.advance(GiftEffectManager::kMaxLifetime + 100ms);
            // Objects given to deleteLater() go only when their DeferredDelete event is delivered,
            // which processEvents() does not ensure outside an event loop. Sending it here removes
            // finished effects before they are counted.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(effects(), 0);
        };
        QCOMPARE(effects(), 0);

        MessageEntity party = f->messageRow(kPrivate, QStringLiteral("party"), kNewest + 1000);
        party.content = QStringLiteral("\U0001F389");
        f->insert(party);
        QVERIFY(f->pumpUntil([&] { return effects() == 1; }));
        QVERIFY(textOfRow(QStringLiteral("party")));
        // The first effect must be gone before the next steps, or a count of 0 there would say
        // nothing about new ones.
        effectsGone();

        // The same row again (read now): nothing new.
        party.isRead = true;
        // Replaces the stored row under the same key. The list gets a fresh delivery for a message
        // it already shows.
        await(f->db().worker().run(
            [party](SqlConnection &c) { insertRow<MessagesTable>(c, party, InsertMode::OrReplace); }));
        QVERIFY(f->pumpUntil([&] { return list->model().entityAt(list->model().rowOf(QStringLiteral("party"))).isRead; }));
        // That something does not happen cannot be waited for, so a few rounds give a wrong effect
        // the chance to appear.
        for (int i = 0; i < 5; ++i)
            f->pump();
        QCOMPARE(effects(), 0);

        // History paged in above, an old festive emoji among it: nothing either.
        MessageEntity old = f->messageRow(kPrivate, QStringLiteral("old"), kNewest - 86400000);
        old.content = QStringLiteral("\U0001F389");
        f->insert(old);
        messageLimitProvider(f->ref(), kPrivate).setValue(200);
        QVERIFY(f->pumpUntil([&] { return list->model().rowOf(QStringLiteral("old")) >= 0; }));
        // The whole content height is more than can be scrolled, so the list ends at its top. The
        // old festive row is then on screen and would play if being shown were enough.
        view().setDistanceFromBottom(view().contentHeight());
        for (int i = 0; i < 5; ++i)
            f->pump();
        QCOMPARE(effects(), 0);
    }

    // The limits are fixed numbers per window width, so a change to the width rule has to be made
    // here as well.
    void bubbleWidthFollowsTheWindow_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("maxWidth");
        QTest::newRow("desktop") << 1000 << 450;
        QTest::newRow("narrow") << 400 << 248;
    }
    void bubbleWidthFollowsTheWindow()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, maxWidth);
        open(kPrivate, {windowWidth, 700}, false);
        QCOMPARE(list->maxBubbleWidth(), maxWidth);
        MessageEntity m = rows::message(f->me, QStringLiteral("long"), kPrivate, {.content = QString(400, u'长')});
        m.id = 1;
        list->setMessages({m});
        QCoreApplication::processEvents();
        ChatBubble *b = bubbleOf(QStringLiteral("long"));
        QVERIFY(b);
        QVERIFY(b->currentLayout().bubble.width() <= maxWidth);
        // Four hundred characters wrap many times, so the bubble must come close to its limit. Up
        // to 20 pixels may stay unused, since a line breaks between whole characters.
        QVERIFY(b->currentLayout().bubble.width() >= maxWidth - 20);
    }

    // A received message can name a path on this machine in its content or extra data, and the
    // list must not open it. The file exists and is a valid picture, so it would show if any of
    // the paths were followed.
    void peerFilesAreNeverRead()
    {
        QTemporaryDir dir;
        QImage image(64, 64, QImage::Format_RGB32);
        // A colour that nothing else in the row uses, so a single such pixel can come only from
        // the file.
        image.fill(Qt::magenta);
        const QString file = dir.filePath(QStringLiteral("private.png"));
        QVERIFY(image.save(file));
        open(kPrivate, {1000, 700}, false);
        MessageEntity peer = rows::message(f->me, QStringLiteral("peer"), kPrivate,
                                           {.type = QStringLiteral("1"),
                                            .content = QStringLiteral(R"({"localPath":"%1","w":64,"h":64})").arg(file)});
        peer.id = 1;
        // Both %1 are replaced by one arg() call. The path is given twice, as a file address for
        // the bubble image and as a plain local path.
        peer.extraJson = QStringLiteral("{\"chatBubble\":\"file:/" "/%1\",\"localPath\":\"%1\"}").arg(file);
        list->setMessages({peer});
        QCoreApplication::processEvents();
        const ChatMessage &m = list->model().rowAt(0).message;
        // The bubble image named in the extra data was not taken over.
        QVERIFY(!m.bubble);
        ChatBubble *b = bubbleOf(QStringLiteral("peer"));
        QVERIFY(b);
        // Neither a picture box that could load it nor any of its pixels on screen.
        QVERIFY(!b->currentLayout().media);
        const QImage shot = b->grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                QVERIFY(shot.pixelColor(x, y) != QColor(Qt::magenta));
        // Tapping through the gallery finds no picture of it either.
        const ChatBubbleRules::Gallery g = ChatBubbleRules::gallery(list->model().source(), QStringLiteral("peer"), {},
                                                                    true, &MediaAddress::fileExists);
        QVERIFY(g.urls.isEmpty());
    }

    // Two chats, two themes and two widths make eight runs, with names such as "group dark 400".
    void screenshots_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        for (const QString &chat : {kPrivate, kGroup})
            for (bool dark : {false, true})
                for (int width : {1000, 400})
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3")
                                                 .arg(chat.startsWith(QLatin1String("group")) ? "group" : "private",
                                                      dark ? "dark" : "light")
                                                 .arg(width)))
                        << chat << dark << width;
    }
    // Fills a chat with a typical conversation and saves a picture of it. The automatic checks are
    // few: the list stands at its end, and the window is not one plain colour.
    void screenshots()
    {
        QFETCH(QString, sessionId);
        QFETCH(bool, dark);
        QFETCH(int, width);
        const AppTheme &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
        AppThemes::apply(*qApp, theme);
        const bool group = sessionId == kGroup;
        open(sessionId, {width, 700}, false);
        ChatBubbleRules::ChatFacts facts;
        facts.chatType = group ? ChatType::group : ChatType::single;
        facts.chatTitle = group ? QStringLiteral("周末徒步群") : QStringLiteral("小红");
        // The owner is known by id from the facts and not from the member row, where 1 is not
        // marked as a manager.
        facts.groupOwnerId = QStringLiteral("1");
        const auto memberOf = [&](const QString &id, const QString &name, bool manager, qint64 vip, qint64 liang) {
            GroupMemberEntity m = f->memberRow(QStringLiteral("300"), id);
            m.showNickName = name;
            m.isManager = manager;
            m.vipStatus = vip;
            m.isBfType = liang;
            facts.groupMembers.insert(id, m);
        };
        memberOf(QStringLiteral("1"), QStringLiteral("老张"), false, 3, 0);
        memberOf(QStringLiteral("2"), QStringLiteral("阿梅"), true, 2, 1);
        memberOf(QStringLiteral("3"), QStringLiteral("小周"), false, 1, 0);
        // Set before the messages, so the rows find the members' names and marks when they are
        // first built. Sender 88 below is left out of the members on purpose of showing a row
        // without a member entry.
        list->setFacts(facts);

        qint64 minute = 0;
        qint64 id = 0;
        QList<MessageEntity> oldestFirst;
        // Appends a message `gap` minutes after the one before, counting from 200 minutes before
        // kNewest. The first one lies 199 minutes before it. Larger gaps, such as 12, put a longer
        // pause into the conversation.
        const auto add = [&](const QString &sender, const QString &type, const QString &content, qint64 status = 1,
                             bool read = true, qint64 gap = 1) {
            minute += gap;
            MessageEntity m = rows::message(f->me, QStringLiteral("s%1").arg(++id), sessionId,
                                            {.sendId = sender, .type = type, .content = content,
                                             .timestamp = kNewest - 200 * 60000 + minute * 60000,
                                             .isSelf = sender == f->me, .status = status});
            m.id = id;
            m.isRead = read;
            oldestFirst.append(m);
            // Points into the list, and the next append may move its contents. Callers finish with
            // the pointer before they add another message.
            return &oldestFirst.last();
        };
        if (group) {
            add(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("大家周六早上八点在地铁站集合"));
            add(QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("收到，我带水和零食"));
            add(QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("我可能晚到十分钟#憨笑;大家等等我\U0001F44F"));
            add(QStringLiteral("88"), QStringLiteral("0"), QStringLiteral("新人报到，请多关照"), 1, true, 12);
            add(QStringLiteral("1"), QStringLiteral("21"), QStringLiteral("老张置顶了一条消息"));
            MessageEntity *q = add(f->me, QStringLiteral("0"), QStringLiteral("好的，我也去"));
            q->extraJson = QStringLiteral(R"({"quoteMessage":{"content":"大家周六早上八点在地铁站集合","type":"0","senderName":"老张"}})");
            add(f->me, QStringLiteral("0"), QStringLiteral("路线发群里了吗？"), 2);
        } else {
            add(QStringLiteral("42"), QStringLiteral("0"), QStringLiteral("在吗？"));
            add(f->me, QStringLiteral("0"), QStringLiteral("在的\U0001F44D 怎么了#憨笑;"));
            add(QStringLiteral("42"), QStringLiteral("0"),
                QStringLiteral("明天下午的会改到三点了，记得把上周的报告带上，我们要一起过一遍数据。"), 1, true, 10);
            add(QStringLiteral("42"), QStringLiteral("1"), picture(QStringLiteral("p.png"), 1200, 800));
            MessageEntity *q = add(f->me, QStringLiteral("0"), QStringLiteral("好的，没问题"));
            q->extraJson = QStringLiteral(R"({"quoteMessage":{"content":"明天下午的会改到三点了","type":"0","senderName":"小红"}})");
            add(f->me, QStringLiteral("0"), QStringLiteral("报告我今晚再改一下\U0001F44D#憨笑;"), 1, false);
            add(f->me, QStringLiteral("1"), picture(QStringLiteral("q.png"), 600, 900), -1, false);
            add(f->me, QStringLiteral("0"), QStringLiteral("这条没发出去"), 2);
        }
        // Written in reading order above, turned round here for setMessages.
        QList<MessageEntity> newestFirst;
        for (const MessageEntity &m : oldestFirst)
            newestFirst.prepend(m);
        list->setMessages(newestFirst);
        QCoreApplication::processEvents();
        QVERIFY(view().isAtBottom());

        const QImage shot = window->grab().toImage();
        const QColor corner = shot.pixelColor(2, 2);
        bool varied = false;
        // Compares every fifth pixel each way with one near the corner and stops at the first that
        // differs. A window that painted nothing would be all one colour.
        for (int y = 0; y < shot.height() && !varied; y += 5)
            for (int x = 0; x < shot.width() && !varied; x += 5)
                varied = shot.pixelColor(x, y) != corner;
        QVERIFY(varied);
        const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        // The name says desktop or narrow instead of the width: 1000 is over 720 and 400 is under.
        // Each of the eight runs gets a file of its own, such as chat_list_group_dark_narrow.png.
        const QString name = QStringLiteral("chat_list_%1_%2_%3.png")
                                 .arg(group ? "group" : "private", dark ? "dark" : "light",
                                      width >= 720 ? "desktop" : "narrow");
        QVERIFY(shot.save(QDir(dir).filePath(name)));
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
};

// A QApplication must exist before any widget. It is created before the test object and so also
// destroyed after it. The return value is the number of failed tests, which makes the exit code 0
// only when all pass.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestChatMessageList test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_chat_message_list.moc"
