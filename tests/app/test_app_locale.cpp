/*
 * Installs the client's locale on the application object, then checks what follows from it: Qt's
 * own widget texts read Chinese, while the time texts of the chat screens keep their fixed
 * patterns. The installation happens once, before the first test slot, and lasts for the process,
 * so each slot relies on it without setting anything up itself.
 */
#include "app/my_app.h"
#include "features/chat/utils/chat_page_utils.h"
#include "features/message/widgets/conversation_list_model.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

QStringList actionTexts(const QMenu &menu)
{
    QStringList out;
    for (const QAction *action : menu.actions()) {
        if (!action->isSeparator())
            out << action->text();
    }
    return out;
}

// Matches a part of each entry, because Qt's menu texts can carry a mnemonic marker and a shortcut
// besides the word itself.
bool anyContains(const QStringList &texts, const QString &text)
{
    return std::any_of(texts.begin(), texts.end(), [&](const QString &t) { return t.contains(text); });
}

qint64 ms(QDate day, QTime time)
{
    // Read as local time, like the `now` in the tests below, so the expected clock texts do not
    // depend on the machine's time zone.
    return QDateTime(day, time).toMSecsSinceEpoch();
}

} // namespace

// The whole process runs in the client's locale, as the program does from its first line.
class TestAppLocale final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MyApp::installLocale(*QCoreApplication::instance()); }

    void textFieldMenuReadsChinese()
    {
        QLineEdit field;
        field.setText(QStringLiteral("abc"));
        field.selectAll();
        // The caller owns the menu that createStandardContextMenu returns, hence the unique_ptr.
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        const QStringList texts = actionTexts(*menu);
        QVERIFY2(anyContains(texts, QStringLiteral("复制")), qPrintable(texts.join(u'|')));
        QVERIFY2(anyContains(texts, QStringLiteral("粘贴")), qPrintable(texts.join(u'|')));
        QVERIFY2(!anyContains(texts, QStringLiteral("Copy")), qPrintable(texts.join(u'|')));
    }

    void standardButtons_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("ok") << int(QDialogButtonBox::Ok) << QStringLiteral("确定");
        QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("取消");
    }
    void standardButtons()
    {
        QFETCH(int, button);
        QFETCH(QString, text);
        const auto standard = QDialogButtonBox::StandardButton(button);
        QDialogButtonBox box{QDialogButtonBox::StandardButtons(standard)};
        const QString shown = box.button(standard)->text();
        QVERIFY2(shown.contains(text), qPrintable(shown));
    }

    void localeIsChineseChina()
    {
        QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
        // The weekday pattern the chat pages name ("EEEE" in zh_CN).
        QCOMPARE(QLocale().toString(QDate(2024, 3, 6), QStringLiteral("dddd")), QStringLiteral("星期三"));
    }

    // The screens' own time texts are fixed patterns: the locale leaves them as they were.
    void screenTimesKeepTheirPatterns()
    {
        const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
        QCOMPARE(ChatPageUtils::formatTime(ms(QDate(2026, 6, 15), QTime(9, 5)), now), QStringLiteral("09:05"));
        // The calendar day decides, not the elapsed hours: 21:30 on the 14th is only 14.5 hours
        // before noon on the 15th and still reads as yesterday.
        QCOMPARE(ChatPageUtils::formatTime(ms(QDate(2026, 6, 14), QTime(21, 30)), now), QStringLiteral("昨天 21:30"));
        QCOMPARE(ChatPageUtils::formatTime(ms(QDate(2026, 6, 13), QTime(23, 59)), now), QStringLiteral("6/13 23:59"));
        QCOMPARE(ConversationListModel::formatTime(ms(QDate(2026, 6, 14), QTime(7, 0)), now),
                 QStringLiteral("昨天 07:00"));
        // For an older day the conversation list shows the date alone, where the chat page above
        // keeps the time after it.
        QCOMPARE(ConversationListModel::formatTime(ms(QDate(2026, 3, 2), QTime(7, 0)), now), QStringLiteral("3/2"));
    }
};

QTEST_MAIN(TestAppLocale)
#include "test_app_locale.moc"
