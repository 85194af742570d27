/*
 * Tests picking pictures and videos in two layers. ImagePickerUtil is run over a FakeImagePicker,
 * which hands out preset files and a preset duration and records what it was asked for; this
 * covers limits, scaling and refusals. FileDialogImagePicker is then run directly with a real
 * QFileDialog, which the test finds and answers while the pick waits. init() installs a new fake
 * for each test or data row, so choices and records do not carry over, and cleanup() takes it out
 * again.
 */
#include "shared/services/image_picker_util.h"

#include "support/fake_image_picker.h"
#include "support/file_dialogs.h"
#include "support/wait_for.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// Registers the optional with Qt's meta-type system so that a test data column can carry it, the
// empty value included.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

using FakePicker = testing::FakeImagePicker;

} // namespace

class TestImagePicker : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Shared with ImagePickerUtil as its backend, so files set here after init() are what the next
    // pick returns.
    std::shared_ptr<FakePicker> picker;

    // QtTest runs all tests on one object, so dir is shared by them and a reused name overwrites
    // the earlier picture.
    QString picture(const QString &name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = dir.filePath(name);
        image.save(path, "PNG");
        return path;
    }

private slots:
    void init()
    {
        picker = std::make_shared<FakePicker>();
        ImagePickerUtil::setBackend(picker);
    }
    void cleanup() { ImagePickerUtil::setBackend(nullptr); }

    void multiPickHonoursLimit_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("returned");
        QTest::newRow("more than the limit") << 5 << 3 << 3;
        QTest::newRow("fewer") << 2 << 3 << 2;
        QTest::newRow("cancelled") << 0 << 3 << 0;
    }
    void multiPickHonoursLimit()
    {
        QFETCH(int, chosen);
        QFETCH(int, limit);
        QFETCH(int, returned);
        for (int i = 0; i < chosen; ++i)
            picker->files << picture(QStringLiteral("p%1.png").arg(i), QSize(10, 10));
        QCOMPARE(testing::waitFor(ImagePickerUtil::pickMultiImagesFromGallery(limit)).size(), returned);
        // The backend is asked exactly once, for images, even when the pick is cancelled.
        QCOMPARE(picker->asked, QList<ImagePickerBackend::Kind>{ImagePickerBackend::Kind::images});
    }

    // A file that cannot be read leaves its place to the next one, in the order picked, and
    // large pictures come back scaled.
    void multiPickSkipsUnreadableAndKeepsOrder()
    {
        const QString big = picture(QStringLiteral("big.png"), QSize(2160, 1000));
        const QString small = picture(QStringLiteral("small.png"), QSize(20, 10));
        const QString last = picture(QStringLiteral("last.png"), QSize(30, 10));
        // With a limit of 2, missing.png is skipped without using up a place, big.png and
        // small.png fill both, and last.png is left out. small.png needs no scaling, so its own
        // path comes back.
        picker->files = {dir.filePath(QStringLiteral("missing.png")), big, small, last};
        const QStringList picked = testing::waitFor(ImagePickerUtil::pickMultiImagesFromGallery(2));
        QCOMPARE(picked.size(), 2);
        QCOMPARE(QImageReader(picked.at(0)).size(), QSize(1080, 500));
        QCOMPARE(picked.at(1), small);
    }

    void singlePickScalesToFit_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("result");
        QTest::newRow("fits already") << QSize(800, 600) << QSize(800, 600);
        QTest::newRow("too wide") << QSize(2160, 1000) << QSize(1080, 500);
        // The rows imply a box of 1080x1920 with the proportions kept: 1000x3840 is scaled by 1920
        // / 3840 = 0.5 to 500x1920, and 2160x1000 by 1080 / 2160 = 0.5 to 1080x500.
        QTest::newRow("too tall") << QSize(1000, 3840) << QSize(500, 1920);
    }
    void singlePickScalesToFit()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, result);
        picker->files = {picture(QStringLiteral("big.png"), source)};
        const std::optional<QString> file = testing::waitFor(ImagePickerUtil::pickImageFromGallery());
        QVERIFY(file);
        QCOMPARE(QImageReader(*file).size(), result);
    }

    void originalPickKeepsTheFileAsItIs()
    {
        const QString big = picture(QStringLiteral("huge.png"), QSize(2160, 4000));
        picker->files = {big};
        QCOMPARE(testing::waitFor(ImagePickerUtil::pickOriginalImageFromGallery()), std::optional<QString>(big));
        // An equal path does not prove an untouched file, so the size is read again to show that
        // it was not scaled in place.
        QCOMPARE(QImageReader(big).size(), QSize(2160, 4000));
        picker->files = {};
        QVERIFY(!testing::waitFor(ImagePickerUtil::pickOriginalImageFromGallery()));
    }

    void singlePickCancelledOrUnreadable()
    {
        // The fake from init() has no files yet, which stands for a cancelled pick.
        QVERIFY(!testing::waitFor(ImagePickerUtil::pickImageFromGallery()));
        picker->files = {dir.filePath(QStringLiteral("missing.png"))};
        QVERIFY(!testing::waitFor(ImagePickerUtil::pickImageFromGallery()));
    }

    // The desktop's own dialog: what is chosen in it comes back, a cancel brings nothing,
    // and the dialog goes once answered.
    void fileDialogHandsBackTheChoice_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void fileDialogHandsBackTheChoice()
    {
        QFETCH(bool, accepted);
        const QString path = picture(QStringLiteral("chosen.png"), QSize(40, 30));
        FileDialogImagePicker dialogPicker;
        std::optional<QStringList> picked;
        // The lambda is a coroutine whose captures live in the lambda object, so it is kept in a
        // named variable that outlasts the wait; a temporary called on the spot would leave them
        // dangling. The pick is not waited for here because the test must first answer the dialog.
        const auto run = [&]() -> QCoro::Task<> { picked = co_await dialogPicker.pick(ImagePickerBackend::Kind::images); };
        auto task = run();
        const QPointer<QFileDialog> dialog = testing::shownFileDialog();
        QVERIFY(dialog);
        if (accepted) {
            dialog->selectFile(path);
            // As its open button does; QFileDialog hides its own accept().
            static_cast<QDialog *>(dialog.data())->accept();
        } else {
            dialog->reject();
        }
        // picked gets a value only when the pick has ended, which tells a cancel, an empty list,
        // from a dialog not yet answered.
        QVERIFY(testing::turnUntil([&]() { return picked.has_value(); }));
        QCOMPARE(*picked, accepted ? QStringList{path} : QStringList());
        // QPointer turns null once the dialog is destroyed, which may take further turns of the
        // event loop.
        TURN_VERIFY(dialog.isNull());
    }

    // The dialog opens in the user's Pictures folder, or at home while there is none, and
    // writes its dates as the client does, whatever the system's locale.
    void fileDialogStartsAtPicturesInTheClientsLocale_data()
    {
        QTest::addColumn<bool>("hasPictures");
        QTest::newRow("Pictures") << true;
        QTest::newRow("no Pictures yet") << false;
    }
    void fileDialogStartsAtPicturesInTheClientsLocale()
    {
        QFETCH(bool, hasPictures);
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toUtf8());
        // Qt reads the user's folder settings from this place. Pointing it at a folder that does
        // not exist leaves the default, Pictures under HOME, so the real user's settings cannot
        // interfere.
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        const QLocale oldDefault;
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        // A failing check returns early, so a guard restores the environment and locale on each
        // way out.
        const auto restore = qScopeGuard([&]() {
            qputenv("HOME", oldHome);
            qputenv("XDG_CONFIG_HOME", oldConfig);
            QLocale::setDefault(oldDefault);
        });
        const QString pictures = home.filePath(QStringLiteral("Pictures"));
        if (hasPictures)
            QVERIFY(QDir().mkpath(pictures));
        const QString where = hasPictures ? pictures : home.path();
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString file = QDir(where).filePath(QStringLiteral("a.png"));
        QVERIFY(image.save(file, "PNG"));

        FileDialogImagePicker dialogPicker;
        std::optional<QStringList> picked;
        const auto run = [&]() -> QCoro::Task<> { picked = co_await dialogPicker.pick(ImagePickerBackend::Kind::images); };
        auto task = run();
        const QPointer<QFileDialog> dialog = testing::shownFileDialog();
        QVERIFY(dialog);
        // Canonical paths are compared so that a symbolic link in the temporary path makes no
        // difference.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(where).canonicalPath());
        auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("treeView"));
        QVERIFY(view);
        QModelIndex row;
        // The dialog's file model fills in the background, so the rows are searched again on each
        // turn until a.png appears. Column 0 holds the name and column 3 the modification date.
        QVERIFY(testing::turnUntil([&]() {
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < view->model()->rowCount(root); ++r)
                if (view->model()->index(r, 0, root).data().toString() == QStringLiteral("a.png"))
                    row = view->model()->index(r, 3, root);
            return row.isValid();
        }));
        const QString shown = row.data().toString();
        // A default QLocale is the Chinese one set above, so a date written in the system's format
        // would differ wherever the two formats do.
        QCOMPARE(shown, QLocale().toString(QFileInfo(file).lastModified(), QLocale::ShortFormat));
        // Answering the dialog lets the coroutine finish while the locals it refers to still
        // exist.
        dialog->reject();
        QVERIFY(testing::turnUntil([&]() { return picked.has_value(); }));
    }

    void videoLength_data()
    {
        QTest::addColumn<std::optional<qint64>>("duration");
        QTest::addColumn<bool>("accepted");
        // The limit is inclusive: 60000 ms passes and 60001 does not. An unknown length is refused
        // too.
        QTest::newRow("one minute") << std::optional<qint64>(60000) << true;
        QTest::newRow("longer") << std::optional<qint64>(60001) << false;
        QTest::newRow("unknown") << std::optional<qint64>() << false;
    }
    void videoLength()
    {
        QFETCH(std::optional<qint64>, duration);
        QFETCH(bool, accepted);
        // This test writes no such file; the length comes from the fake's duration.
        picker->files = {dir.filePath(QStringLiteral("clip.mp4"))};
        picker->duration = duration;
        QCOMPARE(testing::waitFor(ImagePickerUtil::pickVideo()).has_value(), accepted);
    }
};


QTEST_MAIN(TestImagePicker)
#include "test_image_picker.moc"
