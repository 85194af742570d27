#pragma once

#include <QHash>
#include <QList>

#include <algorithm>
#include <optional>

// The steps that turn one keyed list into another, in the order a list model
// applies them: removes (highest rows first), then inserts and moves, then
// changes. Each step's rows are those of the list as the earlier steps left it,
// so a model passes them straight to begin/endRemoveRows, beginMoveRows and
// begin/endInsertRows; change steps name rows of the final list.
struct KeyedStep {
    enum class Kind { remove, insert, move, change };
    Kind kind = Kind::change;
    int row = 0;   // remove, insert, change: the first row; move: the row that moves
    int count = 1; // rows; always 1 for a move
    // insert: the first inserted item's index in the new list;
    // move: the row it goes before (beginMoveRows' destination).
    int to = 0;

    bool operator==(const KeyedStep &) const = default;
};

namespace keyed_diff_detail {

// Counts of the rows still waiting in the old order, so a row's place is
// found in log n instead of by shifting every row behind a move.
class Fenwick {
public:
    explicit Fenwick(int n)
        : _tree(n + 1, 0)
    {
    }
    void add(int i, int delta)
    {
        for (++i; i < _tree.size(); i += i & -i)
            _tree[i] += delta;
    }
    // The sum over [0, i).
    [[nodiscard]] int before(int i) const
    {
        int sum = 0;
        for (; i > 0; i -= i & -i)
            sum += _tree.at(i);
        return sum;
    }

private:
    QList<int> _tree;
};

inline void appendRun(QList<KeyedStep> &steps, KeyedStep step)
{
    if (!steps.isEmpty()) {
        KeyedStep &last = steps.last();
        if (last.kind == step.kind && step.kind == KeyedStep::Kind::change && last.row + last.count == step.row) {
            last.count += step.count;
            return;
        }
        if (last.kind == step.kind && step.kind == KeyedStep::Kind::insert && last.row + last.count == step.row
            && last.to + last.count == step.to) {
            last.count += step.count;
            return;
        }
    }
    steps.append(step);
}

// Inserts and moves that settle the new list from the front (forward) or from
// the back. `survivor` holds, per new index, the rank of that key among the
// kept keys in the old order, or -1 for a new key.
inline QList<KeyedStep> settle(const QList<int> &survivor, int kept, bool forward)
{
    QList<KeyedStep> steps;
    Fenwick waiting(kept);
    for (int r = 0; r < kept; ++r)
        waiting.add(r, 1);
    int unplaced = kept;
    const int n = int(survivor.size());
    if (forward) {
        // The rows before i are settled; the waiting ones follow in old order.
        for (int i = 0; i < n; ++i) {
            const int rank = survivor.at(i);
            if (rank < 0) {
                appendRun(steps, {KeyedStep::Kind::insert, i, 1, i});
                continue;
            }
            const int ahead = waiting.before(rank);
            if (ahead > 0)
                steps.append({KeyedStep::Kind::move, i + ahead, 1, i});
            waiting.add(rank, -1);
        }
        return steps;
    }
    // The waiting rows come first in old order; the rows after i are settled.
    for (int i = n - 1; i >= 0; --i) {
        const int rank = survivor.at(i);
        if (rank < 0) {
            // Inserting before the settled tail; a run grows towards the front.
            if (!steps.isEmpty() && steps.last().kind == KeyedStep::Kind::insert && steps.last().row == unplaced
                && steps.last().to == i + 1) {
                steps.last().to = i;
                ++steps.last().count;
            } else {
                steps.append({KeyedStep::Kind::insert, unplaced, 1, i});
            }
            continue;
        }
        const int at = waiting.before(rank);
        if (at != unplaced - 1)
            steps.append({KeyedStep::Kind::move, at, 1, unplaced});
        waiting.add(rank, -1);
        --unplaced;
    }
    return steps;
}

} // namespace keyed_diff_detail

