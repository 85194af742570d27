// The moments feed in the running client on a virtual X display against the demo service: the
// feed opens from the discover tab in the desktop pane; the newest post is liked, commented on,
// a comment of a friend's is answered and the user's own comment deleted; its picture opens in
// the gallery and a video post's cover in the player; the author's avatar opens the profile
// route's card. On a narrow window the feed opens as a page and the wheel scrolls through all its
// posts, paging them in. Photographed in each theme: the header expanded and collapsed, a tile
// of each media kind, the comment bar.
#include "demo/demo_world.h"
#include "e2e_themes.h"
#include "e2e_two_clients.h"

#include <QGuiApplication>
#include <QTest>

namespace {

constexpr int kNarrowWidth = 560;
// The feed entry, the first card below the discover tab's header, from the list column's top left.
const QPoint kFeedEntry(160, 90);

// Fixed sizes of a post tile, from its top left: the avatar, the one text line, the picture.
const QPoint kAvatarInTile(16, 14);
constexpr int kNameAndGap = 22 + 6;
constexpr int kTextLine = 21;
constexpr int kMediaGap = 8;
const QSize kSinglePicture(160, 200);
constexpr int kActionGap = 4;
constexpr int kActionHeight = 36;
constexpr int kColumnLeft = 62;
// The likers and comments box: its padding, a row of likers, the divider's gaps, a comment row.
constexpr int kBoxGap = 4;
constexpr int kBoxPad = 10;
constexpr int kLikerRow = 28;
constexpr int kDividerGaps = 16;
constexpr int kCommentRow = 52;

// The more chip and the open pill, in each theme.
constexpr QRgb kChipLight = 0xeef0f5;
constexpr QRgb kChipDark = 0x2e3047;
constexpr QRgb kPill = 0x333548;

// The top left of the first stretch of a colour, reading rows from the top: a tile's avatar is
// the first of its author's colour, above the same face among the comments.
std::optional<QPoint> firstBlob(const QImage &shot, const QRect &area, QRgb colour, int minRow = 12)
{
    const QRect r = area.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        int count = 0;
        int left = r.right();
        for (int x = r.left(); x <= r.right(); ++x) {
            if ((shot.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) {
                ++count;
                left = std::min(left, x);
            }
        }
        if (count >= minRow) {
            // The rounded corner starts the top row a little right of the square's edge.
            int edge = left;
            for (int yy = y; yy < y + 12 && yy <= r.bottom(); ++yy)
                for (int x = r.left(); x < edge; ++x)
                    if ((shot.pixel(x, yy) & 0xffffff) == (colour & 0xffffff))
                        edge = x;
            return QPoint(edge, y);
        }
    }
    return std::nullopt;
}

} // namespace

class TestZorvinE2e final : public QObject {
    Q_OBJECT
public:
    explicit TestZorvinE2e(bool switchTheme)
        : _switchTheme(switchTheme)
    {
    }

private:
    bool _switchTheme;
    e2e::Service _service;
    e2e::Client _client;
    e2e::Window _window;
    QString _theme;
    // The newest post's tile, from the avatar of its author.
    QPoint _tile;

    void save(const QString &step)
    {
        QVERIFY2(e2e::saveScreen(QStringLiteral("e2e_zorvin_") + _theme + QLatin1Char('_') + step), qPrintable(step));
    }

    [[nodiscard]] QRect column() const { return e2e::paneColumn(_window); }

    [[nodiscard]] static const demo::Post &newest() { return demo::world().posts.first(); }
    [[nodiscard]] static QRgb faceOf(qint64 person)
    {
        for (const demo::Person &p : demo::world().friends)
            if (p.id == person)
                return p.colour;
        return demo::world().self.colour;
    }
    [[nodiscard]] QByteArray selfId() const { return QByteArray::number(demo::world().self.id); }

    // The tile of the newest post, found by its author's face.
    bool findNewestTile()
    {
        std::optional<QPoint> avatar;
        const bool found = QTest::qWaitFor(
            [&] { return (avatar = firstBlob(e2e::grabScreen(), column().adjusted(0, 56, 0, 0), faceOf(newest().authorId))).has_value(); }, 15000);
        if (found)
            _tile = *avatar - kAvatarInTile;
        return found;
    }

    [[nodiscard]] QRect picture() const
    {
        return QRect(_tile + QPoint(kColumnLeft, kAvatarInTile.y() + kNameAndGap + kTextLine + kMediaGap), kSinglePicture);
    }
    [[nodiscard]] QRect actionRow() const
    {
        return QRect(picture().left(), picture().bottom() + 1 + kActionGap, column().right() - picture().left(), kActionHeight);
    }
    // The centre of comment row i of the newest post (likers shown above them).
    [[nodiscard]] QPoint commentRow(int i) const
    {
        const int top = actionRow().bottom() + 1 + kBoxGap + kBoxPad + kLikerRow + kDividerGaps;
        return QPoint(picture().left() + 140, top + i * kCommentRow + kCommentRow / 2);
    }

