/*
 * Tests the chat message menu from the rules that choose its entries, through the addresses and
 * file names derived from a message, to the actions and the widget itself. Rule and file name
 * tests are tables that call the functions directly. Action tests start a coroutine and let run()
 * move the fixture's clock and the event loop until it ends, while the fixture's fake service
 * answers the HTTP requests. Dialogs, questions and the opening of files go through replaceable
 * functions, which cleanup() resets after each test. Results are read from the toast, the files on
 * disk and the requests the service recorded.
 */
#include "chat_fixture.h"

#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "features/chat/models/chat_message_menu_rules.h"
#include "features/chat/widgets/chat_message_menu.h"
#include "features/message/providers/voice_play_mode_notifier.h"
#include "shared/services/file_download_util.h"
#include "shared/widgets/app_menu.h"
#include "shared/widgets/overlay_layer.h"
#include "support/pictures.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using namespace ChatMessageMenuRules;

namespace {

// Only type, side and content vary between tests; the id is the same for all, and other fields
// keep their defaults.
ChatMessage messageOf(const QString &type, bool isSelf, const QString &content = QString())
{
    ChatMessage m;
    m.messageId = QStringLiteral("m1");
    m.type = type;
    m.isSelf = isSelf;
    m.content = content;
    return m;
}

// Keeps the order of the entries, so comparing the result checks their sequence as well as their
// presence.
QStringList labelsOf(const QList<Entry> &entries)
{
    QStringList labels;
    for (const Entry &e : entries)
        labels << e.label;
    return labels;
}

} // namespace

class TestChatMessageMenu final : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;
    std::unique_ptr<QWidget> window;
    // Lives as long as the test object, so files written directly into it stay from one test to
    // the next. Only its downloads subfolder is cleared by init().
    QTemporaryDir folder;

    // Gives a null string when no toast is up, so a comparison with an expected text fails cleanly
    // where a null pointer would crash.
    static QString toast()
    {
        ToastWidget *t = ToastUtil::currentToast();
        return t ? t->message() : QString();
    }
    // The path must begin with a slash. Tables hold bare paths and the service's address is added
    // while the test runs.
    QString url(const QString &path) const { return f->service().httpUrl().toString() + path; }
    template<typename Pred>
    bool pumpUntil(Pred pred)
    {
        // 200 rounds of 50 ms move the fixture's clock by at most 10 seconds. Each round advances
        // the clock, drains the fixture and then lets Qt deliver its events, so work started by
        // one step can be finished by the next.
        for (int i = 0; i < 200; ++i) {
            if (pred())
                return true;
            f->clock.advance(50ms);
            f->drain();
            QCoreApplication::processEvents();
        }
        // The last round may have fulfilled the condition, so it is tested once more.
        return pred();
    }
    void serve(const QString &path, const QByteArray &bytes, int status = 200)
    {
        // Bytes and status are captured by value because the handler runs after serve() has
        // returned.
        f->service().on("GET", path, [bytes, status](const FakeRequest &) {
            return FakeResponse::text(bytes, QByteArrayLiteral("application/octet-stream"), status);
        });
    }
    void run(QCoro::Task<> task)
    {
        bool done = false;
        // The lambda captures nothing and takes the task and the flag as parameters. Parameters
        // are kept in the coroutine's frame, whereas captures would belong to the lambda object,
        // which is gone after this statement.
        auto wrapper = [](QCoro::Task<> t, bool &d) -> QCoro::Task<> {
            co_await std::move(t);
            d = true;
        }(std::move(task), done);
        // On a timeout QVERIFY records the failure and leaves run() only; the calling test goes on
        // with its next line.
        QVERIFY(pumpUntil([&] { return done; }));
    }
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // also be noticed.
    QStringList filesIn(const QString &dir) const { return QDir(dir).entryList(QDir::Files | QDir::Hidden); }