// The steps from oldKeys to newKeys; changed(oldIndex, newIndex) says whether
// a kept key's content differs. Equal runs at either end pair by position, and
// so does a part that differs only by one key moved from its end to its start
// or back (a conversation lifted to the top): the usual emission costs one
// pass and no hashing. Any other difference is matched by key, O(n log n),
// with the fewest moves of settling from the front or from the back; a key
// repeated there gives nothing, and the caller starts over (a reset) rather
// than guess which copy is which.
template <typename Key, typename Changed>
[[nodiscard]] std::optional<QList<KeyedStep>> keyedDiff(const QList<Key> &oldKeys, const QList<Key> &newKeys,
                                                        Changed &&changed)
{
    using keyed_diff_detail::appendRun;
    using Kind = KeyedStep::Kind;
    const int oldCount = int(oldKeys.size());
    const int newCount = int(newKeys.size());

    int head = 0;
    while (head < oldCount && head < newCount && oldKeys.at(head) == newKeys.at(head))
        ++head;
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && oldKeys.at(oldCount - 1 - tail) == newKeys.at(newCount - 1 - tail))
        ++tail;
    // What differs: [head, oldEnd) of the old keys and [head, newEnd) of the new.
    const int oldEnd = oldCount - tail;
    const int newEnd = newCount - tail;
    const int oldSpan = oldEnd - head;
    const int newSpan = newEnd - head;

    QList<KeyedStep> steps;
    QList<int> oldOf(newCount, -1); // per new index, its old index when kept
    for (int i = 0; i < head; ++i)
        oldOf[i] = i;
    for (int t = 0; t < tail; ++t)
        oldOf[newCount - 1 - t] = oldCount - 1 - t;

    const auto rotated = [&](int shift) {
        // new[head + k] == old[head + (k + shift) mod span] for every k.
        for (int k = 0; k < newSpan; ++k) {
            if (!(newKeys.at(head + k) == oldKeys.at(head + (k + shift) % oldSpan)))
                return false;
        }
        return true;
    };
    if (oldSpan == 0 && newSpan > 0) {
        steps.append({Kind::insert, head, newSpan, head});
    } else if (newSpan == 0 && oldSpan > 0) {
        steps.append({Kind::remove, head, oldSpan, 0});
    } else if (oldSpan == newSpan && oldSpan >= 2 && rotated(oldSpan - 1)) {
        steps.append({Kind::move, oldEnd - 1, 1, head});
        oldOf[head] = oldEnd - 1;
        for (int k = 1; k < newSpan; ++k)
            oldOf[head + k] = head + k - 1;
    } else if (oldSpan == newSpan && oldSpan >= 2 && rotated(1)) {
        steps.append({Kind::move, head, 1, oldEnd});
        oldOf[newEnd - 1] = head;
        for (int k = 0; k + 1 < newSpan; ++k)
            oldOf[head + k] = head + k + 1;
    } else if (oldSpan > 0) {
        QHash<Key, int> oldIndex;
        oldIndex.reserve(oldSpan);
        for (int i = head; i < oldEnd; ++i) {
            if (oldIndex.contains(oldKeys.at(i)))
                return std::nullopt;
            oldIndex.insert(oldKeys.at(i), i);
        }
        QList<bool> kept(oldSpan, false);
        QHash<Key, bool> added; // new keys, to find one given twice
        for (int i = head; i < newEnd; ++i) {
            const auto it = oldIndex.constFind(newKeys.at(i));
            if (it == oldIndex.constEnd()) {
                if (added.contains(newKeys.at(i)))
                    return std::nullopt;
                added.insert(newKeys.at(i), true);
                continue;
            }
            if (kept.at(it.value() - head))
                return std::nullopt;
            kept[it.value() - head] = true;
            oldOf[i] = it.value();
        }

        // Removes from the end, so the rows of the earlier ones stay put.
        QList<int> keptRank(oldSpan, -1);
        int keptCount = 0;
        for (int k = 0; k < oldSpan; ++k) {
            if (kept.at(k))
                keptRank[k] = keptCount++;
        }
        for (int k = oldSpan - 1; k >= 0; --k) {
            if (kept.at(k))
                continue;
            if (!steps.isEmpty() && steps.last().row == head + k + 1) {
                --steps.last().row;
                ++steps.last().count;
            } else {
                steps.append({Kind::remove, head + k, 1, 0});
            }
        }

        QList<int> survivor(newSpan, -1);
        for (int k = 0; k < newSpan; ++k) {
            if (oldOf.at(head + k) >= 0)
                survivor[k] = keptRank.at(oldOf.at(head + k) - head);
        }
        QList<KeyedStep> settled = keyed_diff_detail::settle(survivor, keptCount, true);
        const auto moves = [](const QList<KeyedStep> &s) {
            return std::count_if(s.begin(), s.end(), [](const KeyedStep &x) { return x.kind == Kind::move; });
        };
        if (moves(settled) > 1) {
            QList<KeyedStep> back = keyed_diff_detail::settle(survivor, keptCount, false);
            if (moves(back) < moves(settled))
                settled = std::move(back);
        }
        for (KeyedStep &step : settled) {
            step.row += head;
            step.to += head;
        }
        steps += settled;
    }

    for (int i = 0; i < newCount; ++i) {
        if (oldOf.at(i) >= 0 && changed(oldOf.at(i), i))
            appendRun(steps, {Kind::change, i, 1, 0});
    }
    return steps;
}
