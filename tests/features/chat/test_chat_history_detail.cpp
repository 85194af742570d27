/*
 * Feeds JSON chat entries to the chat history detail page and checks what is read, drawn, pushed
 * and played. The table-driven tests call readItem() directly, while the others build the page in
 * a real window, click inside its viewport and sample its pixels. init() gives each test a fresh
 * fixture, whose fake HTTP service answers for pictures and voice clips, and a recorder that
 * collects router pushes in a list. cleanup() undoes this in reverse dependency order, because the
 * player, toast key, router hook and voice cache folder are process-wide state that would leak
 * into the next test.
 */
#include "chat_fixture.h"

#include "core/common/app_env.h"
#include "core/common/debug_print.h"
#include "core/common/toast_util.h"
#include "features/chat/models/chat_history_detail_model.h"
#include "features/chat/models/chat_history_detail_rules.h"
#include "features/chat/pages/chat_history_detail_page.h"
#include "features/chat/providers/playing_audio_id_notifier.h"
#include "features/chat/services/voice_cache_manager.h"
#include "features/chat/services/voice_player_manager.h"
#include "features/chat/widgets/chat_history_detail_delegate.h"
#include "features/chat/widgets/chat_history_detail_view.h"
#include "shared/navigation/page_registry.h"
#include "shared/widgets/network_image_loader.h"
#include "support/pictures.h"
#include "support/router_pushes.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace ChatHistoryDetailRules;

// The data tables store their cells through Qt's meta-type system, so the enum is registered to
// serve as a column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(ChatHistoryDetailRules::Drawing)

