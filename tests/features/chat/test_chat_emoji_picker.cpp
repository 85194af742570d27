// The emoji and sticker panel against the loopback service: its grids, paging, the
// preview, adding and deleting stickers.
#include "core/common/emoji_tables.h"
#include "core/common/lottie_service.h"
#include "core/theme/app_themes.h"
#include "features/chat/widgets/chat_emoji_floating_card.h"
#include "features/chat/widgets/chat_emoji_picker.h"
#include "shared/dialog_test_support.h"
#include "shared/services/image_picker_util.h"
#include "shared/widgets/network_image_loader.h"
#include "support/fake_image_picker.h"
#include "support/manual_clock.h"
#include "support/pictures.h"
#include "support/rest_fixture.h"
#include "support/wait_for.h"

#include <QAbstractItemModelTester>
#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using FakePicker = testing::FakeImagePicker;

// Builds records with consecutive ids and names made from them: stickerRecords(31, 5) gives ids 31
// to 35, named "s31" to "s35". With an empty base the two address keys are left out altogether
// rather than set to empty text. With a base, both keys carry the same address.
QJsonArray stickerRecords(int first, int count, const QString &base = {})
{
    QJsonArray out;
    for (int i = first; i < first + count; ++i) {
        QJsonObject r{{QStringLiteral("id"), i}, {QStringLiteral("name"), QStringLiteral("s%1").arg(i)}};
        if (!base.isEmpty()) {
            r.insert(QStringLiteral("thumbUrl"), base + QStringLiteral("/s/%1.png").arg(i));
            r.insert(QStringLiteral("imageUrl"), base + QStringLiteral("/s/%1.png").arg(i));
        }
        out.append(r);
    }
    return out;
}

// A picker at the bottom of the fixture's window, as the narrow composer hosts it.
struct PickerScene {
    RestFixture f;
    // Long presses and delayed answers of the service are timed by this clock, so a test moves
    // time with advance() and does not sleep.
    ManualClock clock;
    ChatEmojiPicker *picker = nullptr;

    // The picker fills the lower part of the window: it starts at y = 80 and is 280 high, which
    // ends at the window's height of 360. It is a child of the fixture's window, so the scene
    // keeps a plain pointer and deletes nothing itself.
    explicit PickerScene(int width = 420)
    {
        f.window.resize(width, 360);
        picker = new ChatEmojiPicker(280, &f.window);
        picker->setGeometry(0, 80, width, 280);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        settle();
    }

    QListView *grid(const char *name) const { return picker->findChild<QListView *>(QLatin1String(name)); }
    QListView *emojiGrid() const { return grid("chatEmojiGrid"); }
    QListView *stickerGrid() const { return grid("chatStickerGrid"); }

    // Handling one event can post another, hence several rounds. QListView puts off its layout, so
    // doItemsLayout() forces it; without that visualRect() could return stale or empty rectangles
    // and the clicks built on them would miss. Both grids are laid out, whichever tab is showing.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        for (QListView *g : {emojiGrid(), stickerGrid()})
            g->doItemsLayout();
    }
    void tab(const char *name)
    {
        QTest::mouseClick(picker->findChild<QAbstractButton *>(QLatin1String(name)), Qt::LeftButton);
        settle();
    }
    QPoint cellCentre(QListView *g, int row) const { return g->visualRect(g->model()->index(row, 0)).center(); }
    // The scroll has to come first: a row outside the viewport has its rectangle outside too, and
    // scrolling moves the rectangle, so the centre is worked out only afterwards.
    void click(QListView *g, int row)
    {
        g->scrollTo(g->model()->index(row, 0));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cellCentre(g, row));
    }
    // Holds the button for exactly the long press limit and lets go at the same spot, so the
    // release is there to be mistaken for a tap. Rows of the sticker grid count the add tile as
    // row 0, so row n is the nth sticker.
    void longPress(int row)
    {
        QListView *g = stickerGrid();
        g->scrollTo(g->model()->index(row, 0));
        const QPoint at = cellCentre(g, row);
        QTest::mousePress(g->viewport(), Qt::LeftButton, {}, at);
        clock.advance(std::chrono::milliseconds(ChatEmojiPicker::kLongPressMs));
        QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, at);
    }
    // A scroll bar emits nothing when it is set to the value it already has. Going to 0 first
    // makes the jump to the maximum a real change even if the grid was already at its end.
    void scrollToEnd()
    {
        settle();
        QScrollBar *bar = stickerGrid()->verticalScrollBar();
        bar->setValue(0);
        bar->setValue(bar->maximum());
    }
    // Counts the add tile too, so the result is the number of stickers plus one.
    int cells() const { return stickerGrid()->model()->rowCount(); }
    // Serves pages from the list, one per pageNo; past the end an empty page.
    void servePages(QList<QJsonArray> pages, QJsonValue total)
    {
        // The handler runs long after this function has returned, so it holds its own copies of
        // the pages and the total. Calling servePages() again in mid-test makes later requests see
        // the new list.
        f.service.on("GET", QStringLiteral("/user/sticker/list"), [pages, total](const FakeRequest &r) {
            const int page = r.queryValue(QStringLiteral("pageNo")).toInt();
            // Pages are numbered from 1, so page 1 is pages.at(0). A missing or unreadable pageNo
            // becomes 0 and gets the empty page as well. An undefined total leaves the key out of
            // the answer, which is how the "no total" case is made.
            QJsonObject data{{QStringLiteral("records"), page >= 1 && page <= pages.size() ? pages.at(page - 1) : QJsonArray()}};
            if (!total.isUndefined())
                data.insert(QStringLiteral("total"), total);
            return FakeResponse::envelope(200, data);
        });
    }
    int listRequests() const { return f.service.requestCount(QStringLiteral("/user/sticker/list")); }
    // The handler must be in place before the tab is clicked, because the click itself starts the
    // first load. The last settle() lays out the cells that the answer added.
    void openStickers(QList<QJsonArray> pages, QJsonValue total)
    {
        servePages(std::move(pages), total);
        tab("chatStickerTab");
        TURN_VERIFY(!picker->isLoading());
        settle();
    }
    QPushButton *button(const char *name) const { return picker->findChild<QPushButton *>(QLatin1String(name)); }
};

} // namespace

