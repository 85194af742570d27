// The composer driven by keys and clicks inside a stand-in chat screen.
#include "chat_input_host.h"

#include "core/common/emoji_tables.h"
#include "core/common/signal_wait.h"
#include "core/theme/app_themes.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/providers/meeting_pip_manager.h"
#include "features/chat/widgets/chat_attachment_panel.h"
#include "features/chat/widgets/chat_emoji_picker.h"
#include "features/chat/widgets/chat_input_field.h"
#include "features/chat/widgets/chat_pending_image_strip.h"
#include "features/chat/widgets/chat_picture_button.h"
#include "features/chat/widgets/chat_quote_preview.h"
#include "features/chat/widgets/send_button.h"
#include "features/chat/widgets/pc_tool_icon.h"
#include "features/chat/widgets/chat_voice_record_bar.h"
#include "shared/services/desktop_screenshot_util.h"
#include "shared/services/screenshot_region_overlay.h"
#include "shared/widgets/network_image_loader.h"
#include "support/held_meeting.h"
#include "support/call_fixture.h"
#include "support/fake_service.h"
#include "support/manual_clock.h"
#include "support/pictures.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QListView>
#include <QPointer>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// The default size matters: theDesktopFieldShrinksWhilePicturesWait expects a 40 by 30 picture to
// be drawn unscaled. A file that cannot be opened gives an empty path. The QFile closes as the
// function returns, so the bytes are on disk before a caller uses the path.
QString writePng(const QTemporaryDir &dir, const QString &name, QColor color, QSize size = QSize(40, 30))
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(testing::solidPng(size, color));
    return path;
}

void copyFiles(const QStringList &paths)
{
    // Not deleted here: the clipboard takes ownership in setMimeData.
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    mime->setUrls(urls);
    // File managers also offer the paths as text; none of it may reach the draft.
    mime->setText(paths.join(QLatin1Char('\n')));
    QGuiApplication::clipboard()->setMimeData(mime);
}

// Imitates the system repeating a key that is held down, which is a press marked as auto-repeat.
// It goes straight to the widget and is handled before the call returns, so the event may live on
// the stack.
void sendAutoRepeat(QWidget *target, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(target, &press);
}

// The cast is unchecked. It holds as long as the host's field really is a ChatInputField, and is
// needed for the height limits that the base type does not have.
ChatInputField *inputField(ChatInputHost &host)
{
    return static_cast<ChatInputField *>(host.field());
}

// The capture as the user meets it: our region overlay, a window that takes the keyboard, over a red screen.
QCoro::Task<std::optional<QString>> pickOnOverlay(QString target)
{
    // The target is taken by value because the coroutine outlives the call; a reference could
    // dangle once it suspends.
    QImage screen(QSize(300, 200), QImage::Format_RGB32);
    screen.fill(Qt::red);
    // A QPointer, since the overlay may be destroyed while the coroutine is waiting. It then reads
    // as null and the deleteLater below is skipped.
    QPointer<ScreenshotRegionOverlay> overlay = new ScreenshotRegionOverlay(screen, QRect(0, 0, 300, 200));
    overlay->show();
    // Takes the keyboard away from the chat window. afterTheOverlayEnterGoesToTheField checks that
    // the composer gets it back.
    overlay->activateWindow();
    // Suspends until the overlay reports its end. No value here means that no region was chosen.
    const std::optional<QRect> region = co_await waitForSignal(overlay.data(), &ScreenshotRegionOverlay::finished);
    if (overlay)
        overlay->deleteLater();
    // No region, an empty one and a failed save all end as nullopt, which the composer sees as a
    // cancelled capture. Otherwise the chosen part of the red image is written to the target.
    if (!region || region->isEmpty() || !screen.copy(*region).save(target, "PNG"))
        co_return std::nullopt;
    co_return target;
}

// Hidden overlays are passed over: one that has finished remains a top-level widget until its
// deferred deletion runs, and must not count as still open.
ScreenshotRegionOverlay *shownOverlay()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *overlay = qobject_cast<ScreenshotRegionOverlay *>(w); overlay && overlay->isVisible())
            return overlay;
    return nullptr;
}

} // namespace