private slots:
    void init()
    {
        OverlayLayer::setAnimationsEnabled(false);
        f = std::make_unique<ChatFixture>();
        window = std::make_unique<QWidget>();
        window->resize(600, 500);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The toasts checked by the tests need this window as their host, so it is attached once
        // the window is up.
        ToastUtil::navigatorKey().attach(window.get());
        QVERIFY(folder.isValid());
        const QString downloads = folder.filePath(QStringLiteral("downloads"));
        QDir().mkpath(downloads);
        // Leaves nothing at the path, so no file survives from an earlier test. Tests such as
        // launchables() write there right after asking for the folder, so FileDownloadUtil has to
        // create it.
        QDir(downloads).removeRecursively();
        FileDownloadUtil::setDownloadFolder(downloads);
    }
    void cleanup()
    {
        // Detached while the window still exists, so the key is not left attached to a destroyed
        // widget.
        ToastUtil::navigatorKey().detach();
        window.reset();
        f.reset();
        // The replaced functions often capture a test's local variables by reference, which are
        // gone once the test returns.
        ChatMessageMenu::resetSeams();
        FileDownloadUtil::setDownloadFolder(QString());
        // Undoes the dark theme of screenshots(), also when that test stopped halfway, since
        // cleanup() runs after a failed test too.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    // ---------------------------------------------------------------- the entry matrix

    void entries_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("isSelf");
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<bool>("forbidAll");
        QTest::addColumn<bool>("earpiece");
        QTest::addColumn<QStringList>("labels");
        // The labels are narrow literals with Chinese text, so they are decoded from UTF-8.
        const auto L = [](std::initializer_list<const char *> names) {
            QStringList l;
            for (const char *n : names)
                l << QString::fromUtf8(n);
            return l;
        };
        // This row and the next differ only in isSelf, and the recall entry 撤回 is the only label
        // that goes with it.
        QTest::newRow("own text, private") << "text" << true << false << false << false << false << false
                                           << L({"复制", "撤回", "引用", "转发", "收藏", "多选", "删除"});
        QTest::newRow("their text, private") << "text" << false << false << false << false << false << false
                                             << L({"复制", "引用", "转发", "收藏", "多选", "删除"});
        // With all three flags set, a plain member loses forwarding 转发, collecting 收藏 and saving
        // 保存到本地, but can still copy the picture.
        QTest::newRow("their picture, forbidding group, member")
            << "image" << false << true << false << false << true << false << L({"复制图片", "引用", "多选", "删除"});
        // The owner is exempt from the flags. The role also adds recalling someone else's message,
        // 撤回, and the entry 置顶; the manager in the next case gets the same two.
        QTest::newRow("their picture, forbidding group, owner")
            << "image" << false << true << true << false << true << false
            << L({"复制图片", "撤回", "引用", "转发", "收藏", "多选", "置顶", "删除", "保存到本地"});
        QTest::newRow("their video, forbidding group, manager")
            << "video" << false << true << false << true << true << false
            << L({"撤回", "引用", "转发", "收藏", "多选", "置顶", "删除", "保存到本地"});
        QTest::newRow("their picture, open group, member")
            << "image" << false << true << false << false << false << false
            << L({"复制图片", "引用", "转发", "收藏", "多选", "删除", "保存到本地"});
        // The same flags as in the next case, but without a group. Here 转发, 收藏 and 下载并打开 stay; in
        // the group all three disappear.
        QTest::newRow("forbidding flags do not bind a private chat")
            << "file" << false << false << false << false << true << false
            << L({"引用", "转发", "收藏", "多选", "删除", "下载并打开"});
        QTest::newRow("file, forbidding group, member")
            << "file" << false << true << false << false << true << false << L({"引用", "多选", "删除"});
        // Three spellings of the type give one result: no copying, forwarding or collecting, even
        // for the user's own card in a private chat.
        for (const char *card : {"recharge_card", "24", "recharge"})
            QTest::newRow(qPrintable(QStringLiteral("recharge card ") + QLatin1String(card)))
                << card << true << false << false << false << false << false << L({"撤回", "引用", "多选", "删除"});
        // Stickers have their own collect entry, 收藏表情, in place of the general 收藏.
        QTest::newRow("sticker") << "sticker" << false << false << false << false << false << false
                                 << L({"复制图片", "引用", "转发", "收藏表情", "多选", "删除"});
        // The label names the mode to switch to, not the current one: on the loudspeaker it offers
        // the earpiece 听筒, and the next case shows the reverse.
        QTest::newRow("voice on the loudspeaker") << "audio" << false << false << false << false << false << false
                                                  << L({"切换为听筒播放", "引用", "转发", "收藏", "多选", "删除"});
        QTest::newRow("voice on the earpiece") << "voice" << true << false << false << false << false << true
                                               << L({"切换为扬声器播放", "撤回", "引用", "转发", "收藏", "多选", "删除"});
        // Call records have no entries at all, not even delete, under any of these type names.
        for (const char *call : {"call", "act_rt_voice", "act_rt_video", "110", "10", "11"})
            QTest::newRow(qPrintable(QStringLiteral("call record ") + QLatin1String(call)))
                << call << true << false << false << false << false << false << QStringList();
    }
    void entries()
    {
        QFETCH(QString, type);
        QFETCH(bool, isSelf);
        QFETCH(bool, group);
        QFETCH(bool, owner);
        QFETCH(bool, manager);
        QFETCH(bool, forbidAll);
        QFETCH(bool, earpiece);
        QFETCH(QStringList, labels);
        MenuFacts facts;
        facts.chatType = group ? ChatType::group : ChatType::single;
        facts.isOwner = owner;
        facts.isManager = manager;
        // The table sets the three flags together; eachForbidFlagRemovesOnlyItsEntries() separates
        // them.
        facts.isForbidForward = facts.isForbidSave = facts.isForbidCollect = forbidAll;
        facts.earpiece = earpiece;
        // The namespace has to be written out: inside the class, plain entries would find this
        // test slot and not the rule function.
        const QList<Entry> list = ChatMessageMenuRules::entries(messageOf(type, isSelf), facts);
        QCOMPARE(labelsOf(list), labels);
        // Only the delete entry is destructive.
        for (const Entry &e : list)
            QCOMPARE(e.destructive, e.action == Action::remove);
    }

    void eachForbidFlagRemovesOnlyItsEntries()
    {
        struct Case {
            // A pointer to member lets one loop set a different flag in each round.
            bool MenuFacts::*flag;
            QStringList gone;
        };
        const Case cases[] = {
            {&MenuFacts::isForbidForward, {QStringLiteral("转发")}},
            {&MenuFacts::isForbidCollect, {QStringLiteral("收藏")}},
            {&MenuFacts::isForbidSave, {QStringLiteral("保存到本地")}},
        };
        MenuFacts open;
        // It has to be a group, because in a private chat the flags have no effect.
        open.chatType = ChatType::group;
        const QStringList all = labelsOf(ChatMessageMenuRules::entries(messageOf(QStringLiteral("image"), false), open));
        for (const Case &c : cases) {
            MenuFacts facts = open;
            facts.*(c.flag) = true;
            // The expectation is the unrestricted list minus the named labels, so an entry lost by
            // mistake fails as surely as one that wrongly stays.
            QStringList expected = all;
            for (const QString &g : c.gone)
                expected.removeAll(g);
            QCOMPARE(labelsOf(ChatMessageMenuRules::entries(messageOf(QStringLiteral("image"), false), facts)),
                     expected);
        }
    }

    void iconPaths_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("path");
        // The light theme adds _Light to the key, the dark theme uses the key as it is. The keys
        // delete and xiazai get no suffix in the light theme either.
        QTest::newRow("light variant") << "zhuanfa" << false << ":/assets/icons/chat/zhuanfa_Light.png";
        QTest::newRow("dark plain") << "zhuanfa" << true << ":/assets/icons/chat/zhuanfa.png";
        QTest::newRow("collect, light") << "shoucang_icon" << false << ":/assets/icons/chat/shoucang_icon_Light.png";
        QTest::newRow("delete keeps one picture") << "delete" << false << ":/assets/icons/chat/delete.png";
        QTest::newRow("download keeps one picture") << "xiazai" << false << ":/assets/icons/chat/xiazai.png";
    }
    void iconPaths()
    {
        QFETCH(QString, key);
        QFETCH(bool, dark);
        QFETCH(QString, path);
        QCOMPARE(iconPath(key, dark), path);
    }

    // ---------------------------------------------------------------- addresses and names

    void addresses_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("download");
        // originUrl wins over url for all three uses.
        QTest::newRow("origin first") << "image" << "{\"originUrl\":\"https://a/o.png\",\"url\":\"https://a/u.png\"}"
                                      << "https://a/o.png" << "https://a/o.png" << "https://a/o.png";
        // Only copying falls back to thumbUrl. The other two functions find no address they accept
        // and return the content unchanged, JSON and all.
        QTest::newRow("thumb only copies") << "image" << "{\"thumbUrl\":\"https://a/t.png\"}" << "https://a/t.png"
                                           << "{\"thumbUrl\":\"https://a/t.png\"}" << "{\"thumbUrl\":\"https://a/t.png\"}";
        // Saving a video takes videoUrl, while copying and downloading read url from the same
        // content.
        QTest::newRow("video address") << "video" << "{\"videoUrl\":\"https://a/v.mp4\",\"url\":\"https://a/c.jpg\"}"
                                       << "https://a/c.jpg" << "https://a/v.mp4" << "https://a/c.jpg";
        // Content that is not JSON is taken as the address itself.
        QTest::newRow("raw address") << "image" << "https://a/raw.png" << "https://a/raw.png" << "https://a/raw.png"
                                     << "https://a/raw.png";
        // Saving depends on the type: a file gets an empty address although its content has a
        // usable url.
        QTest::newRow("files are not saved") << "file" << "{\"url\":\"https://a/f.pdf\"}" << "https://a/f.pdf" << ""
                                             << "https://a/f.pdf";
    }
    void addresses()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QString, copy);
        QFETCH(QString, save);
        QFETCH(QString, download);
        QCOMPARE(copyImageAddress(content), copy);
        QCOMPARE(saveAddress(type, content), save);
        QCOMPARE(downloadAddress(content), download);
    }

    void names_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "{\"name\":\"report.pdf\"}" << "report.pdf";
        // Only the part after the last separator is kept, so the name cannot lead out of the
        // download folder.
        QTest::newRow("directory parts") << "{\"name\":\"../../etc/report.pdf\"}" << "report.pdf";
        // Four backslashes here are two in the JSON and one in the decoded name. Backslashes count
        // as separators on every platform, as forward slashes do.
        QTest::newRow("windows parts") << "{\"name\":\"C:\\\\Users\\\\x\\\\notes.txt\"}" << "notes.txt";
        // Nothing follows the last slash, so the name is built from the time, as it is when no
        // name is given.
        QTest::newRow("ends in a slash") << "{\"name\":\"dir/\"}" << "file_1700000000000";
        QTest::newRow("no name") << "{\"url\":\"https://a/f\"}" << "file_1700000000000";
    }
    void names()
    {
        QFETCH(QString, content);
        QFETCH(QString, name);
        // The time is passed in, which makes the fallback name predictable.
        QCOMPARE(downloadFileName(content, 1700000000000), name);
    }

    void proposedNames_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        // The query is dropped before the last path segment is taken.
        QTest::newRow("last segment") << "image" << "https://a/b/photo.jpg?x=1" << "photo.jpg";
        // A last segment without a dot is not used as a file name. The proposal is then made from
        // the type and the time, ending in .png for a picture and .mp4 for a video.
        QTest::newRow("no dot, picture") << "image" << "https://a/b/photo" << "orvane_image_1700000000000.png";
        QTest::newRow("no dot, video") << "video" << "https://a/v/clip" << "orvane_video_1700000000000.mp4";
    }
    void proposedNames()
    {
        QFETCH(QString, type);
        QFETCH(QString, address);
        QFETCH(QString, name);
        QCOMPARE(proposedSaveName(type, address, 1700000000000), name);
    }

    void stickerContentIsMarkedAsTheUsers()
    {
        // The source is overwritten, SYSTEM becoming USER, and the other fields are carried over.
        const std::optional<QString> marked =
            collectedStickerContent(QStringLiteral("{\"imageUrl\":\"https://a/s.gif\",\"stickerSource\":\"SYSTEM\"}"));
        QVERIFY(marked);
        const QJsonObject o = QJsonDocument::fromJson(marked->toUtf8()).object();
        QCOMPARE(o.value(QLatin1String("stickerSource")).toString(), QStringLiteral("USER"));
        QCOMPARE(o.value(QLatin1String("imageUrl")).toString(), QStringLiteral("https://a/s.gif"));
        // Content that is not a JSON object, such as a bare address or an array, has no field to
        // mark and gives no value.
        QVERIFY(!collectedStickerContent(QStringLiteral("https://a/s.gif")));
        QVERIFY(!collectedStickerContent(QStringLiteral("[1,2]")));
    }

    // ---------------------------------------------------------------- safe files

    void safeBaseNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "report.pdf" << "report.pdf";
        // Two steps apply here: the directories go, leaving .bashrc, and then the leading dot.
        QTest::newRow("parent dirs") << "../../.bashrc" << "bashrc";
        QTest::newRow("hidden") << ".profile" << "profile";
        // A leading dash could make a command line tool read the name as an option, so it is
        // removed.
        QTest::newRow("option-like") << "-rf.txt" << "rf.txt";
        // Each reserved character becomes one underscore, and control characters such as a newline
        // are treated the same way.
        QTest::newRow("reserved characters") << "a:b*c?.txt" << "a_b_c_.txt";
        QTest::newRow("control characters") << QStringLiteral("a\nb.txt") << "a_b.txt";
        QTest::newRow("empty") << "" << "file";
        // Removing the dots leaves nothing, so the result is the same fallback as for an empty
        // name.
        QTest::newRow("only dots") << ".." << "file";
    }
    void safeBaseNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(FileDownloadUtil::safeBaseName(name), safe);
    }

    void longNamesKeepTheirExtension()
    {
        // The limit counts UTF-8 bytes, not characters. The 300 characters take three bytes each,
        // 900 in all, so the stem has to be cut to fit 200 bytes together with the four of .pdf.
        const QString safe = FileDownloadUtil::safeBaseName(QString(300, u'长') + QStringLiteral(".pdf"));
        QVERIFY(safe.toUtf8().size() <= 200);
        QVERIFY(safe.endsWith(QStringLiteral(".pdf")));
    }

    void uniquePathsCountUp()
    {
        const QString dir = FileDownloadUtil::downloadFolder();
        QCOMPARE(FileDownloadUtil::uniquePath(dir, QStringLiteral("a.txt")), dir + QStringLiteral("/a.txt"));
        // Taking both a.txt and a (1).txt forces the count on to 2; the number goes before the
        // extension.
        for (const char *taken : {"a.txt", "a (1).txt"}) {
            QFile file(dir + QLatin1Char('/') + QLatin1String(taken));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(FileDownloadUtil::uniquePath(dir, QStringLiteral("a.txt")), dir + QStringLiteral("/a (2).txt"));
    }

    void launchables_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("executableBit");
        QTest::addColumn<bool>("launchable");
        // The extension is compared without regard to case, as x.EXE and x.AppImage show.
        for (const char *n : {"x.desktop", "x.sh", "x.AppImage", "x.EXE", "x.bat", "x.jar"})
            QTest::newRow(n) << n << false << true;
        QTest::newRow("document") << "x.pdf" << false << false;
        QTest::newRow("no extension") << "x" << false << false;
        // The permission alone is enough, even with a harmless extension.
        QTest::newRow("executable bit") << "y.pdf" << true << true;
    }
    void launchables()
    {
        QFETCH(QString, name);
        QFETCH(bool, executableBit);
        QFETCH(bool, launchable);
        const QString path = FileDownloadUtil::downloadFolder() + QLatin1Char('/') + name;
        QFile file(path);
        // The file stays empty, so the verdict rests on its name and permissions, not on its
        // content.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        if (executableBit)
            QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
        QCOMPARE(FileDownloadUtil::isLaunchable(path), launchable);
    }

    void downloadsWriteOnlyWholeAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<QString>("failure");
        // An empty failure text means that the download is expected to succeed.
        QTest::newRow("served") << 200 << qint64(1024) << "";
        QTest::newRow("not found") << 404 << qint64(1024) << "HTTP 404";
        QTest::newRow("server error") << 500 << qint64(1024) << "HTTP 500";
        // The body has 16 bytes against a cap of 10, so the download fails although the server
        // answered 200.
        QTest::newRow("over the cap") << 200 << qint64(10) << "文件超过大小上限";
    }
    void downloadsWriteOnlyWholeAnswers()
    {
        QFETCH(int, status);
        QFETCH(qint64, cap);
        QFETCH(QString, failure);
        const QByteArray bytes = "0123456789abcdef";
        serve(QStringLiteral("/files/a.bin"), bytes, status);
        const QString path = FileDownloadUtil::downloadFolder() + QStringLiteral("/a.bin");
        QString caught;
        run([](QUrl u, QString p, qint64 c, QString &out) -> QCoro::Task<> {
            // The exception is caught inside the coroutine and turned into text, so run() sees a
            // normal end and the test can compare the message.
            try {
                co_await FileDownloadUtil::download(u, p, c);
            } catch (const FileDownloadUtil::Error &e) {
                out = QString::fromUtf8(e.what());
            }
        }(QUrl(url(QStringLiteral("/files/a.bin"))), path, cap, caught));
        QCOMPARE(caught, failure);
        if (failure.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), bytes);
            // A finished download must not carry an execute permission for anyone.
            QVERIFY(!(file.permissions() & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther)));
        }
        // Nothing partial is left behind, not even a temporary file.
        QCOMPARE(filesIn(FileDownloadUtil::downloadFolder()),
                 failure.isEmpty() ? QStringList{QStringLiteral("a.bin")} : QStringList());
    }

    void onlyWebAddressesAreFetched()
    {
        // The file exists and can be read, so a failed copy is due to the address being refused
        // and not to a missing source. It lies outside the download folder, which must stay empty.
        QFile local(folder.filePath(QStringLiteral("secret.txt")));
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.write("secret");
        local.close();
        for (const QUrl &u : {QUrl::fromLocalFile(local.fileName()), QUrl(QStringLiteral("ftp://127.0.0.1/x"))}) {
            QString caught;
            run([](QUrl u, QString p, QString &out) -> QCoro::Task<> {
                try {
                    co_await FileDownloadUtil::download(u, p);
                } catch (const FileDownloadUtil::Error &e) {
                    out = QString::fromUtf8(e.what());
                }
            }(u, FileDownloadUtil::downloadFolder() + QStringLiteral("/copy.txt"), caught));
            // Only the presence of an error is checked, not its wording.
            QVERIFY(!caught.isEmpty());
            QVERIFY(filesIn(FileDownloadUtil::downloadFolder()).isEmpty());
        }
    }

    // ---------------------------------------------------------------- the row's own actions

    void saveToLocalWritesTheServedBytes()
    {
        const QByteArray bytes = testing::solidPng(QSize(4, 4), Qt::red);
        serve(QStringLiteral("/media/photo.png"), bytes);
        QString proposed;
        QString title;
        const QString target = folder.filePath(QStringLiteral("chosen.png"));
        // Stands in for the file dialog: it records what the user would be shown and answers with
        // a fixed path. The captured variables outlive the call because run() waits for the save
        // to end.
        ChatMessageMenu::setSaveDialog([&](QWidget *, QString shownTitle, QString name) -> QCoro::Task<QString> {
            proposed = name;
            title = shownTitle;
            co_return target;
        });
        const QString content = QStringLiteral("{\"originUrl\":\"%1\"}").arg(url(QStringLiteral("/media/photo.png")));
        run(ChatMessageMenu::_saveMediaToLocal(window.get(), QStringLiteral("image"), content));
        QCOMPARE(proposed, QStringLiteral("photo.png"));
        QCOMPARE(title, QStringLiteral("选择保存位置"));
        QCOMPARE(toast(), QStringLiteral("保存成功"));
        // The file is expected at the path the dialog returned, not in the download folder.
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), bytes);
    }

    void failedOrRefusedSavesLeaveNoFile_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("address");
        // Tells whether the save dialog is reached. A 404 shows up only after the user has chosen
        // a place, while an unsupported address or type is refused before any question.
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QString>("toast");
        QTest::newRow("404") << "image" << "/media/gone.png" << true << "保存失败: HTTP 404";
        QTest::newRow("not a web address") << "image" << "file:///etc/passwd" << false << "暂不支持保存此类型文件";
        QTest::newRow("not a picture or video") << "file" << "/media/gone.png" << false << "暂不支持保存此类型文件";
    }
    void failedOrRefusedSavesLeaveNoFile()
    {
        QFETCH(QString, type);
        QFETCH(QString, address);
        QFETCH(bool, asks);
        QFETCH(QString, toast);
        // This name must not be used for a successful save in another test, as the folder is
        // shared by all of them.
        const QString target = folder.filePath(QStringLiteral("never.png"));
        bool asked = false;
        ChatMessageMenu::setSaveDialog([&](QWidget *, QString, QString) -> QCoro::Task<QString> {
            asked = true;
            co_return target;
        });
        // Paths starting with a slash belong to the fake service; a full address is passed on
        // untouched.
        const QString full = address.startsWith(u'/') ? url(address) : address;
        run(ChatMessageMenu::_saveMediaToLocal(window.get(), type, QStringLiteral("{\"url\":\"%1\"}").arg(full)));
        QCOMPARE(asked, asks);
        // The fetched column toast hides the method of the same name, hence the explicit this.
        QCOMPARE(this->toast(), toast);
        QVERIFY(!QFile::exists(target));
    }

    void cancelledSaveDialogFetchesNothing()
    {
        // The address is served, so a fetch would succeed and be recorded. Finding no request
        // shows that the dialog comes before the download.
        serve(QStringLiteral("/media/photo.png"), "x");
        // A null string from the dialog means that the user cancelled.
        ChatMessageMenu::setSaveDialog([](QWidget *, QString, QString) -> QCoro::Task<QString> { co_return QString(); });
        run(ChatMessageMenu::_saveMediaToLocal(window.get(), QStringLiteral("image"),
                                               url(QStringLiteral("/media/photo.png"))));
        QVERIFY(f->service().requestsTo(QStringLiteral("/media/photo.png")).isEmpty());
    }

    void downloadAndOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("folderShown");
        // The name loses its directory part, so the file lands in the download folder as
        // notes.pdf.
        QTest::newRow("document, confirmed") << "../notes.pdf" << true << true << true << false;
        QTest::newRow("document, declined") << "notes.pdf" << false << true << false << false;
        // Launchable files are neither asked about nor opened, even though confirm is true here;
        // their folder is shown and the user decides there.
        QTest::newRow("launcher") << "evil.desktop" << true << false << false << true;
        QTest::newRow("script") << "run.sh" << true << false << false << true;
    }
    void downloadAndOpen()
    {
        QFETCH(QString, name);
        QFETCH(bool, confirm);
        QFETCH(bool, asked);
        QFETCH(bool, opened);
        QFETCH(bool, folderShown);
        // All cases get the same body, so the different outcomes come from the file name and the
        // user's answer.
        serve(QStringLiteral("/files/x"), "[Desktop Entry]\nExec=rm -rf ~\n");
        bool wasAsked = false;
        QString openedPath;
        QString shownFolder;
        ChatMessageMenu::setOpenQuestion([&](QWidget *, QString) -> QCoro::Task<bool> {
            wasAsked = true;
            co_return confirm;
        });
        ChatMessageMenu::setOpenFile([&](const QString &p) {
            openedPath = p;
            return true;
        });
        ChatMessageMenu::setShowFolder([&](const QString &p) {
            shownFolder = p;
            return true;
        });
        const QString content =
            QStringLiteral("{\"url\":\"%1\",\"name\":\"%2\"}").arg(url(QStringLiteral("/files/x")), name);
        run(ChatMessageMenu::_downloadAndOpenFile(window.get(), content));
        // Gives the part after the last slash: ../notes.pdf becomes notes.pdf.
        const QString base = name.section(u'/', -1);
        const QString path = FileDownloadUtil::downloadFolder() + QLatin1Char('/') + base;
        // The file is kept in every case, also when the user declines to open it.
        QVERIFY(QFile::exists(path));
        QCOMPARE(wasAsked, asked);
        QCOMPARE(openedPath, opened ? path : QString());
        QCOMPARE(shownFolder, folderShown ? QFileInfo(path).absolutePath() : QString());
        QVERIFY(!(QFile::permissions(path) & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther)));
    }

    void failedDownloadsAreReported()
    {
        bool asked = false;
        ChatMessageMenu::setOpenQuestion([&](QWidget *, QString) -> QCoro::Task<bool> {
            asked = true;
            co_return true;
        });
        // No handler is registered for this path, which the service answers with 404. The question
        // about opening follows a successful download, so it must not appear.
        run(ChatMessageMenu::_downloadAndOpenFile(
            window.get(), QStringLiteral("{\"url\":\"%1\",\"name\":\"a.pdf\"}").arg(url(QStringLiteral("/files/none")))));
        QCOMPARE(toast(), QStringLiteral("下载失败: HTTP 404"));
        QVERIFY(filesIn(FileDownloadUtil::downloadFolder()).isEmpty());
        // A relative address is refused with a message of its own.
        run(ChatMessageMenu::_downloadAndOpenFile(window.get(), QStringLiteral("{\"url\":\"/relative/a.pdf\"}")));
        QCOMPARE(toast(), QStringLiteral("文件地址无效"));
        QVERIFY(!asked);
    }

    void secondDownloadOfTheSameFileWaitsForTheFirst()
    {
        f->service().on("GET", QStringLiteral("/files/slow"), [](const FakeRequest &) {
            // The delay keeps the first download under way when the second is started.
            return FakeResponse::text("abc", "application/octet-stream").withDelay(500);
        });
        ChatMessageMenu::setOpenQuestion([](QWidget *, QString) -> QCoro::Task<bool> { co_return false; });
        const QString content = QStringLiteral("{\"url\":\"%1\",\"name\":\"a.pdf\"}").arg(url(QStringLiteral("/files/slow")));
        bool firstDone = false;
        // The same kind of wrapper as in run(), but not waited for: the first download has begun
        // and is suspended when the next statement starts the second.
        auto first = [](QCoro::Task<> t, bool &d) -> QCoro::Task<> {
            co_await std::move(t);
            d = true;
        }(ChatMessageMenu::_downloadAndOpenFile(window.get(), content), firstDone);
        run(ChatMessageMenu::_downloadAndOpenFile(window.get(), content));
        QVERIFY(pumpUntil([&] { return firstDone; }));
        // Two calls for one file must lead to a single request.
        QCOMPARE(f->service().requestsTo(QStringLiteral("/files/slow")).size(), 1);
    }

    void stickerCollectPostsTheMarkedContent_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("toast");
        QTest::newRow("accepted") << true << "已添加到表情包";
        QTest::newRow("refused") << false << "添加失败: 表情已满";
    }
    void stickerCollectPostsTheMarkedContent()
    {
        QFETCH(bool, accepted);
        QFETCH(QString, toast);
        if (accepted)
            f->answer("POST", QStringLiteral("/user/sticker/collect"), QJsonValue::Null);
        else
            f->fail("POST", QStringLiteral("/user/sticker/collect"), QStringLiteral("表情已满"));
        // The content has no stickerSource, so the mark must be added here, where the rule test
        // replaced an existing one.
        run(ChatMessageMenu::collectSticker(QStringLiteral("{\"imageUrl\":\"https://a/s.gif\",\"width\":120}")));
        const QList<FakeRequest> sent = f->service().requestsTo(QStringLiteral("/user/sticker/collect"));
        QCOMPARE(sent.size(), 1);
        // The sticker travels as JSON text inside the JSON body, so it is parsed a second time.
        const QJsonObject sticker =
            QJsonDocument::fromJson(sent.first().json().toObject().value(QLatin1String("content")).toString().toUtf8())
                .object();
        QCOMPARE(sticker.value(QLatin1String("stickerSource")).toString(), QStringLiteral("USER"));
        QCOMPARE(sticker.value(QLatin1String("imageUrl")).toString(), QStringLiteral("https://a/s.gif"));
        QCOMPARE(this->toast(), toast);
    }

    void copyTextAndAnInvalidPicture()
    {
        ChatMessageMenu::copyText(QStringLiteral("你好"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("你好"));
        QCOMPARE(toast(), QStringLiteral("已复制文本"));
        // An empty address inside valid content and missing content altogether are told apart by
        // their messages.
        run(ChatMessageMenu::copyImage(QStringLiteral("{\"originUrl\":\"\"}")));
        QCOMPARE(toast(), QStringLiteral("复制图片失败"));
        run(ChatMessageMenu::copyImage(QString()));
        QCOMPARE(toast(), QStringLiteral("图片地址无效"));
    }

    void voiceModeTogglesAndTheNextMenuFollows()
    {
        VoicePlayModeNotifier &mode = voicePlayModeProvider(f->ref());
        // Starts from the loudspeaker, so the first toggle is known to lead to the earpiece.
        mode.setValue(false);
        ChatMessageMenu::toggleVoiceMode(f->ref());
        QCOMPARE(toast(), QStringLiteral("已切换为听筒播放模式"));
        MenuFacts facts;
        facts.earpiece = mode.value();
        // The toast names the mode now in use, while the menu entry offers the other one.
        QCOMPARE(ChatMessageMenuRules::entries(messageOf(QStringLiteral("audio"), false), facts).first().label,
                 QStringLiteral("切换为扬声器播放"));
        ChatMessageMenu::toggleVoiceMode(f->ref());
        QCOMPARE(toast(), QStringLiteral("已切换为扬声器播放模式"));
    }

    // ---------------------------------------------------------------- the menu widget

    void menuRunsTheChosenEntryAfterClosing()
    {
        const QList<Entry> list = ChatMessageMenuRules::entries(messageOf(QStringLiteral("text"), true), MenuFacts());
        std::optional<Action> chosen;
        AppMenu *menu = ChatMessageMenu::_showMessageMenu(window.get(), list, false, window->mapToGlobal(QPoint(20, 20)),
                                                          [&](Action a) { chosen = a; });
        QVERIFY(menu);
        QStringList shown;
        for (QAction *a : menu->actions())
            shown << a->text();
        QCOMPARE(shown, labelsOf(list));
        // The delete entry comes last, and it is the one drawn as destructive.
        QVERIFY(AppMenu::isDestructive(menu->actions().last()));
        // For the user's own text the entry at index 1 is recall, after copy.
        menu->actions().at(1)->trigger();
        // The callback must not run inside trigger(): it comes later through the event loop, which
        // QTRY_VERIFY keeps running while it waits.
        QVERIFY(!chosen);
        QTRY_VERIFY(chosen.has_value());
        QCOMPARE(*chosen, Action::recall);
        // An empty list, as for a call record, opens no menu and gives a null pointer.
        QVERIFY(!ChatMessageMenu::_showMessageMenu(window.get(), {}, false, QPoint(), [](Action) {}));
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("own");
        // The four row names also serve as the names of the saved pictures, so they must be unique
        // and fit for a file name.
        for (bool dark : {false, true})
            for (bool own : {true, false})
                QTest::newRow(qPrintable(QStringLiteral("chat_message_menu_%1_%2")
                                             .arg(own ? QStringLiteral("own") : QStringLiteral("others"),
                                                  dark ? QStringLiteral("dark") : QStringLiteral("light"))))
                    << dark << own;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(bool, own);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        MenuFacts facts;
        facts.chatType = ChatType::group;
        // For someone else's picture the user is the group owner, which also brings recall and 置顶
        // into the menu.
        facts.isOwner = !own;
        const ChatMessage m = messageOf(own ? QStringLiteral("text") : QStringLiteral("image"), own);
        const QList<Entry> list = ChatMessageMenuRules::entries(m, facts);
        AppMenu *menu = ChatMessageMenu::buildMenu(window.get(), list, false);
        QVERIFY(menu);
        menu->popup(window->mapToGlobal(QPoint(40, 40)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        // Every entry shows its picture, none the drawn fallback.
        for (const Entry &e : list)
            QVERIFY2(!QPixmap(iconPath(e.iconKey, dark)).isNull(), qPrintable(e.iconKey));
        QVERIFY(testing::saveScreenshot(*menu, QString::fromLatin1(QTest::currentDataTag())));
        menu->close();
    }
};

// Widgets, menus and the clipboard need a full QApplication, which this macro creates.
QTEST_MAIN(TestChatMessageMenu)
#include "test_chat_message_menu.moc"