namespace {

QString json(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// An item whose content is the JSON text of body.
QJsonObject item(int type, const QJsonObject &body, const QString &sender = QStringLiteral("Ann"))
{
    // The body goes in as a string that itself holds JSON, not as a nested object, so readItem()
    // has to parse it a second time.
    return {{QStringLiteral("sendNickName"), sender}, {QStringLiteral("type"), type},
            {QStringLiteral("content"), json(body)}};
}

QString serviceBase()
{
    // Drops one trailing slash, so that expectations can append "/img/a.png" without producing a
    // double slash: a base ending in "/api/" becomes "/api" and the sum "/api/img/a.png".
    QString base = AppEnv::apiUrl();
    if (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

QString encoded(const QString &value)
{
    // Escapes everything except letters, digits and "-._~", so a whole address fits into one query
    // value. The result is pure ASCII, which makes the Latin-1 conversion lossless.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

// Runs beside the private sound server of tests/support/with-pulseaudio, for the voice notes.
class TestChatHistoryDetail final : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;
    // Owns the page through the Qt parent link, so resetting the window deletes the page too.
    std::unique_ptr<QWidget> window;
    // Does not own the page. It turns null when the window deletes it, which the voice test uses
    // to prove that the page is gone.
    QPointer<ChatHistoryDetailPage> page;
    QStringList pushes;
    QTemporaryDir dir;
    // Encoded once for the whole run; both voice routes serve these same bytes.
    QByteArray clip;

    // Returns an empty string when no toast is showing, so it can be compared without a null
    // check.
    [[nodiscard]] static QString toast()
    {
        ToastWidget *t = ToastUtil::currentToast();
        return t ? t->message() : QString();
    }
    // The path is appended as given, so callers pass it with its leading slash.
    [[nodiscard]] QString url(const QString &path) const { return f->service().httpUrl().toString() + path; }

    // A few seconds of tone as AAC in ".m4a", or nothing when the tools are missing.
    QByteArray makeClip(const QString &name)
    {
        const QString file = dir.filePath(name);
        QProcess p;
        // num-buffers makes the endless test source stop; without it the pipeline would run until
        // the wait below times out. At 1024 samples a buffer and 44.1 kHz, 130 buffers last about
        // 3 seconds, long enough for a note to be still playing when a test looks at it.
        p.start(QStringLiteral("gst-launch-1.0"),
                {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("num-buffers=130"),
                 QStringLiteral("!"), QStringLiteral("audioconvert"), QStringLiteral("!"), QStringLiteral("voaacenc"),
                 QStringLiteral("!"), QStringLiteral("mp4mux"), QStringLiteral("!"), QStringLiteral("filesink"),
                 QStringLiteral("location=") + file});
        // The wait also returns false when the program cannot be started, so a missing tool and a
        // failed pipeline both end in an empty array, which initTestCase() rejects.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return {};
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // Puts a page into a new window and returns null when that window does not get exposed, so
    // callers wrap the call in QVERIFY. A second call within one test replaces the window and
    // thereby deletes the previous page.
    ChatHistoryDetailPage *open(const QString &title, const QVariantList &list, QSize size = {400, 700})
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ChatHistoryDetailPage(f->ref(), title, list, {}, window.get());
        layout->addWidget(page);
        window->resize(size);
        window->show();
        page->show();
        // Geometry and grabbed pixels mean little before the window is exposed and laid out, so
        // nothing is measured earlier than this.
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        // Gives toasts a window to appear in; cleanup() detaches the key before that window is
        // destroyed.
        ToastUtil::navigatorKey().attach(window.get());
        QCoreApplication::processEvents();
        return page;
    }
    static QVariantList listOf(const QList<QJsonObject> &items)
    {
        QVariantList list;
        for (const QJsonObject &o : items)
            list << o.toVariantMap();
        return list;
    }
    // Scrolls first, because a click is only delivered to a point inside the viewport. A failing
    // QVERIFY here leaves just this helper: the failure is recorded, but the calling test runs on.
    void tap(int row)
    {
        ChatHistoryDetailView *view = page->view();
        view->scrollToRow(row);
        const QRect box = view->contentRect(row);
        QVERIFY(view->viewport()->rect().contains(box.center()));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    }
    // Reads the shared provider rather than the page, so tests can check that the two agree.
    [[nodiscard]] std::optional<QString> playingId() const { return playingAudioIdProvider(f->ref()).value(); }
    // Two notes with different addresses. One duration is text and the other a number, so both
    // accepted forms reach the page.
    [[nodiscard]] QList<QJsonObject> voices() const
    {
        return {item(Kind::voice, {{QStringLiteral("url"), url(QStringLiteral("/voice/a.m4a"))},
                                   {QStringLiteral("duration"), QStringLiteral("7")}}),
                item(Kind::voice, {{QStringLiteral("url"), url(QStringLiteral("/voice/b.m4a"))},
                                   {QStringLiteral("duration"), 3}})};
    }

private slots:
    // When this function fails, Qt Test runs none of the test functions, so missing tools show up
    // as one clear message instead of a series of playback failures.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        clip = makeClip(QStringLiteral("a.m4a"));
        QVERIFY2(clip.size() > 1000, "gst-launch-1.0 with voaacenc is needed");
    }
    void init()
    {
        f = std::make_unique<ChatFixture>();
        pushes.clear();
        // Router pushes land in the list instead of opening pages. The list is cleared beforehand,
        // so a test sees only its own.
        testing::recordRouterPushes(pushes);
        // Keeps cached clips inside the temporary directory. cleanup() deletes the folder, so each
        // test starts with an empty cache and has to fetch from the fake service.
        VoiceCacheManager::setFolder(dir.filePath(QStringLiteral("voice_cache")));
        f->service().on("GET", QStringLiteral("/voice/a.m4a"),
                        [this](const FakeRequest &) { return FakeResponse::text(clip, "audio/mp4"); });
        f->service().on("GET", QStringLiteral("/voice/b.m4a"),
                        [this](const FakeRequest &) { return FakeResponse::text(clip, "audio/mp4"); });
    }
    // Runs after failed tests as well. Playback stops first, and the window goes before the
    // fixture because the page was built on the fixture's ref().
    void cleanup()
    {
        VoicePlayerManager::stopCurrent();
        ToastUtil::navigatorKey().detach();
        window.reset();
        f.reset();
        ResponsiveNavigation::setRouterPush({});
        // The cached files are removed while the custom folder is still set; only then does the
        // cache get its default back.
        QDir(dir.filePath(QStringLiteral("voice_cache"))).removeRecursively();
        VoiceCacheManager::setFolder({});
    }

    // The text column counts only for texts, files and cards. Picture, video, voice and sticker
    // rows leave it empty as a filler, since readsItems() skips the comparison for them.
    void readsItems_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<Drawing>("drawing");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("source");
        const QString png = QStringLiteral("https://cdn.example/a.png");
        const QJsonObject withUrl{{QStringLiteral("url"), png}};
        QTest::newRow("nickname over plain text")
            << QJsonObject{{QStringLiteral("sendNickName"), QStringLiteral("Ann")}, {QStringLiteral("type"), 0},
                           {QStringLiteral("content"), QStringLiteral("hello")}}
            << "Ann" << Drawing::text << "hello" << "";
        QTest::newRow("no sender key") << QJsonObject{{QStringLiteral("content"), QStringLiteral("hi")}} << "用户"
                                       << Drawing::text << "hi" << "";
        // The first sender key that is present decides, even when its value is empty: "Bob" is not
        // reached and the generic name is used. The next row shows a later key being used when the
        // earlier ones are absent.
        QTest::newRow("an empty nickname is no name")
            << QJsonObject{{QStringLiteral("sendNickName"), QString()}, {QStringLiteral("sender"), QStringLiteral("Bob")}}
            << "用户" << Drawing::text << "" << "";
        QTest::newRow("later sender keys") << QJsonObject{{QStringLiteral("senderNickName"), QStringLiteral("Cy")}} << "Cy"
                                           << Drawing::text << "" << "";
        // The content alone would read as an image, as the next row shows, but a summary wins and
        // turns the entry into plain text.
        QTest::newRow("summary over content")
            << QJsonObject{{QStringLiteral("summary"), QStringLiteral("[图片]")}, {QStringLiteral("content"), json(withUrl)}}
            << "用户" << Drawing::text << "[图片]" << "";
        QTest::newRow("type 0 with url: image") << item(0, withUrl) << "Ann" << Drawing::image << "" << png;
        QTest::newRow("url and duration: voice")
            << item(0, {{QStringLiteral("url"), QStringLiteral("https://cdn.example/v.m4a")}, {QStringLiteral("duration"), 4}})
            << "Ann" << Drawing::voice << "" << "https://cdn.example/v.m4a";
        // Type 5 without videoUrl is a contact card, as a later row shows, so the address key
        // outranks the type.
        QTest::newRow("videoUrl: video whatever the type")
            << item(5, {{QStringLiteral("videoUrl"), QStringLiteral("https://cdn.example/v.mp4")}}) << "Ann"
            << Drawing::video << "" << "https://cdn.example/v.mp4";
        // Type 6 stands for two kinds, and the body decides: group fields make it a group card,
        // while a bare url, as in the next row, makes it a sticker.
        QTest::newRow("type 6 with groupName: group card")
            << item(6, {{QStringLiteral("groupName"), QStringLiteral("Team")}, {QStringLiteral("groupId"), 12}})
            << "Ann" << Drawing::groupCard << "Team" << "";
        QTest::newRow("type 6 with url: sticker") << item(6, withUrl) << "Ann" << Drawing::sticker << "" << png;
        QTest::newRow("emoji marks a sticker")
            << item(0, {{QStringLiteral("thumbUrl"), png}, {QStringLiteral("emoji"), true}}) << "Ann"
            << Drawing::sticker << "" << png;
        // The type may come under another key and as text, "1" counting as 1. The content is no
        // JSON object here, so the raw string itself becomes the picture's address.
        QTest::newRow("messageType as text, raw body as source")
            << QJsonObject{{QStringLiteral("messageType"), QStringLiteral("1")}, {QStringLiteral("content"), png}}
            << "用户" << Drawing::image << "" << png;
        QTest::newRow("text body object") << item(0, {{QStringLiteral("content"), QStringLiteral("inner")}}) << "Ann"
                                          << Drawing::text << "inner" << "";
        // Content that fails to parse is shown unchanged instead of being dropped.
        QTest::newRow("broken JSON is text") << QJsonObject{{QStringLiteral("content"), QStringLiteral("{not json")}}
                                             << "用户" << Drawing::text << "{not json" << "";
        QTest::newRow("file by name") << item(2, {{QStringLiteral("fileName"), QStringLiteral("a.pdf")}}) << "Ann"
                                      << Drawing::file << "a.pdf" << "";
        // A bare string is not taken for the file's name. Without an object to read the name from,
        // the placeholder is shown.
        QTest::newRow("file without object")
            << QJsonObject{{QStringLiteral("type"), 2}, {QStringLiteral("content"), QStringLiteral("a.pdf")}} << "用户"
            << Drawing::file << "未知文件" << "";
        QTest::newRow("card without a name shows its footer") << item(5, {{QStringLiteral("userId"), 5}}) << "Ann"
                                                              << Drawing::userCard << "个人名片" << "";
        // The path lacks a leading slash, so the reader has to add one: "img/a.png" becomes the
        // service base plus "/img/a.png".
        QTest::newRow("a service path resolves to the service")
            << item(1, {{QStringLiteral("url"), QStringLiteral("img/a.png")}}) << "Ann" << Drawing::image << ""
            << serviceBase() + "/img/a.png";
        // The path belongs to the sender's machine. It is joined to the service address like any
        // other path and not opened on this disk; anotherUsersLocalFileIsNeverRead() checks the
        // same with a file that does exist.
        QTest::newRow("another user's localPath is no file here")
            << item(1, {{QStringLiteral("localPath"), QStringLiteral("/home/ann/a.png")}}) << "Ann" << Drawing::image
            << "" << serviceBase() + "/home/ann/a.png";
        QTest::newRow("an asset address is refused") << item(7, {{QStringLiteral("url"), QStringLiteral("assets/x.png")}})
                                                     << "Ann" << Drawing::sticker << "" << "";
    }
    void readsItems()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, sender);
        QFETCH(Drawing, drawing);
        QFETCH(QString, text);
        QFETCH(QString, source);
        const Item read = readItem(entry);
        QCOMPARE(read.sender, sender);
        // Compared as int so that a mismatch prints both values.
        QCOMPARE(int(read.drawing), int(drawing));
        if (drawing != Drawing::image && drawing != Drawing::video && drawing != Drawing::voice
            && drawing != Drawing::sticker)
            QCOMPARE(read.text, text);
        QCOMPARE(read.source, source);
    }

