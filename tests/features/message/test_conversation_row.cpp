/*
 * Tests how one entry of the conversation list is described and painted. The level and premium
 * cases call ConversationListModel::describe() directly, while the others put sessions into a real
 * QListView and inspect the pixels of grabbed rows. Pictures come from a local fake HTTP service
 * through a loader installed as the global instance, so a test can count requests as well as look
 * at colours. Loading is asynchronous: tests show the rows, wait for the request or the picture,
 * and only then compare. The image cache, the loader instance and the application theme are shared
 * by the whole process, so they are set up and put back around each use.
 */
#include "core/common/image_cache.h"
#include "core/common/json_read.h"
#include "core/theme/app_themes.h"
#include "features/message/widgets/conversation_list_model.h"
#include "features/message/widgets/session_list_item_delegate.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/network_image_loader.h"
#include "support/fake_service.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QListView>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// The signed-in user's id. The same 5 is written out inside the session id that privateChat()
// builds, so the two have to change together.
const QString kMe = QStringLiteral("5");

// A blue ring with a clear middle, as frames are.
QByteArray ringBytes()
{
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is encoded; an image should not be
        // read out while a painter is still active on it.
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::blue);
        QPainterPath ring;
        ring.addEllipse(QRectF(image.rect()));
        // A painter path fills by the odd-even rule by default, so this second ellipse cuts a hole
        // instead of being painted over. The outer circle is 120 wide and the inner one 80, which
        // leaves a band 20 thick, a sixth of the width on each side.
        ring.addEllipse(QRectF(image.rect()).adjusted(20, 20, -20, -20));
        p.drawPath(ring);
    }
    return testing::pngBytes(image);
}

SessionWithDetail privateChat(const QString &peer, const QString &name)
{
    return {
        rows::session(kMe, QStringLiteral("p2p_5_") + peer, {.targetId = peer, .name = name, .time = 1700000000000LL})};
}

// Compares channel by channel and ignores alpha. With the default of 24, a red of 232 matches
// anything from 208 up; antialiased text rarely hits the exact colour, so callers need this slack.
bool near(QColor a, QColor b, int tolerance = 24)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Counts the viewport's paint events and keeps their regions.
class PaintSpy final : public QObject {
public:
    explicit PaintSpy(QWidget *target)
    {
        target->installEventFilter(this);
    }
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The region is copied out here because the event lives only for the duration of its
        // delivery.
        if (event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent *>(event)->region();
        // Returning false lets the event go on to the viewport, so spying does not stop the
        // painting.
        return false;
    }
};

// A list painted by the row delegate, with its own picture loader and service.
struct RowFixture {
    RowFixture()
        : loader(cacheDir.path())
    {
        // The cache is a process-wide singleton, so a picture left by an earlier test could be
        // drawn without any request and upset the request counts.
        ImageCache::instance().clear();
        // Installed before the view is shown, so that the first paint already asks this loader and
        // not some other instance.
        NetworkImageLoader::installInstance(&loader);
        service.on("GET", QStringLiteral("/red.png"),
                   [](const FakeRequest &) { return FakeResponse::text(testing::solidPng({200, 200}, Qt::red), "image/png"); });
        service.on("GET", QStringLiteral("/frame.png"),
                   [](const FakeRequest &) { return FakeResponse::text(ringBytes(), "image/png"); });
        model.setOwnId(kMe);
        view.setUniformItemSizes(true);
        // Without a frame the viewport gets the full size set below, so four rows fit exactly and
        // can all be grabbed.
        view.setFrameShape(QFrame::NoFrame);
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.resize(400, 4 * SessionListItemDelegate::kRowHeight);
    }
    ~RowFixture()
    {
        // Runs before the members are destroyed, so the global pointer is cleared while the loader
        // still exists.
        NetworkImageLoader::installInstance(nullptr);
        ImageCache::instance().clear();
    }

    QString url(const char *path) const { return service.httpUrl().toString() + QLatin1String(path); }

    // Whether the row's avatar at this address is on its way: a paint that asks starts it at once.
    [[nodiscard]] bool avatarLoading(const QString &address) const
    {
        // The lookup takes the decode size along with the address, so it has to be the size that
        // painting the avatar asks for.
        return loader.isLoading(address, OrvaneAvatar::decodeSizeFor(SessionListItemDelegate::kAvatarSize));
    }