// Each test builds its own scene or fixture, so windows, requests and stickers do not carry over.
// What does outlive a test is process-wide: the overlay animation switch, the image picker
// backend, the Lottie service and the installed image loader.
class TestChatEmojiPicker : public QObject {
    Q_OBJECT

private slots:
    // With animations off, overlays can be checked straight after the click that opens or closes
    // them.
    void initTestCase() { OverlayLayer::setAnimationsEnabled(false); }
    // Qt Test runs this after every test function and every data row, also after a failed one, so
    // a fake picker installed by one row cannot answer in the next.
    void cleanup() { ImagePickerUtil::setBackend(nullptr); }

    void emojiGridShowsTheTableInOrder()
    {
        PickerScene s;
        QCOMPARE(s.picker->selectedTab(), QStringLiteral("emoji"));
        // The tester checks the model's contract now and again on each change the model signals,
        // and reports a breach as a failure of this test.
        QAbstractItemModelTester tester(s.emojiGrid()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(s.emojiGrid()->model()->rowCount(), 50);
        const QStringList names = EmojiPickerTables::_emoTextList();
        for (int i = 0; i < 50; ++i)
            QCOMPARE(s.emojiGrid()->model()->index(i, 0).data().toString(), names.at(i));
        // Eight square cells a row.
        const QRect first = s.emojiGrid()->visualRect(s.emojiGrid()->model()->index(0, 0));
        // Row 7 has to share the top edge of row 0, and row 8 has to start the next line at the
        // same left edge. Together they pin the count at exactly eight.
        const QRect eighth = s.emojiGrid()->visualRect(s.emojiGrid()->model()->index(7, 0));
        const QRect ninth = s.emojiGrid()->visualRect(s.emojiGrid()->model()->index(8, 0));
        QCOMPARE(first.width(), first.height());
        QCOMPARE(eighth.top(), first.top());
        QVERIFY(ninth.top() > first.top());
        QCOMPARE(ninth.left(), first.left());
    }

    void theCakeIsThePlainCharacterAndTheRestAnimations()
    {
        PickerScene s;
        QListView *grid = s.emojiGrid();
        const QStringList names = EmojiPickerTables::_emoTextList();
        const int cake = int(names.indexOf(QStringLiteral("蛋糕")));
        QVERIFY(cake >= 0);
        // Makes sure an animation for the cake's code does exist. Otherwise the unchanged render
        // count below would prove only that there was nothing to play.
        QVERIFY(LottieService::instance().info(emojiLottiePathForCode(QStringLiteral("1f382"))));
        // A cell edge nothing has drawn yet, so every animation frame is a fresh render.
        const auto paintCell = [&](int row) {
            // Painting through the delegate into an image of its own keeps the view out of it: no
            // event loop runs between the two counter readings, so a change in the count comes
            // from this one cell.
            QImage image(QSize(61, 61), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, 61, 61);
            option.widget = grid;
            grid->itemDelegate()->paint(&p, option, grid->model()->index(row, 0));
            return image;
        };
        const qint64 before = LottieService::instance().renderCount();
        const QImage cakeCell = paintCell(cake);
        QCOMPARE(LottieService::instance().renderCount(), before);
        QVERIFY(cakeCell != QImage(cakeCell.size(), cakeCell.format()));
        // Any row but the cake will do, so row 1 stands in if the cake happens to be row 0. The
        // count must rise by exactly one frame, which shows that the counter does notice an
        // animated cell.
        paintCell(cake == 0 ? 1 : 0);
        QCOMPARE(LottieService::instance().renderCount(), before + 1);
    }

    void aTappedEmojiHandsOverItsCharacter_data()
    {
        QTest::addColumn<QString>("name");
        const QStringList names = EmojiPickerTables::_emoTextList();
        QTest::newRow("first") << names.first();
        QTest::newRow("cake") << QStringLiteral("蛋糕");
        // Takes the first entry whose text ends in the variation selector U+FE0F, which asks for
        // the emoji form of a character. It is a code unit of its own, so handing over only the
        // leading character would lose it and fail this row. If the table has no such entry, the
        // row is not added.
        for (const auto &[name, ch] : emojiNameToCharMap().entries()) {
            if (ch.endsWith(QChar(0xFE0F))) {
                QTest::newRow("with U+FE0F") << name;
                break;
            }
        }
        QTest::newRow("last") << names.last();
    }
    void aTappedEmojiHandsOverItsCharacter()
    {
        QFETCH(QString, name);
        PickerScene s;
        QSignalSpy picked(s.picker, &ChatEmojiPicker::emojiSelected);
        // The name's place in the table is also its row in the grid, which
        // emojiGridShowsTheTableInOrder checks.
        s.click(s.emojiGrid(), int(EmojiPickerTables::_emoTextList().indexOf(name)));
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.at(0).at(0).toString(), emojiNameToCharMap().value(name));
        QCOMPARE(s.picker->selectedTab(), QStringLiteral("emoji"));
    }

