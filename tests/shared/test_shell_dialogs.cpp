/*
 * Drives the loading cover, the modal dialogs, the snack bar, the pay password sheet and the phone
 * dialog through real widgets in a shown window. A dialog test calls a show function, hands the
 * result to keep() or keepVoid(), takes the top overlay entry, clicks children by object name or
 * taps outside, and then waits for the answer to be done. The loading cover and the navigator key
 * are reached through static calls and so outlive a test, which is why Screen cleans up when it is
 * destroyed. Tests that depend on delays move a ManualClock instead of sleeping.
 */
#include "shared/dialogs/loading_overlay.h"
#include "shared/dialogs/middle4_phone_dialog.h"
#include "shared/dialogs/modal_util.h"
#include "shared/dialogs/pay_password_dialog.h"
#include "shared/dialogs/snack_bar.h"

#include "database/db_test_support.h"
#include "shared/dialog_test_support.h"
#include "support/manual_clock.h"
#include "support/rest_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QVBoxLayout>

using namespace dialogtest;

namespace {

// The window the dialogs land on, with something beneath them to tap.
struct Screen {
    Screen()
    {
        fx.window.resize(480, 760);
        auto *layout = new QVBoxLayout(&fx.window);
        below = new QPushButton(QStringLiteral("beneath"), &fx.window);
        // The count tells whether input got past an overlay to the widget underneath.
        QObject::connect(below, &QPushButton::clicked, below, [this] { ++belowClicks; });
        layout->addWidget(new QLabel(QStringLiteral("消息"), &fx.window));
        layout->addWidget(below);
        layout->addStretch(1);
        fx.window.show();
        (void)QTest::qWaitForWindowExposed(&fx.window);
    }
    // Also runs when a failed check returns early from a test, so an overlay left open does not
    // reach the next one.
    ~Screen()
    {
        LoadingOverlay::hide();
        // find() may give null, so a window without a layer is skipped.
        if (OverlayLayer *layer = OverlayLayer::find(&fx.window))
            layer->dismissAll();
        // Runs the event loop once more while the window still exists, as fx is destroyed only
        // after this body; closings and deferred deletions can finish here.
        QTest::qWait(1);
    }
    RestFixture fx;
    QPushButton *below = nullptr;
    int belowClicks = 0;
};

// Qt's own messages, in case anything ever routes a digit through qDebug.
QStringList &qtMessages()
{
    // Static because the message handler is a plain function with no object to write to. The list
    // therefore lasts across data rows and has to be cleared before use.
    static QStringList lines;
    return lines;
}
// Keeps the text alone and does not call the handler it replaced, so messages are not printed
// while it is installed.
void recordQtMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    qtMessages() << text;
}

// The texts a widget tree exposes: labels, fields, tooltips, accessible names.
QStringList exposedTexts(const QWidget *root)
{
    // Looks at descendants only, at any depth; the texts of root itself are not included.
    QStringList out;
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        out << w->toolTip() << w->accessibleName() << w->accessibleDescription() << w->whatsThis();
        if (auto *l = qobject_cast<const QLabel *>(w))
            out << l->text();
        // Both forms are taken because an echo mode can mask displayText() while text() still
        // holds what was typed.
        if (auto *e = qobject_cast<const QLineEdit *>(w))
            out << e->text() << e->displayText();
        if (auto *b = qobject_cast<const QAbstractButton *>(w))
            out << b->text();
    }
    return out;
}

} // namespace