    void show(const QList<SessionWithDetail> &rows)
    {
        model.setSource(rows);
        view.show();
        // Rows paint, and so ask for their pictures, once the window is exposed. QVERIFY returns
        // from the enclosing function on failure, which is why this helper is void; it leaves
        // show() only, not the calling test.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    [[nodiscard]] QImage grabRow(int row)
    {
        // Grabbing renders the row through the delegate, so each call is also a real paint that
        // may start a load. The image's origin is the row's top-left corner, whichever row it is,
        // which makes rows directly comparable.
        return view.viewport()->grab(view.visualRect(model.index(row))).toImage();
    }

    // The avatar box of a grabbed row.
    [[nodiscard]] static QRect avatarBox()
    {
        // Centres the avatar vertically. The result is relative to the row, matching the images
        // from grabRow(), not the viewport.
        const int top = (SessionListItemDelegate::kRowHeight - SessionListItemDelegate::kAvatarSize) / 2;
        return {SessionListItemDelegate::kInset, top, SessionListItemDelegate::kAvatarSize,
                SessionListItemDelegate::kAvatarSize};
    }
    // The inside of the avatar, clear of the rounded corners and the presence dot.
    [[nodiscard]] QImage avatarOf(int row)
    {
        // Trims 8 pixels from each side, so pixel (0, 0) here is pixel (8, 8) of the whole avatar
        // box.
        return grabRow(row).copy(avatarBox().adjusted(8, 8, -8, -8));
    }

    // Order matters: the directory comes before the loader, whose constructor takes its path, and
    // the view comes last so that it is destroyed before the model and delegate it uses but does
    // not own.
    QTemporaryDir cacheDir;
    FakeService service;
    NetworkImageLoader loader;
    ConversationListModel model;
    SessionListItemDelegate delegate;
    QListView view;
};

} // namespace

// Each test that paints builds its own RowFixture, so requests and cached pictures do not carry
// over from one data row to the next.
class TestConversationRow : public QObject {
    Q_OBJECT

private slots:
    // Type 1 is a private chat and type 2 a group. otherLevel and otherFlag go to the group or the
    // friend, whichever the row switches on, and are unused when neither is.
    void levelAndPremium_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<bool>("withGroup");
        QTest::addColumn<bool>("withFriend");
        QTest::addColumn<qint64>("memberLevel");
        QTest::addColumn<qint64>("sessionFlag");
        QTest::addColumn<qint64>("otherLevel"); // groupLevel or vipStatus
        QTest::addColumn<qint64>("otherFlag");  // the group's or the friend's isBfType
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("liang");