    void openPill()
    {
        const QRgb chip = _theme == QLatin1String("dark") ? kChipDark : kChipLight;
        std::optional<QPoint> more;
        QTRY_VERIFY_WITH_TIMEOUT((more = e2e::colourIn(e2e::grabScreen(), actionRow(), chip, 60)).has_value(), 5000);
        e2e::click(*more);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), actionRow(), kPill) > 3000, 3000);
        QTest::qWait(300);
    }
    [[nodiscard]] QPoint pillHalf(bool like) const
    {
        const std::optional<QPoint> pill = e2e::colourIn(e2e::grabScreen(), actionRow(), kPill, 400);
        return pill ? *pill + QPoint(like ? -37 : 37, 0) : QPoint();
    }

    // The comment bar's "发送", at the bottom right of the column.
    [[nodiscard]] QPoint sendButton() const { return QPoint(column().right() - 12 - 40, column().bottom() - 26); }

    void send(const QString &text)
    {
        QTest::qWait(300);
        e2e::typeText(text);
        QTest::qWait(200);
        e2e::click(sendButton());
    }

    // Notches of the wheel over the feed; down for positive.
    void wheel(int notches)
    {
        e2e::wheel(column().center(), notches);
        QTest::qWait(500);
    }

    // "确定" of the window's confirm dialog: the card's bottom found below the window's centre.
    void confirmDialog()
    {
        QTest::qWait(500);
        const QImage shot = e2e::grabScreen();
        const QPoint centre = _window.geometry.center();
        const QPoint probe(centre.x() - 150, centre.y());
        const QRgb card = shot.pixel(probe) & 0xffffff;
        int bottom = probe.y();
        while (bottom < _window.geometry.bottom() && (shot.pixel(probe.x(), bottom + 1) & 0xffffff) == card)
            ++bottom;
        e2e::click(QPoint(centre.x() + 76, bottom - 46));
    }