    // The columns give what the service holds, what it claims as the total, and the requests and
    // stickers expected once scrolling brings nothing more.
    void stickerPagesFollowTheTotal_data()
    {
        QTest::addColumn<QList<QJsonArray>>("pages");
        QTest::addColumn<QJsonValue>("total");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("stickers");
        const QJsonArray first = stickerRecords(1, 30);
        const QJsonArray second = stickerRecords(31, 5);
        // After page 1 there are 30 of 35, so page 2 is asked for; its 5 records reach the total
        // and paging stops after 2 requests.
        QTest::newRow("30 + 5 of 35") << QList<QJsonArray>{first, second} << QJsonValue(35) << 2 << 35;
        QTest::newRow("total as text") << QList<QJsonArray>{first, second} << QJsonValue(QStringLiteral("35")) << 2 << 35;
        // Without a usable total the first page counts as the last one, so the second page is
        // never requested although the service has it.
        QTest::newRow("no total") << QList<QJsonArray>{first, second} << QJsonValue(QJsonValue::Undefined) << 1 << 30;
        QTest::newRow("total not a number") << QList<QJsonArray>{first, second} << QJsonValue(QStringLiteral("many"))
                                            << 1 << 30;
        // A page with fewer than 30 records does not end the paging by itself. After page 2 there
        // are 35 of 50, so page 3 is requested; it comes back empty and ends it, giving 3 requests
        // and still 35 stickers.
        QTest::newRow("short page below the total")
            << QList<QJsonArray>{first, second} << QJsonValue(50) << 3 << 35;
    }
    void stickerPagesFollowTheTotal()
    {
        QFETCH(QList<QJsonArray>, pages);
        QFETCH(QJsonValue, total);
        QFETCH(int, requests);
        QFETCH(int, stickers);
        PickerScene s;
        QAbstractItemModelTester tester(s.stickerGrid()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(s.cells(), 1); // the add tile alone before anything is loaded
        s.openStickers(pages, total);
        QCOMPARE(s.listRequests(), 1);
        // The first page's 30 stickers and the add tile. Opening the tab must not fetch page 2 by
        // itself; that waits for the scrolling below.
        QCOMPARE(s.cells(), 31);
        // Five square cells a row, the add tile first.
        const auto cell = [&](int row) { return s.stickerGrid()->visualRect(s.stickerGrid()->model()->index(row, 0)); };
        QCOMPARE(cell(0).width(), cell(0).height());
        QCOMPARE(cell(4).top(), cell(0).top());
        QCOMPARE(cell(5).left(), cell(0).left());
        QVERIFY(cell(5).top() > cell(0).top());
        // Four rounds are more than any row needs, since the longest case takes two further pages.
        // The spare rounds show that scrolling on after the last page sends nothing.
        for (int i = 0; i < 4; ++i) {
            s.scrollToEnd();
            TURN_VERIFY(!s.picker->isLoading());
        }
        QCOMPARE(s.listRequests(), requests);
        QCOMPARE(s.picker->stickers().size(), stickers);
        QCOMPARE(s.cells(), stickers + 1);
        QVERIFY(s.picker->hasNoMorePages());
        const QList<FakeRequest> sent = s.f.service.requestsTo(QStringLiteral("/user/sticker/list"));
        for (int i = 0; i < sent.size(); ++i) {
            QCOMPARE(sent.at(i).queryValue(QStringLiteral("pageNo")), QString::number(i + 1));
            QCOMPARE(sent.at(i).queryValue(QStringLiteral("pageSize")), QStringLiteral("30"));
        }
        // In order, the add tile first.
        QCOMPARE(s.stickerGrid()->model()->index(1, 0).data(Qt::UserRole).toJsonObject().value("id").toInteger(), 1);
        // The user role of a cell holds its whole record. As the tile takes row 0, row n must hold
        // id n: the last row has id 35 when both pages came and 30 when only the first did.
        QCOMPARE(s.stickerGrid()->model()->index(stickers, 0).data(Qt::UserRole).toJsonObject().value("id").toInteger(),
                 stickers);
    }

    void theStickerTabLoadsOnlyWhileEmptyAndIdle()
    {
        PickerScene s;
        // Records that are not maps are dropped.
        QJsonArray page = stickerRecords(1, 2);
        // The page now has four entries but only two records. The total of 2 matches the records,
        // so nothing further is due once the junk is dropped.
        page.append(QStringLiteral("junk"));
        page.append(7);
        s.f.service.on("GET", QStringLiteral("/user/sticker/list"), [page](const FakeRequest &) {
            FakeResponse r = FakeResponse::envelope(200, QJsonObject{{"records", page}, {"total", 2}});
            // Holds the answer back until the clock is moved, so the tab can be left and reopened
            // while the first load is still under way.
            r.delayMs = 150;
            return r;
        });
        s.tab("chatStickerTab");
        QVERIFY(s.picker->isLoading());
        s.tab("chatEmojiTab");
        s.tab("chatStickerTab");
        // The request must have reached the service before the clock moves, or its delay would
        // start only after the advance and the answer would never come.
        TURN_COMPARE(s.listRequests(), 1);
        s.clock.advance(std::chrono::milliseconds(150)); // the answer leaves the service
        TURN_VERIFY(!s.picker->isLoading());
        QCOMPARE(s.listRequests(), 1);
        QCOMPARE(s.picker->stickers().size(), 2);
        // Kept from now on.
        s.tab("chatEmojiTab");
        s.tab("chatStickerTab");
        // Gives a stray second request the time to arrive before the count is taken.
        s.f.drain();
        QCOMPARE(s.listRequests(), 1);
        QCOMPARE(s.picker->selectedTab(), QStringLiteral("sticker"));
    }

    void aFailedListingKeepsQuietAndReopeningTriesAgain()
    {
        PickerScene s;
        // The refused listing must end the loading state and leave the add tile alone. Were the
        // picker still loading, reopening the tab would send nothing, as the test above shows.
        s.f.service.on("GET", QStringLiteral("/user/sticker/list"),
                       [](const FakeRequest &) { return FakeResponse::envelope(500, QJsonValue::Null, "busy"); });
        s.tab("chatStickerTab");
        TURN_VERIFY(!s.picker->isLoading());
        QCOMPARE(s.cells(), 1);
        s.servePages({stickerRecords(1, 3)}, 3);
        // The grid is empty and idle after the failure, so coming back to the tab starts a load.
        // The two requests counted below are the refused one and this one.
        s.tab("chatEmojiTab");
        s.tab("chatStickerTab");
        TURN_VERIFY(!s.picker->isLoading());
        QCOMPARE(s.listRequests(), 2);
        QCOMPARE(s.cells(), 4);
    }

    void aTapAndThePreviewSendTheSameRecord()
    {
        PickerScene s;
        s.openStickers({stickerRecords(1, 3)}, 3);
        QSignalSpy sent(s.picker, &ChatEmojiPicker::stickerSelected);
        s.click(s.stickerGrid(), 2);
        QCOMPARE(sent.size(), 1);
        const QJsonObject tapped = sent.at(0).at(0).toJsonObject();
        QCOMPARE(tapped.value("id").toInteger(), 2);
        QCOMPARE(tapped.value("name").toString(), QStringLiteral("s2"));

        // A long press opens the preview and is not a tap as well.
        s.longPress(2);
        QVERIFY(s.picker->isPreviewShown());
        // The count is still 1 although the button was pressed and released on the cell, so the
        // release after a long press was not taken as a tap.
        QCOMPARE(sent.size(), 1);
        QTest::mouseClick(s.button("chatStickerPreviewSend"), Qt::LeftButton);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(1).at(0).toJsonObject(), tapped);
        QVERIFY(!s.picker->isPreviewShown());

        // A tap on the card keeps it; a tap on the dimmed layer closes it.
        s.longPress(1);
        QWidget *card = s.picker->findChild<QWidget *>(QStringLiteral("chatStickerPreviewCard"));
        // A corner of the card, while the next click hits a corner of the layer around it. That
        // the count stays at 2 below shows that neither click sends the sticker.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(s.picker->isPreviewShown());
        QTest::mouseClick(s.picker->findChild<QWidget *>(QStringLiteral("chatStickerPreview")), Qt::LeftButton, {},
                          QPoint(3, 3));
        QVERIFY(!s.picker->isPreviewShown());
        QCOMPARE(sent.size(), 2);

        // The add tile has no preview.
        s.longPress(0);
        QVERIFY(!s.picker->isPreviewShown());
    }