        QTest::newRow("group row's level wins over memberLevel") << 2LL << true << false << 3LL << 0LL << 2LL << 0LL << 2 << false;
        // A group level of 0 is a real value, not a missing one: memberLevel 3 must not step in
        // for it.
        QTest::newRow("group row's level 0 stays 0") << 2LL << true << false << 3LL << 0LL << 0LL << 0LL << 0 << false;
        QTest::newRow("group badge reads the session's flag") << 2LL << true << false << 0LL << 0LL << 1LL << 1LL << 1 << false;
        QTest::newRow("group, session flag 1") << 2LL << true << false << 0LL << 1LL << 1LL << 0LL << 1 << true;
        QTest::newRow("group without row: memberLevel") << 2LL << false << false << 3LL << 1LL << 0LL << 0LL << 3 << true;
        QTest::newRow("group without row: memberLevel 0") << 2LL << false << false << 0LL << 0LL << 0LL << 0LL << 0 << false;
        // The first positive value wins, not the larger one: memberLevel 1 is kept although
        // vipStatus is 3.
        QTest::newRow("private: memberLevel beats vipStatus") << 1LL << false << true << 1LL << 0LL << 3LL << 0LL << 1 << false;
        QTest::newRow("private: vipStatus when memberLevel 0") << 1LL << false << true << 0LL << 0LL << 2LL << 0LL << 2 << false;
        // A memberLevel of -1 counts like 0, so vipStatus 2 is used.
        QTest::newRow("private: negative memberLevel") << 1LL << false << true << -1LL << 0LL << 2LL << 0LL << 2 << false;
        // A friend row that says 0 overrides the session's 1; the session's flag counts only when
        // there is no friend row.
        QTest::newRow("private: friend's flag wins") << 1LL << false << true << 0LL << 1LL << 0LL << 0LL << 0 << false;
        QTest::newRow("private: friend flag 1") << 1LL << false << true << 0LL << 0LL << 0LL << 1LL << 0 << true;
        // The flag may arrive as text in JSON; this row expects the conversion to give the number
        // 1.
        QTest::newRow("private: friend flag text 1") << 1LL << false << true << 0LL << 0LL << 0LL
                                                     << json::toInt(QJsonValue(QStringLiteral("1"))) << 0 << true;
        // Only exactly 1 marks a premium number, so a plain non-zero test in describe() would fail
        // here.
        QTest::newRow("private: friend flag 2") << 1LL << false << true << 0LL << 0LL << 0LL << 2LL << 0 << false;
        QTest::newRow("private without friend: session flag") << 1LL << false << false << 0LL << 1LL << 0LL << 0LL << 0 << true;
        QTest::newRow("private without friend: memberLevel") << 1LL << false << false << 2LL << 0LL << 0LL << 0LL << 2 << false;
    }
    void levelAndPremium()
    {
        QFETCH(qint64, type);
        QFETCH(bool, withGroup);
        QFETCH(bool, withFriend);
        QFETCH(qint64, memberLevel);
        QFETCH(qint64, sessionFlag);
        QFETCH(qint64, otherLevel);
        QFETCH(qint64, otherFlag);
        QFETCH(int, level);
        QFETCH(bool, liang);

        // Starts from a private chat and overrides the fields under test; nothing is painted, as
        // describe() does its work without a view.
        SessionWithDetail item = privateChat(QStringLiteral("11"), QStringLiteral("n"));
        item.session.type = type;
        item.session.memberLevel = memberLevel;
        item.session.isBfType = sessionFlag;
        QHash<QString, GroupSummaryEntity> groups;
        // The session carries group_11, while the group entity is built from 11 and stored under
        // its own groupId. The expected group level comes through only if describe() gets from one
        // to the other.
        if (type == 2) {
            item.session.sessionId = QStringLiteral("group_11");
            item.session.targetId = QStringLiteral("group_11");
            if (withGroup) {
                GroupSummaryEntity g = rows::group(kMe, QStringLiteral("11"));
                g.groupLevel = otherLevel;
                g.isBfType = otherFlag;
                groups.insert(g.groupId, g);
            }
        }
        // The friend travels inside the item, unlike groups, which are handed over in a separate
        // map. Left unset, it gives the cases without a friend.
        if (withFriend) {
            FriendEntity f = rows::friendRow(kMe, QStringLiteral("11"));
            f.vipStatus = otherLevel;
            f.isBfType = otherFlag;
            item.friendRow = f;
        }
        const ConversationRow row =
            ConversationListModel::describe(item, groups, kMe, std::nullopt, QDateTime::currentDateTime());
        QCOMPARE(row.level, level);
        QCOMPARE(row.isLiang, liang);
    }

    void networkAvatarLoadsOnceAndRepaintsItsRow()
    {
        RowFixture f;
        SessionWithDetail pictured = privateChat(QStringLiteral("11"), QStringLiteral("Red"));
        pictured.session.avatar = f.url("/red.png");
        // Attached before the view is shown, so no paint is missed.
        PaintSpy spy(f.view.viewport());
        f.show({pictured, privateChat(QStringLiteral("12"), QStringLiteral("Plain"))});
        QTRY_COMPARE(f.service.requestCount(QStringLiteral("/red.png")), 1);

        // The row repaints by itself once the picture is in, and only that row.
        const QRect rowRect = f.view.visualRect(f.model.index(0));
        // The first paint spans more than this row, so its bounding box does not fit; only an
        // update limited to row 0 does. This must come before the first grabRow(0), which paints
        // the same area and would satisfy the check by itself.
        QTRY_VERIFY(std::any_of(spy.regions.cbegin(), spy.regions.cend(),
                                [&](const QRegion &r) { return rowRect.contains(r.boundingRect()); }));
        QVERIFY(f.loader.cached(f.url("/red.png"), OrvaneAvatar::decodeSizeFor(SessionListItemDelegate::kAvatarSize)));
        const QImage avatar = f.avatarOf(0);
        QCOMPARE(avatar.pixelColor(avatar.rect().center()), QColor(Qt::red));
        // Three more paints must be served from the cache. A paint that asked again would show up
        // in avatarLoading() at once, whereas the service's count could lag behind.
        for (int i = 0; i < 3; ++i)
            (void)f.grabRow(0);
        QVERIFY(!f.avatarLoading(f.url("/red.png")));
        QCOMPARE(f.service.requestCount(QStringLiteral("/red.png")), 1);
    }

    void failedAvatarKeepsFallbackWithoutRetrying()
    {
        RowFixture f;
        SessionWithDetail broken = privateChat(QStringLiteral("11"), QStringLiteral("Bob"));
        broken.session.avatar = f.url("/missing.png");
        // The second row has the same name and no picture, so it serves as the reference for what
        // the fallback looks like.
        f.show({broken, privateChat(QStringLiteral("12"), QStringLiteral("Bob"))});
        // The fixture registers no handler for this path. The count rises when the request
        // arrives, before the answer has been handled, hence the second wait on the next line.
        QTRY_COMPARE(f.service.requestCount(QStringLiteral("/missing.png")), 1);
        TURN_VERIFY(!f.avatarLoading(f.url("/missing.png"))); // the 404 is read and the failure recorded
        for (int i = 0; i < 3; ++i) {
            // repaint() paints synchronously, unlike update(), so a retry started by this paint
            // would already be visible in the check that follows.
            f.view.viewport()->repaint();
            QVERIFY(!f.avatarLoading(f.url("/missing.png")));
        }
        QCOMPARE(f.service.requestCount(QStringLiteral("/missing.png")), 1);
        QCOMPARE(f.avatarOf(0), f.avatarOf(1));
    }

    void nonHttpAvatarDrawsFallback_data()
    {
        QTest::addColumn<QString>("avatar");
        QTest::newRow("local path") << QStringLiteral("/local/a.png");
        QTest::newRow("bare name") << QStringLiteral("a.png");
        // Has the http scheme but no host, so testing only for an http prefix would let it
        // through.
        QTest::newRow("not a network address") << QStringLiteral("http:a.png");
    }
    void nonHttpAvatarDrawsFallback()
    {
        QFETCH(QString, avatar);
        RowFixture f;
        SessionWithDetail odd = privateChat(QStringLiteral("11"), QStringLiteral("Bob"));
        odd.session.avatar = avatar;
        // Same name and same avatar text as the first row, so any difference in the picture comes
        // from its being a group.
        SessionWithDetail group = privateChat(QStringLiteral("13"), QStringLiteral("Bob"));
        group.session.sessionId = QStringLiteral("group_13");
        group.session.type = 2;
        group.session.avatar = avatar;
        // Row 0 is under test, row 1 is the same name without a picture, row 2 another name and
        // row 3 the group; together they fill the four visible rows.
        f.show({odd, privateChat(QStringLiteral("12"), QStringLiteral("Bob")),
                privateChat(QStringLiteral("14"), QStringLiteral("Cat")), group});
        // The title's first character: the same as a row without a picture, not another initial.
        QCOMPARE(f.avatarOf(0), f.avatarOf(1));
        // Guards the comparison above, which would also pass if the fallback ignored the name.
        QVERIFY(f.avatarOf(0) != f.avatarOf(2));
        // A group shows the group icon instead.
        QVERIFY(f.avatarOf(3) != f.avatarOf(0));
        // Painted without asking for the address.
        QVERIFY(!f.avatarLoading(avatar));
        // Without a path the count covers the whole service, so a request to any other address
        // would fail the test too.
        QCOMPARE(f.service.requestCount(), 0);
        // Stable across runs: the look follows the theme, not the process.
        QImage expected(SessionListItemDelegate::kAvatarSize, SessionListItemDelegate::kAvatarSize,
                        QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            // Draws the reference straight from the fallback painter with the view's own theme
            // colour and font, bypassing list, model and delegate.
            OrvaneAvatar::paintFallback(p, QRectF(expected.rect()), QStringLiteral("Bob"), false,
                                        themeExt(&f.view).primaryColor, f.view.font());
        }
        // Both sides sample the same spot: (0, 0) of the trimmed avatar is (8, 8) of the full one.
        // One background pixel is compared, so text rendering does not matter.
        const QColor tint = f.avatarOf(0).pixelColor(0, 0);
        QCOMPARE(tint, expected.pixelColor(8, 8));
    }

    void frameOverAvatar_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("shown");
        QTest::newRow("network") << QStringLiteral("/frame.png") << true;
        QTest::newRow("bundled asset") << QStringLiteral("assets/images/default/lianghao.png") << true;
        QTest::newRow("missing asset") << QStringLiteral("assets/none.png") << false;
    }
    void frameOverAvatar()
    {
        QFETCH(QString, frame);
        QFETCH(bool, shown);
        RowFixture f;
        SessionWithDetail framed = privateChat(QStringLiteral("11"), QStringLiteral("Fay"));
        // A leading slash marks a path on the fake service and is turned into a full address;
        // anything else is handed over as it stands.
        framed.session.avatarAccessory = frame.startsWith(QLatin1Char('/')) ? f.url(frame.toLatin1().constData()) : frame;
        f.show({framed, privateChat(QStringLiteral("12"), QStringLiteral("Fay"))});
        const QRect box = RowFixture::avatarBox();
        const int o = OrvaneAvatar::frameOverhang(box.width());
        // The frame is larger than the avatar by the overhang on each side, so the compared area
        // is widened to include it.
        const QRect area = box.adjusted(-o, -o, o, o);
        if (frame.startsWith(QLatin1Char('/'))) {
            // Just outside the avatar's left edge, inside the overhang; and over the avatar's edge, not under it.
            const QPoint overhang(box.left() - o + 2, box.center().y());
            // Retried because the frame arrives over the network; each attempt grabs, and so
            // paints, the row anew.
            QTRY_COMPARE(f.grabRow(0).pixelColor(overhang), QColor(Qt::blue));
            QCOMPARE(f.grabRow(0).pixelColor(box.left() + 2, box.center().y()), QColor(Qt::blue));
            // The ring's middle is clear, so the centre must look the same as in the unframed row
            // of the same name.
            QCOMPARE(f.grabRow(0).pixelColor(box.center()), f.grabRow(1).pixelColor(box.center()));
            QCOMPARE(f.service.requestCount(QStringLiteral("/frame.png")), 1);
        } else {
            // A bundled frame is read during the paint.
            QCOMPARE(f.grabRow(0).copy(area) != f.grabRow(1).copy(area), shown);
        }
    }

    void vipTitle_data()
    {
        QTest::addColumn<qint64>("level");
        QTest::addColumn<qint64>("flag");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("badged");
        QTest::newRow("vip: gold") << 1LL << 0LL << QColor(0xE8, 0xB0, 0x2E) << true;
        QTest::newRow("premium number: red") << 0LL << 1LL << QColor(0xF0, 0x3E, 0x3E) << true;
        // An invalid colour tells the test to skip the colour count.
        QTest::newRow("plain") << 0LL << 0LL << QColor() << false;
    }
    void vipTitle()
    {
        QFETCH(qint64, level);
        QFETCH(qint64, flag);
        QFETCH(QColor, colour);
        QFETCH(bool, badged);
        RowFixture f;
        SessionWithDetail vip = privateChat(QStringLiteral("11"), QStringLiteral("WWWW"));
        vip.session.memberLevel = level;
        vip.session.isBfType = flag;
        vip.session.lastMessageTime = 0; // no time text in the title line
        SessionWithDetail plainRow = privateChat(QStringLiteral("12"), QStringLiteral("WWWW"));
        plainRow.session.lastMessageTime = 0;
        f.show({vip, plainRow});
        // titleRect() is given the row moved to the origin, because grabbed images start at (0,
        // 0). Row 0's rectangle serves for both, as the rows are of uniform size.
        const QRect title = SessionListItemDelegate::titleRect(QRect(QPoint(), f.view.visualRect(f.model.index(0)).size()));
        const QImage coloured = f.grabRow(0).copy(title);
        const QImage plain = f.grabRow(1).copy(title);
        const auto pixelsNear = [](const QImage &image, const QColor &c) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += near(image.pixelColor(x, y), c) ? 1 : 0;
            return n;
        };
        if (colour.isValid()) {
            // More than 20 matching pixels means real strokes, not stray edge pixels. The zero in
            // the plain title shows that the colour is not there anyway.
            QVERIFY(pixelsNear(coloured, colour) > 20);
            QCOMPARE(pixelsNear(plain, colour), 0);
        }
        // The badge follows the name: ink reaches further right than the plain title's.
        const auto inkRight = [](const QImage &image) {
            // The top-right corner is taken as background, which relies on the title's ink not
            // reaching it; the empty time text helps keep that end free. An image without ink
            // gives -1.
            const QColor background = image.pixelColor(image.width() - 1, 0);
            int right = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (!near(image.pixelColor(x, y), background, 8))
                        right = std::max(right, x);
            return right;
        };
        // Both titles hold the same text, so the extra reach of more than 10 pixels must come from
        // the badge. A plain title has to match pixel for pixel.
        if (badged)
            QVERIFY(inkRight(coloured) > inkRight(plain) + 10);
        else
            QCOMPARE(coloured, plain);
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
        // Set on the whole application, before the view is created, so that the rows are built and
        // painted under the chosen theme.
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        RowFixture f;
        // Seven rows are added below: one with pictures, three levels, one premium number, one
        // official and one group. All must fit to appear in the screenshot.
        f.view.resize(400, 7 * SessionListItemDelegate::kRowHeight);
        QList<SessionWithDetail> rows;
        SessionWithDetail pictured = privateChat(QStringLiteral("11"), QStringLiteral("图片头像"));
        pictured.session.avatar = f.url("/red.png");
        pictured.session.avatarAccessory = f.url("/frame.png");
        rows << pictured;
        const char *names[] = {"会员", "超级会员", "至尊会员"};
        // Levels run from 1 while the array starts at 0, so level 1 takes names[0] and peer 21.
        // Only that row is online, so the picture shows both presence states.
        for (int level = 1; level <= 3; ++level) {
            SessionWithDetail vip = privateChat(QString::number(20 + level), QString::fromUtf8(names[level - 1]));
            vip.session.memberLevel = level;
            vip.session.online = level == 1;
            rows << vip;
        }
        SessionWithDetail liang = privateChat(QStringLiteral("30"), QStringLiteral("靓号"));
        liang.session.isBfType = 1;
        rows << liang;
        SessionWithDetail official = privateChat(QStringLiteral("2"), QStringLiteral("官方客服"));
        // Replaces the p2p_5_2 built by privateChat() with the bare id.
        official.session.sessionId = QStringLiteral("2");
        rows << official;
        SessionWithDetail group = privateChat(QStringLiteral("40"), QStringLiteral("群聊"));
        group.session.sessionId = QStringLiteral("group_40");
        group.session.type = 2;
        rows << group;
        f.show(rows);
        // The frame is cached under its own decode size, not the avatar's. Both pictures have to
        // be in before the screenshot, or it would show fallbacks.
        QTRY_VERIFY(f.loader.cached(f.url("/frame.png"), OrvaneAvatar::frameDecodeSize()));
        QTRY_VERIFY(f.loader.cached(f.url("/red.png"), OrvaneAvatar::decodeSizeFor(SessionListItemDelegate::kAvatarSize)));
        // The data tag goes into the name, so the light and dark runs do not overwrite each other.
        QVERIFY(testing::saveScreenshot(f.view, QStringLiteral("conversation_row_") + QString::fromLatin1(QTest::currentDataTag())));
        // The theme belongs to the application and outlives this test, so the light one is put
        // back.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestConversationRow)
#include "test_conversation_row.moc"