class TestShellDialogs final : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. The setting is static, so it holds for each Screen built later,
    // and closing does not have to wait for an animation.
    void initTestCase() { OverlayLayer::setAnimationsEnabled(false); }

    // ---- loading overlay ----

    void loadingOverlayIsOneAtATime()
    {
        Screen s;
        LoadingOverlay::show(QStringLiteral("发送中…"));
        // A second show while the first is up must change the message, not stack a second cover
        // that one hide() would leave behind.
        LoadingOverlay::show(QStringLiteral("登录中…"));
        QVERIFY(LoadingOverlay::isShown());
        QCOMPARE(LoadingOverlay::currentMessage(), QStringLiteral("登录中…"));
        // Lets pending work run first, so the counts below also catch a second cover that would
        // only appear or vanish with the event loop.
        QTest::qWait(1);
        QCOMPARE(openEntries(&s.fx.window), 1);
        QCOMPARE(s.fx.window.findChildren<LoadingOverlayWidget *>().size(), 1);

        LoadingOverlay::hide();
        QVERIFY(!LoadingOverlay::isShown());
        // Hiding with nothing shown must do nothing, so callers need not track whether a cover is
        // up.
        LoadingOverlay::hide();
        // isShown() turns false at once, but the widget itself may go later, hence the retrying
        // compare.
        QTRY_COMPARE(s.fx.window.findChildren<LoadingOverlayWidget *>().size(), 0);
        QCOMPARE(openEntries(&s.fx.window), 0);
    }

    void loadingOverlayBlocksInputBeneath()
    {
        Screen s;
        // With the focus on the button, the Space key below would click it if the cover let the
        // key through.
        s.below->setFocus();
        LoadingOverlay::show(QStringLiteral("注册中…"));
        // Delivered straight to the button: only the cover's filter can stop them.
        QTest::mouseClick(s.below, Qt::LeftButton);
        QTest::keyClick(s.below, Qt::Key_Space);
        // This click goes to the window at the button's place, where the two above went to the
        // button itself.
        QTest::mouseClick(&s.fx.window, Qt::LeftButton, {}, s.below->geometry().center());
        QCOMPARE(s.belowClicks, 0);
        QVERIFY(LoadingOverlay::isShown());

        LoadingOverlay::hide();
        QTest::qWait(1);
        QTest::mouseClick(s.below, Qt::LeftButton);
        // The same click now arrives, which proves that the cover stopped the earlier ones and not
        // a button that never worked.
        QCOMPARE(s.belowClicks, 1);
    }

    void loadingOverlayWithoutWindowShowsNothing()
    {
        Screen s;
        // Without a context argument the cover depends on the window attached to this key, so
        // detaching leaves it nowhere to go.
        ToastUtil::navigatorKey().detach();
        LoadingOverlay::show(QStringLiteral("识别中…"));
        QVERIFY(!LoadingOverlay::isShown());
        // Must also be harmless after a show that had no effect.
        LoadingOverlay::hide();
        // A context of its own still works.
        LoadingOverlay::show(QStringLiteral("识别中…"), s.below);
        QVERIFY(LoadingOverlay::isShown());
        // The key is shared through a static call, so it gets its window back before the Screen is
        // torn down.
        ToastUtil::navigatorKey().attach(&s.fx.window);
    }

    // ---- confirm dialog ----

    void confirmDialog_data()
    {
        QTest::addColumn<QString>("action");
        // Three outcomes need three numbers: a cancel is an explicit false, while a tap outside
        // gives no answer at all.
        QTest::addColumn<int>("expected"); // -1 nothing, 0 false, 1 true
        QTest::newRow("confirm") << "modalConfirm" << 1;
        QTest::newRow("cancel") << "modalCancel" << 0;
        QTest::newRow("close mark") << "dialogClose" << 0;
        QTest::newRow("outside") << "" << -1;
    }
    void confirmDialog()
    {
        QFETCH(QString, action);
        QFETCH(int, expected);
        Screen s;
        Answer<std::optional<bool>> answer;
        auto task = keep(ModalUtil::showConfirmDialog(&s.fx.window, QStringLiteral("提示"), QStringLiteral("确定吗？")),
                         &answer);
        // Taken straight after the call with no wait, so the dialog has to be open by the time
        // show returns.
        OverlayEntry *entry = topEntry(&s.fx.window);
        QVERIFY(entry);
        // No label was passed, so these are the default button texts.
        QCOMPARE(entry->content()->findChild<QPushButton *>(QStringLiteral("modalConfirm"))->text(),
                 QStringLiteral("确定"));
        QCOMPARE(entry->content()->findChild<QPushButton *>(QStringLiteral("modalCancel"))->text(),
                 QStringLiteral("取消"));
        if (action.isEmpty())
            tapOutside(entry);
        else
            clickChild(entry->content(), action);
        QTRY_VERIFY(answer.done);
        // Two layers: the outer value is there once the task is done, and the inner optional is
        // the user's answer, empty after a tap outside.
        const std::optional<bool> got = *answer.value;
        // Folds the optional into the row's number: no value gives -1, false gives 0 and true
        // gives 1.
        QCOMPARE(got.has_value() ? int(*got) : -1, expected);
        // The answer can arrive before the entry has left the layer, so the count is retried.
        QTRY_COMPARE(openEntries(&s.fx.window), 0);
    }

    void confirmDialogTexts()
    {
        Screen s;
        Answer<std::optional<bool>> answer;
        auto task = keep(ModalUtil::showConfirmDialog(&s.fx.window, QStringLiteral("批量删除好友"),
                                                      QStringLiteral("<b>x</b>"), QStringLiteral("确定删除")),
                         &answer);
        QWidget *content = topEntry(&s.fx.window)->content();
        QCOMPARE(content->findChild<QPushButton *>(QStringLiteral("modalConfirm"))->text(), QStringLiteral("确定删除"));
        auto *message = content->findChild<QLabel *>(QStringLiteral("modalMessage"));
        // Plain text shows the tags of "<b>x</b>" as typed. With automatic detection a name or
        // message containing markup would be rendered.
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QCOMPARE(content->findChild<QLabel *>(QStringLiteral("modalTitle"))->text(), QStringLiteral("批量删除好友"));
        clickChild(content, QStringLiteral("modalConfirm"));
        QTRY_VERIFY(answer.done);
    }

    // ---- input dialog ----

    void inputDialog_data()
    {
        QTest::addColumn<QVariant>("initial"); // invalid: none
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariant>("expected"); // invalid: nothing
        // The five characters just fit the limit of 5 and are trimmed only when saved, which
        // leaves "abc".
        QTest::newRow("word in spaces") << QVariant() << " abc " << "modalConfirm" << QVariant(QStringLiteral("abc"));
        // The expected value is valid: saving blanks still counts as an answer, unlike the cancel
        // rows, which expect none.
        QTest::newRow("only spaces") << QVariant() << "   " << "modalConfirm" << QVariant(QString(""));
        QTest::newRow("initial kept") << QVariant(QStringLiteral("旧名")) << "" << "modalConfirm"
                                      << QVariant(QStringLiteral("旧名"));
        // The limit passed below is 5, so the field stops taking keys after "abcde"; the text is
        // cut while typing, not rejected on saving.
        QTest::newRow("too long refused") << QVariant() << "abcdefgh" << "modalConfirm" << QVariant(QStringLiteral("abcde"));
        QTest::newRow("cancel") << QVariant() << "x" << "modalCancel" << QVariant();
        QTest::newRow("close mark") << QVariant() << "x" << "dialogClose" << QVariant();
        QTest::newRow("outside") << QVariant() << "x" << "" << QVariant();
        // "return" names no button; the test body turns it into a Return key press in the field.
        QTest::newRow("return key saves") << QVariant() << "y" << "return" << QVariant(QStringLiteral("y"));
    }
    void inputDialog()
    {
        QFETCH(QVariant, initial);
        QFETCH(QString, typed);
        QFETCH(QString, action);
        QFETCH(QVariant, expected);
        Screen s;
        Answer<std::optional<QString>> answer;
        std::optional<QString> initialValue;
        // An invalid variant leaves the optional empty, so the dialog is called as if no initial
        // text were given.
        if (initial.isValid())
            initialValue = initial.toString();
        auto task = keep(ModalUtil::showInputDialog(&s.fx.window, QStringLiteral("修改群名称"),
                                                    QStringLiteral("请输入群名称"), 5, initialValue),
                         &answer);
        OverlayEntry *entry = topEntry(&s.fx.window);
        QVERIFY(entry);
        auto *field = entry->content()->findChild<QLineEdit *>(QStringLiteral("modalField"));
        QVERIFY(field);
        // toString() of an invalid variant is an empty string, so one compare covers rows with and
        // without an initial text.
        QCOMPARE(field->text(), initial.toString());
        QCOMPARE(field->placeholderText(), QStringLiteral("请输入群名称"));
        // The keys below are sent to the field directly, so without this check a dialog that opens
        // unfocused would go unnoticed.
        QVERIFY(field->hasFocus());
        QCOMPARE(entry->content()->findChild<QPushButton *>(QStringLiteral("modalConfirm"))->text(),
                 QStringLiteral("保存"));
        QTest::keyClicks(field, typed);
        if (action == QStringLiteral("return"))
            QTest::keyClick(field, Qt::Key_Return);
        else if (action.isEmpty())
            tapOutside(entry);
        else
            clickChild(entry->content(), action);
        QTRY_VERIFY(answer.done);
        const std::optional<QString> got = *answer.value;
        // Checked before the text, so a dismissed dialog that returned the typed "x" fails here.
        QCOMPARE(got.has_value(), expected.isValid());
        if (got)
            QCOMPARE(*got, expected.toString());
    }

    void inputDialogMultiLineGrowsToTwoMoreLines()
    {
        Screen s;
        Answer<std::optional<QString>> answer;
        auto task = keep(ModalUtil::showInputDialog(&s.fx.window, QStringLiteral("自动回复"), QStringLiteral("内容"),
                                                    200, std::nullopt, 4),
                         &answer);
        OverlayEntry *entry = topEntry(&s.fx.window);
        // Asking for 4 lines gives a text area under the same object name that the single-line
        // field has.
        auto *area = entry->content()->findChild<ModalTextArea *>(QStringLiteral("modalField"));
        QVERIFY(area);
        QVERIFY(area->toPlainText().isEmpty());
        QCOMPARE(area->visibleLines(), 4);
        QCOMPARE(area->height(), area->heightForLines(4));
        // Five rounds of text and Return leave five line breaks and so six lines, with the cursor
        // on the empty last one.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClicks(area, QStringLiteral("line"));
            QTest::keyClick(area, Qt::Key_Return);
        }
        QCOMPARE(area->visibleLines(), 6);
        // Four more breaks make ten lines, but the area stays at 6, two more than the 4 it started
        // with.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(area, Qt::Key_Return);
        QCOMPARE(area->visibleLines(), 6);
        QCOMPARE(area->height(), area->heightForLines(6));
        clickChild(entry->content(), QStringLiteral("modalConfirm"));
        QTRY_VERIFY(answer.done);
        // The area holds nine breaks, five after words and four alone. Trimming the end removes
        // the last five, and the four between the five words remain.
        QCOMPARE(answer.value->value_or(QString()).count(u'\n'), 4);
    }

    void inputDialogMultiLineRefusesBeyondMax()
    {
        Screen s;
        Answer<std::optional<QString>> answer;
        auto task = keep(ModalUtil::showInputDialog(&s.fx.window, QStringLiteral("t"), QStringLiteral("h"), 3,
                                                    std::nullopt, 2),
                         &answer);
        OverlayEntry *entry = topEntry(&s.fx.window);
        auto *area = entry->content()->findChild<ModalTextArea *>(QStringLiteral("modalField"));
        QTest::keyClicks(area, QStringLiteral("abcdef"));
        QCOMPARE(area->toPlainText(), QStringLiteral("abc"));
        // Inserting text does not pass through key handling as typing does, so the limit of 3 has
        // to hold on this path too.
        area->insertPlainText(QStringLiteral("zz"));
        QCOMPARE(area->toPlainText().size(), 3);
        clickChild(entry->content(), QStringLiteral("modalCancel"));
        QTRY_VERIFY(answer.done);
        QVERIFY(!answer.value->has_value());
    }

    // ---- snack bar ----

    // A newer bar replaces the one on screen; each leaves when its own time is up.
    void snackBarLeavesAfterItsTime()
    {
        // Declared before the Screen, so the clock exists before any bar is shown and is destroyed
        // after the window.
        ManualClock clock;
        Screen s;
        SnackBar::show(&s.fx.window, QStringLiteral("一"), 1000);
        QCOMPARE(SnackBar::currentText(&s.fx.window), QStringLiteral("一"));
        clock.advance(std::chrono::milliseconds(500));
        // Shown at 500 ms for 1000 ms, so this bar is due to leave at 1500; the first one would
        // have left at 1000.
        SnackBar::show(&s.fx.window, QStringLiteral("二"), 1000);
        QCOMPARE(SnackBar::currentText(&s.fx.window), QStringLiteral("二"));
        // The time is now 1499. If the replaced bar's timer were still live, it would have taken
        // down the new bar at 1000.
        clock.advance(std::chrono::milliseconds(999)); // past the first's second
        QCOMPARE(SnackBar::currentText(&s.fx.window), QStringLiteral("二"));
        // Reaches 1500 exactly, so the bar leaves at its limit and not one tick later.
        clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(SnackBar::currentText(&s.fx.window), QString());
    }

    // ---- pay password ----

    void payPasswordSixDigitsComplete_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("keypad") << false;
        QTest::newRow("keyboard") << true;
    }
    void payPasswordSixDigitsComplete()
    {
        QFETCH(bool, keyboard);
        ManualClock clock;
        Screen s;
        LogCapture log;
        // The list is static and still holds what an earlier data row recorded.
        qtMessages().clear();
        const auto previous = qInstallMessageHandler(recordQtMessage);
        Answer<std::optional<QString>> answer;
        auto task = keep(PayPasswordDialog::show(&s.fx.window, QStringLiteral("¥199.00")), &answer);
        OverlayEntry *entry = topEntry(&s.fx.window);
        QVERIFY(entry);
        // The sheet kind sets this entry apart from the centred dialogs; its content is the dialog
        // widget itself, as the cast below relies on.
        QCOMPARE(entry->kind(), OverlayEntry::Kind::sheet);
        auto *sheet = qobject_cast<PayPasswordDialog *>(entry->content());
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("payAmount"))->text(), QStringLiteral("¥199.00"));

        const QString typed = QStringLiteral("802731");
        for (qsizetype i = 0; i < typed.size(); ++i) {
            // Keys go to the sheet itself because it has no input field that could take them.
            if (keyboard)
                QTest::keyClick(sheet, typed.at(i).toLatin1());
            else
                clickChild(sheet, QStringLiteral("payKey_%1").arg(typed.at(i)));
            // At index 4 five digits are in, the last moment before the sixth starts the closing
            // delay.
            if (i == 4) {
                // Never a digit on screen: no field, no label, no name holds them.
                QVERIFY(sheet->findChildren<QLineEdit *>().isEmpty());
                const QString all = exposedTexts(sheet).join(QLatin1Char('|'));
                // Looks for the pair "80", as single digits are bound to appear on the keypad's
                // own buttons. The separator put between texts keeps two neighbouring key labels
                // from forming a pair.
                QVERIFY(!all.contains(typed.left(2)));
                // The cells know how many digits are in, and five are filled at this point.
                QCOMPARE(sheet->findChild<PayPasswordCells *>()->filled(), 5);
            }
        }
        // A seventh key inside the closing delay is ignored.
        clock.advance(std::chrono::milliseconds(PayPasswordDialog::kCloseDelayMs - 1));
        // Six digits are already in. Were this key accepted, the answer compared below would no
        // longer equal the typed text.
        clickChild(sheet, QStringLiteral("payKey_9"));
        QVERIFY(!answer.done);
        // The full delay has now passed on the manual clock, which lets the sheet close and the
        // task finish.
        clock.advance(std::chrono::milliseconds(1));
        QTRY_VERIFY(answer.done);
        QCOMPARE(*answer.value, std::optional<QString>(typed));
        qInstallMessageHandler(previous);
        // Three digits in a row are enough to fail, so a log line with only part of the password
        // is caught as well.
        for (const QString &line : log.lines() + qtMessages())
            QVERIFY2(!line.contains(typed.left(3)), qPrintable(line));
        QTRY_COMPARE(openEntries(&s.fx.window), 0);
    }

    void payPasswordBackspace()
    {
        ManualClock clock;
        Screen s;
        Answer<std::optional<QString>> answer;
        auto task = keep(PayPasswordDialog::show(&s.fx.window, QStringLiteral("¥1")), &answer);
        auto *sheet = qobject_cast<PayPasswordDialog *>(topEntry(&s.fx.window)->content());
        auto *cells = sheet->findChild<PayPasswordCells *>();
        // Backspace on an empty entry must leave the count at 0 and not take it below.
        clickChild(sheet, QStringLiteral("payBackspace"));
        QCOMPARE(sheet->enteredCount(), 0);
        for (const char *key : {"payKey_1", "payKey_2", "payKey_3"})
            clickChild(sheet, QString::fromLatin1(key));
        // Removes the 3, so the cells go from three filled to two.
        clickChild(sheet, QStringLiteral("payBackspace"));
        QCOMPARE(cells->filled(), 2);
        // Now four more make six: the last removed digit is not among them.
        for (const char *key : {"payKey_4", "payKey_5", "payKey_6", "payKey_7"})
            clickChild(sheet, QString::fromLatin1(key));
        // The seventh key press brought the sixth digit, so the closing delay runs from there and
        // has to be stepped over by hand.
        clock.advance(std::chrono::milliseconds(PayPasswordDialog::kCloseDelayMs));
        QTRY_VERIFY(answer.done);
        // 1 and 2 stayed, 3 was removed, then 4 to 7 were added: 124567.
        QCOMPARE(*answer.value, std::optional<QString>(QStringLiteral("124567")));
    }

    void payPasswordDismissed_data()
    {
        QTest::addColumn<bool>("outside");
        QTest::newRow("close icon") << false;
        QTest::newRow("tap outside") << true;
    }
    void payPasswordDismissed()
    {
        QFETCH(bool, outside);
        Screen s;
        Answer<std::optional<QString>> answer;
        auto task = keep(PayPasswordDialog::show(&s.fx.window, QStringLiteral("¥1")), &answer);
        OverlayEntry *entry = topEntry(&s.fx.window);
        auto *sheet = entry->content();
        // Two digits are entered first, so the check below shows that a half-typed password is
        // dropped and not handed back.
        clickChild(sheet, QStringLiteral("payKey_1"));
        clickChild(sheet, QStringLiteral("payKey_2"));
        if (outside)
            tapOutside(entry);
        else
            clickChild(sheet, QStringLiteral("payClose"));
        QTRY_VERIFY(answer.done);
        QVERIFY(!answer.value->has_value());
    }

    void setPayPasswordPrompt_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("opensPage");
        QTest::newRow("later") << "promptLater" << false;
        QTest::newRow("set now") << "promptGo" << true;
        QTest::newRow("outside") << "" << false;
    }
    void setPayPasswordPrompt()
    {
        QFETCH(QString, action);
        QFETCH(bool, opensPage);
        Screen s;
        // Stays -1 if the push handler never runs, which keeps "not pushed" apart from "pushed
        // with 0 entries open".
        int openAtPush = -1;
        // Pushed, so the page the prompt came from is there to go back to.
        ToastUtil::navigatorKey().setPushHandler([&](const QString &location) {
            s.fx.locations << location;
            openAtPush = int(OverlayLayer::find(&s.fx.window)->entries().size());
        });
        // The prefix makes a go show up in the list as a different entry, so a prompt that
        // replaces the page instead of pushing fails the compare.
        ToastUtil::navigatorKey().setGoHandler([&](const QString &location) { s.fx.locations << "go " + location; });
        // The handlers capture locals by reference, so they must be cleared before those die.
        // Declared after s, the guard runs before the Screen is destroyed, also when a check
        // returns early.
        const auto unhook = qScopeGuard([] {
            ToastUtil::navigatorKey().setPushHandler({});
            ToastUtil::navigatorKey().setGoHandler({});
        });
        showSetPayPasswordPrompt(&s.fx.window);
        OverlayEntry *entry = topEntry(&s.fx.window);
        QVERIFY(entry);
        // Joined into one string so that the title and the message can be found whichever label
        // holds them.
        const QString all = exposedTexts(entry->content()).join(QLatin1Char('|'));
        QVERIFY(all.contains(QStringLiteral("未设置支付密码")));
        QVERIFY(all.contains(QStringLiteral("为了您的资金安全，使用余额支付前请先设置6位数字支付密码。")));
        if (action.isEmpty())
            tapOutside(entry);
        else
            clickChild(entry->content(), action);
        QTRY_COMPARE(openEntries(&s.fx.window), 0);
        QCOMPARE(s.fx.locations, opensPage ? QStringList{QStringLiteral("/set_pay_password")} : QStringList{});
        // The prompt must be closed before the page is pushed; pushing first would have counted at
        // least one open entry.
        if (opensPage)
            QCOMPARE(openAtPush, 0);
    }

    // ---- middle four digits ----

    void middleFour_data()
    {
        QTest::addColumn<QString>("masked");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // empty: nothing reported, toast
        // The first three characters, the typed digits and the last four are joined: 138 + 1234 +
        // 5678.
        QTest::newRow("four digits") << "138****5678" << "1234" << "13812345678";
        QTest::newRow("three digits") << "138****5678" << "123" << "";
        // Letters are dropped one by one and do not end the input, so the four digits among them
        // still make 1234.
        QTest::newRow("letters refused") << "138****5678" << "1a2b3c4" << "13812345678";
        // The field is full after 9876, so the 5 is ignored and does not push out an earlier
        // digit.
        QTest::newRow("fifth digit refused") << "138****5678" << "98765" << "13898765678";
        // Seven characters are fewer than the 11 of a full number, so there is nothing to fill in
        // and the typed digits are reported alone.
        QTest::newRow("short masked number") << "138**78" << "1234" << "1234";
        QTest::newRow("empty masked number") << "" << "4321" << "4321";
    }
    void middleFour()
    {
        QFETCH(QString, masked);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        Screen s;
        QStringList reported;
        bool done = false;
        auto task = keepVoid(Middle4PhoneDialog::show(&s.fx.window, masked, [&](QString phone) { reported << phone; }),
                             &done);
        OverlayEntry *entry = topEntry(&s.fx.window);
        auto *dialog = qobject_cast<Middle4PhoneDialog *>(entry->content());
        QVERIFY(dialog);
        QVERIFY(dialog->field()->hasFocus());
        // Follows the same limit as the report: under 11 characters no prefix is shown.
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("phonePrefix"))->text(),
                 masked.size() < 11 ? QString() : masked.left(3));
        QTest::keyClicks(dialog->field(), typed);
        clickChild(dialog, QStringLiteral("phoneConfirm"));
        if (expected.isEmpty()) {
            QCOMPARE(RestFixture::toastText(), QStringLiteral("请补充完整的手机号中间四位"));
            QVERIFY(reported.isEmpty());
            // An incomplete entry keeps the dialog open for another try, so the test has to cancel
            // it or the task would never finish.
            QVERIFY(!entry->isClosed());
            clickChild(dialog, QStringLiteral("phoneCancel"));
        } else {
            // No cancel on this branch: confirming four digits reports the number once and closes
            // the dialog by itself.
            QCOMPARE(reported, QStringList{expected});
        }
        QTRY_VERIFY(done);
        QCOMPARE(openEntries(&s.fx.window), 0);
    }

    void middleFourDismissed_data()
    {
        QTest::addColumn<bool>("outside");
        QTest::newRow("cancel") << false;
        QTest::newRow("tap outside") << true;
    }
    void middleFourDismissed()
    {
        QFETCH(bool, outside);
        Screen s;
        int reported = 0;
        bool done = false;
        auto task = keepVoid(
            Middle4PhoneDialog::show(&s.fx.window, QStringLiteral("138****5678"), [&](QString) { ++reported; }), &done);
        OverlayEntry *entry = topEntry(&s.fx.window);
        // A complete entry is typed on purpose: leaving without confirming must not report it,
        // though it would have been accepted.
        QTest::keyClicks(qobject_cast<Middle4PhoneDialog *>(entry->content())->field(), QStringLiteral("1234"));
        if (outside)
            tapOutside(entry);
        else
            clickChild(entry->content(), QStringLiteral("phoneCancel"));
        QTRY_VERIFY(done);
        QCOMPARE(reported, 0);
    }

    // ---- pictures for a person to look at ----

    void screenshots_data()
    {
        // The shared helper supplies the rows, including the "dark" column that the test fetches.
        addThemeRows();
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        Screen s;
        // Set before anything opens, so the overlays are built under the theme being pictured.
        applyTheme(&s.fx.window, dark);

        LoadingOverlay::show(QStringLiteral("发送中…"));
        saveShot(&s.fx.window, QStringLiteral("loading_overlay_") + theme);
        LoadingOverlay::hide();
        // Lets the cover go first, or it could still be in the next picture.
        QTest::qWait(1);

        Answer<std::optional<bool>> confirm;
        auto c = keep(ModalUtil::showConfirmDialog(&s.fx.window, QStringLiteral("批量删除好友"),
                                                   QStringLiteral("确定删除选中的 3 位好友吗？"), QStringLiteral("确定删除")),
                      &confirm);
        saveShot(&s.fx.window, QStringLiteral("confirm_dialog_") + theme);
        // Closing the entry from code must finish the waiting task just as a button does; the wait
        // also ensures one dialog is gone before the next opens.
        topEntry(&s.fx.window)->close();
        QTRY_VERIFY(confirm.done);

        Answer<std::optional<QString>> input;
        auto i = keep(ModalUtil::showInputDialog(&s.fx.window, QStringLiteral("修改群名称"),
                                                 QStringLiteral("请输入群名称"), 20, QStringLiteral("周末爬山")),
                      &input);
        saveShot(&s.fx.window, QStringLiteral("input_dialog_") + theme);
        topEntry(&s.fx.window)->close();
        QTRY_VERIFY(input.done);

        Answer<std::optional<QString>> pay;
        auto p = keep(PayPasswordDialog::show(&s.fx.window, QStringLiteral("¥68.00")), &pay);
        // Two digits are entered so that the picture shows filled and empty cells side by side.
        clickChild(topEntry(&s.fx.window)->content(), QStringLiteral("payKey_3"));
        clickChild(topEntry(&s.fx.window)->content(), QStringLiteral("payKey_5"));
        saveShot(&s.fx.window, QStringLiteral("pay_password_dialog_") + theme);
        topEntry(&s.fx.window)->close();
        QTRY_VERIFY(pay.done);

        // This prompt gives no answer to wait for, so it is simply closed after its picture.
        showSetPayPasswordPrompt(&s.fx.window);
        saveShot(&s.fx.window, QStringLiteral("set_pay_password_prompt_") + theme);
        topEntry(&s.fx.window)->close();

        bool phoneDone = false;
        auto m = keepVoid(Middle4PhoneDialog::show(&s.fx.window, QStringLiteral("138****5678"), [](QString) {}),
                          &phoneDone);
        saveShot(&s.fx.window, QStringLiteral("middle4_phone_dialog_") + theme);
        topEntry(&s.fx.window)->close();
        QTRY_VERIFY(phoneDone);
    }
};

QTEST_MAIN(TestShellDialogs)
#include "test_shell_dialogs.moc"
