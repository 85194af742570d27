/*
 * Puts a settings section in a shown window and checks its layout, its repaints and its answers to
 * taps. Each test builds its own Form, whose callbacks write to reported and taps, so a click is
 * checked against that Form alone. Repaint checks depend on order: one settle() flushes the paints
 * owed from setup, then the setter runs, then a second settle() clears the counts and waits for
 * the probe, so what is counted afterwards comes from the setter.
 */
#include "shared/widgets/settings_form.h"

#include <QHash>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Counts the paint events each watched widget receives.
class PaintCounter final : public QObject {
public:
    void watch(QWidget *w) { w->installEventFilter(this); }
    // A widget not painted since reset() has no entry, and value() then gives 0.
    [[nodiscard]] int count(const QObject *w) const { return _counts.value(w); }
    void reset() { _counts.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++_counts[watched];
        // Letting the event through keeps the widget painting as usual; true would swallow the
        // very paint being counted.
        return false;
    }

private:
    QHash<const QObject *, int> _counts;
};

// A shown section of a navigation, a switch and a value tile, plus a probe tile whose repaint
// proves that every update asked for before it has been painted.
struct Form {
    QWidget window;
    SettingsSection *section = nullptr;
    SettingsNavigationTile *navigation = nullptr;
    SettingsSwitchTile *toggle = nullptr;
    SettingsValueTile *number = nullptr;
    SettingsValueTile *probe = nullptr;
    // Holds the values the switch callback got, in order, so a missing or extra report shows up in
    // a plain list compare.
    QList<bool> reported;
    int taps = 0;
    PaintCounter paints;

    Form()
    {
        SettingsTile::Options group;
        group.value = QStringLiteral("同事");
        navigation = new SettingsNavigationTile(QStringLiteral("设置好友分组"), [this] { ++taps; }, group);
        toggle = new SettingsSwitchTile(QStringLiteral("置顶聊天"), false, [this](bool v) { reported << v; });
        SettingsTile::Options id;
        id.value = QStringLiteral("10001");
        id.trailingIcon = QStringLiteral("content_copy");
        number = new SettingsValueTile(QStringLiteral("群号"), id);
        probe = new SettingsValueTile(QStringLiteral("probe"), {});
        section = new SettingsSection({navigation, toggle, number, probe}, &window);
        section->setGeometry(0, 0, 360, section->sizeHint().height());
        window.resize(360, 400);
        window.show();
        for (QWidget *w : {static_cast<QWidget *>(navigation), static_cast<QWidget *>(toggle),
                           static_cast<QWidget *>(number), static_cast<QWidget *>(probe)})
            paints.watch(w);
    }

    // Waits until the probe has repainted after everything done before.
    bool settle()
    {
        // Clearing after a setter has run loses nothing while the setter only schedules with
        // update(), because that paint is delivered inside qWaitFor. A synchronous repaint() would
        // be wiped here uncounted.
        paints.reset();
        // The added dot makes the value differ on each call, "." and then "..", since an unchanged
        // value repaints nothing and the wait would time out.
        probe->setValue(probe->value() + QLatin1Char('.'));
        return QTest::qWaitFor([this] { return paints.count(probe) > 0; });
    }

    // Needed after a tile changes height or visibility: window has no layout that would pass the
    // section's new hint on.
    void relayout() { section->setGeometry(0, 0, 360, section->sizeHint().height()); }
};

} // namespace

class TestSettingsForm final : public QObject {
    Q_OBJECT

private slots:
    // Hidden tiles leave no gap; a subtitle grows its tile and moves the ones below.
    void sectionLaysOutShownTiles()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(f.section->sizeHint().height(), 4 * 52);
        // number is the third tile, so two tiles of 52 lie above it.
        QCOMPARE(f.number->y(), 104);

        f.toggle->hide();
        f.relayout();
        // Only navigation is above now, hence 1 * 52. The compare retries while events run, as
        // tiles may move after setGeometry returns.
        QTRY_COMPARE(f.number->y(), 52);
        QCOMPARE(f.section->sizeHint().height(), 3 * 52);

        f.navigation->setSubtitle(QStringLiteral("两行以内的说明"));
        f.relayout();
        // toggle is still hidden, so y equals the height of navigation alone: 72 with a subtitle
        // against 52 without.
        QTRY_COMPARE(f.number->y(), 72);
        QCOMPARE(f.navigation->height(), 72);