    void deletingARecordWithoutIdDoesNothing()
    {
        PickerScene s;
        // One record has no id at all and the other has a null id. Both are still JSON objects, so
        // they are kept and get cells, in rows 1 and 2.
        s.openStickers({QJsonArray{QJsonObject{{"name", "no id"}}, QJsonObject{{"id", QJsonValue::Null}}}}, 2);
        for (int row : {1, 2}) {
            s.longPress(row);
            QVERIFY(s.picker->isPreviewShown());
            QTest::mouseClick(s.button("chatStickerPreviewDelete"), Qt::LeftButton);
            QVERIFY(!s.picker->isPreviewShown());
            s.f.drain();
            QCOMPARE(dialogtest::openEntries(&s.f.window), 0);
        }
        // Counts requests to every path. The single one is the listing, so no delete went out for
        // either record.
        QCOMPARE(s.f.service.requestCount(), 1);
        QCOMPARE(s.cells(), 3);
    }

    void deleteAsksThenRemovesTheCell_data()
    {
        QTest::addColumn<QString>("answer"); // the dialog's button, or "outside"
        QTest::addColumn<bool>("serviceFails");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("cellsAfter");
        // Three stickers and the add tile make 4 cells. Only a delete the service accepted brings
        // that down to 3; a refused one keeps the cell and adds the service's own message to the
        // toast.
        QTest::newRow("confirmed") << "modalConfirm" << false << true << QStringLiteral("删除成功") << 3;
        QTest::newRow("cancelled") << "modalCancel" << false << false << QString() << 4;
        QTest::newRow("dismissed") << "outside" << false << false << QString() << 4;
        QTest::newRow("refused") << "modalConfirm" << true << true << QStringLiteral("删除失败: 不存在") << 4;
    }
    void deleteAsksThenRemovesTheCell()
    {
        QFETCH(QString, answer);
        QFETCH(bool, serviceFails);
        QFETCH(bool, requested);
        QFETCH(QString, toast);
        QFETCH(int, cellsAfter);
        PickerScene s;
        // An id the path must carry as one segment.
        s.openStickers({QJsonArray{QJsonObject{{"id", 1}}, QJsonObject{{"id", "a/7 x"}}, QJsonObject{{"id", 3}}}}, 3);
        // The id is part of the path, so the handler is matched by prefix.
        s.f.service.onPrefix("DELETE", QStringLiteral("/user/sticker/delete/"), [serviceFails](const FakeRequest &) {
            return serviceFails ? FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("不存在"))
                                : FakeResponse::envelope(200);
        });
        s.longPress(2);
        QTest::mouseClick(s.button("chatStickerPreviewDelete"), Qt::LeftButton);
        // The preview goes away as soon as delete is pressed, before the question is answered, so
        // cancelling does not bring it back.
        QVERIFY(!s.picker->isPreviewShown());
        OverlayEntry *dialog = dialogtest::topEntry(&s.f.window);
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("modalTitle"))->text(), QStringLiteral("删除表情"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("modalMessage"))->text(),
                 QStringLiteral("确定要删除这个自定义表情吗？"));
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("modalConfirm"))->text(), QStringLiteral("删除"));
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("modalCancel"))->text(), QStringLiteral("取消"));
        if (answer == QLatin1String("outside"))
            dialogtest::tapOutside(dialog);
        else
            dialogtest::clickChild(dialog, answer);
        s.f.drain();
        // The lookup goes by the decoded path, which would look the same if the slash in the id
        // had been sent as a separator. The raw path checked below tells the two apart: "/" must
        // travel as %2F and the space as %20.
        const QList<FakeRequest> deletes = s.f.service.requestsTo(QStringLiteral("/user/sticker/delete/a/7 x"));
        QCOMPARE(deletes.size(), requested ? 1 : 0);
        if (requested)
            QCOMPARE(deletes.at(0).rawPath, QByteArray("/user/sticker/delete/a%2F7%20x"));
        TURN_COMPARE(RestFixture::toastText(), toast);
        QCOMPARE(s.cells(), cellsAfter);
        // The first and last ids hold in all the rows: a confirmed delete takes out only the
        // middle record, and the other answers leave all three in place.
        QCOMPARE(s.picker->stickers().first().value("id").toInteger(), 1);
        QCOMPARE(s.picker->stickers().last().value("id").toInteger(), 3);
        // No reload after a delete.
        QCOMPARE(s.listRequests(), 1);
    }

    void addUploadsSavesAndRefreshes_data()
    {
        // The answer of the upload decides which address is saved. The expected thumb doubles as
        // the sign of whether a save request is due at all.
        QTest::addColumn<QJsonObject>("uploaded");
        QTest::addColumn<bool>("saveFails");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("savedThumb"); // empty: nothing saved
        QTest::addColumn<bool>("picture"); // false: the picked file is no picture
        const QString image = QStringLiteral("http://cdn.test/big.png");
        const QString thumb = QStringLiteral("http://cdn.test/thumb.png");
        QTest::newRow("origin and thumb") << QJsonObject{{"originUrl", image}, {"thumbUrl", thumb}} << false
                                          << QStringLiteral("添加成功") << thumb << true;
        QTest::newRow("url only: the thumb is the image")
            << QJsonObject{{"url", image}} << false << QStringLiteral("添加成功") << image << true;
        // A thumb alone is not enough to save a sticker: without an image address the add stops
        // after the upload.
        QTest::newRow("no address") << QJsonObject{{"thumbUrl", thumb}} << false
                                    << QStringLiteral("上传失败，未获取到图片链接") << QString() << true;
        QTest::newRow("save refused") << QJsonObject{{"imageUrl", image}} << true
                                      << QStringLiteral("添加表情失败: 表情已满") << image << true;
        // The upload is still expected once here; the failure to decode shows afterwards, and the
        // sticker is not saved.
        QTest::newRow("not a picture") << QJsonObject{{"imageUrl", image}} << false
                                       << QStringLiteral("添加表情失败: 图片无法解码") << QString() << false;
    }
    void addUploadsSavesAndRefreshes()
    {
        QFETCH(QJsonObject, uploaded);
        QFETCH(bool, saveFails);
        QFETCH(QString, toast);
        QFETCH(QString, savedThumb);
        QFETCH(bool, picture);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pick.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Bigger than a picked photo's limits.
        file.write(picture ? testing::solidPng(QSize(1500, 2400), Qt::red) : QByteArray("not a picture"));
        // Closing flushes the bytes, so the file is complete when the picker reads it by its path.
        file.close();
        auto backend = std::make_shared<FakePicker>();
        backend->files = {path};
        ImagePickerUtil::setBackend(backend);

        PickerScene s;
        s.openStickers({stickerRecords(1, 2)}, 2);
        s.f.service.onPrefix("POST", QStringLiteral("/image/upload"),
                             [uploaded](const FakeRequest &) { return FakeResponse::envelope(200, uploaded); });
        s.f.service.on("POST", QStringLiteral("/user/sticker/save"), [saveFails](const FakeRequest &) {
            return saveFails ? FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("表情已满"))
                             : FakeResponse::envelope(200);
        });
        // Swapped in only after the first listing has been shown. From here a reload would bring
        // three stickers instead of two, so 4 cells mean the list was fetched again and 3 mean it
        // was not.
        s.servePages({stickerRecords(1, 3)}, 3);
        s.click(s.stickerGrid(), 0);
        // The toast marks the end of the upload and the save. A reload may still be running then,
        // hence the drain and the wait for loading to end before anything is counted.
        TURN_COMPARE(RestFixture::toastText(), toast);
        s.f.drain();
        TURN_VERIFY(!s.picker->isLoading());

        const QList<FakeRequest> uploads = s.f.service.requestsTo(QStringLiteral("/image/upload"));
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.at(0).queryValue(QStringLiteral("isPermanent")), QStringLiteral("false"));
        const QList<FakeRequest> saves = s.f.service.requestsTo(QStringLiteral("/user/sticker/save"));
        QCOMPARE(saves.size(), savedThumb.isEmpty() ? 0 : 1);
        if (!savedThumb.isEmpty()) {
            const QJsonObject body = saves.at(0).json().toObject();
            QCOMPARE(body.value("name").toString(), QStringLiteral("自定义表情"));
            QCOMPARE(body.value("imageUrl").toString(), QStringLiteral("http://cdn.test/big.png"));
            QCOMPARE(body.value("thumbUrl").toString(), savedThumb);
            // The saved size is that of the picked file itself, not of a version scaled down to
            // the photo limits.
            QCOMPARE(body.value("width").toInteger(), 1500);
            QCOMPARE(body.value("height").toInteger(), 2400);
        }
        // Only a saved sticker reloads the list, from page 1.
        const bool saved = !savedThumb.isEmpty() && !saveFails;
        QCOMPARE(s.listRequests(), saved ? 2 : 1);
        QCOMPARE(s.cells(), saved ? 4 : 3);
        if (saved)
            QCOMPARE(s.f.service.requestsTo(QStringLiteral("/user/sticker/list")).last().queryValue("pageNo"),
                     QStringLiteral("1"));
    }

    void aCancelledPickSendsNothing()
    {
        // A fake picker without files plays the part of a user who closes the dialog. The only
        // request must then be the listing that opened the tab, and no toast may appear.
        ImagePickerUtil::setBackend(std::make_shared<FakePicker>());
        PickerScene s;
        s.openStickers({stickerRecords(1, 2)}, 2);
        s.click(s.stickerGrid(), 0);
        s.f.drain();
        QCOMPARE(s.f.service.requestCount(), 1);
        QCOMPARE(RestFixture::toastText(), QString());
    }

    void theFloatingCardSitsAboveTheComposerInsideTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QRect>("card");
        // The card keeps 8 pixels from the composer and from the window's edges. Here x is 300 + 8
        // = 308 and y is 500 - 8 - 330 = 162.
        QTest::newRow("above the composer") << QSize(1000, 700) << QRect(300, 500, 700, 200) << QRect(308, 162, 380, 330);
        // Sitting above the composer would need y = 100 - 8 - 330, which is negative, so the card
        // stops at the top margin of 8 and overlaps the composer.
        QTest::newRow("no room above") << QSize(1000, 700) << QRect(300, 100, 700, 600) << QRect(308, 8, 380, 330);
        // Starting at 808, a card 380 wide would pass the right edge, so it is moved back to 1000
        // - 8 - 380 = 612.
        QTest::newRow("no room to the right") << QSize(1000, 700) << QRect(800, 500, 200, 200)
                                              << QRect(612, 162, 380, 330);
        // The full size does not fit, so the card shrinks to the window less both margins: 300 -
        // 16 = 284 by 200 - 16 = 184.
        QTest::newRow("small window") << QSize(300, 200) << QRect(0, 150, 300, 50) << QRect(8, 8, 284, 184);
    }
    void theFloatingCardSitsAboveTheComposerInsideTheWindow()
    {
        QFETCH(QSize, window);
        QFETCH(QRect, anchor);
        QFETCH(QRect, card);
        QCOMPARE(ChatEmojiFloatingCard::cardRect(window, anchor), card);
    }

    void theFloatingCardOpensAFreshPickerEachTime()
    {
        RestFixture f;
        f.window.resize(1000, 700);
        auto *composer = new QWidget(&f.window);
        composer->setGeometry(300, 500, 700, 200);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        ChatEmojiFloatingCard card;
        QSignalSpy emoji(&card, &ChatEmojiFloatingCard::emojiSelected);
        QSignalSpy stickers(&card, &ChatEmojiFloatingCard::stickerSelected);
        QSignalSpy dismissed(&card, &ChatEmojiFloatingCard::dismissed);

        card.open(composer);
        QVERIFY(card.isOpen());
        // A guarded pointer, which turns null when the picker is destroyed. That lets the test see
        // below that closing really deletes it.
        QPointer<ChatEmojiPicker> first = card.picker();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->size(), QSize(380, 330));
        QCOMPARE(dialogtest::topEntry(&f.window)->cardGeometry(), QRect(308, 162, 380, 330));
        card.open(composer); // already open: the same card
        QCOMPARE(card.picker(), first.data());
        QCOMPARE(dialogtest::openEntries(&f.window), 1);

        auto *grid = first->findChild<QListView *>(QStringLiteral("chatEmojiGrid"));
        QCoreApplication::processEvents();
        grid->doItemsLayout();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
        QCOMPARE(emoji.size(), 1);
        QCOMPARE(emoji.at(0).at(0).toString(), emojiNameToCharMap().entries().first().second);
        // Emitted by hand, since only the passing on of the signal by the card matters here and no
        // sticker list is loaded in this test.
        emit first->stickerSelected(QJsonObject{{"id", 4}});
        QCOMPARE(stickers.size(), 1);
        QVERIFY(card.isOpen()); // the screen decides when it closes

        // A press outside closes it and says so.
        dialogtest::tapOutside(dialogtest::topEntry(&f.window));
        QVERIFY(!card.isOpen());
        QCOMPARE(dismissed.size(), 1);
        // Ordinary event processing may leave deleteLater() objects waiting, so their deferred
        // deletes are delivered explicitly before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);

        card.open(composer);
        QVERIFY(card.picker());
        QCOMPARE(card.picker()->selectedTab(), QStringLiteral("emoji"));
        // The reopened card starts on the emoji tab with no stickers, so a new picker does not
        // take over what an earlier one had loaded.
        QVERIFY(card.picker()->stickers().isEmpty());
        // The screen's own closing is no dismissal.
        card.close();
        QVERIFY(!card.isOpen());
        QCOMPARE(dismissed.size(), 1);
    }

    void floatingCardScreenshots_data() { dialogtest::addThemeRows(); }
    void floatingCardScreenshots()
    {
        QFETCH(bool, dark);
        RestFixture f;
        dialogtest::applyTheme(&f.window, dark);
        f.window.setAutoFillBackground(true);
        f.window.resize(900, 600);
        // A bare widget is enough, as the card uses the composer only as the place to anchor to.
        auto *composer = new QWidget(&f.window);
        composer->setGeometry(260, 440, 640, 160);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        ChatEmojiFloatingCard card;
        card.open(composer);
        QCoreApplication::processEvents();
        dialogtest::saveShot(&f.window, QStringLiteral("emoji_floating_card_") +
                                            (dark ? QStringLiteral("dark") : QStringLiteral("light")));
        card.close();
    }

    void screenshots_data() { dialogtest::addThemeRows(); }
    void screenshots()
    {
        QFETCH(bool, dark);
        QTemporaryDir dir;
        // The cache lies in a temporary folder of this row, so pictures are fetched from the
        // loopback service and not left over from an earlier run.
        NetworkImageLoader loader(dir.filePath(QStringLiteral("cache")));
        NetworkImageLoader::installInstance(&loader);
        PickerScene s(380);
        const QString base = s.f.service.httpUrl().toString();
        const QList<QColor> colours{QColor(0xFF7A59), QColor(0x3BC6D9), QColor(0x8E6CFF), QColor(0x56E37E)};
        s.f.service.onPrefix("GET", QStringLiteral("/s/"), [colours](const FakeRequest &r) {
            // Takes the sticker's number out of the path: "/s/3.png" gives "3.png", then "3". With
            // four colours, stickers 5 to 7 repeat those of 1 to 3.
            const int n = r.path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).toInt();
            if (n == 4)
                return FakeResponse::empty(404); // a picture that fails
            return FakeResponse::text(testing::solidPng(QSize(90, 90), colours.at(n % colours.size())), "image/png");
        });
        dialogtest::applyTheme(&s.f.window, dark);
        s.f.window.resize(380, 400);
        // The window is now 400 high and the picker takes its lower 330, starting at 70. The
        // settle() after it lays the grids out for the new size before the first shot.
        s.picker->setGeometry(0, 70, 380, 330);
        s.settle();
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        dialogtest::saveShot(s.picker, QStringLiteral("emoji_picker_emoji_") + theme);
        s.openStickers({stickerRecords(1, 7, base)}, 7);
        // Pictures are cached per size, so this waits for the one the grid uses. The preview asks
        // for the same address at 240 pixels and needs a wait of its own further down.
        TURN_VERIFY(s.picker->findChild<QListView *>(QStringLiteral("chatStickerGrid")) &&
                    loader.cached(base + QStringLiteral("/s/3.png"), QSize(160, 160)).has_value());
        s.f.drain();
        s.settle();
        dialogtest::saveShot(s.picker, QStringLiteral("emoji_picker_stickers_") + theme);
        s.longPress(2);
        TURN_VERIFY(loader.cached(base + QStringLiteral("/s/2.png"), QSize(240, 240)).has_value());
        s.settle();
        dialogtest::saveShot(s.picker, QStringLiteral("emoji_picker_preview_") + theme);
        QTest::mouseClick(s.button("chatStickerPreviewDelete"), Qt::LeftButton);
        QVERIFY(dialogtest::topEntry(&s.f.window));
        s.settle();
        // The question lies in an overlay of the window, not inside the picker, so this shot takes
        // the whole window.
        dialogtest::saveShot(&s.f.window, QStringLiteral("emoji_picker_delete_") + theme);
        dialogtest::clickChild(dialogtest::topEntry(&s.f.window), QStringLiteral("modalCancel"));
        NetworkImageLoader::installInstance(nullptr);
    }
};

// Supplies main() with a GUI application. The test class is declared in a source file, so its
// generated meta-object code has to be included at the end, after the class.
QTEST_MAIN(TestChatEmojiPicker)
#include "test_chat_emoji_picker.moc"