private slots:
    void initTestCase()
    {
        e2e::startAtTheList(_service, _client, QStringLiteral("e2e-zorvin"), _switchTheme, _window, _theme);
    }

    void cleanupTestCase() { _service.stop(); }

    // The discover tab's feed entry opens the feed in the pane, under the signed-in user's header.
    void feedOpensInThePane()
    {
        e2e::click(e2e::railItem(_window, 2).center());
        QTest::qWait(500);
        e2e::click(e2e::listColumn(_window).topLeft() + kFeedEntry);
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("MOMENTS_PAGE " + selfId() + " 1"), _service.out.all().constData(), 10000);
        QVERIFY(findNewestTile());
        QTest::qWait(800);
        save(QStringLiteral("header_expanded"));
    }

    // Like (the user already likes it: the tap takes the like back), comment, answer a friend, delete.
    void likeCommentReplyAndDelete()
    {
        const QByteArray post = QByteArray::number(newest().id);
        openPill();
        save(QStringLiteral("pill"));
        e2e::click(pillHalf(true));
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("POST_LIKED " + post + " 0"), _service.out.all().constData(), 5000);
        QTest::qWait(500);

        openPill();
        e2e::click(pillHalf(false));
        QTest::qWait(400);
        save(QStringLiteral("comment_bar"));
        send(QStringLiteral("zhen mei"));
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.all().contains("COMMENT_ADDED " + post), _service.out.all().constData(), 5000);
        QTest::qWait(600);

        // The comments sit below the window's edge: two notches down bring them up.
        wheel(2);
        QVERIFY(findNewestTile());
        save(QStringLiteral("tile_picture"));

        // A friend's comment answers; the reply goes to the end of the list.
        e2e::click(commentRow(0));
        QTest::qWait(400);
        save(QStringLiteral("reply_bar"));
        send(QStringLiteral("jiang bian"));
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.all().count("COMMENT_ADDED " + post) == 2, 5000);
        QTest::qWait(600);

        // The user's own comment, after the demo's comments on the post (their replies are nested
        // under them and not listed), asks to be deleted.
        const int onThePost = int(std::count_if(newest().comments.begin(), newest().comments.end(),
                                                [](const demo::PostComment &c) { return c.replyTo == 0; }));
        e2e::click(commentRow(onThePost));
        confirmDialog();
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.all().contains("COMMENT_DELETED"), _service.out.all().constData(), 5000);
        QTest::qWait(500);
    }

    // The picture opens in the full-screen gallery; a tap closes it.
    void pictureOpensTheGallery()
    {
        QVERIFY(findNewestTile());
        // The gallery's black ground shows above the picture, fitted to the window's width.
        const QRect top(_window.geometry.topLeft(), QSize(_window.geometry.width(), 12));
        e2e::click(picture().center());
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), top, 0x000000) > top.width() * 10, 5000);
        QTest::qWait(500);
        save(QStringLiteral("gallery"));
        e2e::click(_window.geometry.center());
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), top, 0x000000) < top.width(), 5000);
        QTest::qWait(400);
    }

    // The author's avatar opens the profile page, on the desktop as a card over the window;
    // Escape closes it.
    void avatarOpensTheProfile()
    {
        QVERIFY(findNewestTile());
        const QRgb face = faceOf(newest().authorId);
        e2e::click(_tile + kAvatarInTile + QPoint(18, 18));
        // The profile card beside the avatar: the author's face, 80 square, far more of it than the tile shows.
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), _window.geometry, face) > 5000, 8000);
        QTest::qWait(500);
        save(QStringLiteral("profile_route"));
        e2e::keys({QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), _window.geometry, face) < 5000, 5000);
        QVERIFY(findNewestTile());
        QTest::qWait(400);
    }

    // A video post further down shows its clip's poster; a tap opens the player.
    void videoOpensThePlayer()
    {
        const QRgb ground = demo::world().clips.first().ground;
        std::optional<QPoint> cover;
        for (int i = 0; i < 60 && !(cover = e2e::colourIn(e2e::grabScreen(), column().adjusted(0, 80, 0, -40), ground, 3000)); ++i)
            wheel(1);
        QVERIFY(cover);
        QTest::qWait(500);
        save(QStringLiteral("tile_video"));
        e2e::click(*cover);
        QTRY_VERIFY_WITH_TIMEOUT(!e2e::dialogWindowOf(_client.process.processId()).isEmpty()
                                     || e2e::countColour(e2e::grabScreen(), _window.geometry, ground) > 20000,
                                 8000);
        QTest::qWait(800);
        save(QStringLiteral("video"));
        e2e::keys({QStringLiteral("Escape")});
        QTest::qWait(600);
    }

    // On a narrow window the feed is a page; the wheel runs through every post, paging them in.
    void narrowFeedPagesIn()
    {
        e2e::click(e2e::railItem(_window, 0).center());
        QTest::qWait(500);
        const e2e::Window wide = _window;
        e2e::resize(_window, QSize(kNarrowWidth, _window.geometry.height()));
        const auto widthNow = [this] {
            const std::optional<e2e::Window> w = _client.window();
            return w ? w->geometry.width() : 0;
        };
        QTRY_COMPARE_WITH_TIMEOUT(widthNow(), kNarrowWidth, 5000);
        const std::optional<e2e::Window> shown = _client.window();
        QVERIFY(shown);
        const e2e::Window narrow = *shown;
        QTest::qWait(800);
        // The discover tab of the narrow bar, then its feed entry.
        const QRect g = narrow.geometry;
        e2e::click(QPoint(g.left() + g.width() * 5 / 8, g.bottom() - 40));
        QTest::qWait(600);
        const qsizetype pagesBefore = _service.out.all().count("MOMENTS_PAGE " + selfId() + " 1");
        e2e::click(QPoint(g.left() + 160, g.top() + 90));
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.all().count("MOMENTS_PAGE " + selfId() + " 1") > pagesBefore, 10000);
        QTest::qWait(800);
        save(QStringLiteral("narrow_header_expanded"));

        const int pages = int((demo::world().posts.size() + 14) / 15);
        const QPoint wheelAt = g.center();
        for (int i = 0; i < 400 && !_service.out.has("MOMENTS_PAGE " + selfId() + ' ' + QByteArray::number(pages)); ++i) {
            e2e::xdotool({QStringLiteral("mousemove"), QString::number(wheelAt.x()), QString::number(wheelAt.y()),
                          QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("--delay"),
                          QStringLiteral("15"), QStringLiteral("5")});
            QTest::qWait(60);
        }
        QVERIFY2(_service.out.has("MOMENTS_PAGE " + selfId() + ' ' + QByteArray::number(pages)), _service.out.all().constData());
        QTest::qWait(800);
        save(QStringLiteral("narrow_header_collapsed"));

        e2e::resize(_window, wide.geometry.size());
        QTRY_COMPARE_WITH_TIMEOUT(widthNow(), wide.geometry.width(), 5000);
        QTest::qWait(800);
    }
};

int main(int argc, char *argv[])
{
    return e2e::runInBothThemes<TestZorvinE2e>(argc, argv);
}

#include "test_zorvin_e2e.moc"