        f.navigation->setSubtitle(QString());
        f.toggle->show();
        f.relayout();
        // Both changes are undone, which gives 52 + 52 again.
        QTRY_COMPARE(f.number->y(), 104);
        QCOMPARE(f.navigation->height(), 52);
    }

    // A setter repaints its own tile and no other; an unchanged value repaints nothing.
    void settersRepaintOneTile_data()
    {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<bool>("changes");
        QTest::newRow("navigation value") << "navigation value" << true;
        QTest::newRow("navigation value unchanged") << "navigation same" << false;
        QTest::newRow("subtitle text, same height") << "number subtitle" << true;
        QTest::newRow("switch on") << "switch on" << true;
        QTest::newRow("switch unchanged") << "switch same" << false;
        // Being busy changes how taps are answered, not what is drawn, so no paint is expected.
        QTest::newRow("switch busy") << "switch busy" << false;
    }
    void settersRepaintOneTile()
    {
        QFETCH(QString, setter);
        QFETCH(bool, changes);
        Form f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // With a subtitle already there, the "number subtitle" row swaps one text for another; the
        // height stays and no tile below has to move or repaint.
        f.number->setSubtitle(QStringLiteral("旧的说明"));
        f.relayout();
        QVERIFY(f.settle());

        const QHash<QString, std::pair<QWidget *, std::function<void()>>> setters{
            {QStringLiteral("navigation value"), {f.navigation, [&] { f.navigation->setValue(QStringLiteral("大学同学")); }}},
            {QStringLiteral("navigation same"), {f.navigation, [&] { f.navigation->setValue(QStringLiteral("同事")); }}},
            {QStringLiteral("number subtitle"), {f.number, [&] { f.number->setSubtitle(QStringLiteral("新的说明")); }}},
            {QStringLiteral("switch on"), {f.toggle, [&] { f.toggle->setChecked(true); }}},
            {QStringLiteral("switch same"), {f.toggle, [&] { f.toggle->setChecked(false); }}},
            {QStringLiteral("switch busy"), {f.toggle, [&] { f.toggle->setBusy(true); }}},
        };
        // A row name without a key in the table would give a null target and an empty function,
        // and calling that throws.
        const auto [target, run] = setters.value(setter);
        // A QPointer turns null when its widget is deleted, so the last loop catches a setter that
        // rebuilds tiles instead of updating them.
        const QList<QPointer<QWidget>> before{f.navigation, f.toggle, f.number};
        run();
        QVERIFY(f.settle());
        QCOMPARE(f.paints.count(target) > 0, changes);
        for (QWidget *w : {static_cast<QWidget *>(f.navigation), static_cast<QWidget *>(f.toggle),
                           static_cast<QWidget *>(f.number)}) {
            // The probe is not in this loop because settle() repaints it on purpose.
            if (w != target)
                QVERIFY2(f.paints.count(w) == 0, qPrintable(w->accessibleName()));
        }
        for (const QPointer<QWidget> &w : before)
            QVERIFY(w);
    }

    // The switch reports the opposite value and waits to be told; busy, it ignores taps.
    void switchReportsAndObeys()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        const QPoint middle(f.toggle->width() / 2, f.toggle->height() / 2);
        QTest::mouseClick(f.toggle, Qt::LeftButton, {}, middle);
        QCOMPARE(f.reported, QList<bool>{true});
        // The tap reported true, yet the switch stays off until its owner calls setChecked().
        QVERIFY(!f.toggle->isChecked());

        f.toggle->setChecked(true);
        f.toggle->setBusy(true);
        QTest::mouseClick(f.toggle, Qt::LeftButton, {}, middle);
        // Still one entry: the tap made while busy was dropped, and the final list shows it was
        // not kept for later either.
        QCOMPARE(f.reported, QList<bool>{true});
        f.toggle->setBusy(false);
        QTest::mouseClick(f.toggle, Qt::LeftButton, {}, middle);
        QCOMPARE(f.reported, (QList<bool>{true, false}));
        QVERIFY(f.toggle->isChecked());
    }

    // A tile answers a release inside it only, and a value tile without an action answers nothing.
    void tapsInsideOnly()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QTest::mousePress(f.navigation, Qt::LeftButton, {}, QPoint(10, 10));
        // Five pixels below the bottom edge, so the press inside must not count as a tap.
        QTest::mouseRelease(f.navigation, Qt::LeftButton, {}, QPoint(10, f.navigation->height() + 5));
        QCOMPARE(f.taps, 0);
        QTest::mouseClick(f.navigation, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(f.taps, 1);
        QTest::mouseClick(f.number, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(f.taps, 1);
        int copies = 0;
        // The same click that did nothing above now runs the action, so a tile can gain one after
        // it was built.
        f.number->setOnTap([&copies] { ++copies; });
        QTest::mouseClick(f.number, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(copies, 1);
    }
};

// Builds a QApplication, which widgets need. The .moc include is required because the Q_OBJECT
// class is defined in this .cpp.
QTEST_MAIN(TestSettingsForm)
#include "test_settings_form.moc"
