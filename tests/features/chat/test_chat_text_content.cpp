/*
 * Checks the selectable chat text with its inline animated emoji: what the document holds, how
 * presses and drags are told apart, that one selection exists per chat, and that each line is
 * really painted. Bubbles sit in a small host widget that records long presses, and a manual clock
 * replaces real time, so holds and animations move only when a test advances it. The usual path is
 * to add texts to the host, show it, wait until the window is exposed, send mouse events to a
 * text's viewport, and then look at the selection, the recorded presses or the emoji's frame.
 */
#include "core/theme/app_themes.h"
#include "features/chat/models/chat_message.h"
#include "features/chat/models/system_tip.h"
#include "features/chat/widgets/chat_selection_manager.h"
#include "features/chat/widgets/chat_text_content.h"
#include "features/chat/widgets/lottie_emoji_widget.h"
#include "support/manual_clock.h"
#include "support/wait_for.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// A bubble as the row will draw it: a rounded fill around the text.
class BubbleFrame final : public QWidget {
public:
    BubbleFrame(QColor fill, QWidget *parent)
        : QWidget(parent)
        , _fill(fill)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 10, 14, 10);
        // The frame is the parent and so owns the view; the public pointer is only a way to reach
        // it.
        text = new ChatTextContent(this);
        layout->addWidget(text);
        // Ties the bubble's size to its content, so it grows and shrinks by itself when another
        // text is set.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }
    ChatTextContent *text;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_fill);
        painter.drawRoundedRect(rect(), 12, 12);
    }

private:
    QColor _fill;
};

// A message list stand-in: bubbles in a column, presses clear the chat's selection.
class ChatHost final : public QWidget {
public:
    // The theme is kept by reference and read again on every added text, so it has to outlive the
    // host.
    explicit ChatHost(const AppTheme &theme)
        : _theme(theme)
    {
        // Without this the palette's window colour set below would not be painted.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, theme.pageBackground);
        setPalette(pal);
        _layout = new QVBoxLayout(this);
        _layout->setContentsMargins(16, 16, 16, 16);
        _layout->setSpacing(12);
        resize(420, 420);
        // From here on presses in the host count as presses in the chat, including those on empty
        // space.
        ChatSelectionManager::watchPresses(this);
    }

    ChatTextContent *addText(const QString &id, const QString &text, bool isSelf)
    {
        auto *bubble = new BubbleFrame(isSelf ? _theme.primaryColor : _theme.cardColor, this);
        // Set before the content, so the text is wrapped for the bubble's width from the start.
        // 260 leaves room in a host of 420.
        bubble->text->setMaximumTextWidth(260);
        bubble->text->setContent(id, text, isSelf, _theme.ext);
        // Points arrive in global coordinates. The views are children of the host, so the captured
        // pointer does not outlive it.
        bubble->text->setOnLongPress([this](QPoint global) { longPresses.append(global); });
        _layout->addWidget(bubble, 0, isSelf ? Qt::AlignRight : Qt::AlignLeft);
        return bubble->text;
    }

    void addTip(const QString &type, const QString &content)
    {
        ChatMessage message;
        message.messageId = QStringLiteral("tip");
        message.type = type;
        message.content = content;
        // A type that is no system tip adds nothing, and neither does a tip without content: an
        // empty label would still take up a row and its spacing.
        if (!SystemTip::_isSystemTip(type))
            return;
        const auto tip = SystemTip::_getSystemTipContent(message);
        if (!tip || tip->isEmpty())
            return;
        auto *label = new QLabel(*tip, this);
        // Left to itself a QLabel guesses the format and could render content that looks like
        // markup.
        label->setTextFormat(Qt::PlainText);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, _theme.mediumBodyColor);
        label->setPalette(pal);
        _layout->addWidget(label, 0, Qt::AlignHCenter);
    }

    // Takes up the space below the bubbles, which moves them to the top and leaves an empty area
    // to press on. Call it after the last text or tip; anything added later would land below the
    // stretch.
    void finish() { _layout->addStretch(1); }

    QList<QPoint> longPresses;

