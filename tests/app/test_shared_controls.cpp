/*
 * Runs the shared widgets and their helpers through Qt Test, with table-driven slots for pure
 * functions and real windows with synthetic input for widgets. Drags go through dragRow and
 * sendMove into the rows held by Rows, while ManualClock and ManualAnimationDriver take the place
 * of real time where a result depends on it. Some tests touch process-wide state (the image cache,
 * the open row, the installed database, the toast's window, the theme), so they reset or release
 * it around their checks. initTestCase sets the time zone and turns overlay animation off for the
 * whole run. The screenshot test also writes pictures of the controls in both themes.
 */
#include "core/common/image_cache.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "database/db_test_support.h"
#include "shared/utils/time_util.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "shared/widgets/app_refresh_indicator.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/contact_tile.h"
#include "shared/widgets/desktop_empty_panel.h"
#include "shared/widgets/desktop_nav_rail.h"
#include "shared/widgets/list_controls.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/slidable_item.h"
#include "shared/widgets/spinner.h"
#include "shared/widgets/vip_name_text.h"
#include "support/fake_service.h"
#include "support/manual_clock.h"
#include "support/wait_for.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QSemaphore>
#include <QLineEdit>
#include "core/theme/app_themes.h"
#include "support/pictures.h"
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <ctime>

namespace {

// While it lives, Qt's animations move only when step() says so.
class ManualAnimationDriver final : public QAnimationDriver {
public:
    // Installing replaces Qt's default driver for the running animations, so build this only once
    // nothing else in the test needs real-time animation.
    ManualAnimationDriver() { install(); }
    // Uninstalling gives Qt its default driver back, which later tests that wait on real
    // animations depend on.
    ~ManualAnimationDriver() override { uninstall(); }
    ManualAnimationDriver(const ManualAnimationDriver &) = delete;
    ManualAnimationDriver &operator=(const ManualAnimationDriver &) = delete;

