/*
 * Replays what keyedDiff returns and holds the result against the list it was asked to reach. The
 * tables write lists as letters between spaces, keys() splits them, and apply() carries the steps
 * out one at a time on a copy of the old list, giving up on a step that a model would not accept.
 * The steps test also checks which rows are marked changed, how many steps were used, and which
 * pairs the predicate saw. The other two cover repeated keys and a long list.
 */
#include "core/common/keyed_diff.h"

#include <QSet>
#include <QTest>

namespace {

// SkipEmptyParts turns "" into an empty list; without it the split would give one empty key, and
// the rows for empty lists would test something else.
QList<QString> keys(const QString &spaced)
{
    return spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Applies the steps the way a model does, refusing a row outside the list as
// it stands at that step; returns the list and the final rows marked changed.
std::optional<std::pair<QList<QString>, QSet<int>>> apply(QList<QString> list, const QList<QString> &next,
                                                          const QList<KeyedStep> &steps)
{
    // Rows of the new list, as a set, so neither the order of the change steps nor the way they
    // are grouped into runs matters to the comparison.
    QSet<int> changed;
    bool changing = false;
    for (const KeyedStep &s : steps) {
        // A step over no rows is refused too: beginRemoveRows and beginInsertRows name a first and
        // a last row, and a count of 0 would put the last before the first.
        if (s.count < 1)
            return std::nullopt;
        switch (s.kind) {
        case KeyedStep::Kind::remove:
            // The bounds are those of the list after the earlier steps, not of the old list, since
            // each step shifts the rows below it.
            if (changing || s.row < 0 || s.row + s.count > list.size())
                return std::nullopt;
            list.remove(s.row, s.count);
            break;
        case KeyedStep::Kind::insert:
            // row is a place in the list as it stands and may equal its size, which appends; to is
            // where the run of new keys starts in next.
            if (changing || s.row < 0 || s.row > list.size() || s.to < 0 || s.to + s.count > next.size())
                return std::nullopt;
            for (int i = 0; i < s.count; ++i)
                list.insert(s.row + i, next.at(s.to + i));
            break;
        case KeyedStep::Kind::move:
            // What beginMoveRows accepts: a real move to a row of the list.
            if (changing || s.count != 1 || s.row < 0 || s.row >= list.size() || s.to < 0 || s.to > list.size()
                || s.to == s.row || s.to == s.row + 1)
                return std::nullopt;
            // to is counted while the row is still in the list, but QList::move wants the place
            // after it was taken out, hence one less on the way down. Moving row 1 of "a b c d e"
            // to 4 becomes move(1, 3) and gives "a c d b e".
            list.move(s.row, s.to > s.row ? s.to - 1 : s.to);
            break;
        case KeyedStep::Kind::change:
            changing = true; // changes name rows of the final list: they come last
            // Bounded by next rather than list: at this point the two should be equal, which the
            // callers compare themselves.
            if (s.row < 0 || s.row + s.count > next.size())
                return std::nullopt;
            for (int i = s.row; i < s.row + s.count; ++i)
                changed.insert(i);
            break;
        }
    }
    // The list is handed back as it came out, right or wrong; nullopt stands only for a step that
    // could not be carried out.
    return std::make_pair(list, changed);
}

int countOf(const QList<KeyedStep> &steps, KeyedStep::Kind kind)
{
    int n = 0;
    for (const KeyedStep &s : steps)
        n += s.kind == kind ? 1 : 0;
    return n;
}

} // namespace

class TestKeyedDiff final : public QObject {
    Q_OBJECT

private slots:
    void steps_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("changedKeys"); // kept keys whose content differs
        QTest::addColumn<int>("moves");           // the moves expected, -1: any
        QTest::addColumn<int>("structural");      // remove, insert and move steps, -1: any

