// The save dialog the chat's "保存" and "下载" ask through: what it hands back, and that
// it hands back at all when its window goes while it is open.
#include "shared/dialogs/save_path_dialog.h"

#include "support/file_dialogs.h"
#include "support/wait_for.h"

#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

class TestSavePathDialog final : public QObject {
    Q_OBJECT

private slots:
    void init() { SavePathDialog::setAsk({}); }

    void answers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("saved") << "accept" << true;
        QTest::newRow("cancelled") << "reject" << false;
        QTest::newRow("its window closed") << "window" << false;
    }
    void answers()
    {
        QFETCH(QString, how);
        QFETCH(bool, chosen);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("photo.png"));
        auto window = std::make_unique<QWidget>();
        window->show();
        std::optional<QString> answer;
        const auto run = [&]() -> QCoro::Task<> {
            answer = co_await SavePathDialog::ask(window.get(), QStringLiteral("选择保存位置"), QStringLiteral("photo.png"));
        };
        auto task = run();
        const QPointer<QFileDialog> dialog = testing::shownFileDialog();
        QVERIFY(dialog);
        if (how == QLatin1String("accept")) {
            dialog->selectFile(target);
            static_cast<QDialog *>(dialog.data())->accept();
        } else if (how == QLatin1String("reject")) {
            dialog->reject();
        } else {
            // The chat's window goes (a sign-out, a closed chat window) with the dialog still open.
            window.reset();
        }
        QVERIFY(testing::turnUntil([&]() { return answer.has_value(); }));
        QCOMPARE(*answer, chosen ? target : QString());
    }
};

QTEST_MAIN(TestSavePathDialog)
#include "test_save_path_dialog.moc"
