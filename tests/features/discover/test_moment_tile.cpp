/*
 * Covers a moment tile from its rules up to its mouse handling. The first tests call plain
 * functions that decide the media kind, the cover, the grid, reply names, ownership and route
 * locations, mostly from data tables. The next ones check how long text folds. The rest bind a
 * post into a tile, click at positions taken from the tile's own layout and watch the signals. A
 * tile's height is computed from the same input it is bound to, so measuring and layout must
 * agree.
 */
#include "features/discover/models/moment_tile_rules.h"
#include "features/discover/widgets/expandable_moment_text.h"
#include "features/discover/widgets/full_screen_gallery.h"
#include "features/discover/widgets/moment_tile.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace MomentTileRules;

namespace {

// The default superior id "0" means a comment on the post itself; another id names the comment
// being answered. discussText is left unset.
PosterComment comment(const QString &id, const QString &by, const QString &name, const QString &superior = QStringLiteral("0"),
                      QList<PosterComment> children = {})
{
    PosterComment c;
    c.id = id;
    c.discussantId = by;
    c.nickName = name;
    c.superiorId = superior;
    c.children = std::move(children);
    return c;
}

const QString kMe = QStringLiteral("100");

// Joins the image addresses with commas, while videoAndItsCover() stores them as a JSON array, so
// the tests use both forms of this field. Without images the field is an empty string.
PosterDTO postBy(const QString &author, QStringList images = {}, const QString &video = {})
{
    PosterDTO p;
    p.id = QStringLiteral("p1");
    p.posterId = author;
    p.nickName = QStringLiteral("作者");
    p.invitationText = QStringLiteral("今天天气不错");
    p.invitationVideo = video;
    p.invitationVp = images.join(QLatin1Char(','));
    p.createTime = QStringLiteral("2026-12-30 10:00:00");
    return p;
}

// A tile bound and shown at a phone's width.
struct TileFixture {
    MomentTile tile;
    // The tile gets the height measured for the same input, width and font, as a list would give
    // it. Shown at another height, its layout would not match its geometry.
    explicit TileFixture(const MomentTileInput &input)
    {
        tile.bind(input);
        tile.resize(400, MomentTile::heightFor(input, 400, tile.font()));
        tile.show();
    }
    // Positions are in the tile's own coordinates, so rectangles from layout() can be used
    // directly.
    void click(const QPoint &at) { QTest::mouseClick(&tile, Qt::LeftButton, {}, at); }
};

// Sets kMe as the viewer, so postBy(kMe) gives an own post and other authors give someone else's.
MomentTileInput inputOf(PosterDTO post, bool menuOpen = false)
{
    MomentTileInput in;
    in.post = std::move(post);
    in.currentUserId = kMe;
    in.isMenuOpen = menuOpen;
    return in;
}

} // namespace

