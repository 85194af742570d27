// The conversation list's controls: the header, the shared search field, the menus'
// icons and red delete entry, the animated refresh dots and the hovered row.
#include "core/theme/app_themes.h"
#include "features/message/pages/message_list_page.h"
#include "features/message/widgets/conversation_list_model.h"
#include "features/message/widgets/session_list_item_delegate.h"
#include "shared/widgets/app_menu.h"
#include "shared/widgets/app_refresh_indicator.h"
#include "shared/widgets/app_scaffold.h"
#include "message_list_support.h"
#include "support/pictures.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTest>

namespace {

// Pixels of a strong red like the delete entry's (0xFF3B30) inside area.
int redPixels(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 110 && c.blue() < 110)
                ++n;
        }
    return n;
}

// The region of every paint the watched widget gets.
class PaintRecorder final : public QObject {
public:
    explicit PaintRecorder(QWidget *watched) { watched->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

} // namespace

class TestConversationListLook final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;

    std::unique_ptr<MessageListPage> showPage(QSize size = {400, 700})
    {
        return listtest::showPage(h->signIn(), size);
    }

private slots:
    void init() { h = listtest::host(); }
    void cleanup()
    {
        h.reset();
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    // The header: the wordmark, the connection bars, the theme's add picture, and the accent
    // wash over the top of the list.
    void headerCarriesItsPictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void headerCarriesItsPictures()
    {
        QFETCH(bool, dark);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        listtest::store(*h, {rows::session(listtest::kMe, QStringLiteral("p2p_5_11"), {.time = 100})});
        auto page = showPage({400, 800});
        QTRY_COMPARE(page->model()->rowCount(), 1);
        for (const auto &[name, height] : {std::pair{"headerLogo", 20}, std::pair{"headerSignal", 13}}) {
            auto *label = page->findChild<QLabel *>(QString::fromLatin1(name));
            QVERIFY2(label, name);
            QVERIFY2(!label->pixmap().isNull(), name);
            QCOMPARE(qRound(label->pixmap().deviceIndependentSize().height()), height);
            QVERIFY(label->isVisible());
        }
        // The add picture of the theme: light ink on the dark page, dark ink on the light one.
        const QImage add = page->addButton()->grab().toImage();
        int inked = 0;
        for (int y = 0; y < add.height(); ++y)
            for (int x = 0; x < add.width(); ++x) {
                const int lightness = add.pixelColor(x, y).lightness();
                inked += dark ? lightness > 180 : lightness < 90;
            }
        QVERIFY2(inked > 20, qPrintable(QString::number(inked)));
        // The wash tints the top of the list towards the accent and is gone further down.
        const QImage shot = page->grab().toImage();
        const QColor top = shot.pixelColor(2, 2);
        const QColor below = shot.pixelColor(2, int(shot.height() * 0.6));
        QVERIFY2(top.blue() - top.red() > below.blue() - below.red() + 10,
                 qPrintable(QStringLiteral("%1 / %2").arg(top.name(), below.name())));
        QVERIFY(testing::saveScreenshot(*page, QStringLiteral("message_list_header_%1").arg(dark ? "dark" : "light")));
    }

    void searchFieldIsTheSharedSearchBar()
    {
        listtest::store(*h, {rows::session(listtest::kMe, QStringLiteral("p2p_5_11"), {.time = 100}),
                             rows::session(listtest::kMe, QStringLiteral("p2p_5_12"), {.time = 90})});
        auto page = showPage();
        QTRY_COMPARE(page->model()->rowCount(), 2);
        auto *bar = qobject_cast<SearchBarWidget *>(page->searchField()->parentWidget());
        QVERIFY(bar);
        QVERIFY(bar->isHintShown());
        // The hint is the bar's own layer: the field carries no placeholder of its own.
        QVERIFY(page->searchField()->placeholderText().isEmpty());
        page->searchField()->setFocus();
        QTest::keyClicks(page->searchField(), QStringLiteral("12"));
        QVERIFY(!bar->isHintShown());
        QTRY_COMPARE(page->model()->rowCount(), 1);
    }

    void menusCarryIconsAndDeleteIsRed_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void menusCarryIconsAndDeleteIsRed()
    {
        QFETCH(bool, dark);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        listtest::store(*h, {rows::session(listtest::kMe, QStringLiteral("p2p_5_11"), {.time = 100})});
        auto page = showPage();
        QTRY_COMPARE(page->model()->rowCount(), 1);
        const QRect row = page->listView()->visualRect(page->model()->index(0));
        QTest::mousePress(page->listView()->viewport(), Qt::RightButton, {}, row.center());
        QTRY_VERIFY(page->openMenu());
        QMenu *menu = page->openMenu();
        QTRY_VERIFY(menu->isVisible());
        // Held, the button would turn the next tests' pointer moves into drags.
        QTest::mouseRelease(page->listView()->viewport(), Qt::RightButton, {}, row.center());
        QVERIFY(menu->isVisible());
        QList<QAction *> entries;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                entries << a;
        QCOMPARE(entries.size(), 3);
        for (QAction *a : entries) {
            QVERIFY2(!a->icon().isNull(), qPrintable(a->text()));
            QCOMPARE(menu->actionGeometry(a).height(), 40);
            QCOMPARE(AppMenu::isDestructive(a), a->text() == QStringLiteral("删除对话"));
        }
        const QImage shot = menu->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        const auto area = [&](QAction *a) {
            const QRect g = menu->actionGeometry(a);
            return QRect(g.topLeft() * ratio, g.size() * ratio).intersected(shot.rect());
        };
        // Label and bin of the delete entry are red; the other entries have no red at all.
        QVERIFY2(redPixels(shot, area(entries.last())) > 40, "the delete entry is not red");
        QCOMPARE(redPixels(shot, area(entries.first())), 0);
        menu->close();

        page->showAddMenu(page->mapToGlobal(QPoint(380, 20)));
        QTRY_VERIFY(page->openMenu() && page->openMenu() != menu);
        const QList<QAction *> adds = page->openMenu()->actions();
        QCOMPARE(adds.size(), 3);
        for (QAction *a : adds) {
            QVERIFY2(!a->icon().isNull(), qPrintable(a->text()));
            QCOMPARE(page->openMenu()->actionGeometry(a).height(), 44);
            QVERIFY(!AppMenu::isDestructive(a));
        }
        page->openMenu()->close();
    }

    void theRowUnderThePointerIsTinted_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theRowUnderThePointerIsTinted()
    {
        QFETCH(bool, dark);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        listtest::store(*h, {rows::session(listtest::kMe, QStringLiteral("p2p_5_11"), {.time = 100}),
                             rows::session(listtest::kMe, QStringLiteral("p2p_5_12"), {.time = 90}),
                             rows::session(listtest::kMe, QStringLiteral("p2p_5_13"), {.time = 80})});
        auto page = showPage();
        QTRY_COMPARE(page->model()->rowCount(), 3);
        QListView *view = page->listView();
        QWidget *viewport = view->viewport();
        const auto rowRect = [&](int row) { return view->visualRect(page->model()->index(row)); };
        // A spot of each row between the avatar and the title, where only the background shows.
        const auto backgrounds = [&]() {
            const QImage shot = viewport->grab().toImage();
            QList<QColor> out;
            for (int row = 0; row < 3; ++row)
                out << shot.pixelColor(rowRect(row).topLeft()
                                       + QPoint(SessionListItemDelegate::kInset + SessionListItemDelegate::kAvatarSize + 4,
                                                4));
            return out;
        };
        QTest::mouseMove(page.get(), QPoint(10, 5));
        const QColor plain = backgrounds().at(0);
        QCOMPARE(backgrounds(), (QList<QColor>{plain, plain, plain}));
        // Whatever was still due to be painted is painted now, so what follows is the pointer's alone.
        QCoreApplication::processEvents();
        page->repaint();
        PaintRecorder paints(viewport);

        QTest::mouseMove(viewport, rowRect(0).center());
        QTRY_VERIFY(!paints.painted.isEmpty());
        QCOMPARE(paints.painted, QRegion(rowRect(0)));
        const QColor hovered = backgrounds().at(0);
        QCOMPARE(backgrounds(), (QList<QColor>{hovered, plain, plain}));
        QVERIFY(hovered != plain);
        // A tint, not a highlight.
        for (int channel : {hovered.red() - plain.red(), hovered.green() - plain.green(), hovered.blue() - plain.blue()})
            QVERIFY2(qAbs(channel) <= 24, qPrintable(hovered.name() + QStringLiteral(" over ") + plain.name()));

        // Moving within a row repaints nothing; moving on repaints the two rows concerned.
        paints.painted = {};
        QTest::mouseMove(viewport, rowRect(0).center() + QPoint(30, 5));
        QTest::mouseMove(viewport, rowRect(1).center());
        QTRY_VERIFY(paints.painted.contains(rowRect(1)));
        QCOMPARE(paints.painted, QRegion(rowRect(0).united(rowRect(1))));
        QCOMPARE(backgrounds(), (QList<QColor>{plain, hovered, plain}));

        // Leaving the list leaves no row tinted.
        QTest::mouseMove(page.get(), QPoint(10, 5));
        QTRY_COMPARE(backgrounds(), (QList<QColor>{plain, plain, plain}));
    }

    void refreshShowsTheAnimatedDots()
    {
        listtest::store(*h, {rows::session(listtest::kMe, QStringLiteral("p2p_5_11"), {.time = 100})});
        h->session.rest.service.on("GET", QStringLiteral("/home/bootstrap"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject()).withDelay(300);
        });
        auto page = showPage();
        QTRY_COMPARE(page->model()->rowCount(), 1);
        auto *dots = page->findChild<BallPulseIndicator *>(QStringLiteral("pullHeader"));
        QVERIFY(dots);
        QVERIFY(!dots->showsDots());

        // Pulling shows the dots as the list comes down, armed past the trigger distance.
        QWidget *viewport = page->listView()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(100, 120), viewport->mapToGlobal(QPointF(100, 120)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QVERIFY(dots->showsDots());
        QCOMPARE(dots->state(), BallPulseIndicator::State::armed);
        QVERIFY(dots->height() > 0);

        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 120));
        QVERIFY(page->isRefreshing());
        QCOMPARE(dots->state(), BallPulseIndicator::State::loading);
        QVERIFY(dots->height() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isRefreshing(), 5000);
        QVERIFY(!dots->showsDots());
        QCOMPARE(dots->height(), 0);
    }
};

QTEST_MAIN(TestConversationListLook)
#include "test_conversation_list_look.moc"