private:
    const AppTheme &_theme;
    QVBoxLayout *_layout;
};

// Delivers the event to the widget directly and before returning. Qt reports no button for a move,
// only the buttons still held, so the two are passed separately.
void sendMouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}
void press(QWidget *target, QPoint pos)
{
    sendMouse(target, QEvent::MouseButtonPress, pos, Qt::LeftButton);
}
void move(QWidget *target, QPoint pos)
{
    sendMouse(target, QEvent::MouseMove, pos, Qt::LeftButton);
}
void release(QWidget *target, QPoint pos)
{
    // At the time of the release the button is already up, so none is held.
    sendMouse(target, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

// emojiRect() answers in the view's coordinates while mouse events go to the viewport. The
// rectangle has to be valid, so tests wait for the layout first.
QPoint emojiCentre(ChatTextContent *view, const QString &identity)
{
    return view->viewport()->mapFrom(view, view->emojiRect(identity).center());
}

} // namespace

// The selectable text with inline emoji, its long press and the chat-wide selection,
// on a small host widget.
class TestChatTextContent final : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The clock is made before the widgets and removed after them, so none of them outlives
        // it.
        clock = std::make_unique<ManualClock>();
        host = std::make_unique<ChatHost>(AppThemes::lightTheme());
    }
    void cleanup()
    {
        host.reset();
        clock.reset();
        // Runs the deletions put off with deleteLater() now, so that they do not fall into the
        // next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void markupShowsLiterally()
    {
        auto *view = host->addText(u"m1"_qs, u"<b>x</b>&lt;\n第二行"_qs, false);
        QCOMPARE(view->toPlainText(), u"<b>x</b>&lt;\n第二行"_qs);
        QVERIFY(!view->document()->firstBlock().charFormat().font().bold());
        // The line break starts a second paragraph, and nothing else in the text does.
        QCOMPARE(view->document()->blockCount(), 2);
    }

    void emojiAreInlineObjectsAndTheCakeIsText()
    {
        auto *view = host->addText(u"m1"_qs, u"a#憨笑;b\U0001F382\u270C\uFE0F\u270C#不存在;"_qs, false);
        // The numbering skips 1: the cake between the two is counted as an emoji although it stays
        // text.
        QCOMPARE(view->emojiIdentities(), (QStringList{u"m1_emoji_0"_qs, u"m1_emoji_2"_qs}));
        QCOMPARE(view->emoji(u"m1_emoji_2"_qs)->assetPath(), u"assets/emojis/270c_fe0f.json"_qs);
        // Two objects in place of the two animated emoji; the cake and the rest stay text.
        QCOMPARE(view->toPlainText(), u"a\uFFFCb\U0001F382\uFFFC\u270C#不存在;"_qs);
        QTextCursor cursor(view->document());
        cursor.setPosition(4); // after "a", the object, "b" and the cake's first unit
        // The format is that of the character before the cursor, here the first half of the cake's
        // surrogate pair.
        QCOMPARE(cursor.charFormat().font().pixelSize(), 18);
        // Copying gives back what was sent, emoji included.
        view->selectAll();
        // The document holds only a placeholder for each animated emoji, so the copy has to put
        // the original characters back.
        view->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"a#憨笑;b\U0001F382\u270C\uFE0F\u270C#不存在;"_qs);
    }

    // The rows stand on both sides of each limit: a move of 10 px is still a hold and 11 px is
    // not; 400 ms opens the menu and 399 ms does not.
    void longPress_data()
    {
        QTest::addColumn<int>("moveBy");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("opens");
        QTest::newRow("held still") << 0 << 400 << true;
        QTest::newRow("moved 10 px") << 10 << 400 << true;
        QTest::newRow("moved 11 px") << 11 << 400 << false;
        QTest::newRow("lifted at 399 ms") << 0 << 399 << false;
    }
    void longPress()
    {
        QFETCH(int, moveBy);
        QFETCH(int, holdMs);
        QFETCH(bool, opens);
        auto *view = host->addText(u"m1"_qs, u"按住这段文字打开消息菜单"_qs, false);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        QWidget *viewport = view->viewport();
        const QPoint down(8, 8);
        press(viewport, down);
        if (moveBy > 0)
            move(viewport, down + QPoint(moveBy, 0));
        clock->advance(std::chrono::milliseconds(holdMs));
        if (!opens) {
            release(viewport, down);
            // A further second shows that the release or the move ended the wait and did not
            // merely delay it.
            clock->advance(1s);
            QVERIFY(host->longPresses.isEmpty());
            return;
        }
        // Reported once, and at the point of the press: in the row moved by 10 px the pointer is
        // elsewhere by then.
        QCOMPARE(host->longPresses, QList<QPoint>{viewport->mapToGlobal(down)});
        // The same press asks for the selection menu (as a touch hold does): it stays shut.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, down, viewport->mapToGlobal(down));
        QApplication::sendEvent(viewport, &menuEvent);
        // Accepted, so the event does not travel on to the widgets around the text.
        QVERIFY(menuEvent.isAccepted());
        QVERIFY(!view->selectionMenu());
        release(viewport, down);
        // Neither the hold nor the small move may leave text marked.
        QVERIFY(!view->hasSelectedText());
    }

    void rightClickOffersCopyOnlyOverASelection()
    {
        auto *view = host->addText(u"m1"_qs, u"可以复制的文字"_qs, true);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        QContextMenuEvent bare(QContextMenuEvent::Mouse, QPoint(4, 4), view->viewport()->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(view->viewport(), &bare);
        // The same click at the same place gives no menu here and one further down; only the
        // selection differs.
        QVERIFY(!view->selectionMenu()); // left to the bubble's message menu

        view->selectAll();
        QContextMenuEvent selected(QContextMenuEvent::Mouse, QPoint(4, 4),
                                   view->viewport()->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(view->viewport(), &selected);
        QVERIFY(view->selectionMenu());
        // Losing the keyboard to another field closes the menu and keeps the selection.
        QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(view, &focusOut);
        // Closing may either delete the menu or just hide it, and both count.
        TURN_VERIFY(!view->selectionMenu() || !view->selectionMenu()->isVisible());
        QVERIFY(view->hasSelectedText());
    }

    void onlyOneSelectionInTheChat()
    {
        auto *first = host->addText(u"m1"_qs, u"第一条消息的文字"_qs, false);
        auto *second = host->addText(u"m2"_qs, u"第二条"_qs, true);
        host->finish();
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));

        QWidget *viewport = first->viewport();
        // The drag runs from the first letter to the far edge in two moves. The clock stands still
        // meanwhile, so no hold can complete.
        press(viewport, QPoint(1, 6));
        move(viewport, QPoint(40, 6));
        move(viewport, QPoint(viewport->width() - 1, 6));
        release(viewport, QPoint(viewport->width() - 1, 6));
        QVERIFY(first->hasSelectedText());
        QVERIFY(host->longPresses.isEmpty());

        // A collapsed cursor in the other bubble is left alone by the clear.
        QTest::mousePress(second->viewport(), Qt::LeftButton, {}, QPoint(2, 6));
        QTest::mouseRelease(second->viewport(), Qt::LeftButton, {}, QPoint(2, 6));
        // The clear may come a turn of the event loop after the press, hence the waiting form.
        TURN_VERIFY(!first->hasSelectedText());
        QVERIFY(!second->hasSelectedText());

        // A press on the empty list clears too, and closes the selection menu that is open.
        second->selectAll();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2),
                                    second->viewport()->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(second->viewport(), &menuEvent);
        // A QPointer, because the menu may be deleted when it closes and is looked at again
        // afterwards.
        QPointer<QMenu> menu = second->selectionMenu();
        QVERIFY(menu && menu->isVisible());
        // Four pixels above the lower edge, in the space that finish() left free, so the press
        // meets no bubble.
        QTest::mouseClick(host.get(), Qt::LeftButton, {}, QPoint(host->width() / 2, host->height() - 4));
        TURN_VERIFY(!second->hasSelectedText());
        QVERIFY(!menu || !menu->isVisible());

        // So does a tap on the selected bubble itself.
        first->selectAll();
        QTest::mouseClick(first->viewport(), Qt::LeftButton, {}, QPoint(6, 6));
        TURN_VERIFY(!first->hasSelectedText());
        // The clicks in between were short, so not one of them may have been taken for a long
        // press.
        QVERIFY(host->longPresses.isEmpty());
    }

    void tappedEmojiPlaysOnceAndRestsOnItsLastFrame()
    {
        auto *view = host->addText(u"m7"_qs, u"好\U0001F600\U0001F600"_qs, false);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        // An emoji has no place until the text is laid out; a click computed earlier would miss
        // it.
        TURN_VERIFY(view->emojiRect(u"m7_emoji_0"_qs).isValid());
        auto *tapped = view->emoji(u"m7_emoji_0"_qs);
        auto *other = view->emoji(u"m7_emoji_1"_qs);
        const auto now = [this]() { return clock->elapsed(); };
        QVERIFY(!tapped->isRunning());
        // At rest an emoji shows its last frame, not its first, even before it has ever played.
        QCOMPARE(tapped->frameAt(now()), tapped->lastFrame());

        const QPoint at = emojiCentre(view, u"m7_emoji_0"_qs);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(tapped->isRunning());
        // Both show the same emoji, but each plays by itself.
        QVERIFY(!other->isRunning());
        clock->advance(300ms);
        const int midway = tapped->frameAt(now());
        // Strictly between the ends, so the checks below can tell "still running" from a restart
        // at 0 and from a finished run.
        QVERIFY(midway > 0 && midway < tapped->lastFrame());

        // A tap while it runs does not restart it; a re-emission of the row keeps it running.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        view->setContent(u"m7"_qs, u"好\U0001F600\U0001F600"_qs, false, AppThemes::lightTheme().ext);
        // The same message and text must keep the very same object; a new one would be at rest.
        // The clock has not moved since, so the frame has to be equal too.
        QCOMPARE(view->emoji(u"m7_emoji_0"_qs), tapped);
        QCOMPARE(tapped->frameAt(now()), midway);

        clock->advance(3s);
        QVERIFY(!tapped->isRunning());
        QCOMPARE(tapped->frameAt(now()), tapped->lastFrame());
        // A finished animation must leave no timer ticking, or each emoji ever tapped would go on
        // causing work.
        QCOMPARE(clock->activeTimers(), 0);
    }

    void dragFromAnEmojiSelectsWithoutPlaying()
    {
        auto *view = host->addText(u"m8"_qs, u"\U0001F600后面的文字"_qs, false);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        TURN_VERIFY(view->emojiRect(u"m8_emoji_0"_qs).isValid());
        QWidget *viewport = view->viewport();
        const QPoint start = emojiCentre(view, u"m8_emoji_0"_qs);
        // The press starts on the emoji, but 30 px is beyond the 10 px a hold allows, so it
        // becomes a drag. The 500 ms that follow exceed the 400 ms of a long press and still must
        // not trigger one.
        press(viewport, start);
        move(viewport, start + QPoint(30, 0));
        move(viewport, QPoint(viewport->width() - 1, start.y()));
        clock->advance(500ms);
        release(viewport, QPoint(viewport->width() - 1, start.y()));
        QVERIFY(view->hasSelectedText());
        QVERIFY(!view->emoji(u"m8_emoji_0"_qs)->isRunning());
        QVERIFY(host->longPresses.isEmpty());
    }

    // A text bound again (the chat reopened, a row scrolled back into view) draws every line it
    // is tall for, however it wraps: at word boundaries, between characters, at line breaks.
    void everyLineIsDrawnAfterARebind_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("long Latin") << u"This is a long plain message that wraps at word boundaries over several "
                                       "lines of the bubble and keeps going until the very END"_qs;
        QTest::newRow("mixed") << u"Mixed 中英文 text that wraps, 这是一段很长的中文和 English words together END"_qs;
        QTest::newRow("Chinese") << u"这是一段很长的中文消息，它会在字符之间换行，一直到最后一个字结束为止的尾巴"_qs;
        QTest::newRow("line breaks") << u"first line\nsecond line\nthird line END"_qs;
    }
    void everyLineIsDrawnAfterARebind()
    {
        QFETCH(QString, text);
        auto *view = host->addText(u"w1"_qs, u"short"_qs, false);
        host->finish();
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        // Another message of the same size last, so the view keeps its size across the rebind.
        const QString same = text.chopped(3) + u"FIN"_qs;
        int n = 0;
        // Each text is bound under a new id, w1 to w4, as when a row is used for another message.
        // The shorter one in between forces a change of size, the last one avoids it.
        for (const QString &bound : {text, u"another"_qs, text, same}) {
            view->setContent(u"w%1"_qs.arg(++n), bound, false, AppThemes::lightTheme().ext);
            QCoreApplication::processEvents();
            // Where a click or a selection left the caret.
            view->moveCursor(QTextCursor::End);
        }
        QTextDocument *doc = view->document();
        QList<QRectF> lines;
        // A line's rectangle counts from its own paragraph, so the paragraph's position is added
        // to get document coordinates. These are used below as pixels of the viewport, without any
        // scroll offset.
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (int i = 0; i < b.layout()->lineCount(); ++i)
                lines << b.layout()->lineAt(i).rect().translated(doc->documentLayout()->blockBoundingRect(b).topLeft());
        // With a single line the test would say nothing about wrapping.
        QVERIFY2(lines.size() >= 2, qPrintable(QString::number(lines.size())));
        const QImage shot = view->viewport()->grab().toImage();
        // The corner pixel stands for the background behind the text.
        const QRgb ground = shot.pixel(shot.width() - 1, shot.height() - 1);
        for (const QRectF &line : std::as_const(lines)) {
            int ink = 0;
            // One pixel is left out at the top and bottom, so strokes of the neighbouring lines do
            // not count for this one.
            for (int y = int(line.top()) + 1; y < int(line.bottom()) - 1 && y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    ink += qGray(shot.pixel(x, y)) < qGray(ground) - 60 ? 1 : 0;
            QVERIFY2(ink > 20, qPrintable(QStringLiteral("line at %1 of %2 is blank").arg(line.top()).arg(shot.height())));
        }
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        const AppTheme &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
        // Replaces the light host from init(), since a host takes its theme when it is built.
        host = std::make_unique<ChatHost>(theme);
        host->addText(u"s1"_qs, u"今天天气真好#憨笑; 一起去公园吧\U0001F389\U0001F31F"_qs, false);
        auto *selected = host->addText(u"s2"_qs, u"好呀\u270C\uFE0F 我带上\U0001F37A和\U0001F349，生日\U0001F382快乐"_qs, true);
        host->addTip(u"recall"_qs, u"123"_qs);
        auto *other = host->addText(u"s3"_qs, u"<b>这不是粗体</b> 选中这一段文字看看颜色\U0001F44D"_qs, false);
        host->addTip(u"system"_qs, uR"({"groupName":"周末爬山"})"_qs);
        host->finish();
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        QTextCursor cursor(other->document());
        // Positions 13 to 20 skip the markup characters and the space after them and mark the
        // seven characters that follow, so the picture shows the selection colour on a received
        // bubble.
        cursor.setPosition(13);
        cursor.setPosition(20, QTextCursor::KeepAnchor);
        other->setTextCursor(cursor);
        QTextCursor own(selected->document());
        own.setPosition(0);
        // The first two characters of the own bubble, for the selection colour on its different
        // fill.
        own.setPosition(2, QTextCursor::KeepAnchor);
        selected->setTextCursor(own);
        const QImage shot = host->grab().toImage();
        // The environment variable chooses the folder; without it the pictures go to the temporary
        // directory.
        const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        // The only check is that the file was written; judging the picture is left to the eye.
        QVERIFY(shot.save(dir + (dark ? u"/chat_text_dark.png"_qs : u"/chat_text_light.png"_qs)));
    }

private:
    // Declared before the host, so it is also destroyed after it when the test object goes.
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<ChatHost> host;
};

QTEST_MAIN(TestChatTextContent)
#include "test_chat_text_content.moc"