        QTest::newRow("both empty") << "" << "" << "" << 0 << 0;
        QTest::newRow("all new") << "" << "a b c" << "" << 0 << 1;
        QTest::newRow("all gone") << "a b c" << "" << "" << 0 << 1;
        QTest::newRow("same order") << "a b c d" << "a b c d" << "" << 0 << 0;
        QTest::newRow("same order, changed in place") << "a b c d" << "a b c d" << "b c" << 0 << 0;
        QTest::newRow("one moved to top") << "a b c d e" << "d a b c e" << "d" << 1 << 1;
        QTest::newRow("last moved to top") << "a b c d e" << "e a b c d" << "e" << 1 << 1;
        // One move of a, not four moves that lift the others over it.
        QTest::newRow("top moved to the end") << "a b c d e" << "b c d e a" << "" << 1 << 1;
        QTest::newRow("one moved down") << "a b c d e" << "a c d b e" << "b" << 1 << 1;
        // The a and one of d, c, b can stay in order, so two of the four rows have to move.
        QTest::newRow("swap") << "a b c d" << "a d c b" << "" << 2 << 2;
        QTest::newRow("neighbours swap") << "a b" << "b a" << "a b" << 1 << 1;
        // No two keys keep their order, so one row stays and the other five move.
        QTest::newRow("reverse") << "a b c d e f" << "f e d c b a" << "" << 5 << 5;
        QTest::newRow("removed in the middle") << "a b c d e" << "a e" << "" << 0 << 1;
        // The a, c and e do not touch each other, so they take a removal each; "removed in the
        // middle" loses b c d in a single step.
        QTest::newRow("removed apart") << "a b c d e" << "b d" << "" << 0 << 3;
        QTest::newRow("inserted apart") << "b d" << "a b c d e" << "" << 0 << 3;
        // Nothing is kept: one removal of three rows and one insertion of three.
        QTest::newRow("replaced") << "a b c" << "x y z" << "" << 0 << 2;
        // Three steps: c goes, x comes in and d moves up.
        QTest::newRow("new top, one gone, one moved")
            << "a b c d e" << "x d a b e" << "d" << 1 << 3;
        QTest::newRow("moved to top and a new one below") << "a b c" << "c a x b" << "c" << 1 << 2;
        QTest::newRow("interleaved") << "a b c d e f g h" << "h b g d x f a" << "b" << -1 << -1;
    }
    void steps()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, changedKeys);
        QFETCH(int, moves);
        QFETCH(int, structural);
        const QList<QString> from = keys(before);
        const QList<QString> to = keys(after);
        const QList<QString> differ = keys(changedKeys);
        QList<std::pair<int, int>> asked;
        // The predicate gets the old row and the new row of a kept key. It notes each pair, so a
        // wrong pairing is caught below even where the answer would have been false anyway.
        const std::optional<QList<KeyedStep>> steps = keyedDiff(from, to, [&](int o, int n) {
            asked.append({o, n});
            return from.at(o) == to.at(n) && differ.contains(to.at(n));
        });
        QVERIFY(steps);
        const auto applied = apply(from, to, *steps);
        QVERIFY2(applied, "a step named a row outside the list");
        QCOMPARE(applied->first, to);
        // The table names changed keys, the steps name final rows. indexOf finds the right one
        // because no key is repeated in these lists.
        QSet<int> expected;
        for (const QString &k : differ)
            expected.insert(int(to.indexOf(k)));
        QCOMPARE(applied->second, expected);
        // Only kept keys are asked about, each with its own old and new place.
        for (const auto &[o, n] : asked)
            QCOMPARE(from.at(o), to.at(n));
        if (moves >= 0)
            QCOMPARE(countOf(*steps, KeyedStep::Kind::move), moves);
        // Whatever is not a change step counts as structural, so this also limits how finely
        // removals and insertions may be split.
        if (structural >= 0)
            QCOMPARE(int(steps->size()) - countOf(*steps, KeyedStep::Kind::change), structural);
    }

    // Equal runs pair by position whatever their keys; a key repeated where
    // the lists differ leaves no sane pairing, and nothing is given.
    void repeatedKeys_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("refused");
        QTest::newRow("twice in the new part") << "a b c" << "c a a" << true;
        QTest::newRow("twice in the old part") << "a a b c" << "c b a" << true;
        QTest::newRow("same order") << "a b a" << "a b a" << false;
        // The leading "a b" pairs by position, which leaves a lone a to insert; the repeat is not
        // within the part that differs.
        QTest::newRow("appended again") << "a b" << "a b a" << false;
        // The last a pairs with the last a. What remains is "a b" against "b a", where each key
        // occurs once.
        QTest::newRow("moved past its twin") << "a b a" << "b a a" << false;
    }
    void repeatedKeys()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, refused);
        // Content never differs here, so only the order of the keys is on trial.
        const auto steps = keyedDiff(keys(before), keys(after), [](int, int) { return false; });
        QCOMPARE(!steps, refused);
        if (steps) {
            const auto applied = apply(keys(before), keys(after), *steps);
            QVERIFY(applied);
            QCOMPARE(applied->first, keys(after));
        }
    }

    // Five thousand rows, one lifted to the top: one move and one change, and
    // the predicate asked once per kept row.
    void longListOneMove()
    {
        QList<QString> from;
        for (int i = 0; i < 5000; ++i)
            from.append(QString::number(i));
        QList<QString> to = from;
        to.move(3000, 0);
        int asked = 0;
        const auto steps = keyedDiff(from, to, [&](int o, int) {
            ++asked;
            return o == 3000;
        });
        QVERIFY(steps);
        // The exact steps, in order. The change names row 0, where old row 3000 has ended up,
        // because changes refer to the final list.
        QCOMPARE(*steps, (QList<KeyedStep>{{KeyedStep::Kind::move, 3000, 1, 0}, {KeyedStep::Kind::change, 0, 1, 0}}));
        QCOMPARE(asked, 5000);
    }
};

QTEST_GUILESS_MAIN(TestKeyedDiff)
#include "test_keyed_diff.moc"