    void videoCover_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("cover");
        const QString v = QStringLiteral("https://cdn.example/v.mp4");
        // Without a cover the address of the video itself is extended to ask for a still frame.
        // The suffix starts with "?", or with "&" when the address already has a query, as in the
        // next row.
        QTest::newRow("no cover: the snapshot") << QJsonObject{{QStringLiteral("videoUrl"), v}}
                                                << v + "?x-oss-process=video/snapshot,t_10,f_jpg";
        QTest::newRow("a query takes &")
            << QJsonObject{{QStringLiteral("videoUrl"), v + "?sig=1"}}
            << v + "?sig=1&x-oss-process=video/snapshot,t_10,f_jpg";
        // Both keys are present, so this row fixes their precedence: poster beats coverUrl.
        QTest::newRow("poster first") << QJsonObject{{QStringLiteral("videoUrl"), v},
                                                     {QStringLiteral("coverUrl"), QStringLiteral("https://cdn.example/c.jpg")},
                                                     {QStringLiteral("poster"), QStringLiteral("https://cdn.example/p.jpg")}}
                                      << "https://cdn.example/p.jpg";
        QTest::newRow("a relative cover is on the service")
            << QJsonObject{{QStringLiteral("videoUrl"), v}, {QStringLiteral("thumbUrl"), QStringLiteral("/c.jpg")}}
            << serviceBase() + "/c.jpg";
        // The asset address resolves to nothing, and the snapshot suffix must not be attached to
        // an empty string, so the cover stays empty.
        QTest::newRow("an unusable address: no snapshot")
            << QJsonObject{{QStringLiteral("videoUrl"), QStringLiteral("assets/v.mp4")}} << "";
    }
    void videoCover()
    {
        QFETCH(QJsonObject, body);
        QFETCH(QString, cover);
        const Item read = readItem(item(Kind::video, body));
        QCOMPARE(int(read.drawing), int(Drawing::video));
        QCOMPARE(read.cover, cover);
    }

    // Whole numbers are accepted as number or text; whatever cannot be read as one falls back to 1
    // second, so a note never shows an empty length.
    void voiceSeconds_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("seconds");
        QTest::newRow("text 7") << R"({"url":"https://c.example/v.m4a","duration":"7"})" << 7;
        QTest::newRow("number") << R"({"url":"https://c.example/v.m4a","duration":12})" << 12;
        // A fraction is neither rounded nor cut: 2.5 gives the fallback 1, not 2 or 3.
        QTest::newRow("fraction") << R"({"url":"https://c.example/v.m4a","duration":2.5})" << 1;
        QTest::newRow("unreadable") << R"({"url":"https://c.example/v.m4a","duration":"long"})" << 1;
        QTest::newRow("absent") << R"({"url":"https://c.example/v.m4a"})" << 1;
        // The type alone makes this a voice note. The bare address has no duration to read, hence
        // 1.
        QTest::newRow("no object") << "https://c.example/v.m4a" << 1;
    }
    void voiceSeconds()
    {
        QFETCH(QString, content);
        QFETCH(int, seconds);
        const Item read =
            readItem({{QStringLiteral("type"), Kind::voice}, {QStringLiteral("content"), content}});
        QCOMPARE(int(read.drawing), int(Drawing::voice));
        QCOMPARE(read.seconds, seconds);
        // The label is the number followed by a double quote as the seconds mark, so 7 reads 7".
        QCOMPARE(durationText(read.seconds), QString::number(seconds) + u'"');
    }

    void listAndTitle()
    {
        QVariantList list = listOf({item(0, {{QStringLiteral("content"), QStringLiteral("one")}}),
                                    item(0, {{QStringLiteral("content"), QStringLiteral("two")}})});
        // Entries that are not objects are skipped without leaving a gap. Of the four entries
        // "one", a string, "two" and 42, two rows remain, and "two" moves up to row 1.
        list.insert(1, QStringLiteral("not an object"));
        list.append(42);
        QVERIFY(open(QStringLiteral("Ann 和 Bob 的聊天记录"), list));
        // Checks the model's consistency on construction and again on its later signals, reporting
        // problems as test failures.
        QAbstractItemModelTester tester(&page->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(page->model().rowCount(), 2);
        QCOMPARE(page->model().index(1).data().toString(), QStringLiteral("two"));
        QCOMPARE(page->title(), QStringLiteral("Ann 和 Bob 的聊天记录"));
        testing::saveScreenshot(*window, QStringLiteral("chat_history_detail_texts"));

        // An empty title falls back to the generic one, and an empty list still gives a page whose
        // content is just the margin.
        QVERIFY(open(QString(), {}));
        QCOMPARE(page->title(), QStringLiteral("聊天记录"));
        QCOMPARE(page->model().rowCount(), 0);
        // The cast is needed because QCOMPARE wants both sides to have the same type.
        QCOMPARE(page->view()->contentHeight(), qint64(ChatHistoryDetailDelegate::kMargin));

        // Through the page table, as the bubble's push reaches it.
        PageRegistry registry;
        registerChatHistoryDetailRoute(registry, f->ref());
        // The registry returns a plain widget pointer that the test has to own, and qobject_cast
        // then confirms which page was built. The entry's empty body still counts as a row.
        std::unique_ptr<QWidget> built(registry.build(
            QStringLiteral("/chat_history_detail"),
            {{QStringLiteral("title"), QStringLiteral("T")}, {QStringLiteral("list"), listOf({item(0, {})})}}));
        auto *detail = qobject_cast<ChatHistoryDetailPage *>(built.get());
        QVERIFY(detail);
        QCOMPARE(detail->model().rowCount(), 1);
    }

    void backLeaves()
    {
        // open() passes an empty navigation, so this test builds its own window to supply a pop
        // that counts its calls.
        window = std::make_unique<QWidget>();
        new QVBoxLayout(window.get());
        int pops = 0;
        PageNavigation nav;
        nav.pop = [&pops](const QVariant &) { ++pops; };
        nav.canPop = [] { return true; };
        page = new ChatHistoryDetailPage(f->ref(), QStringLiteral("T"), {}, nav, window.get());
        window->layout()->addWidget(page);
        window->resize(400, 600);
        window->show();
        page->show();
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        QCOMPARE(pops, 1);
    }

    // An empty second column means that the tap must push nothing.
    void taps_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("pushed");
        // A closed port on loopback: the pictures these rows paint fail at once.
        const QString png = QStringLiteral("http://127.0.0.1:9/a b.png?x=1&y=2");
        const QString mp4 = QStringLiteral("http://127.0.0.1:9/v.mp4?t=1");
        // The address has its own query, so it must be escaped as a whole: "a b.png?x=1&y=2"
        // travels as "a%20b.png%3Fx%3D1%26y%3D2". Unescaped, "&y=2" would become a parameter of
        // the viewer's route.
        QTest::newRow("image") << item(1, {{QStringLiteral("url"), png}}) << "/photo_viewer?url=" + encoded(png);
        QTest::newRow("video") << item(4, {{QStringLiteral("videoUrl"), mp4}}) << "/video_player?url=" + encoded(mp4);
        QTest::newRow("group card") << item(6, {{QStringLiteral("groupName"), QStringLiteral("G")}, {QStringLiteral("groupId"), QStringLiteral("12")}})
                                    << "/group_info?id=12";
        QTest::newRow("group card by id") << item(6, {{QStringLiteral("id"), 12}}) << "/group_info?id=12";
        QTest::newRow("contact card") << item(5, {{QStringLiteral("nickName"), QStringLiteral("Eve")}, {QStringLiteral("userId"), 5}})
                                      << "/user_profile?id=5&source=4";
        // Pasted into the route, this id would add isSelf=true as a parameter of its own. Such an
        // id is refused outright, so no push happens. The group id "12/members" below is treated
        // alike.
        QTest::newRow("an id that adds a key") << item(5, {{QStringLiteral("userId"), QStringLiteral("5&isSelf=true")}}) << "";
        QTest::newRow("a contact card without userId") << item(5, {{QStringLiteral("nickName"), QStringLiteral("Eve")}}) << "";
        QTest::newRow("a group id with a path") << item(6, {{QStringLiteral("groupId"), QStringLiteral("12/members")}}) << "";
        QTest::newRow("an image with no source") << item(1, {{QStringLiteral("url"), QString()}}) << "";
        // The sticker has a usable address, so it is the kind of entry, not a missing source, that
        // rules out the push.
        QTest::newRow("a sticker has no tap") << item(7, {{QStringLiteral("url"), png}}) << "";
        QTest::newRow("a text has no tap") << item(0, {{QStringLiteral("content"), QStringLiteral("hi")}}) << "";
    }
    void taps()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, pushed);
        // A text first, so the tap lands on a row below another.
        QVERIFY(open(QStringLiteral("T"), listOf({item(0, {{QStringLiteral("content"), QStringLiteral("before")}}), entry})));
        tap(1);
        TURN_COMPARE(pushes, pushed.isEmpty() ? QStringList() : QStringList{pushed});
        // The sender line is no button.
        const QRect entryRect = page->view()->entryRect(1);
        // Clicks near the entry's top left, above the content box, and expects the number of
        // pushes to stay as it was after the first tap.
        QTest::mouseClick(page->view()->viewport(), Qt::LeftButton, {}, entryRect.topLeft() + QPoint(20, 4));
        QCoreApplication::processEvents();
        QCOMPARE(pushes.size(), pushed.isEmpty() ? 0 : 1);
    }

    void drawsEachKind()
    {
        // Registers a single-colour picture and returns its address, so one sampled pixel tells
        // which picture was painted. The bytes are captured by value because the route answers
        // after this lambda has returned.
        const auto serve = [this](const QString &path, QColor color, QSize size) {
            const QByteArray png = testing::solidPng(size, color);
            f->service().on("GET", path, [png](const FakeRequest &) { return FakeResponse::text(png, "image/png"); });
            return url(path);
        };
        const QString wide = serve(QStringLiteral("/p/wide.png"), Qt::red, QSize(600, 300));
        const QString cover = serve(QStringLiteral("/p/cover.png"), Qt::blue, QSize(320, 240));
        const QString sticker = serve(QStringLiteral("/p/sticker.png"), Qt::green, QSize(100, 50));
        // The window is 1400 pixels high so that the rows probed below are in view without
        // scrolling; a grab contains only what the viewport shows.
        QVERIFY(open(QStringLiteral("一个很长很长的聊天记录标题，长得一行放不下，只好省略"),
                     listOf({item(0, {{QStringLiteral("content"), QStringLiteral("第一行\n第二行，一段比较长的文字，需要换行才能显示完整的内容。")}}),
                             item(1, {{QStringLiteral("url"), wide}}),
                             item(4, {{QStringLiteral("videoUrl"), url(QStringLiteral("/v/a.mp4"))}, {QStringLiteral("coverUrl"), cover}}),
                             item(7, {{QStringLiteral("url"), sticker}}),
                             item(2, {{QStringLiteral("name"), QStringLiteral("季度报告.pdf")}}),
                             item(5, {{QStringLiteral("nickName"), QStringLiteral("Eve")}, {QStringLiteral("userId"), 5}}),
                             item(6, {{QStringLiteral("groupName"), QStringLiteral("Team")}, {QStringLiteral("groupId"), 12}})}),
                     QSize(400, 1400)));
        ChatHistoryDetailView *view = page->view();
        // The boxes are fixed by kind, not by the picture: 600x300 gets 200x200, 320x240 gets
        // 160x115 and 100x50 gets 100x100.
        QCOMPARE(view->contentRect(1).size(), QSize(200, 200));
        QCOMPARE(view->contentRect(2).size(), QSize(160, 115));
        QCOMPARE(view->contentRect(3).size(), QSize(100, 100));
        QCOMPARE(view->contentRect(5).width(), 220);
        // Grabs the viewport anew on each call, so pictures that arrived in the meantime are seen.
        const auto colourAt = [view](QPoint at) { return QColor(view->viewport()->grab().toImage().pixel(at)); };
        // Cropped to fill its box, not fitted: the wide picture reaches the box's top and bottom.
        TURN_COMPARE(colourAt(view->contentRect(1).center()), QColor(Qt::red));
        // Fitted, the 600x300 picture would be 200x100 with 50 empty pixels above it, so red at 8
        // pixels from the top proves the crop.
        QCOMPARE(colourAt(QPoint(view->contentRect(1).center().x(), view->contentRect(1).top() + 8)), QColor(Qt::red));
        TURN_COMPARE(colourAt(view->contentRect(2).topLeft() + QPoint(12, 12)), QColor(Qt::blue));
        // Fitted inside its box: a wide sticker leaves the box's top empty.
        TURN_COMPARE(colourAt(view->contentRect(3).center()), QColor(Qt::green));
        // Fitted into 100x100, the 100x50 sticker covers only the rows from 25 to 75, so 5 pixels
        // from the top must not be green.
        QVERIFY(colourAt(QPoint(view->contentRect(3).center().x(), view->contentRect(3).top() + 5)) != QColor(Qt::green));
        testing::saveScreenshot(*window, QStringLiteral("chat_history_detail_kinds"));
    }

    void longRecordMeasuresWhatIsInView()
    {
        QList<QJsonObject> items;
        // Mixes videos with texts of one to seven repeats, so row heights differ and positions
        // cannot come from one constant height.
        for (int i = 0; i < 500; ++i) {
            if (i % 3 == 0)
                items << item(4, {{QStringLiteral("videoUrl"), QStringLiteral("http://127.0.0.1:9/%1.mp4").arg(i)}});
            else
                items << QJsonObject{{QStringLiteral("sendNickName"), QStringLiteral("u%1").arg(i)},
                                     {QStringLiteral("content"), QStringLiteral("line %1 ").arg(i).repeated(i % 7 + 1)}};
        }
        QVERIFY(open(QStringLiteral("T"), listOf(items)));
        ChatHistoryDetailView *view = page->view();
        QVERIFY(view->measuredCount() > 0);
        // Only rows around the view may have been measured; 40 of 500 leaves room for a screenful
        // but not for a pass over the whole list.
        QVERIFY2(view->measuredCount() < 40, qPrintable(QString::number(view->measuredCount())));
        view->scrollToEnd();
        QCoreApplication::processEvents();
        QVERIFY(view->isAtEnd());
        const QRect last = view->entryRect(499);
        // An entry's rectangle includes the spacing below it, which is cut off here so that the
        // visible part alone has to fit.
        QVERIFY(view->viewport()->rect().contains(last.adjusted(0, 0, 0, -ChatHistoryDetailDelegate::kSpacing)));
        // QRect::bottom() is the last pixel inside the rectangle, so 1 is added to get the edge.
        // The last entry must end exactly at the viewport's lower edge.
        QCOMPARE(last.bottom() + 1, view->viewport()->height());
        // Jumping to the end may measure another screenful, but not the hundreds of rows in
        // between.
        QVERIFY(view->measuredCount() < 80);
        // Back up by the scroll bar: what comes into view is measured, and the entries keep their order.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() / 2);
        QCoreApplication::processEvents();
        const int row = view->rowAt(QPoint(20, 100));
        QVERIFY(row > 0);
        // Neighbouring entries must touch without gap or overlap, even though the rows above them
        // were skipped by the jump.
        QCOMPARE(view->entryRect(row).bottom() + 1, view->entryRect(row + 1).top());
        // Asking the delegate directly shows that the row in view uses its real height at the
        // current width and font.
        QCOMPARE(view->entryRect(row).height(),
                 view->delegate()->heightOf(page->model().itemAt(row), view->viewport()->width(), view->font()));
    }

    // The playing note is tracked by the page, its delegate, the player manager and the shared
    // provider, and these must change together. "Nothing playing" is an empty string in the
    // delegate but an empty optional in the other three.
    void voicePlaysOneAtATime()
    {
        QVERIFY(open(QStringLiteral("T"), listOf(voices())));
        const QString a = url(QStringLiteral("/voice/a.m4a"));
        const QString b = url(QStringLiteral("/voice/b.m4a"));
        QCOMPARE(page->model().itemAt(0).seconds, 7);

        tap(0);
        TURN_COMPARE(page->playingSource(), std::optional<QString>(a));
        QCOMPARE(page->view()->delegate()->playingSource(), a);
        QVERIFY(playingId());
        testing::saveScreenshot(*window, QStringLiteral("chat_history_detail_voice"));

        // A second tap on the playing one stops it.
        tap(0);
        TURN_COMPARE(page->playingSource(), std::nullopt);
        QCOMPARE(VoicePlayerManager::currentId(), std::nullopt);
        QCOMPARE(playingId(), std::nullopt);
        QCOMPARE(page->view()->delegate()->playingSource(), QString());

        // Another item stops the first.
        tap(0);
        TURN_COMPARE(page->playingSource(), std::optional<QString>(a));
        // Tapped while the first note is still playing, so the switch has to happen without an
        // explicit stop.
        tap(1);
        TURN_COMPARE(page->playingSource(), std::optional<QString>(b));
        QCOMPARE(VoicePlayerManager::currentSource().isEmpty(), false);
        QCOMPARE(page->view()->delegate()->playingSource(), b);

        // Leaving stops it.
        window.reset();
        QVERIFY(!page);
        QCOMPARE(VoicePlayerManager::currentId(), std::nullopt);
        QCOMPARE(playingId(), std::nullopt);
    }

    void voiceFailureToasts()
    {
        QStringList lines;
        // Collects debug lines so the test can check that the failure is logged as well as shown.
        // The sink it replaces is kept and put back below.
        const DebugSink previous = setDebugSink([&lines](const QString &line) { lines << line; });
        // The address answers with an audio type but without audio, so the failure comes from
        // playing the data, not from a missing route.
        f->service().on("GET", QStringLiteral("/voice/bad.m4a"),
                        [](const FakeRequest &) { return FakeResponse::text("not audio at all", "audio/mp4"); });
        QVERIFY(open(QStringLiteral("T"),
                     listOf({item(Kind::voice, {{QStringLiteral("url"), url(QStringLiteral("/voice/bad.m4a"))},
                                                {QStringLiteral("duration"), 2}})})));
        tap(0);
        TURN_COMPARE(toast(), QStringLiteral("语音播放失败"));
        setDebugSink(previous);
        QVERIFY(std::any_of(lines.begin(), lines.end(),
                            [](const QString &l) { return l.startsWith(QStringLiteral("Play voice error: ")); }));
        // A failed note must not stay marked as playing.
        QCOMPARE(page->playingSource(), std::nullopt);
    }

    void anotherUsersLocalFileIsNeverRead()
    {
        // The file really exists and is solid red, so reading it by mistake would show up in the
        // grabbed pixels.
        const QString path = dir.filePath(QStringLiteral("peer.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(testing::solidPng(QSize(64, 64), Qt::red));
        file.close();
        QVERIFY(open(QStringLiteral("T"),
                     listOf({item(1, {{QStringLiteral("localPath"), path}}),
                             item(3, {{QStringLiteral("localPath"), path}, {QStringLiteral("duration"), 1}})})));
        const Item &image = page->model().itemAt(0);
        QCOMPARE(image.source, serviceBase() + path);
        // The loader must hold nothing under the bare path either, which would mean that the file
        // had been loaded even if it was not painted.
        QCOMPARE(NetworkImageLoader::instance().cached(path, QSize(400, 400)), std::nullopt);
        const QImage shot = page->view()->viewport()->grab().toImage();
        const QRect box = page->view()->contentRect(0);
        // Samples every seventh pixel, which in a 200x200 box makes 29 by 29 points. The colour
        // limits are loose, so a slightly altered red would still be caught.
        for (int y = box.top(); y <= box.bottom(); y += 7)
            for (int x = box.left(); x <= box.right(); x += 7)
                QVERIFY(!(qRed(shot.pixel(x, y)) > 200 && qGreen(shot.pixel(x, y)) < 80 && qBlue(shot.pixel(x, y)) < 80));
        // Nor played: the voice note's source is the service's path.
        QCOMPARE(page->model().itemAt(1).source, serviceBase() + path);
    }
};

// Supplies main() with an application object and runs the private slots as tests. The class with
// Q_OBJECT lives in a .cpp file, so its generated moc code has to be included after it.
QTEST_MAIN(TestChatHistoryDetail)
#include "test_chat_history_detail.moc"