// Each test builds its own ChatInputHost, drives it with real key and mouse events and reads back
// what the host recorded: sent entries, reported actions, the toast and the draft. Entries in
// host.sent carry a prefix, "text:" or "image:", so one list shows both content and order.
class TestChatInputBar final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row too, not just once per function. The clipboard is
    // shared by the whole process, so a picture left by one test could be pasted by the next.
    void init()
    {
        _clock = std::make_unique<ManualClock>();
        QGuiApplication::clipboard()->clear();
    }
    // Runs after each row, also after a failed one. The call, the meeting and the capture facility
    // are process-wide, so a test that stops early would otherwise hand them to the next one.
    void cleanup()
    {
        CallPipManager::instance().close();
        MeetingPipManager::instance().close();
        DesktopScreenshotUtil::setCaptureFacility({});
        _clock.reset();
    }

    // White space alone is nothing to send. With a mention set it is, and it goes out untrimmed:
    // two spaces in, "text:" and two spaces out.
    void enterSendsOnlyWhatThereIsToSend_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("mention");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("empty") << QString() << false << QStringList{};
        QTest::newRow("blank") << QStringLiteral("   ") << false << QStringList{};
        QTest::newRow("text") << QStringLiteral("hi") << false << QStringList{QStringLiteral("text:hi")};
        QTest::newRow("blank with a mention") << QStringLiteral("  ") << true << QStringList{QStringLiteral("text:  ")};
    }
    void enterSendsOnlyWhatThereIsToSend()
    {
        QFETCH(QString, typed);
        QFETCH(bool, mention);
        QFETCH(QStringList, sent);
        // The main Enter and the keypad one are different key codes, and the keypad one also
        // carries a modifier. Each gets a fresh host because a send changes the draft.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            ChatInputHost host;
            host.focusField();
            host.type(typed);
            host.bar->setHasAtUsers(mention);
            host.key(key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            QCOMPARE(host.sent, sent);
            // Enter never breaks the line, whether it sent or not.
            QVERIFY(!host.field()->toPlainText().contains(QLatin1Char('\n')));
        }
    }

    // Shift+Enter puts a line break in the draft and sends nothing. A plain Enter then sends both
    // lines as one message.
    void shiftEnterBreaksTheLineAndAHeldEnterSendsOnce()
    {
        ChatInputHost host;
        host.focusField();
        host.type(QStringLiteral("a"));
        host.key(Qt::Key_Return, Qt::ShiftModifier);
        host.type(QStringLiteral("b"));
        QCOMPARE(host.draft.text(), QStringLiteral("a\nb"));
        QVERIFY(host.sent.isEmpty());

        host.key(Qt::Key_Return);
        // The first press has already sent and emptied the field. The repeat must neither send
        // again nor leave a line break behind, which the empty text below confirms.
        sendAutoRepeat(host.field(), Qt::Key_Return);
        QCOMPARE(host.sent, QStringList{QStringLiteral("text:a\nb")});
        QCOMPARE(host.field()->toPlainText(), QString());
    }

    void enterDuringAnInputMethodCompositionIsNoSend()
    {
        ChatInputHost host;
        host.focusField();
        host.type(QStringLiteral("x"));
        // Preedit text only: the letters are shown while the user composes but are not yet part of
        // the document. An Enter now belongs to the input method, so nothing may be sent.
        QInputMethodEvent composing(QStringLiteral("ni"), {});
        QApplication::sendEvent(host.field(), &composing);
        host.key(Qt::Key_Return);
        QVERIFY(host.sent.isEmpty());
        // An event with a commit string and no preedit ends the composition. The next Enter is an
        // ordinary one and sends the old text together with the committed character.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("你"));
        QApplication::sendEvent(host.field(), &commit);
        host.key(Qt::Key_Return);
        QCOMPARE(host.sent, QStringList{QStringLiteral("text:x你")});
    }

    void pastedImageFilesWaitAndLeaveTheDraftAlone()
    {
        QTemporaryDir dir;
        const QString red = writePng(dir, QStringLiteral("a.png"), Qt::red);
        // The upper-case suffix is deliberate input: a picture is recognised whatever the case of
        // its extension.
        const QString blue = writePng(dir, QStringLiteral("b.PNG"), Qt::blue);
        ChatInputHost host;
        host.focusField();
        host.type(QStringLiteral("look"));
        copyFiles({red, blue});
        host.key(Qt::Key_V, Qt::ControlModifier);
        // The pictures may arrive after the key event has returned, so the list is awaited. The
        // plain comparisons that follow depend on this wait.
        TURN_COMPARE(host.bar->pendingImages(), (QStringList{red, blue}));
        QCOMPARE(host.toast(), QStringLiteral("已粘贴 2 张图片"));
        QCOMPARE(host.draft.text(), QStringLiteral("look"));
        QVERIFY(host.sent.isEmpty());
    }

    // A bitmap has no file of its own, so the composer writes one, named with the prefix checked
    // below, and queues its path like that of a copied file.
    void aCopiedBitmapBecomesOnePendingPicture()
    {
        ChatInputHost host;
        host.focusField();
        QImage image(20, 10, QImage::Format_ARGB32);
        image.fill(Qt::green);
        QGuiApplication::clipboard()->setImage(image);
        // The field's context menu pastes through the same path as the keys.
        host.field()->paste();
        TURN_COMPARE(host.bar->pendingImages().size(), 1);
        QVERIFY(QFileInfo(host.bar->pendingImages().first()).fileName().startsWith(QLatin1String("pasted_img_")));
        QCOMPARE(host.toast(), QStringLiteral("已粘贴 1 张图片"));
        // The composer chose the place of this file, so no QTemporaryDir of the test removes it.
        QFile::remove(host.bar->pendingImages().first());
    }

    // A path copied as text stays text. It takes a file URL, as in copyFiles, or a bitmap for the
    // paste to become a picture.
    void copiedTextPastesAsText_data()
    {
        QTest::addColumn<QString>("copied");
        QTest::newRow("plain") << QStringLiteral("hello");
        QTest::newRow("a path that is no picture") << QStringLiteral("/tmp/notes.txt");
    }
    void copiedTextPastesAsText()
    {
        QFETCH(QString, copied);
        ChatInputHost host;
        host.focusField();
        QGuiApplication::clipboard()->setText(copied);
        host.key(Qt::Key_V, Qt::ControlModifier);
        // Text needs no waiting: it is in the draft when the key press returns.
        QCOMPARE(host.draft.text(), copied);
        QVERIFY(host.bar->pendingImages().isEmpty());
        QCOMPARE(host.toast(), QString());
    }

    // Backspace has two meanings, decided by the caret: inside the text it edits, at the very
    // start it removes the last pending picture.
    void backspaceAtTheStartRemovesTheLastPicture()
    {
        QTemporaryDir dir;
        const QString one = writePng(dir, QStringLiteral("1.png"), Qt::red);
        const QString two = writePng(dir, QStringLiteral("2.png"), Qt::blue);
        ChatInputHost host;
        host.focusField();
        host.type(QStringLiteral("abc"));
        copyFiles({one, two});
        host.key(Qt::Key_V, Qt::ControlModifier);
        TURN_COMPARE(host.bar->pendingImages().size(), 2);

        // After "abc" Backspace edits the text.
        host.key(Qt::Key_Backspace);
        QCOMPARE(host.draft.text(), QStringLiteral("ab"));
        QCOMPARE(host.bar->pendingImages().size(), 2);

        // At the start it takes the last picture and leaves the text; held, only once.
        host.key(Qt::Key_Home);
        host.key(Qt::Key_Backspace);
        // A held key must stop at one picture. Without that rule, holding Backspace to clear the
        // text would run on through the pictures.
        sendAutoRepeat(host.field(), Qt::Key_Backspace);
        QCOMPARE(host.bar->pendingImages(), QStringList{one});
        QCOMPARE(host.draft.text(), QStringLiteral("ab"));
        // Delete at the start takes a picture as well, although there is text after the caret that
        // it would normally remove. "ab" must survive.
        host.key(Qt::Key_Delete);
        QVERIFY(host.bar->pendingImages().isEmpty());
        QCOMPARE(host.draft.text(), QStringLiteral("ab"));
    }

    void enterSendsThePicturesFirstThenTheText()
    {
        QTemporaryDir dir;
        const QString one = writePng(dir, QStringLiteral("1.png"), Qt::red);
        const QString two = writePng(dir, QStringLiteral("2.png"), Qt::blue);
        ChatInputHost host;
        host.focusField();
        copyFiles({one, two});
        host.key(Qt::Key_V, Qt::ControlModifier);
        TURN_COMPARE(host.bar->pendingImages().size(), 2);
        host.type(QStringLiteral("hi"));
        host.key(Qt::Key_Return);
        // The order is fixed: the pictures in the order they were pasted, each as its own message,
        // then the text last.
        QCOMPARE(host.sent, (QStringList{QStringLiteral("image:") + one, QStringLiteral("image:") + two,
                                         QStringLiteral("text:hi")}));
        QVERIFY(host.bar->pendingImages().isEmpty());

        // Pictures alone are something to send too, from the send button as from Enter.
        copyFiles({one});
        host.key(Qt::Key_V, Qt::ControlModifier);
        TURN_COMPARE(host.bar->pendingImages().size(), 1);
        // The first send is forgotten, so the comparison below sees only what the button sent.
        host.sent.clear();
        QTest::mouseClick(host.bar->findChild<SendButton *>(), Qt::LeftButton);
        QCOMPARE(host.sent, QStringList{QStringLiteral("image:") + one});
        // The click would leave the focus on the button or nowhere; the composer gives it back to
        // the field so that typing can go on. With the emoji panel open it does not, see
        // aSendWhileTheEmojiPanelIsOpenLeavesTheFocus.
        QVERIFY(host.field()->hasFocus());
    }

    // The counts are running totals, not steps: in a group, typing "@" opens the picker once and
    // the caret's return to it makes two.
    void atTriggersInGroupsOnlyAndAgainAfterACaretMove_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<int>("afterTyping");
        QTest::addColumn<int>("afterCaretMoves");
        QTest::newRow("group") << true << 1 << 2;
        QTest::newRow("private") << false << 0 << 0;
    }
    void atTriggersInGroupsOnlyAndAgainAfterACaretMove()
    {
        QFETCH(bool, group);
        QFETCH(int, afterTyping);
        QFETCH(int, afterCaretMoves);
        ChatInputHost host(1000, group);
        host.focusField();
        // After "hi @" and "x" the caret is at 5. The first Left puts it at 4, right after the
        // "@", and triggers again; the second puts it at 3, in front of the "@", and does not.
        host.type(QStringLiteral("hi @"));
        host.type(QStringLiteral("x"));
        QCOMPARE(host.atCount, afterTyping);
        // Back to right after the "@": the picker opens again; further left it does not.
        host.key(Qt::Key_Left);
        host.key(Qt::Key_Left);
        QCOMPARE(host.atCount, afterCaretMoves);
        // The screen putting its caret there counts as well.
        host.draft.setSelection(4, 4);
        // The caret went from 3 back to 4, this time by the draft and not by a key, so a group
        // reaches 3. A private chat stays at 0 throughout.
        QCOMPARE(host.atCount, group ? afterCaretMoves + 1 : 0);
    }

    void theFieldShowsWhatTheScreenWritesIntoTheDraft()
    {
        ChatInputHost host(1000, true);
        // The screen answers "@" at once, from inside the notification, with the mention.
        QObject::connect(host.bar, &ChatInputBar::atTriggered, &host, [&host] {
            const QString text = host.draft.text();
            const int caret = host.draft.selectionBase();
            // Replaces the typed "@" with the mention. For "hi @" the caret is 4: left(3) gives
            // "hi ", the mention follows, and nothing is left after the caret.
            const QString next = text.left(caret - 1) + QStringLiteral("@Ann ") + text.mid(caret);
            // The mention has five characters and replaces one, so the caret moves on by four,
            // from 4 to 8. This writes the draft while the field is still reporting its own
            // change, and the field has to show the newer text.
            host.draft.setValue(next, caret + 4, caret + 4);
        });
        host.focusField();
        host.type(QStringLiteral("hi @"));
        QCOMPARE(host.field()->toPlainText(), QStringLiteral("hi @Ann "));
        QCOMPARE(host.field()->textCursor().position(), 8);
        // Typing goes on behind the mention, which shows that the field's caret followed the draft
        // and not only its text.
        host.type(QStringLiteral("x"));
        QCOMPARE(host.draft.text(), QStringLiteral("hi @Ann x"));
        // And the screen's clear after a send empties the field.
        host.key(Qt::Key_Return);
        QCOMPARE(host.field()->toPlainText(), QString());
    }

    // The desktop field is at least 120 high with five lines, and 60 with two while pictures wait,
    // which leaves room for the strip.
    void theDesktopFieldShrinksWhilePicturesWait()
    {
        QTemporaryDir dir;
        const QString one = writePng(dir, QStringLiteral("1.png"), Qt::red);
        ChatInputHost host;
        auto *field = inputField(host);
        auto *strip = host.bar->findChild<ChatPendingImageStrip *>();
        QCOMPARE(field->minimumFieldHeight(), 120);
        QCOMPARE(field->minimumLines(), 5);
        QVERIFY(field->height() >= 120);
        QVERIFY(!strip->isVisible());

        host.focusField();
        // The same file twice: duplicates are kept, so two pictures are pending.
        copyFiles({one, one});
        host.key(Qt::Key_V, Qt::ControlModifier);
        TURN_COMPARE(host.bar->pendingImages().size(), 2);
        QCOMPARE(field->minimumFieldHeight(), 60);
        QCOMPARE(field->minimumLines(), 2);
        QVERIFY(field->height() < 120);
        QVERIFY(strip->isVisible());
        QCOMPARE(strip->height(), ChatPendingImageStrip::kHeight);
        // A picture smaller than the limits of the strip is not enlarged.
        QCOMPARE(strip->pictureRect(1).size(), QSize(40, 30));
        TURN_VERIFY(strip->isShown(0) && strip->isShown(1));
        testing::saveScreenshot(host, QStringLiteral("chat_input_desktop_pending"));

        // Sending empties the strip, which must bring back the larger minimum and hide the strip
        // without any further event.
        host.key(Qt::Key_Return);
        QCOMPARE(field->minimumFieldHeight(), 120);
        QCOMPARE(field->minimumLines(), 5);
        QVERIFY(!strip->isVisible());

        // However much is typed, the field stops growing at 220 and scrolls.
        host.type(QStringLiteral("line"));
        for (int i = 0; i < 20; ++i)
            host.key(Qt::Key_Return, Qt::ShiftModifier);
        // Twenty breaks after "line" make 21 lines, far more than fit, so the height rests on its
        // upper limit.
        QCOMPARE(field->height(), 220);
    }

    // A picture keeps its proportions within the limits of the strip: 800 by 200 is scaled to a
    // quarter, 200 by 50. One that cannot be decoded has no size to go by and gets a square of 90.
    void pendingPicturesAreContainedOrShownBroken()
    {
        QTemporaryDir dir;
        const QString good = writePng(dir, QStringLiteral("good.png"), Qt::red, QSize(800, 200));
        const QString bad = dir.filePath(QStringLiteral("bad.png"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The name says PNG but the content does not, so the file passes as a picture on paste and
        // fails only when it is decoded.
        file.write("not a picture");
        file.close();
        ChatInputHost host;
        host.focusField();
        copyFiles({bad, good});
        host.key(Qt::Key_V, Qt::ControlModifier);
        TURN_COMPARE(host.bar->pendingImages().size(), 2);
        auto *strip = host.bar->findChild<ChatPendingImageStrip *>();
        QVERIFY(strip->isBroken(0));
        QCOMPARE(strip->pictureRect(0).size(), QSize(90, 90));
        QVERIFY(!strip->isBroken(1));
        QCOMPARE(strip->pictureRect(1).size(), QSize(200, 50));
        TURN_VERIFY(strip->isShown(1));
        // The broken one is still sent: whether it can be read is the sender's question.
        host.key(Qt::Key_Return);
        QCOMPARE(host.sent.size(), 2);
    }

    // With the switch at 1 the last two entries, which deal with money, are gone. A group then
    // loses its meeting entry too, while a private chat keeps its voice call, so five entries
    // remain against six.
    void attachmentEntriesByChatTypeAndReviewMode_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<int>("review");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("private") << false << 0
                                 << QStringList{"相册", "拍摄", "视频", "语音通话", "名片", "收藏", "红包", "转账"};
        QTest::newRow("private, review") << false << 1
                                         << QStringList{"相册", "拍摄", "视频", "语音通话", "名片", "收藏"};
        QTest::newRow("group") << true << 0
                               << QStringList{"相册", "拍摄", "视频", "Orvane会议", "名片", "收藏", "红包", "转账"};
        QTest::newRow("group, review") << true << 1 << QStringList{"相册", "拍摄", "视频", "名片", "收藏"};
    }
    void attachmentEntriesByChatTypeAndReviewMode()
    {
        QFETCH(bool, group);
        QFETCH(int, review);
        QFETCH(QStringList, titles);
        ChatInputHost host(400, group);
        // Fetched before the switch is set, so the same panel has to change its entries; a rebuilt
        // one would not prove that.
        auto *panel = host.bar->findChild<ChatAttachmentPanel *>();
        // The panel follows the review switch while it lives.
        host.ref.isLaunchProvider.setValue(review);
        QStringList shown;
        for (const auto &e : panel->shownEntries())
            shown << e.title;
        QCOMPARE(shown, titles);

        QTest::mouseClick(host.bar->findChild<QAbstractButton *>(QStringLiteral("chatPlusButton")), Qt::LeftButton);
        QVERIFY(host.attachmentOpen);
        QVERIFY(panel->isVisible());
        // Two rows of four, filled row by row; a tap reports the entry and closes nothing.
        QCOMPARE(panel->cellRect(4).top() > panel->cellRect(3).bottom(), true);
        QCOMPARE(panel->cellRect(4).left(), panel->cellRect(0).left());
        // The last entry sits at a different cell in each data row, so this also checks that hit
        // testing follows the filtered list and not the full one.
        QTest::mouseClick(panel, Qt::LeftButton, {}, panel->cellRect(titles.size() - 1).center());
        QCOMPARE(host.actions, QStringList{panel->shownEntries().last().action});
        QVERIFY(host.attachmentOpen);
        testing::saveScreenshot(host, QStringLiteral("chat_input_mobile_attachments_%1_%2")
                                          .arg(group ? QStringLiteral("group") : QStringLiteral("private"))
                                          .arg(review));
    }

    // The area is the larger of the panel's 280 and the keyboard less the bottom inset, and never
    // below zero. A keyboard of 320 with inset 20 gives 300; one of 200 gives 180, so an open
    // panel's 280 wins; one of 340 gives 320 and wins over the panel. No keyboard gives 0, not
    // -20.
    void areaUnderTheNarrowRow_data()
    {
        QTest::addColumn<int>("keyboard");
        QTest::addColumn<int>("inset");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<int>("height");
        QTest::newRow("nothing") << 0 << 20 << false << 0;
        QTest::newRow("panel") << 0 << 20 << true << 280;
        QTest::newRow("keyboard") << 320 << 20 << false << 300;
        QTest::newRow("keyboard lower than a panel") << 200 << 20 << true << 280;
        QTest::newRow("keyboard taller than a panel") << 340 << 20 << true << 320;
    }
    void areaUnderTheNarrowRow()
    {
        QFETCH(int, keyboard);
        QFETCH(int, inset);
        QFETCH(bool, panel);
        QFETCH(int, height);
        QCOMPARE(ChatInputBar::areaHeight(keyboard, inset, panel), height);
    }

    void theNarrowPanelHostsAFreshPickerThatTypesAtTheCaret()
    {
        ChatInputHost host(400);
        auto *toggle = host.bar->findChild<QAbstractButton *>(QStringLiteral("chatEmojiToggle"));
        // The picker does not exist until the panel is first opened.
        QVERIFY(!host.bar->findChild<ChatEmojiPicker *>());
        host.focusField();
        host.type(QStringLiteral("ab"));
        // Puts the caret between "a" and "b", so that an emoji merely appended to the text would
        // be noticed.
        host.draft.setSelection(1, 1);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(host.emojiOpen);
        // A QPointer, because the test later checks that closing the panel really destroys the
        // picker.
        QPointer<ChatEmojiPicker> picker = host.bar->findChild<ChatEmojiPicker *>();
        QVERIFY(picker && picker->isVisible());
        QCOMPARE(picker->height(), ChatInputBar::kPanelHeight);

        auto *grid = picker->findChild<QListView *>(QStringLiteral("chatEmojiGrid"));
        const QStringList names = EmojiPickerTables::_emoTextList();
        // Layout and scrolling come first: visualRect is only right after the items are laid out,
        // and a click outside the viewport would hit nothing. The row number is the position in
        // the name table, so the grid has to list the names in that order. The lambda uses this
        // picker's grid and must not be called once the picker is gone.
        const auto tap = [&](const QString &name) {
            QCoreApplication::processEvents();
            grid->doItemsLayout();
            const QModelIndex index = grid->model()->index(int(names.indexOf(name)), 0);
            grid->scrollTo(index);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
        };
        const QString cake = emojiNameToCharMap().value(QStringLiteral("蛋糕"));
        tap(QStringLiteral("蛋糕"));
        QCOMPARE(host.draft.text(), QStringLiteral("a") + cake + QStringLiteral("b"));
        // Counted with size(), as one emoji may take more than one QChar. Base and extent are
        // equal: the caret stands behind the emoji with nothing selected.
        QCOMPARE(host.draft.selectionBase(), 1 + int(cake.size()));
        QCOMPARE(host.draft.selectionExtent(), 1 + int(cake.size()));
        QCOMPARE(host.field()->toPlainText(), host.draft.text());
        QVERIFY(host.emojiOpen); // the picker never closes itself
        // A selection gives way to the emoji.
        host.draft.setSelection(0, 1);
        const QString first = emojiNameToCharMap().value(names.first());
        tap(names.first());
        QCOMPARE(host.draft.text(), first + cake + QStringLiteral("b"));
        // The selected "a" was replaced, not kept beside the emoji, and the caret again follows
        // the inserted text.
        QCOMPARE(host.draft.selectionStart(), int(first.size()));

        const QJsonObject sticker{{QStringLiteral("id"), 9}};
        // Emitted by hand, so what is checked is that the bar passes a sticker on, not how the
        // picker offers one.
        emit picker->stickerSelected(sticker);
        QCOMPARE(host.stickers, QList<QJsonObject>{sticker});

        // Closed, it goes; opened again, it starts over.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!host.emojiOpen);
        // Deletion by deleteLater waits for the event loop, so the pending deletions are carried
        // out here before the pointer is expected to be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!picker);
        QTest::mouseClick(toggle, Qt::LeftButton);
        picker = host.bar->findChild<ChatEmojiPicker *>();
        QVERIFY(picker && picker->isVisible());
        // A new picker begins on its emoji tab; nothing is carried over from the one before.
        QCOMPARE(picker->selectedTab(), QStringLiteral("emoji"));

        // The desktop layout floats the screen's own picker instead.
        host.resize(1000, 640);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(host.bar->isDesktopLayout());
        QVERIFY(!picker);
    }

    // On a phone the keyboard rises only after the panel is gone. The area keeps its 280 for 300
    // ms in between, so that the row does not drop and jump up again.
    void tappingTheFieldOverAPanelKeepsTheAreaForTheTransition()
    {
        ChatInputHost host(400);
        auto *area = host.bar->findChild<QWidget *>(QStringLiteral("chatInputArea"));
        QTest::mouseClick(host.bar->findChild<QAbstractButton *>(QStringLiteral("chatEmojiToggle")), Qt::LeftButton);
        QVERIFY(host.emojiOpen);
        QCOMPARE(area->height(), 280);

        // The click goes to the viewport, since that is the child which receives the mouse in a
        // scrolling text widget.
        QTest::mouseClick(host.field()->viewport(), Qt::LeftButton);
        QVERIFY(!host.emojiOpen);
        QVERIFY(!host.attachmentOpen);
        QVERIFY(host.bar->isTransitioning());
        QCOMPARE(area->height(), 280);
        // One millisecond short of the end, then exactly at it. No keyboard appears in the test,
        // so the area then falls to 0.
        _clock->advance(std::chrono::milliseconds(299));
        QVERIFY(host.bar->isTransitioning());
        _clock->advance(std::chrono::milliseconds(1));
        QVERIFY(!host.bar->isTransitioning());
        QCOMPARE(area->height(), 0);
    }

    // Content is judged as for sending: a space alone leaves the plus, a letter brings the send
    // pill, and a mention brings it even over blank text.
    void theNarrowRowSwapsPlusForSendWhileThereIsContent()
    {
        ChatInputHost host(400);
        auto *plus = host.bar->findChild<QAbstractButton *>(QStringLiteral("chatPlusButton"));
        auto *pill = host.bar->findChild<QAbstractButton *>(QStringLiteral("chatSendPill"));
        QVERIFY(plus->isVisible() && !pill->isVisible());
        host.focusField();
        host.type(QStringLiteral(" "));
        QVERIFY(plus->isVisible());
        host.type(QStringLiteral("a"));
        QVERIFY(pill->isVisible() && !plus->isVisible());
        testing::saveScreenshot(host, QStringLiteral("chat_input_mobile_typing"));
        // Takes the "a" away and leaves the space, so the row has to go back to the plus although
        // the draft is not empty.
        host.key(Qt::Key_Backspace);
        QVERIFY(plus->isVisible() && !pill->isVisible());
        host.bar->setHasAtUsers(true);
        QVERIFY(pill->isVisible());
        QTest::mouseClick(pill, Qt::LeftButton);
        QCOMPARE(host.sent, QStringList{QStringLiteral("text: ")});
    }

    void theVoiceToggleIsRefusedDuringACallOrMeeting_data()
    {
        QTest::addColumn<bool>("meeting");
        QTest::newRow("call") << false;
        QTest::newRow("meeting") << true;
    }
    void theVoiceToggleIsRefusedDuringACallOrMeeting()
    {
        QFETCH(bool, meeting);
        ChatInputHost host(400);
        auto *voice = host.bar->findChild<QAbstractButton *>(QStringLiteral("chatVoiceToggle"));
        // The panel is open before the refused tap, so the test can show that a refusal changes
        // nothing: no voice mode, and the panel still there. apply() hands the changed flags to
        // the bar.
        host.attachmentOpen = true;
        host.apply();
        if (meeting)
            testing::holdMeeting(QStringLiteral("room-1"));
        else
            testing::startCall(QStringLiteral("2"));
        QTest::mouseClick(voice, Qt::LeftButton);
        QCOMPARE(host.toast(), QStringLiteral("通话中，无法发送语音消息"));
        QVERIFY(!host.voiceMode);
        QVERIFY(host.attachmentOpen);

        // With the call or meeting over, the same tap is accepted. Voice mode then closes both
        // panels and puts the record bar in place of the field.
        CallPipManager::instance().close();
        MeetingPipManager::instance().close();
        QTest::mouseClick(voice, Qt::LeftButton);
        QVERIFY(host.voiceMode);
        QVERIFY(!host.attachmentOpen && !host.emojiOpen);
        QVERIFY(!host.field()->isVisible());
        QVERIFY(host.bar->findChild<QWidget *>(QStringLiteral("chatVoiceRecorderSlot"))->isVisible());
        const auto *talk = host.bar->findChild<ChatVoiceRecordBar *>(QStringLiteral("chatVoiceRecordBar"));
        QVERIFY(talk && talk->isVisible());
        QCOMPARE(talk->label(), QStringLiteral("按住说话"));
        // The emoji toggle leaves hold-to-talk first.
        QTest::mouseClick(host.bar->findChild<QAbstractButton *>(QStringLiteral("chatEmojiToggle")), Qt::LeftButton);
        QVERIFY(!host.voiceMode);
        QVERIFY(host.emojiOpen);
    }

    // An open state shows the keyboard picture, since the next tap brings the keyboard back. The
    // light theme has its own variants, except that the idle voice toggle uses one picture in both
    // themes.
    void theNarrowTogglesShowTheirStateInEachTheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("voice");
        QTest::addColumn<bool>("emoji");
        QTest::addColumn<QStringList>("pictures"); // voice toggle, emoji toggle, "+"
        // Turns a bare file name into its resource path. The "keybord" spelling in the rows has to
        // match the resource names.
        const auto chat = [](const char *name) { return QStringLiteral(":/assets/icons/chat/") + QLatin1String(name); };
        QTest::newRow("dark, idle") << true << false << false
                                    << QStringList{chat("audio.png"), chat("emoji.png"), chat("add.png")};
        QTest::newRow("light, idle") << false << false << false
                                     << QStringList{chat("audio.png"), chat("emoji_Light.png"), chat("add_Light.png")};
        QTest::newRow("dark, hold-to-talk") << true << true << false
                                            << QStringList{chat("keybord.png"), chat("emoji.png"), chat("add.png")};
        QTest::newRow("light, hold-to-talk")
            << false << true << false
            << QStringList{chat("keybord_Light.png"), chat("emoji_Light.png"), chat("add_Light.png")};
        QTest::newRow("dark, emoji open") << true << false << true
                                          << QStringList{chat("audio.png"), chat("keybord.png"), chat("add.png")};
        QTest::newRow("light, emoji open")
            << false << false << true
            << QStringList{chat("audio.png"), chat("keybord_Light.png"), chat("add_Light.png")};
    }
    void theNarrowTogglesShowTheirStateInEachTheme()
    {
        QFETCH(bool, dark);
        QFETCH(bool, voice);
        QFETCH(bool, emoji);
        QFETCH(QStringList, pictures);
        // Built in the other theme: the pictures follow a switch while the composer lives.
        AppThemes::apply(*qApp, dark ? AppThemes::lightTheme() : AppThemes::darkTheme());
        ChatInputHost host(400);
        // Sets the state on the host and applies it, without clicks, so each row reaches its state
        // directly.
        host.voiceMode = voice;
        host.emojiOpen = emoji;
        host.apply();
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        QCoreApplication::processEvents();
        QStringList shown;
        for (const char *name : {"chatVoiceToggle", "chatEmojiToggle", "chatPlusButton"})
            shown << host.bar->findChild<ChatPictureButton *>(QLatin1String(name))->picture();
        // Restored before the comparison, because a failing QCOMPARE leaves the function at once
        // and the theme belongs to the whole application.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
        QCOMPARE(shown, pictures);
    }

    void aSendWhileTheEmojiPanelIsOpenLeavesTheFocus()
    {
        ChatInputHost host;
        // The emoji tool is the first of the tools; desktopToolsReportTheirActions pins down the
        // order that this index relies on.
        auto *emojiTool = host.bar->findChildren<PcToolIcon *>().first();
        host.focusField();
        host.type(QStringLiteral("x"));
        QTest::mouseClick(emojiTool, Qt::LeftButton);
        QVERIFY(host.emojiOpen);
        QCOMPARE(emojiTool->color(), themeOf(host.bar).primaryColor);
        // Focus is dropped first, so a send that gave it back would be seen. While the emoji panel
        // is open it must stay away, in contrast to an ordinary send by the button.
        host.field()->clearFocus();
        QTest::mouseClick(host.bar->findChild<SendButton *>(), Qt::LeftButton);
        QCOMPARE(host.sent, QStringList{QStringLiteral("text:x")});
        QVERIFY(!host.field()->hasFocus());
        QTest::mouseClick(emojiTool, Qt::LeftButton);
        QVERIFY(!host.emojiOpen);
        QVERIFY(emojiTool->color() != themeOf(host.bar).primaryColor);
    }

    void desktopToolsReportTheirActions()
    {
        ChatInputHost host;
        const auto tools = host.bar->findChildren<PcToolIcon *>();
        QStringList tips;
        for (PcToolIcon *t : tools)
            tips << t->tooltip();
        QCOMPARE(tips, (QStringList{"表情", "截图", "发送图片", "发送视频", "我的收藏", "发送名片"}));
        // Starts at 2, since the first two tools open the emoji picker and the screen capture and
        // do not report an action.
        for (int i = 2; i < tools.size(); ++i)
            QTest::mouseClick(tools.at(i), Qt::LeftButton);
        QCOMPARE(host.actions, (QStringList{"image", "video", "favorite", "card"}));
    }

    void aToolHighlightsOnHoverAndShowsItsTipAfterARest()
    {
        ChatInputHost host;
        PcToolIcon *tool = host.bar->findChildren<PcToolIcon *>().at(2);
        QSignalSpy tips(tool, &PcToolIcon::tooltipShown);
        // The event wants the same point three times: relative to the tool, to its window and to
        // the screen. It is sent directly, so the real pointer plays no part.
        QEnterEvent enter(QPointF(5, 5), tool->mapTo(&host, QPointF(5, 5)), tool->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(tool, &enter);
        QVERIFY(tool->isHovered());
        _clock->advance(std::chrono::milliseconds(300));
        // Moving on the tool starts the wait again.
        QTest::mouseMove(tool, QPoint(10, 10));
        // The move at 300 ms restarted the count. At 699 ms after entering there is still no tip,
        // since only 399 have passed at rest; one more makes the 400 it needs.
        _clock->advance(std::chrono::milliseconds(399));
        QCOMPARE(tips.count(), 0);
        _clock->advance(std::chrono::milliseconds(1));
        QCOMPARE(tips.count(), 1);
        QCOMPARE(tips.first().first().toString(), QStringLiteral("发送图片"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(tool, &leave);
        QVERIFY(!tool->isHovered());
        QCOMPARE(PcToolIcon::highlightFor(false, true), QColor(Qt::transparent));
        QCOMPARE(SendButton::colorFor(true, true), QColor(0x6699FF));
        QCOMPARE(SendButton::colorFor(true, false), QColor(0x3A70E8));
    }

    void aScreenshotWaitsForTheNextSend_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::newRow("taken") << true;
        QTest::newRow("cancelled") << false;
    }
    void aScreenshotWaitsForTheNextSend()
    {
        QFETCH(bool, taken);
        QTemporaryDir dir;
        const QString shot = writePng(dir, QStringLiteral("screenshot_1.png"), Qt::red);
        // Stands in for the real capture and ignores the suggested target, answering with a file
        // that is already there. The captures live in the closure and not in the coroutine, so the
        // closure has to stay alive until the coroutine has finished; cleanup removes it after the
        // test.
        DesktopScreenshotUtil::setCaptureFacility([taken, shot](QString) -> QCoro::Task<std::optional<QString>> {
            if (!taken)
                co_return std::nullopt;
            co_return shot;
        });
        ChatInputHost host;
        PcToolIcon *scissors = host.bar->findChildren<PcToolIcon *>().at(1);
        QTest::mouseClick(scissors, Qt::LeftButton);
        // A cancelled capture leaves the toast that was shown at the start and queues nothing, so
        // there is nothing to send and the rest does not apply.
        if (!taken) {
            QCOMPARE(host.toast(), QStringLiteral("正在启动截图..."));
            QVERIFY(host.bar->pendingImages().isEmpty());
            return;
        }
        TURN_COMPARE(host.bar->pendingImages().size(), 1);
        QCOMPARE(host.toast(), QStringLiteral("截图已就绪，按 Enter 或点击发送即可发图"));
        // The capture by itself sends nothing. The picture goes out with the next Enter, even
        // though no text was typed.
        host.focusField();
        host.key(Qt::Key_Return);
        QCOMPARE(host.sent.size(), 1);
        QVERIFY(host.sent.first().startsWith(QLatin1String("image:")));
    }

    void afterTheOverlayEnterGoesToTheField_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("taken");
        QTest::newRow("Enter keeps the screen") << QStringLiteral("enter") << true;
        QTest::newRow("a dragged region") << QStringLiteral("drag") << true;
        QTest::newRow("Escape cancels") << QStringLiteral("escape") << false;
    }
    void afterTheOverlayEnterGoesToTheField()
    {
        QFETCH(QString, ending);
        QFETCH(bool, taken);
        // Uses the real overlay here, unlike aScreenshotWaitsForTheNextSend, because the subject
        // is what becomes of the keyboard focus after a second window has held it.
        DesktopScreenshotUtil::setCaptureFacility(&pickOnOverlay);
        ChatInputHost host;
        host.focusField();
        host.type(QStringLiteral("look"));
        QTest::mouseClick(host.bar->findChildren<PcToolIcon *>().at(1), Qt::LeftButton);
        ScreenshotRegionOverlay *overlay = nullptr;
        // The assignment is inside the condition so that the pointer is looked up anew at each
        // try, until the overlay is on screen.
        TURN_VERIFY((overlay = shownOverlay()) != nullptr);
        // The overlay must be the active window before it gets input, otherwise the test would not
        // show the focus being taken and returned.
        TURN_VERIFY(QApplication::activeWindow() == overlay);
        if (ending == QLatin1String("drag")) {
            // A drag from (20, 30) to (120, 80) lies well inside the 300 by 200 overlay, so the
            // chosen region is not empty.
            QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(20, 30));
            QTest::mouseMove(overlay, QPoint(120, 80));
            QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(120, 80));
        } else {
            // Without a drag, Enter takes the whole screen and Escape gives it up.
            QTest::keyClick(overlay, ending == QLatin1String("enter") ? Qt::Key_Return : Qt::Key_Escape);
        }
        TURN_VERIFY(!shownOverlay());
        TURN_COMPARE(host.bar->pendingImages().size(), taken ? 1 : 0);
        // Must hold after a cancelled capture as well as after a taken one; otherwise the user
        // would have to click the field before typing on.
        TURN_VERIFY(QApplication::focusWidget() == host.field());
        QCOMPARE(QApplication::activeWindow(), &host);

        // The next Enter goes wherever the keyboard is.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Sent to the focused widget and not to host.field(), so a focus left elsewhere would show
        // as a missing message. A taken capture gives two entries, picture then text; a cancelled
        // one gives the text alone.
        QCOMPARE(host.sent.size(), taken ? 2 : 1);
        if (taken)
            QVERIFY(host.sent.first().startsWith(QLatin1String("image:")));
        QCOMPARE(host.sent.last(), QStringLiteral("text:look"));
    }

    void theQuoteStripShowsTextOrThumbnailAndCancels()
    {
        QTemporaryDir dir;
        const QString cover = writePng(dir, QStringLiteral("cover.png"), Qt::red);
        ChatInputHost host;
        auto *strip = host.bar->findChild<ChatQuotePreview *>();
        QVERIFY(!strip->isVisible());
        // The three parts are the quoted text, the source of its thumbnail and the sender's name.
        // An empty source means a quote of text only.
        host.bar->setQuote({QStringLiteral("hello there"), QString(), QStringLiteral("我")});
        QVERIFY(strip->isVisible());
        QCOMPARE(strip->label(), QStringLiteral("引用 我: "));
        QVERIFY(!strip->showsPlayBadge());
        testing::saveScreenshot(host, QStringLiteral("chat_input_desktop_quote"));

        FakeService service;
        service.on("GET", QStringLiteral("/video/snapshot/1.jpg"), [](const FakeRequest &) {
            return FakeResponse::text(testing::solidPng(QSize(64, 36), Qt::darkGray), "image/png");
        });
        // The cache lies in the temporary directory, so no picture from an earlier run can answer
        // in place of the service.
        NetworkImageLoader loader(dir.filePath(QStringLiteral("cache")));
        NetworkImageLoader::installInstance(&loader);
        const QString base = service.httpUrl().toString();
        host.bar->setQuote({QStringLiteral("[视频]"), base + QStringLiteral("/video/snapshot/1.jpg"), QStringLiteral("Ann")});
        QVERIFY(strip->showsPlayBadge());
        TURN_VERIFY(strip->showsThumbnail());
        // Nothing is registered for this path, so the load fails and the strip must show its
        // fallback in place of the earlier thumbnail.
        host.bar->setQuote({QStringLiteral("[图片]"), base + QStringLiteral("/missing.jpg"), QStringLiteral("Ann")});
        QVERIFY(!strip->showsPlayBadge());
        TURN_VERIFY(strip->showsThumbnailFallback());
        // The loader is a local object, so it must not stay installed beyond this function. The
        // quotes that follow name local files and have to work without it.
        NetworkImageLoader::installInstance(nullptr);

        host.bar->setQuote({QStringLiteral("[图片]"), cover, QStringLiteral("Ann")});
        TURN_VERIFY(strip->showsThumbnail());
        QVERIFY(!strip->showsThumbnailFallback());
        // A local file that does not exist ends in the same fallback as a failed download.
        host.bar->setQuote({QStringLiteral("[图片]"), dir.filePath(QStringLiteral("gone.png")), QStringLiteral("Ann")});
        TURN_VERIFY(strip->showsThumbnailFallback());

        // The close mark only reports the wish. The strip stays until the screen answers with an
        // empty quote, as done below.
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->closeRect().center());
        QCOMPARE(host.quoteCancels, 1);
        host.bar->setQuote({});
        QVERIFY(!strip->isVisible());
    }

    // The draft belongs to the screen and outlives the composer. A new composer takes over its
    // text and puts the caret at the end, here position 5, and can send at once.
    void aNewComposerOverTheSameDraftKeepsTheText()
    {
        QTemporaryDir dir;
        const QString one = writePng(dir, QStringLiteral("1.png"), Qt::red);
        ChatInputHost host;
        host.focusField();
        host.type(QStringLiteral("draft"));
        host.rebuild(false);
        QCOMPARE(host.field()->toPlainText(), QStringLiteral("draft"));
        QCOMPARE(host.field()->textCursor().position(), 5);
        // Focus belonged to the old field, so the new one is given it before a key is sent.
        host.focusField();
        host.key(Qt::Key_Return);
        QCOMPARE(host.sent, QStringList{QStringLiteral("text:draft")});
    }

    // One bar serves both layouts and switches as the window is resized: 500 is narrow, 900 and
    // the host's default width are desktop. Typed text and a hint set by the screen must come
    // through the switch.
    void theLayoutFollowsTheWindowWidth()
    {
        ChatInputHost host;
        host.focusField();
        host.type(QStringLiteral("keep"));
        QVERIFY(host.bar->isDesktopLayout());
        host.resize(500, 640);
        QCoreApplication::processEvents();
        QVERIFY(!host.bar->isDesktopLayout());
        QVERIFY(host.bar->findChild<QAbstractButton *>(QStringLiteral("chatEmojiToggle"))->isVisible());
        QVERIFY(!host.bar->findChild<SendButton *>()->isVisible());
        QCOMPARE(host.field()->toPlainText(), QStringLiteral("keep"));
        QCOMPARE(host.field()->placeholderText(), QStringLiteral("发送消息..."));
        // Set while narrow and checked again after widening, so neither layout may fall back to
        // its standard hint.
        host.bar->setHintText(QStringLiteral("全员禁言中，您可发言..."));
        QCOMPARE(host.field()->placeholderText(), QStringLiteral("全员禁言中，您可发言..."));
        host.resize(900, 640);
        QCoreApplication::processEvents();
        QVERIFY(host.bar->isDesktopLayout());
        QCOMPARE(host.field()->placeholderText(), QStringLiteral("全员禁言中，您可发言..."));
    }

    void screenshotsOfBothLayoutsInBothThemes()
    {
        QTemporaryDir dir;
        const QString one = writePng(dir, QStringLiteral("1.png"), QColor(0x3877FF));
        const QString two = writePng(dir, QStringLiteral("2.png"), QColor(0x56E37E));
        for (const bool dark : {false, true}) {
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            {
                // Each host has its own block, so the wide one is destroyed before the narrow one
                // is built and both start from a clean state.
                ChatInputHost host(1000, true);
                host.bar->setQuote({QStringLiteral("明天上午十点在会议室见"), QString(), QStringLiteral("Ann")});
                host.focusField();
                copyFiles({one, two});
                host.key(Qt::Key_V, Qt::ControlModifier);
                TURN_COMPARE(host.bar->pendingImages().size(), 2);
                // Written through the draft and not typed, so the text needs no input method; the
                // pending pictures stay beside it.
                host.draft.setText(QStringLiteral("收到"));
                QVERIFY(testing::saveScreenshot(host, QStringLiteral("chat_input_desktop_") + theme));
            }
            {
                ChatInputHost host(400, true);
                host.bar->setQuote({QStringLiteral("[图片]"), one, QStringLiteral("我")});
                host.focusField();
                host.draft.setText(QStringLiteral("好的"));
                QVERIFY(testing::saveScreenshot(host, QStringLiteral("chat_input_mobile_") + theme));
                // The text has to go first: while there is content the send pill takes the place
                // of the plus button that is clicked next.
                host.key(Qt::Key_A, Qt::ControlModifier);
                host.key(Qt::Key_Backspace);
                QTest::mouseClick(host.bar->findChild<QAbstractButton *>(QStringLiteral("chatPlusButton")),
                                  Qt::LeftButton);
                QVERIFY(testing::saveScreenshot(host, QStringLiteral("chat_input_mobile_panel_") + theme));
                QTest::mouseClick(host.bar->findChild<QAbstractButton *>(QStringLiteral("chatEmojiToggle")),
                                  Qt::LeftButton);
                // The tap on the emoji toggle came while the attachment panel was open, so the
                // picker has to take its place without the panel being closed first.
                QVERIFY(host.bar->findChild<ChatEmojiPicker *>());
                QCoreApplication::processEvents();
                QVERIFY(testing::saveScreenshot(host, QStringLiteral("chat_input_mobile_emoji_") + theme));
            }
        }
        // The theme is application-wide and the loop ends on dark, so light is put back for the
        // tests that follow.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

private:
    // Made anew in init and dropped in cleanup. Tests of delays move it by hand, so a wait of 300
    // ms takes no real time and its exact end can be checked.
    std::unique_ptr<ManualClock> _clock;
};

int main(int argc, char *argv[])
{
    // Has to exist before the test runs, since widgets, the clipboard and the themes need a full
    // QApplication.
    QApplication app(argc, argv);
    TestChatInputBar test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_chat_input_bar.moc"