class TestMomentTile final : public QObject {
    Q_OBJECT

private slots:
    void videoAndItsCover_data()
    {
        QTest::addColumn<QString>("video");
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<int>("media");
        QTest::addColumn<QString>("cover");
        const QString clip = QStringLiteral("https://cdn.example/v.mp4");
        // The media kind is stored as an int, which spares the enum a meta type. With a video
        // present the pictures are no longer a grid: the first one serves as the cover.
        QTest::newRow("video and three images: the first is the cover")
            << clip << QStringList{"https://cdn.example/1.jpg", "https://cdn.example/2.jpg", "https://cdn.example/3.jpg"}
            << int(Media::video) << "https://cdn.example/1.jpg";
        QTest::newRow("web video without images: the snapshot")
            << clip << QStringList{} << int(Media::video) << clip + QLatin1String(kSnapshotQuery);
        // A bare file name is not a web address, so no snapshot can be asked for and the cover
        // stays empty.
        QTest::newRow("other video without images: the film box") << "v.mp4" << QStringList{} << int(Media::video) << "";
        // An image that is itself a snapshot request and already names a width is passed through
        // unchanged.
        QTest::newRow("snapshot cover with a width kept")
            << clip << QStringList{"https://cdn.example/v.mp4?x-oss-process=video/snapshot,t_1,w_640"} << int(Media::video)
            << "https://cdn.example/v.mp4?x-oss-process=video/snapshot,t_1,w_640";
        // Without a width, ",w_1080,m_fast" is added to the snapshot request.
        QTest::newRow("snapshot cover gets a width")
            << clip << QStringList{"https://cdn.example/v.mp4?x-oss-process=video/snapshot,t_1"} << int(Media::video)
            << "https://cdn.example/v.mp4?x-oss-process=video/snapshot,t_1,w_1080,m_fast";
        QTest::newRow("pictures only") << "" << QStringList{"a.jpg"} << int(Media::images) << "";
        QTest::newRow("nothing") << "" << QStringList{} << int(Media::none) << "";
    }
    void videoAndItsCover()
    {
        QFETCH(QString, video);
        QFETCH(QStringList, images);
        QFETCH(int, media);
        QFETCH(QString, cover);
        PosterDTO post;
        post.invitationVideo = video;
        post.invitationVp = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(images)).toJson(QJsonDocument::Compact));
        QCOMPARE(int(mediaOf(post)), media);
        // The cover rule is asked for posts with a video; the other rows leave that column empty.
        if (mediaOf(post) == Media::video)
            QCOMPARE(videoCover(video, images.value(0)), cover);
    }

    void gridByCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QSize>("size");
        // 300 across: three cells of 96 or two of 147, 6 apart.
        QTest::newRow("1") << 1 << 1 << QSize(160, 200);
        // Two pictures still use three columns, so the block keeps the full width of 300 with its
        // last cell empty.
        QTest::newRow("2") << 2 << 3 << QSize(300, 96);
        QTest::newRow("3") << 3 << 3 << QSize(300, 96);
        // Four pictures make a square of two by two: 2 * 147 + 6 = 300 each way.
        QTest::newRow("4") << 4 << 2 << QSize(300, 300);
        // Five need two rows of three columns: 2 * 96 + 6 = 198.
        QTest::newRow("5") << 5 << 3 << QSize(300, 198);
        QTest::newRow("10: four rows") << 10 << 3 << QSize(300, 4 * 96 + 3 * 6);
    }
    void gridByCount()
    {
        QFETCH(int, count);
        QFETCH(int, columns);
        QFETCH(QSize, size);
        QCOMPARE(gridColumns(count), columns);
        QCOMPARE(gridSize(count, 300), size);
    }

    void replyTargets_data()
    {
        QTest::addColumn<QString>("superiorId");
        QTest::addColumn<QString>("name");
        QTest::newRow("on the post") << "0" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("a listed comment") << "11" << "Alice";
        // This comment lies two levels below a listed one, so the search has to go down through
        // the replies of replies.
        QTest::newRow("nested in another's replies") << "31" << "Carol";
        // The comment answered is no longer in the tree, so there is no name to show.
        QTest::newRow("gone") << "99" << "";
    }
    void replyTargets()
    {
        QFETCH(QString, superiorId);
        QFETCH(QString, name);
        const QList<PosterComment> comments{
            comment("11", "7", "Alice"),
            comment("12", "8", "Bob", "11", {comment("21", "9", "Dan", "12", {comment("31", "10", "Carol", "21")})}),
        };
        // value_or() turns a missing name into an empty string, which lets one text column
        // describe both outcomes.
        QCOMPARE(replyTargetName(comments, superiorId).value_or(QString()), name);
    }

    void ownershipAndTaps_data()
    {
        QTest::addColumn<QString>("poster");
        QTest::addColumn<QString>("commenter");
        QTest::addColumn<QString>("me");
        QTest::addColumn<bool>("deleteIcon");
        QTest::addColumn<int>("tap");
        // Owning the post allows deleting the post, but a tap on another user's comment still
        // replies to it.
        QTest::newRow("own post, another's comment") << "5" << "6" << "5" << true << int(CommentTap::reply);
        QTest::newRow("own post, own comment") << "5" << "5" << "5" << true << int(CommentTap::deleteOwn);
        QTest::newRow("another's post, own comment") << "6" << "5" << "5" << false << int(CommentTap::deleteOwn);
        // Two empty ids are equal as strings, yet they must not count as ownership: no delete
        // icon, and a tap replies.
        QTest::newRow("signed out, empty ids") << "" << "" << "" << false << int(CommentTap::reply);
    }
    void ownershipAndTaps()
    {
        QFETCH(QString, poster);
        QFETCH(QString, commenter);
        QFETCH(QString, me);
        QFETCH(bool, deleteIcon);
        QFETCH(int, tap);
        PosterDTO post;
        post.posterId = poster;
        QCOMPARE(showsDelete(post, me), deleteIcon);
        QCOMPARE(int(commentTapOf(comment("1", commenter, "x"), me)), tap);
    }

    void officialByIdOnly()
    {
        PosterDTO post;
        // This id alone makes the post official. With another id, names that sound official change
        // nothing.
        post.posterId = QStringLiteral("2");
        post.nickName = QStringLiteral("anyone");
        QVERIFY(isOfficial(post));
        post.posterId = QStringLiteral("9");
        for (const QString &name : {QStringLiteral("官方客服"), QStringLiteral("Orvane团队")}) {
            post.nickName = name;
            QVERIFY(!isOfficial(post));
        }
    }

    void profileLocations_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("location");
        QTest::newRow("a friend") << "7" << "/user_profile?id=7&isSelf=false";
        QTest::newRow("oneself") << "5" << "/user_profile?id=5&isSelf=true";
        // Such an id is refused and not encoded. Pasted into the location, it would bring a second
        // isSelf key that contradicts the real one.
        QTest::newRow("an id that adds a key") << "7&isSelf=true" << "";
        // An id with a space around it is refused too; it is not trimmed into a valid one.
        QTest::newRow("blank around") << " 7" << "";
        QTest::newRow("none") << "" << "";
    }
    void profileLocations()
    {
        QFETCH(QString, userId);
        QFETCH(QString, location);
        QCOMPARE(profileLocation(userId, QStringLiteral("5")).value_or(QString()), location);
    }

    void videoLocationEncodesTheAddress()
    {
        // The whole address is encoded, including its own "?" and "&". Otherwise "b=2" would be
        // read as a key of the player's route and be lost from the address.
        QCOMPARE(videoPlayerLocation(QStringLiteral("https://cdn.example/v.mp4?a=1&b=2")),
                 QStringLiteral("/video_player?url=https%3A%2F%2Fcdn.example%2Fv.mp4%3Fa%3D1%26b%3D2"));
    }

    void foldsAfterFourLines_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("toggle");
        QTest::newRow("empty") << 0 << "";
        QTest::newRow("one") << 1 << "";
        // Four lines is the last count shown in full; the fifth brings the toggle.
        QTest::newRow("exactly four") << 4 << "";
        QTest::newRow("five") << 5 << "全文";
        QTest::newRow("twelve") << 12 << "全文";
    }
    void foldsAfterFourLines()
    {
        QFETCH(int, lines);
        QFETCH(QString, toggle);
        QStringList text;
        // Joined by line breaks, i lines of short text give exactly that many at a width of 300.
        // For 0 the text is empty and counts as no line.
        for (int i = 0; i < lines; ++i)
            text << QStringLiteral("第%1行").arg(i + 1);
        ExpandableMomentText view(text.join(QLatin1Char('\n')));
        view.resize(300, 10);
        QCOMPARE(view.lineCount(300), lines);
        QCOMPARE(view.toggleText(), toggle);
        // The height of one line in whole pixels, rounded as a product of font size and line
        // factor.
        const int step = int(std::lround(ExpandableMomentText::kFontPixels * ExpandableMomentText::kLineHeight));
        if (toggle.isEmpty()) {
            // Without a toggle the height is just the lines, so no space is set aside for a button
            // that is not there.
            QCOMPARE(view.heightForWidth(300), lines * step);
            return;
        }
        const int folded = view.heightForWidth(300);
        QSignalSpy changed(&view, &ExpandableMomentText::expandedChanged);
        QTest::mouseClick(&view, Qt::LeftButton, {}, view.toggleRect().center());
        QCOMPARE(changed.size(), 1);
        QVERIFY(view.isExpanded());
        QCOMPARE(view.toggleText(), QStringLiteral("收起"));
        QVERIFY(view.heightForWidth(300) > folded);
        // Unfolded, the view is taller than its lines alone because the "收起" toggle stays below
        // them.
        QVERIFY(view.heightForWidth(300) > lines * step);
        QTest::mouseClick(&view, Qt::LeftButton, {}, view.toggleRect().center());
        QCOMPARE(view.toggleText(), QStringLiteral("全文"));
        QCOMPARE(view.heightForWidth(300), folded);
        // A tap on the text itself changes nothing.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 5));
        // Two toggles gave two signals; the third click landed on the text and added none.
        QCOMPARE(changed.size(), 2);
    }

    void longLinesWrapBeforeFolding()
    {
        // One character repeated 400 times has no line break in it, so the lines counted here come
        // from wrapping alone. Folding therefore depends on the width, not on breaks in the text.
        ExpandableMomentText view(QString(400, QChar(0x597D)));
        view.resize(200, 10);
        QVERIFY(view.lineCount(200) > 4);
        QCOMPARE(view.toggleText(), QStringLiteral("全文"));
        // Wider, the same text takes fewer lines.
        QVERIFY(view.lineCount(600) < view.lineCount(200));
    }

    // What the tile makes for each kind of media, at the size its measure said.
    void tileMedia_data()
    {
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<QString>("video");
        QTest::addColumn<bool>("showsVideo");
        QTest::addColumn<int>("cells");
        QTest::addColumn<QString>("cover");
        const QString v = QStringLiteral("https://cdn.example/v.mp4");
        const QStringList three{"https://cdn.example/1.jpg", "https://cdn.example/2.jpg", "https://cdn.example/3.jpg"};
        // The pictures make no cells when there is a video, so 0 is expected although three are
        // given.
        QTest::newRow("video and three pictures") << three << v << true << 0 << three.first();
        QTest::newRow("video alone") << QStringList() << v << true << 0 << v + QLatin1String(kSnapshotQuery);
        // A local file gets no snapshot address, so the tile shows the film look in place of a
        // cover.
        QTest::newRow("local video alone") << QStringList() << "file:///v.mp4" << true << 0 << QString();
        QTest::newRow("one picture") << three.mid(0, 1) << QString() << false << 1 << QString();
        QTest::newRow("three pictures") << three << QString() << false << 3 << QString();
    }
    void tileMedia()
    {
        QFETCH(QStringList, images);
        QFETCH(QString, video);
        QFETCH(bool, showsVideo);
        QFETCH(int, cells);
        QFETCH(QString, cover);
        TileFixture f(inputOf(postBy(QStringLiteral("7"), images, video)));
        QCOMPARE(bool(f.tile.videoView()), showsVideo);
        if (showsVideo) {
            QCOMPARE(f.tile.videoView()->cover(), cover);
            QCOMPARE(f.tile.videoView()->geometry(), f.tile.layout().video);
            // The frame is 16:9 in whole pixels; the division drops the remainder, so the height
            // is rounded down.
            QCOMPARE(f.tile.layout().video.width() * 9 / 16, f.tile.layout().video.height());
            if (cover.isEmpty())
                QCOMPARE(f.tile.videoView()->look(), MomentVideoCover::Look::film);
        }
        QCOMPARE(int(f.tile.cellViews().size()), cells);
        // One picture takes the fixed single size instead of a grid cell.
        if (cells == 1)
            QCOMPARE(f.tile.cellViews().first()->geometry().size(), kSingleImage);
        QCOMPARE(f.tile.height(), f.tile.layout().height);
    }

    // Closed, the pill is 0 wide and takes no tap; opened, it slides to 150 and its halves act.
    void pillSlidesAndActs()
    {
        TileFixture f(inputOf(postBy(QStringLiteral("7"))));
        QSignalSpy like(&f.tile, &MomentTile::likeRequested);
        QSignalSpy comment(&f.tile, &MomentTile::commentRequested);
        QSignalSpy blank(&f.tile, &MomentTile::blankTapped);
        // The slot is the full area kept for the pill, so it can be clicked even while the pill is
        // 0 wide.
        const QRect slot = f.tile.layout().pillSlot;
        QCOMPARE(f.tile.pillWidth(), 0);
        f.click(QPoint(slot.left() + 20, slot.center().y()));
        QCOMPARE(like.size(), 0);
        // With the pill closed, the same spot counts as empty tile area, and the tap is reported
        // as a blank one.
        QCOMPARE(blank.size(), 1);

        // The same post is bound again with its menu open. Because the post id is unchanged, the
        // tile treats this as a change of state and animates it.
        f.tile.bind(inputOf(postBy(QStringLiteral("7")), true));
        QVERIFY(f.tile.isPillAnimating());
        QVERIFY(f.tile.pillWidth() < MomentTile::kPillWidth);
        TURN_COMPARE(f.tile.pillWidth(), MomentTile::kPillWidth);
        // The left half asks for a like and the right half for a comment. Both clicks wait for the
        // full width, as the right end is not covered during the slide.
        f.click(QPoint(slot.left() + 20, slot.center().y()));
        f.click(QPoint(slot.right() - 20, slot.center().y()));
        QCOMPARE(like.size(), 1);
        QCOMPARE(comment.size(), 1);

        // Another post bound into the tile shows its own state at once, without sliding.
        PosterDTO other = postBy(QStringLiteral("7"));
        // The new id tells the tile that it is being reused for another post, as happens when a
        // list recycles its tiles.
        other.id = QStringLiteral("p2");
        f.tile.bind(inputOf(other, false));
        QVERIFY(!f.tile.isPillAnimating());
        QCOMPARE(f.tile.pillWidth(), 0);
    }

    // On one's own post: another user's comment answers, one's own deletes; the icon deletes the post.
    void tapsOnOwnPost()
    {
        PosterDTO post = postBy(kMe);
        // c1 comes from another user, and c2 is the viewer's own answer to c1, so the two rows
        // take the two different tap paths.
        post.posterComments = {comment(QStringLiteral("c1"), QStringLiteral("8"), QStringLiteral("阿花")),
                               comment(QStringLiteral("c2"), kMe, QStringLiteral("我"), QStringLiteral("c1"))};
        TileFixture f(inputOf(post));
        QSignalSpy reply(&f.tile, &MomentTile::replyRequested);
        QSignalSpy remove(&f.tile, &MomentTile::deleteCommentRequested);
        QSignalSpy removePost(&f.tile, &MomentTile::deleteRequested);
        const QList<MomentTileLayout::CommentRow> rows = f.tile.layout().comments;
        QCOMPARE(int(rows.size()), 2);
        f.click(rows.at(0).row.center());
        f.click(rows.at(1).row.center());
        QCOMPARE(reply.size(), 1);
        // The signal carries the tapped comment as its second argument, which shows that the click
        // was matched to the right row.
        QCOMPARE(reply.first().at(1).value<PosterComment>().id, QStringLiteral("c1"));
        QCOMPARE(remove.size(), 1);
        QCOMPARE(remove.first().at(1).value<PosterComment>().id, QStringLiteral("c2"));
        // c2 names c1 as its superior, so its text starts with the name of c1's author. The
        // comments have no text of their own here, which leaves the prefix.
        QCOMPARE(MomentTile::commentText(post.posterComments, post.posterComments.at(1)),
                 QStringLiteral("回复 阿花:") + post.posterComments.at(1).discussText);
        QVERIFY(!f.tile.layout().deleteIcon.isEmpty());
        f.click(f.tile.layout().deleteIcon.center());
        QCOMPARE(removePost.size(), 1);

        // On someone else's post the icon's rectangle is empty, so there is nothing to hit.
        TileFixture other(inputOf(postBy(QStringLiteral("7"))));
        QVERIFY(other.tile.layout().deleteIcon.isEmpty());
    }

    // What the list measures is what the tile lays out, folded or not.
    void measureMatchesTheTile_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::newRow("folded") << false;
        QTest::newRow("expanded") << true;
    }
    void measureMatchesTheTile()
    {
        QFETCH(bool, expanded);
        PosterDTO post = postBy(QStringLiteral("7"), {QStringLiteral("https://cdn.example/1.jpg"), QStringLiteral("https://cdn.example/2.jpg")});
        // Long enough to need folding, so the folded and expanded rows give different heights to
        // compare. The likes and the comment add their own parts below the text.
        post.invitationText = QString(300, QChar(0x597D));
        post.likeUsers = {PosterInteractUserVO{QStringLiteral("8"), QStringLiteral("阿花"), QString()}};
        post.posterComments = {comment(QStringLiteral("c1"), QStringLiteral("8"), QStringLiteral("阿花"))};
        MomentTileInput in = inputOf(post);
        // The input carries the expanded state, so the measure knows it without asking a widget.
        in.isTextExpanded = expanded;
        TileFixture f(in);
        QCOMPARE(f.tile.layout().height, MomentTile::heightFor(in, 400, f.tile.font()));
        QVERIFY(f.tile.textView()->isExpanded() == expanded);
        QCOMPARE(f.tile.textView()->geometry(), f.tile.layout().text);
        // The text view must get exactly the height it wants at its width; less would cut off the
        // last line or the toggle.
        QCOMPARE(f.tile.textView()->height(), f.tile.textView()->heightForWidth(f.tile.layout().text.width()));
    }

    // A picture of the grid opens the gallery over the window, at that picture.
    void pictureOpensTheGalleryAtIt()
    {
        const QStringList three{"https://cdn.example/1.jpg", "https://cdn.example/2.jpg", "https://cdn.example/3.jpg"};
        QWidget window;
        window.resize(420, 800);
        // The tile is a child of the window here, unlike in TileFixture, because the gallery is
        // looked for among the window's children.
        auto *tile = new MomentTile(&window);
        const MomentTileInput in = inputOf(postBy(QStringLiteral("7"), three));
        tile->bind(in);
        tile->setGeometry(0, 0, 420, MomentTile::heightFor(in, 420, tile->font()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The cell at index 1 is the second picture, and the counter starts at 1, hence "2/3".
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->layout().cells.at(1).center());
        FullScreenGallery *gallery = nullptr;
        // The gallery may appear after the click has returned, so the search is repeated until it
        // finds one.
        TURN_VERIFY((gallery = window.findChild<FullScreenGallery *>()) != nullptr);
        QCOMPARE(gallery->counterText(), QStringLiteral("2/3"));
    }
};

QTEST_MAIN(TestMomentTile)
#include "test_moment_tile.moc"