    // Qt reads animation time from here, so a started animation makes no progress until step()
    // adds to it.
    [[nodiscard]] qint64 elapsed() const override { return _ms; }
    void step(int ms)
    {
        // The time has to grow before advance(), because advance() makes Qt read elapsed() at
        // once; the other way round each step would show the previous time.
        _ms += ms;
        advance();
    }

private:
    qint64 _ms = 0;
};

// Delivers a drag move straight to the widget. No button caused the event but the left one is
// reported as held, and sendEvent returns only after the widget has handled it.
void sendMove(QWidget *w, QPoint to)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// A leftward (negative dx) or rightward drag on a row.
void dragRow(QWidget *row, int dx)
{
    // The middle of a 60 px high row, with 300 px of room to the left, so the longest drag used
    // here (-300) ends at x = 0.
    const QPoint start(300, 30);
    QTest::mousePress(row, Qt::LeftButton, {}, start);
    const int steps = 5;
    // Multiplying before dividing keeps the last step exact: dx = -70 visits -14, -28, -42, -56
    // and -70. The release then happens at the same point and adds no movement of its own.
    for (int i = 1; i <= steps; ++i)
        sendMove(row, start + QPoint(dx * i / steps, 0));
    QTest::mouseRelease(row, Qt::LeftButton, {}, start + QPoint(dx, 0));
}

// Two rows of a conversation list, with counters for their taps.
struct Rows {
    Rows()
    {
        // The layout makes host the parent of both rows, so host deletes them and the rows array
        // only borrows the pointers.
        auto *box = new QVBoxLayout(&host);
        for (int i = 0; i < 2; ++i) {
            auto *action = new QLabel(QStringLiteral("删除"));
            // The same 195 as the extent passed to SlidableItem, so an opened row uncovers the
            // whole action.
            action->setFixedWidth(195);
            // Both callbacks keep this and a copy of the index, so the Rows object must stay where
            // it is for as long as its rows live.
            rows[i] = new SlidableItem(new QLabel(QStringLiteral("row %1").arg(i)), {action}, 195,
                                       [this, i] { ++taps[i]; }, [this, i](QMouseEvent *) { ++secondary[i]; });
            // The tests aim at y = 30, which is the middle only while this height is 60.
            rows[i]->setFixedHeight(60);
            box->addWidget(rows[i]);
        }
        host.resize(400, 140);
        host.show();
        (void)QTest::qWaitForWindowExposed(&host);
    }
    // The open row is remembered outside any one Rows object. Closing here runs before host
    // destroys the rows, so the next test starts with none open.
    ~Rows() { SlidableItem::closeAll(); }
    QWidget host;
    SlidableItem *rows[2] = {};
    int taps[2] = {0, 0};
    int secondary[2] = {0, 0};
};

// QVERIFY returns from this helper only. A picture that can't be saved marks the running test as
// failed, but the caller goes on to its next picture.
void saveShot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    QVERIFY(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Noon leaves room on the same day: three hours earlier is still today at 09:00, while twenty
// hours earlier is already the day before at 16:00.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0));

} // namespace

// Qt Test finds the slots by name: initTestCase runs first, and a slot ending in _data fills the
// table for the slot with the same name, which then runs once per row. A renamed table slot no
// longer feeds its test.
class TestSharedControls final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The C library re-reads TZ on tzset(), so the variable has to be set first. A known zone,
        // eight hours ahead of UTC, lets the table below state local times as fixed text.
        qputenv("TZ", "Asia/Shanghai");
        tzset();
        // The overlay test compares geometry and closing right after the call, which would be too
        // early with entries still sliding or fading.
        OverlayLayer::setAnimationsEnabled(false);
    }

    void formatFriendlyTime_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("label");
        // Both helpers return digits as text, 13 of them for milliseconds and 10 for seconds at
        // these dates. The argument carries no unit, so the function has to tell it from the value
        // itself.
        const auto ms = [](const QDateTime &t) { return QString::number(t.toMSecsSinceEpoch()); };
        const auto secs = [](const QDateTime &t) { return QString::number(t.toSecsSinceEpoch()); };
        QTest::newRow("nothing") << QVariant() << "";
        // Zero as a number, zero as text and the word null all count as no time and give an empty
        // label, not a date in 1970.
        QTest::newRow("integer 0") << QVariant(0) << "";
        QTest::newRow("text 0") << QVariant(QStringLiteral("0")) << "";
        QTest::newRow("text null") << QVariant(QStringLiteral("null")) << "";
        // Status words that arrive in place of a time come back as they are, with surrounding
        // spaces removed.
        QTest::newRow("online") << QVariant(QStringLiteral("在线")) << "在线";
        QTest::newRow("offline trimmed") << QVariant(QStringLiteral(" 离线 ")) << "离线";
        QTest::newRow("30 s ago, ms") << QVariant(ms(kNow.addSecs(-30))) << "刚刚";
        QTest::newRow("59 min ago, seconds") << QVariant(secs(kNow.addSecs(-59 * 60))) << "59分钟前";
        QTest::newRow("integer ms") << QVariant(kNow.addSecs(-120).toMSecsSinceEpoch()) << "2分钟前";
        // From the hour on, the label is a clock time: 12:00 minus three hours is 09:00 on the
        // same day.
        QTest::newRow("3 h ago today") << QVariant(ms(kNow.addSecs(-3 * 3600))) << "09:00";
        QTest::newRow("23:30 yesterday") << QVariant(ms(QDateTime(QDate(2026, 6, 14), QTime(23, 30)))) << "昨天 23:30";
        // Less than 24 hours have passed, yet the label says yesterday: the calendar day decides,
        // not the number of hours.
        QTest::newRow("20 h ago is yesterday") << QVariant(ms(kNow.addSecs(-20 * 3600))) << "昨天 16:00";
        QTest::newRow("earlier this year") << QVariant(ms(QDateTime(QDate(2026, 2, 3), QTime(4, 5)))) << "02-03 04:05";
        QTest::newRow("last year") << QVariant(ms(QDateTime(QDate(2025, 12, 1), QTime(8, 9)))) << "2025-12-01 08:09";
        // Times ahead of the clock get no relative wording; they follow the same year rule as past
        // ones, so the year appears only when it differs from the current one.
        QTest::newRow("future this year") << QVariant(ms(QDateTime(QDate(2026, 8, 1), QTime(10, 5)))) << "08-01 10:05";
        QTest::newRow("future next year") << QVariant(ms(QDateTime(QDate(2027, 1, 2), QTime(3, 4))))
                                          << "2027-01-02 03:04";
        // Text without a zone is read as local time, so 11:30 is thirty minutes before the clock's
        // noon.
        QTest::newRow("iso local") << QVariant(QStringLiteral("2026-06-15T11:30:00")) << "30分钟前";
        // 03:58 UTC is 11:58 local, two minutes before noon. Ignoring the Z would give a time
        // eight hours too early.
        QTest::newRow("iso with zone") << QVariant(QStringLiteral("2026-06-15T03:58:00Z")) << "2分钟前";
        // Month 13 and day 45 can't form a date, so the text itself is shown, with the T turned
        // into a space and the fraction and zone cut off.
        QTest::newRow("unparsable cleaned") << QVariant(QStringLiteral("2026-13-45T10:20:30.123+08:00"))
                                            << "2026-13-45 10:20:30";
    }
    void formatFriendlyTime()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, label);
        // The function takes no current time as an argument, so the clock has to stand at kNow
        // before the call. A new one is made for each row.
        ManualClock clock(kNow);
        QCOMPARE(TimeUtil::formatFriendlyTime(value), label);
    }

    void imageCacheBounds()
    {
        ImageCache &cache = ImageCache::instance();
        // The cache is one shared instance, so pictures left by an earlier test would spoil the
        // counts below.
        cache.clear();
        // One insert more than the limit of 100: the oldest, img0, has to go and the newest has to
        // stay.
        for (int i = 0; i < 101; ++i) {
            QImage image(4, 4, QImage::Format_ARGB32);
            image.fill(Qt::blue);
            cache.insert(QStringLiteral("img%1").arg(i), image);
        }
        QCOMPARE(cache.count(), 100);
        QVERIFY(!cache.find(QStringLiteral("img0")));
        QVERIFY(cache.find(QStringLiteral("img100")));
        cache.clear();
        // Big pictures: the bytes stay under 80 MiB whatever the count.
        for (int i = 0; i < 12; ++i) {
            // Five of these fill 80 MiB exactly, so the sixth insert already has to push something
            // out, long before the count limit matters.
            QImage image(2048, 2048, QImage::Format_ARGB32); // 16 MiB each
            image.fill(Qt::green);
            cache.insert(QStringLiteral("big%1").arg(i), image);
            // Checked after every insert, since the limit has to hold all along and not just once
            // the loop is over.
            QVERIFY(cache.bytes() <= ImageCache::kMaxBytes);
        }
        QVERIFY(cache.count() < 12);
        cache.clear();
    }

    void networkImages()
    {
        ImageCache::instance().clear();
        FakeService service;
        service.on("GET", QStringLiteral("/a.png"),
                   [](const FakeRequest &) { return FakeResponse::text(testing::solidPng(QSize(400, 200), Qt::red), "image/png"); });
        QTemporaryDir dir;
        NetworkImageLoader loader(dir.path());
        const QString url = service.httpUrl().toString() + QStringLiteral("/a.png");

        // Two at once: one request; decoded to cover 80 by 80.
        auto first = loader.load(url, QSize(80, 80));
        // Both loads are started before either is waited for, so the second one meets a request
        // still under way and has to share it.
        auto second = loader.load(url, QSize(80, 80));
        const auto a = testing::waitFor(std::move(first));
        const auto b = testing::waitFor(std::move(second));
        QVERIFY(a && b);
        // Covering 80 by 80 from 400 by 200 takes the larger scale, max(80/400, 80/200) = 0.4,
        // which gives 160 by 80. The short side fits and the long side keeps its surplus for
        // cropping.
        QCOMPARE(a->size(), QSize(160, 80));
        QCOMPARE(service.requestCount(QStringLiteral("/a.png")), 1);
        QVERIFY(loader.cached(url, QSize(80, 80)));

        // Only http(s) reaches the network; missing pictures give nothing.
        QVERIFY(!testing::waitFor(loader.load(QStringLiteral("file:///etc/hosts"), QSize(10, 10))));
        // The service has no handler for this path. A failed request has to end in an empty
        // result, not in a wait that never finishes.
        QVERIFY(!testing::waitFor(loader.load(service.httpUrl().toString() + QStringLiteral("/none.png"), QSize(10, 10))));
        ImageCache::instance().clear();
    }

    void framesFromDiskAreRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("frame.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A real, decodable picture is written, so a refusal below can only come from where the
        // file lies and not from its content.
        file.write(testing::solidPng(QSize(20, 20), Qt::red));
        // Closing flushes the bytes to disk before the loader gets the path.
        file.close();
        QVERIFY(!NetworkImageLoader::loadBundled(path));
        // A relative prefix in front of the path must not change the answer.
        QVERIFY(!NetworkImageLoader::loadBundled(QStringLiteral("../") + path));
        QWidget host;
        auto *avatar = new AvatarWidget(QString(), path, QStringLiteral("a"), 40, &host);
        // The same rule seen through the widget: given a disk path as its frame, the avatar ends
        // up with no frame.
        QVERIFY(!avatar->hasFrame());
    }

    void avatarFallback_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("avatarText");
        QTest::addColumn<QString>("orvaneText");
        // The two avatars differ on purpose in this table: AvatarWidget gives a question mark for
        // an empty name and upper-cases the first character, while OrvaneAvatar gives empty text
        // and keeps the case.
        QTest::newRow("empty") << "" << "?" << "";
        QTest::newRow("accented lower") << QStringLiteral("élan") << QStringLiteral("É") << QStringLiteral("é");
        // The letter and its combining accent are two code units but one visible character. Taking
        // only the first unit would lose the accent.
        QTest::newRow("combined character") << QStringLiteral("e\u0301x") << QStringLiteral("E\u0301")
                                            << QStringLiteral("e\u0301");
        // This character is a surrogate pair in UTF-16, so cutting after one QChar would leave
        // half of it.
        QTest::newRow("emoji") << QStringLiteral("\U0001F600 hi") << QStringLiteral("\U0001F600")
                               << QStringLiteral("\U0001F600");
    }
    void avatarFallback()
    {
        QFETCH(QString, name);
        QFETCH(QString, avatarText);
        QFETCH(QString, orvaneText);
        QCOMPARE(AvatarWidget::fallbackText(name), avatarText);
        QCOMPARE(OrvaneAvatar::fallbackText(name), orvaneText);
    }

    void avatarsWithoutAddressShowFallback()
    {
        QWidget host;
        // Neither path here is a network address, so the fallback has to show straight after
        // construction, with no load to wait for.
        auto *avatar = new OrvaneAvatar(QStringLiteral("/local/a.png"), QString(), 40, QStringLiteral("A"), false, &host);
        QVERIFY(avatar->showsFallback());
        auto *image = new OrvaneCachedImage(QStringLiteral("images/x.png"), 100, 100, OrvaneCachedImage::Fit::cover, 8,
                                            nullptr, &host);
        QVERIFY(image->showsError());
        // A side that can't be used becomes 600 and a usable one is doubled: 0 gives 600 and 50
        // gives 100.
        QCOMPARE(OrvaneCachedImage::decodeSizeFor(0, 50), QSize(600, 100));
        // Not-a-number and negative sides count as unusable too. Unchecked, they would end in a
        // meaningless decode size.
        QCOMPARE(OrvaneCachedImage::decodeSizeFor(std::nan(""), -1), QSize(600, 600));
    }

    void parseVipStatus_data()
    {
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QVariant>("levelName");
        QTest::addColumn<int>("level");
        QTest::newRow("SVIP any case") << QVariant(QStringLiteral("SVIP")) << QVariant() << 2;
        // With no level name to help, this status gives level 0.
        QTest::newRow("spaced vip, no name") << QVariant(QStringLiteral(" vip")) << QVariant() << 0;
        QTest::newRow("number 2") << QVariant(2) << QVariant() << 2;
        // Numbers from JSON reach Qt as doubles, so 2.0 has to mean the same level as the integer
        // 2.
        QTest::newRow("json 2.0") << QVariant(2.0) << QVariant() << 2;
        QTest::newRow("text 3") << QVariant(QStringLiteral("3")) << QVariant() << 3;
        // Numbers above the named levels pass through without being clamped; the colour table
        // below shows what becomes of a 7.
        QTest::newRow("number 7") << QVariant(7) << QVariant() << 7;
        // An absent status hands the decision to the level name, where the word inside the longer
        // name is enough.
        QTest::newRow("absent with 至尊") << QVariant() << QVariant(QStringLiteral("至尊会员")) << 3;
        // A status of 0 doesn't settle the matter: the level name is still read and raises the
        // result to 2.
        QTest::newRow("0 with SVIP name") << QVariant(QStringLiteral("0")) << QVariant(QStringLiteral("SVIP会员")) << 2;
        // Neither the unknown status word nor the plain name points to a level, so the result
        // falls to 0.
        QTest::newRow("word, plain name") << QVariant(QStringLiteral("gold")) << QVariant(QStringLiteral("会员")) << 0;
        QTest::newRow("both absent") << QVariant() << QVariant() << 0;
        QTest::newRow("zhizunvip") << QVariant(QStringLiteral("ZhiZunVip")) << QVariant() << 3;
    }
    void parseVipStatus()
    {
        QFETCH(QVariant, status);
        QFETCH(QVariant, levelName);
        QFETCH(int, level);
        QCOMPARE(VipNameText::parseVipStatus(status, levelName), level);
    }

    void checkIsLiang_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("liang");
        QTest::newRow("number 1") << QVariant(1) << true;
        QTest::newRow("number 1.0") << QVariant(1.0) << true;
        QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << true;
        QTest::newRow("TRUE spaced") << QVariant(QStringLiteral("  TRUE ")) << true;
        QTest::newRow("bool true") << QVariant(true) << true;
        QTest::newRow("number 0") << QVariant(0) << false;
        QTest::newRow("text 0") << QVariant(QStringLiteral("0")) << false;
        QTest::newRow("word") << QVariant(QStringLiteral("yes")) << false;
        // The value isn't tested for being non-zero: 1 and true count, in number, text or bool
        // form, while 2 does not.
        QTest::newRow("number 2") << QVariant(2) << false;
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("empty") << QVariant(QString()) << false;
    }
    void checkIsLiang()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, liang);
        QCOMPARE(VipNameText::checkIsLiang(value), liang);
    }

    void nameColourAndBadges_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("liang");
        QTest::addColumn<bool>("official");
        QTest::addColumn<bool>("show");
        // The colour travels as an int, so the enum needs no registration with Qt's type system to
        // sit in a table column.
        QTest::addColumn<int>("colour");
        QTest::addColumn<QStringList>("badges");
        using C = VipNameText::NameColour;
        // The order of the badges is part of the result: lianghao comes before the level badge.
        QTest::newRow("svip premium") << 2 << true << false << true << int(C::svipGradient)
                                      << QStringList{QStringLiteral("lianghao"), QStringLiteral("svip")};
        // Turning the badges off empties the list but leaves the colour alone, as colourFor isn't
        // told about the show flag.
        QTest::newRow("badges off") << 3 << true << true << false << int(C::supremeGradient) << QStringList{};
        // A level above 3 doesn't fall into the supreme case. It gets the ordinary vip badge, and
        // here the liang flag decides the colour.
        QTest::newRow("level 7") << 7 << true << false << true << int(C::premiumRed)
                                 << QStringList{QStringLiteral("lianghao"), QStringLiteral("vip")};
        // The official flag adds a leading badge only. The gold comes from level 1, since
        // colourFor takes just the level and the liang flag.
        QTest::newRow("official vip") << 1 << false << true << true << int(C::gold)
                                      << QStringList{QStringLiteral("official"), QStringLiteral("vip")};
        QTest::newRow("plain") << 0 << false << false << true << int(C::base) << QStringList{};
    }
    void nameColourAndBadges()
    {
        QFETCH(int, level);
        QFETCH(bool, liang);
        QFETCH(bool, official);
        QFETCH(bool, show);
        QFETCH(int, colour);
        QFETCH(QStringList, badges);
        QCOMPARE(int(VipNameText::colourFor(level, liang)), colour);
        QCOMPARE(VipNameText::badgeTypesFor(level, liang, official, show), badges);
    }

    void gradientNamesPaintInTheirColours_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("svip") << 2 << 1.0;
        QTest::newRow("supreme") << 3 << 1.0;
        QTest::newRow("svip, high density") << 2 << 2.0;
        QTest::newRow("supreme, high density") << 3 << 2.0;
    }
    // Every stop of both gradients has a full channel: blended over white, no
    // glyph pixel may come out dark, and the glyphs stay inside the name's box.
    void gradientNamesPaintInTheirColours()
    {
        QFETCH(int, level);
        QFETCH(qreal, dpr);
        // The buffer is sized in device pixels, 400 by 80 at density 2, while the painter below
        // works in logical ones thanks to setDevicePixelRatio.
        QImage image((QSizeF(200, 40) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::white);
        VipNameText::Options o;
        o.vipLevel = level;
        // Without badges, any pixel that isn't white belongs to a glyph of the name.
        o.showBadges = false;
        o.font = QApplication::font();
        o.font.setPixelSize(15);
        const QRect box(20, 9, 160, 22);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // pixels are read.
            QPainter p(&image);
            VipNameText::paintName(&p, box, QStringLiteral("Anna 林晓"), o, false);
        }
        // The box grows by 2 logical pixels on each side for antialiased edges and is then scaled
        // to device pixels. At density 2, (18, 7, 164 by 26) becomes (36, 14, 328 by 52), which
        // matches the x and y of the loop.
        const QRect inside = QRectF(QRectF(box).adjusted(-2, -2, 2, 2).topLeft() * dpr,
                                    QRectF(box).adjusted(-2, -2, 2, 2).size() * dpr).toRect();
        int inked = 0;
        int vivid = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c == Qt::white)
                    continue;
                QVERIFY2(inside.contains(x, y), qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
                const int high = std::max({c.red(), c.green(), c.blue()});
                const int low = std::min({c.red(), c.green(), c.blue()});
                // Blending towards white can only raise a channel, so even a faint edge pixel
                // keeps a high one. Ink painted in black or dark grey instead of the gradient
                // fails here.
                QVERIFY2(high >= 0xC0, qPrintable(c.name()));
                ++inked;
                // The comparison binds tighter than the assignment, so this adds 1 when the
                // channels lie at least 0x60 apart, which marks real colour as opposed to a pale
                // edge.
                vivid += high - low >= 0x60;
            }
        }
        // Without these two lower bounds a blank image would pass the whole loop. Pixel counts
        // grow with the area, so at density 2 the limits become 240 and 80.
        QVERIFY(inked > 60 * dpr * dpr);
        QVERIFY(vivid > 20 * dpr * dpr);
    }

    void highlightAndBadgeSizes()
    {
        using R = QList<QPair<int, int>>;
        // Each pair is a start and a length. Matching ignores case, so the hits are "An" at 0 and
        // "an" at 4.
        QCOMPARE(VipNameText::highlightRanges(QStringLiteral("AnnaanNA"), QStringLiteral("an")), (R{{0, 2}, {4, 2}}));
        // The search goes on after the end of a hit, so the possible match at 1 overlaps the first
        // and is left out.
        QCOMPARE(VipNameText::highlightRanges(QStringLiteral("aaa"), QStringLiteral("aa")), (R{{0, 2}}));
        // The vip badge has a size of its own and does not shrink to the 14 asked for, unlike the
        // official one below.
        QCOMPARE(UserBadge(QStringLiteral("vip"), 14).sizeHint(), QSize(30, 30));
        // An unknown type takes no room at all, so a row of badges shows no gap for it.
        QCOMPARE(UserBadge(QStringLiteral("nope"), 14).sizeHint(), QSize(0, 0));
        QCOMPARE(UserBadge(QStringLiteral("official"), 14).sizeHint().height(), 14);
        // The bundled pictures are there, in both themes where they differ.
        for (const bool dark : {false, true}) {
            for (const char *type : {"official", "lianghao", "vip", "svip", "zhizunvip"})
                QVERIFY2(QFile::exists(UserBadge::assetFor(QString::fromLatin1(type), dark)), type);
            // Each tab has two pictures, named by the digit and by the digit doubled: tab 3 looks
            // for 3 and 33. The light theme adds a suffix to the name and the dark one does not.
            for (int tab = 1; tab <= 4; ++tab) {
                for (const QString &name : {QString::number(tab), QString::number(tab * 11)})
                    QVERIFY(QFile::exists(QStringLiteral(":/assets/icons/tab/%1%2.png").arg(name, dark ? "" : "_Light")));
            }
        }
    }

    void longPressCopies()
    {
        // The long press is timed by this clock, so the test can stop one millisecond short of the
        // limit without really waiting.
        ManualClock clock;
        QWidget window;
        window.resize(300, 100);
        // The toast needs a window to appear in, so the key is attached before any press.
        ToastUtil::navigatorKey().attach(&window);
        window.show();
        auto *empty = new VipNameText(QString(), {}, &window);
        empty->setGeometry(0, 0, 100, 30);
        empty->show();
        // A known text makes an unwanted copy visible, even one of an empty string.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mousePress(empty, Qt::LeftButton);
        // Held well past the limit, an empty name must neither touch the clipboard nor announce a
        // copy.
        clock.advance(std::chrono::milliseconds(VipNameText::kLongPressMs + 100));
        QTest::mouseRelease(empty, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QVERIFY(!ToastUtil::currentToast());

        auto *name = new VipNameText(QStringLiteral("小明"), {}, &window);
        name->setGeometry(0, 40, 200, 30);
        name->show();
        QTest::mousePress(name, Qt::LeftButton, {}, QPoint(190, 10)); // the empty part counts too
        clock.advance(std::chrono::milliseconds(VipNameText::kLongPressMs - 1));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        // The copy happens when the limit is reached, with the button still down; it does not wait
        // for the release.
        clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("小明"));
        QTest::mouseRelease(name, Qt::LeftButton);
        QCOMPARE(ToastUtil::currentToast()->message(), QStringLiteral("已复制"));
        // The key is shared by the whole process while the window is a local, so it lets go before
        // the window is destroyed.
        ToastUtil::navigatorKey().detach();
    }

    void contactStatus_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("word");
        QTest::newRow("blocked") << true << false << false << QStringLiteral("已拉黑");
        // Both flags are set in this row: busy wins over online.
        QTest::newRow("busy") << false << true << true << QStringLiteral("忙碌");
        QTest::newRow("online") << false << false << true << QStringLiteral("在线");
        QTest::newRow("offline") << false << false << false << QStringLiteral("离线");
    }
    void contactStatus()
    {
        QFETCH(bool, blocked);
        QFETCH(bool, busy);
        QFETCH(bool, online);
        QFETCH(QString, word);
        QCOMPARE(ContactTile::statusWord(blocked, busy, online), word);
    }

    void slidableThresholds_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<double>("offset");
        // Rows of 60 and 70 px enclose the threshold: at 60 the row springs back and at 70 it
        // opens to its full 195.
        QTest::newRow("60 left closes") << -60 << 0.0;
        QTest::newRow("70 left opens") << -70 << -195.0;
        QTest::newRow("right never moves") << 80 << 0.0;
        // The offset is clamped to the width of the actions, so a longer drag leaves no gap behind
        // them.
        QTest::newRow("beyond 195 stops") << -300 << -195.0;
    }
    void slidableThresholds()
    {
        QFETCH(int, dx);
        QFETCH(double, offset);
        Rows r;
        dragRow(r.rows[0], dx);
        QCOMPARE(r.rows[0]->offset(), offset);
        // The shared open-row pointer has to agree with the row's own offset, and to be null when
        // the drag sprang back.
        QCOMPARE(SlidableItem::openRow(), offset != 0 ? r.rows[0] : nullptr);
        // A drag is not a tap, even when it was too short to open the row.
        QCOMPARE(r.taps[0], 0);
    }

    void slidableOneOpenRow()
    {
        Rows r;
        dragRow(r.rows[0], -100);
        QVERIFY(r.rows[0]->isOpen());
        // Starting to drag B closes A at once.
        QTest::mousePress(r.rows[1], Qt::LeftButton, {}, QPoint(300, 30));
        // Ten pixels are enough to count as the start of a drag, and the other row closes then,
        // not at the release.
        sendMove(r.rows[1], QPoint(290, 30));
        QVERIFY(!r.rows[0]->isOpen());
        // Row 1 has moved only 10 px, below the opening threshold, so it springs back and leaves
        // no row open for the next part.
        QTest::mouseRelease(r.rows[1], Qt::LeftButton, {}, QPoint(290, 30));

        dragRow(r.rows[0], -100);
        QVERIFY(r.rows[0]->isOpen());
        // A tap on B closes A only; the next tap runs B's action.
        QTest::mouseClick(r.rows[1], Qt::LeftButton, {}, QPoint(50, 30));
        QVERIFY(!r.rows[0]->isOpen());
        QCOMPARE(r.taps[1], 0);
        QTest::mouseClick(r.rows[1], Qt::LeftButton, {}, QPoint(50, 30));
        QCOMPARE(r.taps[1], 1);

        // A tap on the open row closes it without its action.
        dragRow(r.rows[0], -100);
        QTest::mouseClick(r.rows[0], Qt::LeftButton, {}, QPoint(50, 30));
        QVERIFY(!r.rows[0]->isOpen());
        QCOMPARE(r.taps[0], 0);
    }

    void slidableSecondaryTap()
    {
        Rows r;
        // Only a press is sent, with no release, because the secondary action runs on the press.
        QTest::mousePress(r.rows[0], Qt::RightButton, {}, QPoint(50, 30));
        QCOMPARE(r.secondary[0], 1);
        dragRow(r.rows[0], -100);
        QTest::mousePress(r.rows[0], Qt::RightButton, {}, QPoint(50, 30));
        // On an open row a right press does both: it closes the row and still runs the action,
        // unlike a left tap, which only closes.
        QVERIFY(!r.rows[0]->isOpen());
        QCOMPARE(r.secondary[0], 2);
    }

    void slidableDismissAndDispose()
    {
        Rows r;
        dragRow(r.rows[0], -100);
        // The point is given in global coordinates. A press inside the open row must leave it
        // open, or its uncovered action could never be clicked.
        SlidableItem::checkDismissOnPointerDown(r.rows[0]->mapToGlobal(QPoint(10, 10)));
        QVERIFY(r.rows[0]->isOpen());
        // A press outside the open row, here on its neighbour, closes it.
        SlidableItem::checkDismissOnPointerDown(r.rows[1]->mapToGlobal(QPoint(10, 10)));
        QVERIFY(!r.rows[0]->isOpen());
        QVERIFY(!SlidableItem::openRow());
        dragRow(r.rows[1], -100);
        QCOMPARE(SlidableItem::openRow(), r.rows[1]);
        // Deleting the open row has to clear the shared pointer as well, or openRow() would go on
        // handing out a dead object. The parent widget forgets the child by itself, so it isn't
        // deleted twice.
        delete r.rows[1];
        r.rows[1] = nullptr;
        QVERIFY(!SlidableItem::openRow());
    }

    void folderCounter_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("hasTotal");
        QTest::addColumn<QString>("text");
        QTest::newRow("3 of 10") << 3 << 10 << true << "3/10";
        // A total of 0 is treated as unknown: the text is the count alone and not "3/0".
        QTest::newRow("total 0") << 3 << 0 << true << "3";
        QTest::newRow("nothing") << 0 << 0 << false << "";
    }
    void folderCounter()
    {
        QFETCH(int, count);
        QFETCH(int, total);
        QFETCH(bool, hasTotal);
        QFETCH(QString, text);
        // The two columns stand for one optional: when hasTotal is false, the number in the total
        // column is ignored.
        QCOMPARE(FolderHeader::counterText(count, hasTotal ? std::optional(total) : std::nullopt), text);
    }

    void settingIconAndSwitch()
    {
        // The light suffix goes before the last dot, so the dot in the folder name a.b must not be
        // taken for the start of the extension.
        QCOMPARE(SettingListTile::themedIconPath(QStringLiteral("assets/icons/me/a.b/set.png"), false),
                 QStringLiteral("assets/icons/me/a.b/set_Light.png"));
        QCOMPARE(SettingListTile::themedIconPath(QStringLiteral("assets/icons/me/set.png"), true),
                 QStringLiteral("assets/icons/me/set.png"));
        // Without an extension there is no place for the suffix, and the path comes back
        // unchanged.
        QCOMPARE(SettingListTile::themedIconPath(QStringLiteral("noext"), false), QStringLiteral("noext"));

        // Declared before the tile, so it outlives the tile whose callback refers to it.
        QList<bool> reported;
        SettingsSwitchTile tile(QStringLiteral("声音"), true, [&](bool v) { reported << v; });
        tile.resize(300, 52);
        tile.show();
        QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(20, 20)); // on the title, not the switch
        // The callback reports the value the user asks for, false here, and not the one the tile
        // shows.
        QCOMPARE(reported, QList<bool>{false});
        QVERIFY(tile.value()); // the caller rebuilds it
    }

    void bouncingButton()
    {
        int taps = 0;
        BouncingButton button(new QLabel(QStringLiteral("ok")), [&] { ++taps; });
        button.resize(100, 40);
        button.show();
        QTest::mousePress(&button, Qt::LeftButton);
        // The scale moves in real time with Qt's own driver, so the test polls until it arrives.
        QTRY_COMPARE(button.scale(), BouncingButton::kPressedScale);
        QTest::mouseRelease(&button, Qt::LeftButton);
        QTRY_COMPARE(button.scale(), 1.0);
        QCOMPARE(taps, 1);
        // With no callback the button isn't clickable, so a press must not shrink it.
        BouncingButton still(new QLabel(QStringLiteral("x")));
        still.resize(100, 40);
        still.show();
        // Made only now, because the first button needed the default driver to reach its scales.
        ManualAnimationDriver animations;
        QTest::mousePress(&still, Qt::LeftButton);
        testing::settleEvents(); // a started animation joins the timer a few turns later
        // Twice the press duration in 16 ms steps, so an animation wrongly started by the press
        // would have run to its end and left a smaller scale.
        for (int ms = 0; ms < 2 * BouncingButton::kDurationMs; ms += 16)
            animations.step(16);
        QCOMPARE(still.scale(), 1.0);
    }

    void searchHint()
    {
        QWidget window;
        auto *field = new QLineEdit;
        auto *other = new QLineEdit(&window);
        // The bar is a local with a parent. Being declared after the window, it is destroyed first
        // and removes itself from the window's children, so it isn't deleted twice.
        SearchBarWidget bar(field, {QStringLiteral("搜索"), {}, {}, false, false, true}, &window);
        bar.setGeometry(0, 50, 300, 44);
        window.resize(300, 100);
        window.show();
        // Focus changes take effect only in the active window, so it is made active before the
        // fields are focused.
        QApplication::setActiveWindow(&window);
        QVERIFY(bar.isHintShown());
        field->setFocus();
        QTRY_VERIFY(!bar.isHintShown());
        // Text keeps the hint hidden even after the focus has moved to the other field.
        field->setText(QStringLiteral("a"));
        other->setFocus();
        QTRY_VERIFY(!other->hasFocus() || !field->hasFocus());
        QVERIFY(!bar.isHintShown());
        field->clear();
        // With the field empty and the focus elsewhere, the hint comes back as soon as the text is
        // cleared.
        QVERIFY(bar.isHintShown());
    }

    void scaffoldConstrainsOnDesktop()
    {
        QWidget window;
        auto *body = new QWidget;
        auto *scaffold = new AppScaffold(body, new CustomAppBar(QStringLiteral("设置")), {}, &window);
        window.resize(1400, 700);
        // The window has no layout, so the scaffold has to be resized by hand, here and again
        // after the second resize.
        scaffold->setGeometry(window.rect());
        window.show();
        QCOMPARE(body->width(), AppScaffold::kDesktopBodyWidth);
        window.resize(600, 700);
        scaffold->setGeometry(window.rect());
        // Below the desktop limit the body takes the full width; the limit is a maximum, not a
        // fixed size.
        QCOMPARE(body->width(), 600);
    }

    void refreshIndicator()
    {
        // The header comes without a parent, so the caller owns it, here through a smart pointer.
        std::unique_ptr<BallPulseIndicator> header(AppRefreshIndicator::ballPulseHeader());
        QVERIFY(!header->showsDots());
        header->setPullDistance(30);
        QCOMPARE(header->state(), BallPulseIndicator::State::pulling);
        // Somewhere above 30 and at most at 60 the pull arms the header. The same 60 is used for
        // the screenshot below.
        header->setPullDistance(60);
        QCOMPARE(header->state(), BallPulseIndicator::State::armed);
        header->setState(BallPulseIndicator::State::done);
        QVERIFY(!header->showsDots());
        std::unique_ptr<BallPulseIndicator> footer(AppRefreshIndicator::ballPulseFooter());
        QCOMPARE(footer->infiniteScrollOffset(), 0);
    }

    void avatarFrameHelper()
    {
        // The frames and the lookup counter are kept in static state; resetting them makes the
        // counts below start from zero.
        UserAvatarFrameHelper::resetForTests();
        // Declared before the database, so the database is closed before its directory is removed.
        QTemporaryDir dir;
        AppDatabase db(optionsFor(dir));
        // The helper isn't handed a database and finds it through the installed instance, so this
        // comes before the first lookup.
        AppDatabase::installInstance(&db);
        const auto conversation = [&db](const char *account, const char *peer, const char *frame) {
            SessionEntity row;
            row.userId = QString::fromLatin1(account);
            row.targetId = QString::fromLatin1(peer);
            row.sessionId = QStringLiteral("p2p_%1_%2").arg(row.userId, QString::fromLatin1(peer));
            row.avatarAccessory = QString::fromLatin1(frame);
            // Waiting for each save makes sure that the row is stored before any lookup can ask
            // for it.
            await(db.saveSession(row));
        };
        conversation("1", "7", "https://img.example/frame7.png");
        conversation("2", "9", "https://img.example/frame9.png");
        const QString me = QStringLiteral("1");

        // Hold the worker so that the first lookup is still running when the second starts.
        auto gate = std::make_shared<QSemaphore>(0);
        // The job blocks the worker until the gate opens, so lookups queued behind it can't finish
        // early. It holds its own share of the semaphore, which therefore lives until the job is
        // done.
        auto held = db.worker().run([gate](SqlConnection &) { gate->acquire(); });
        auto first = UserAvatarFrameHelper::fetchAndCacheAccessory(me, QStringLiteral("7"));
        auto second = UserAvatarFrameHelper::fetchAndCacheAccessory(me, QStringLiteral("7"));
        // Opened only after both lookups have started. Any earlier, the first might be finished
        // and the second would find a cached frame.
        gate->release();
        await(std::move(held));
        QCOMPARE(await(std::move(second)), std::nullopt); // the second does not wait
        QCOMPARE(await(std::move(first)), std::optional<QString>(QStringLiteral("https://img.example/frame7.png")));
        QCOMPARE(await(UserAvatarFrameHelper::fetchAndCacheAccessory(me, QStringLiteral("7"))),
                 std::optional<QString>(QStringLiteral("https://img.example/frame7.png")));
        // Three calls, one lookup: the second gave up while the first was running, and the third
        // was answered from the cache.
        QCOMPARE(UserAvatarFrameHelper::lookups(), 1);

        // Another account's conversation is not the signed-in user's to read.
        QCOMPARE(await(UserAvatarFrameHelper::fetchAndCacheAccessory(me, QStringLiteral("9"))), std::nullopt);
        // Peer 9 has a stored frame, but under account 2. The query is made for account 1 and
        // finds nothing, yet it still counts as a lookup.
        QCOMPARE(UserAvatarFrameHelper::lookups(), 2);
        // Signed out: nothing is asked.
        QCOMPARE(await(UserAvatarFrameHelper::fetchAndCacheAccessory(QString(), QStringLiteral("7"))), std::nullopt);
        // An empty account returns before the counter is touched, so it stays at 2.
        QCOMPARE(UserAvatarFrameHelper::lookups(), 2);

        QCOMPARE(await(UserAvatarFrameHelper::fetchAndCacheAccessory(me, QStringLiteral("8"))), std::nullopt);
        // A lookup that found nothing leaves no frame behind for this peer.
        QCOMPARE(UserAvatarFrameHelper::getAccessory(QStringLiteral("8")), std::nullopt);
        // Setting a frame by hand makes it readable at once, although no session for peer 8 exists
        // in the database.
        UserAvatarFrameHelper::setAccessory(QStringLiteral("8"), QStringLiteral("https://img.example/f8.png"));
        QCOMPARE(UserAvatarFrameHelper::getAccessory(QStringLiteral("8")),
                 std::optional<QString>(QStringLiteral("https://img.example/f8.png")));
        QCOMPARE(UserAvatarFrameHelper::getAccessory(QString()), std::nullopt);
        // The worker has to be idle before the instance is withdrawn and the local database is
        // destroyed.
        settle(db.worker());
        AppDatabase::installInstance(nullptr);
    }

    void overlayLayerKinds()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        OverlayLayer *layer = OverlayLayer::of(&window);
        // A window has one layer: asking again returns the same object, so entries from different
        // callers stack in one place.
        QCOMPARE(OverlayLayer::of(&window), layer);
        QVERIFY(!layer->isVisible());
        OverlayEntry *cover = layer->showCover(new QLabel(QStringLiteral("加载中")));
        QTest::mouseClick(cover, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!cover->isClosed()); // the loading cover ignores clicks
        OverlayEntry *sheet = layer->showSheet(new QLabel(QStringLiteral("sheet")), 200);
        // The sheet sits at the bottom over the full width: 600 minus 200 puts its top at 400.
        QCOMPARE(sheet->cardGeometry(), QRect(0, 400, 800, 200));
        // The whole sheet takes clicks, not only the strip under its rounded top.
        QTRY_COMPARE(sheet->card()->size(), QSize(800, 200));
        QVERIFY(sheet->card()->mask().contains(QPoint(400, 150)));
        // Two pixels from the lower left corner the mask still takes clicks, so the bottom corners
        // are not cut round.
        QVERIFY(sheet->card()->mask().contains(QPoint(2, 198)));
        QCOMPARE(layer->topEntry(), sheet);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(sheet->isClosed());
        // Escape closes only the entry that received it, and the cover below becomes the top one
        // again.
        QCOMPARE(layer->topEntry(), cover);
        window.resize(1000, 700);
        // The layer follows its window's size without any call from the test.
        QCOMPARE(layer->geometry(), QRect(0, 0, 1000, 700));
        cover->close(7);
        // The layer hides once its last entry is gone. The check polls because this need not
        // happen inside close().
        QTRY_VERIFY(!layer->isVisible());
    }

    void screenshots()
    {
        for (const bool dark : {false, true}) {
            // The theme is applied before the widgets are built, so both runs construct them under
            // the colours they are drawn in.
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            QWidget sheet;
            sheet.setAutoFillBackground(true);
            auto *column = new QVBoxLayout(&sheet);
            auto *avatars = new QWidget;
            auto *avatarRow = new QHBoxLayout(avatars);
            avatarRow->addWidget(new AvatarWidget(QString(), QString(), QStringLiteral("alice"), 48));
            avatarRow->addWidget(new OrvaneAvatar(QString(), QString(), 48, QStringLiteral("群"), true));
            avatarRow->addWidget(new OrvaneAvatar(QString(), QString(), 48, QString(), false));
            avatarRow->addWidget(new OnlineStatusBadge(new OrvaneAvatar(QString(), QString(), 48, QStringLiteral("B"), false),
                                                       false, true, false, 12, 2));
            avatarRow->addWidget(new OrvaneCachedImage(QString(), 64, 48, OrvaneCachedImage::Fit::cover, 8));
            avatarRow->addStretch(1);
            column->addWidget(new CustomAppBar(QStringLiteral("设置")));
            column->addWidget(avatars);
            for (int level : {0, 1, 2, 3}) {
                VipNameText::Options o;
                o.vipLevel = level;
                // Only the level 0 name is marked as liang, so that case gets a picture without a
                // level colour in its way.
                o.isLiang = level == 0;
                o.showBadges = true;
                // Matches twice in each name, at the start of the first word and inside the
                // second, so the highlight shows over every level's colour.
                o.highlight = QStringLiteral("an");
                QFont f = sheet.font();
                f.setPixelSize(16);
                o.font = f;
                column->addWidget(new VipNameText(QStringLiteral("Anna Tanaka %1").arg(level), o));
            }
            ContactTile::Data d;
            d.name = QStringLiteral("小明");
            d.isOnline = true;
            d.detail = QStringLiteral("ID: 88888");
            d.isSelected = true;
            d.vipLevel = 2;
            column->addWidget(new ContactTile(d, {}));
            // The same data is changed and used again: the second tile keeps the detail text and
            // level 2 and differs only in the fields set here.
            d.isSelected = false;
            d.isOnline = false;
            d.isBusy = true;
            d.name = QStringLiteral("李雷");
            column->addWidget(new ContactTile(d, {}));
            column->addWidget(new FolderHeader(QStringLiteral("我的好友"), 3, 10, true, {}));
            column->addWidget(new FolderHeader(QStringLiteral("同事"), 2, std::nullopt, false, {}));
            column->addWidget(new SettingsSection({new SettingListTile(QStringLiteral("账号与安全"), {}),
                                                    new SettingsSwitchTile(QStringLiteral("新消息提示音"), true, {}),
                                                    new SettingsSwitchTile(QStringLiteral("震动"), false, {})}));
            column->addWidget(new SearchBarWidget(new QLineEdit, {QStringLiteral("搜索"), {}, {}, true, true, true}));
            column->addWidget(new ShimmerWidget(200, 16, ShimmerWidget::Shape::rounded));
            auto *indicator = AppRefreshIndicator::ballPulseHeader();
            // A fresh header shows no dots, so it is pulled to the armed state to put something in
            // the picture.
            indicator->setPullDistance(60);
            indicator->setMinimumHeight(40);
            column->addWidget(indicator);
            auto *empty = new DesktopEmptyPanel(QString(), QStringLiteral("暂无内容"),
                                                QStringLiteral("在左侧选择一项查看其内容"));
            empty->setMinimumHeight(220);
            column->addWidget(empty);
            sheet.resize(420, 1160);
            sheet.show();
            // Pending layout and paint events run first, so the picture shows the finished
            // arrangement.
            QApplication::processEvents();
            saveShot(&sheet, QStringLiteral("shared_controls_%1").arg(dark ? "dark" : "light"));

            QWidget window;
            window.resize(1100, 700);
            window.setAutoFillBackground(true);
            window.show();
            // A second window of its own keeps the dialog and its layer out of the column picture
            // saved above.
            OverlayLayer::of(&window)->showDialog(new QLabel(QStringLiteral("dialog")), QSize(420, 560));
            QApplication::processEvents();
            saveShot(&window, QStringLiteral("overlay_dialog_%1").arg(dark ? "dark" : "light"));
        }
    }
    // The ticking spinner moves only with the app's clock, and a hidden one holds no timer.
    void steppingSpinnerFollowsTheClock()
    {
        // Made before the spinner, so that the spinner's timer lands on this clock and can be
        // counted and driven.
        ManualClock clock;
        QWidget host;
        host.resize(80, 80);
        auto *spinner = new Spinner(Spinner::stepping(), &host);
        spinner->resize(host.size());
        // Counted while the spinner is still hidden; measuring the difference keeps the test
        // independent of any other timers on the clock.
        const int idle = clock.activeTimers();
        host.show();
        QCOMPARE(clock.activeTimers(), idle + 1);
        const QImage first = spinner->grab().toImage();
        QTest::qWait(60); // real time past one 50 ms step: a spinner on a Qt timer would have moved
        QCOMPARE(spinner->grab().toImage(), first);
        clock.advance(std::chrono::milliseconds(50));
        const QImage second = spinner->grab().toImage();
        QVERIFY(second != first);
        // Twelve steps of 30 degrees are one full turn.
        clock.advance(std::chrono::milliseconds(11 * 50));
        // One step above and eleven here make twelve, or 360 degrees, and the picture has to match
        // the first exactly, with no drift from rounding.
        QCOMPARE(spinner->grab().toImage(), first);
        host.hide();
        QCOMPARE(clock.activeTimers(), idle);
        // Time that passes while hidden must not turn the spinner: shown again, it carries on from
        // the same picture.
        clock.advance(std::chrono::milliseconds(50));
        host.show();
        QCOMPARE(spinner->grab().toImage(), first);
    }
};

// Supplies main() with an application object for the widgets. The moc output is included below it
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestSharedControls)
#include "test_shared_controls.moc"
