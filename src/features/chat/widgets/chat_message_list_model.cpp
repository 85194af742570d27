/*
 * Keeps the rows of a chat as slots that point straight into the latest emission, in display
 * order. setSource works out the steps from the old rows to the new ones, applies them, moves the
 * slots onto the new emission and only then lets the old one go. What a row shows is built by the
 * first rowAt and cached in its slot until a change drops it. The setters drop those cached rows
 * or bump a counter where the content is affected, then emit dataChanged; the revision role
 * carries a hash of the same inputs.
 */
#include "features/chat/widgets/chat_message_list_model.h"

#include "core/common/keyed_diff.h"
#include "features/chat/models/system_tip.h"
#include "features/chat/utils/chat_page_utils.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "shared/widgets/list_row_kind.h"

#include <QHashFunctions>
#include <QThreadPool>

#include <utility>

ChatMessageListModel::ChatMessageListModel(QObject *parent)
    : KeyedListModel(parent)
{
}

int ChatMessageListModel::rowCount(const QModelIndex &parent) const
{
    // The rows have no children, so a valid parent counts none.
    return parent.isValid() ? 0 : int(_slots.size());
}

QVariant ChatMessageListModel::data(const QModelIndex &index, int role) const
{
    // An index of another model, out of range or under a parent gives an empty value instead of
    // reaching _slots.at, which requires a row in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Slot &slot = _slots.at(index.row());
    switch (role) {
    case ListRowRole::Key:
        return _keys.at(index.row());
    case ListRowRole::Revision:
        return _revision(slot);
    case ListRowRole::Kind:
        return kRowKind;
    case MessageIdRole:
        return slot.entity->messageId;
    case Qt::DisplayRole:
        return slot.entity->content;
    default:
        return {};
    }
}

// Gives one flag per display row, oldest first, from a newest-first list. With three entries,
// display row 1 is entry 1 and its older neighbour is entry 2.
std::vector<char> ChatMessageListModel::separators(const QList<MessageEntity> &newestFirst)
{
    const int n = int(newestFirst.size());
    std::vector<char> out(size_t(n), 0);
    for (int r = 0; r < n; ++r) {
        const MessageEntity &row = newestFirst.at(n - 1 - r);
        // The oldest loaded row has no neighbour, so an older page arriving above it can change
        // its flag later. That is why both diffs compare separators as well as entities.
        const std::optional<qint64> older =
            r == 0 ? std::nullopt : std::optional<qint64>(newestFirst.at(n - r).timestamp);
        out[size_t(r)] = ChatBubbleRules::showsSeparator(row.timestamp, older);
    }
    return out;
}

// Hashes what can alter the row's look or height, seeded with the generation so that
// _invalidateAll changes every revision at once. The selection mark and the highlight are left
// out: a flip of either emits dataChanged with the revision unchanged.
qint64 ChatMessageListModel::_revision(const Slot &slot) const
{
    const MessageEntity &e = *slot.entity;
    const size_t h = qHashMulti(size_t(_generation), e.messageId, e.content, e.type, e.messageType, e.status, e.isRead,
                                e.isSelf, e.sendId, e.timestamp, e.extraJson.value_or(QString()), slot.separator,
                                slot.version, _multiSelect);
    return qint64(h);
}

namespace {

// Whether two rows carry the same key, without building it.
bool sameKey(const MessageEntity &a, const MessageEntity &b)
{
    if (a.id > 0 && b.id > 0)
        return a.id == b.id;
    if (a.id <= 0 && b.id <= 0)
        return a.messageId == b.messageId;
    // One row has a store id and the other has none, so the full keys are built and compared.
    return ChatBubbleRules::rowKey(a) == ChatBubbleRules::rowKey(b);
}

} // namespace

// Tries two overlaps: the end of the old rows as the start of the new ones, then the start of the
// old rows as the end of the new ones. The kept rows must match one by one, so a message deleted
// from the middle fails both and setSource falls back to the full diff. Removals are listed before
// inserts, so insert positions count the rows left after the removal.
std::optional<QList<KeyedStep>> ChatMessageListModel::_shiftSteps(const std::vector<char> &seps) const
{
    // The usual emissions keep one run of rows and add or drop rows only at its ends:
    // a message arriving, a page coming in, the page sliding on by one. They are found
    // by comparing ids alone, so an emission costs no key text and no hashing.
    const int oldCount = int(_slots.size());
    const int n = int(_source.size());
    const auto fresh = [&](int r) -> const MessageEntity & { return _source.at(n - 1 - r); };
    const auto changes = [&](QList<KeyedStep> &steps, int oldFirst, int newFirst, int count) {
        for (int i = 0; i < count; ++i) {
            const Slot &slot = _slots.at(oldFirst + i);
            const int to = newFirst + i;
            if (*slot.entity == fresh(to) && bool(slot.separator) == bool(seps[size_t(to)]))
                continue;
            // Neighbouring changes share a step: rows 4 and 5 become one step of count 2, and so
            // one dataChanged.
            if (!steps.isEmpty() && steps.last().kind == KeyedStep::Kind::change
                && steps.last().row + steps.last().count == to)
                ++steps.last().count;
            else
                steps.append({KeyedStep::Kind::change, to, 1, 0});
        }
    };
    if (oldCount == 0 || n == 0)
        return std::nullopt;
    // old = A B, new = B C.
    int p = 0;
    while (p < oldCount && !sameKey(*_slots.at(p).entity, fresh(0)))
        ++p;
    if (p < oldCount) {
        // Old rows 1 2 3 and new rows 2 3 4 5 give p = 1 and kept = 2: one row is removed at 0,
        // two are inserted at 2, and rows 0 and 1 are checked for changes.
        const int kept = oldCount - p;
        bool match = kept <= n;
        for (int i = 0; match && i < kept; ++i)
            match = sameKey(*_slots.at(p + i).entity, fresh(i));
        if (match) {
            QList<KeyedStep> steps;
            if (p > 0)
                steps.append({KeyedStep::Kind::remove, 0, p, 0});
            if (n > kept)
                steps.append({KeyedStep::Kind::insert, kept, n - kept, kept});
            changes(steps, p, 0, kept);
            return steps;
        }
    }
    // old = B C, new = A B.
    int q = 0;
    while (q < n && !sameKey(*_slots.at(0).entity, fresh(q)))
        ++q;
    if (q < n) {
        // Old rows 3 4 5 and new rows 1 2 3 4 give q = 2 and kept = 2: one row is removed at 2,
        // two are inserted at 0, and rows 2 and 3 are checked for changes.
        const int kept = n - q;
        bool match = kept <= oldCount;
        for (int i = 0; match && i < kept; ++i)
            match = sameKey(*_slots.at(i).entity, fresh(q + i));
        if (match) {
            QList<KeyedStep> steps;
            if (oldCount > kept)
                steps.append({KeyedStep::Kind::remove, kept, oldCount - kept, 0});
            if (q > 0)
                steps.append({KeyedStep::Kind::insert, 0, q, 0});
            changes(steps, 0, q, kept);
            return steps;
        }
    }
    return std::nullopt;
}

ChatMessageListModel::Applied ChatMessageListModel::setSource(QList<MessageEntity> newestFirst)
{
    // The rows of the old emission stay alive (and pointed at) until every step is done.
    QList<MessageEntity> previous = std::exchange(_source, std::move(newestFirst));
    // Read before the steps fill _slots; the report at the end depends on it.
    const bool first = _slots.isEmpty();
    const int n = int(_source.size());
    const std::vector<char> seps = separators(_source);
    // Row numbers are about to move, so the next id lookup has to rebuild the index.
    _byIdValid = false;

    QList<QString> keys; // only when the emission needs the full diff
    std::optional<QList<KeyedStep>> steps = _shiftSteps(seps);
    if (!steps) {
        keys.reserve(n);
        for (int r = 0; r < n; ++r)
            keys.append(ChatBubbleRules::rowKey(_source.at(n - 1 - r)));
        // The callback tells the diff whether a row whose key survived must be drawn again.
        steps = keyedDiff(_keys, keys, [&](int from, int to) {
            const Slot &slot = _slots.at(from);
            return !(*slot.entity == _source.at(n - 1 - to)) || bool(slot.separator) != bool(seps[size_t(to)]);
        });
    }
    if (!steps) {
        // Two rows of one key leave the diff nothing to go by: the later copies get keys of
        // their own, and the rows are replaced, still without a reset.
        QHash<QString, int> repeated;
        for (QString &key : keys) {
            // Three rows with key k become k, k#1 and k#2.
            if (const auto it = repeated.find(key); it != repeated.end())
                key += QLatin1Char('#') + QString::number(++*it);
            else
                repeated.insert(key, 0);
        }
        steps = QList<KeyedStep>();
        if (!_keys.isEmpty())
            steps->append({KeyedStep::Kind::remove, 0, int(_keys.size()), 0});
        if (n > 0)
            steps->append({KeyedStep::Kind::insert, 0, n, 0});
    }
    const auto keyFor = [&](int to) {
        // An emission handled by _shiftSteps builds key text only for the rows it inserts; kept
        // rows retain the key they have.
        return keys.isEmpty() ? ChatBubbleRules::rowKey(_source.at(n - 1 - to)) : keys.at(to);
    };

    std::vector<char> inserted(size_t(n), 0);
    applyKeyedSteps(
        *steps,
        [&](int row, int to) {
            // Here row is the position in the list as it stands at that step, while to is the row
            // in the finished list. The flags use the latter, so they still fit once all steps are
            // done.
            inserted[size_t(to)] = 1;
            _slots.insert(row, Slot{&_source.at(n - 1 - to), bool(seps[size_t(to)]), 0, nullptr});
            _keys.insert(row, keyFor(to));
        },
        _slots, _keys);
    // Kept slots still point into the previous emission, even where nothing changed. They must be
    // moved before previous is released and before dataChanged leads a view to read them.
    for (int r = 0; r < n; ++r) {
        Slot &slot = _slots[r];
        slot.entity = &_source.at(n - 1 - r);
        slot.separator = seps[size_t(r)];
    }
    for (const KeyedStep &step : std::as_const(*steps)) {
        if (step.kind != KeyedStep::Kind::change)
            continue;
        // Only changed rows lose their built content; the other kept rows reuse theirs.
        for (int r = step.row; r < step.row + step.count; ++r)
            _slots.at(r).row.reset();
        emit dataChanged(index(step.row), index(step.row + step.count - 1));
    }

    // Thousands of rows of strings take milliseconds to free; the UI thread has better
    // things to do. Their counts are atomic, so sharing is safe.
    if (previous.size() >= kFreeAside)
        QThreadPool::globalInstance()->start([rows = std::move(previous)]() mutable { rows = {}; });

    Applied applied;
    int r = n - 1;
    // Counts back from the newest row while rows are new, so with three old rows and two appended,
    // rows 3 and 4 are reported as newest, in display order. When the list was empty before, this
    // is skipped and all rows count as older, so filling a chat is not taken for messages
    // arriving.
    if (!first) {
        for (; r >= 0 && inserted[size_t(r)]; --r)
            applied.newest.prepend(_slots.at(r).entity->messageId);
    }
    for (; r >= 0; --r) {
        if (inserted[size_t(r)])
            applied.older.prepend(_slots.at(r).entity->messageId);
    }
    return applied;
}

void ChatMessageListModel::setFacts(ChatBubbleRules::ChatFacts facts)
{
    _facts = std::move(facts);
    _invalidateAll();
}

// Keeps the pointer, not a copy: the cache must outlive its use here or be replaced, with null for
// none. Rows read it when they are built, so a later entry shows only after quoteResolved drops
// the row.
void ChatMessageListModel::setQuoteCache(const QHash<QString, DecodedQuote> *cache)
{
    _quoteCache = cache;
    _invalidateAll();
}

void ChatMessageListModel::quoteResolved(const QString &messageId)
{
    const int r = rowOf(messageId);
    if (r < 0)
        return;
    _slots[r].row.reset();
    ++_slots[r].version;
    emit dataChanged(index(r), index(r));
}

void ChatMessageListModel::mediaSizeResolved(const QString &messageId)
{
    const int r = rowOf(messageId);
    if (r < 0)
        return;
    // The built row stays, as only its measured size is out of date; the new version changes the
    // revision.
    ++_slots[r].version;
    emit dataChanged(index(r), index(r));
}

void ChatMessageListModel::setMultiSelect(bool on, QSet<QString> selected)
{
    if (on == _multiSelect) {
        // Only the rows whose mark flips are drawn again.
        QSet<QString> flipped = selected;
        flipped.unite(_selected);
        flipped.subtract(QSet<QString>(selected).intersect(_selected));
        _selected = std::move(selected);
        for (const QString &id : std::as_const(flipped)) {
            const int r = rowOf(id);
            if (r >= 0)
                emit dataChanged(index(r), index(r));
        }
        return;
    }
    _multiSelect = on;
    _selected = std::move(selected);
    _invalidateAll();
}

void ChatMessageListModel::setHighlighted(const QString &messageId)
{
    if (messageId == _highlighted)
        return;
    // The new id is in place before either signal, so the old row already repaints without its
    // mark. An id with no loaded row is remembered but signals nothing.
    const QString before = std::exchange(_highlighted, messageId);
    for (const QString &id : {before, messageId}) {
        const int r = id.isEmpty() ? -1 : rowOf(id);
        if (r >= 0)
            emit dataChanged(index(r), index(r));
    }
}

void ChatMessageListModel::_invalidateAll()
{
    ++_generation;
    // The cached row is mutable, so a const pass can drop it without detaching the slot list.
    for (const Slot &slot : std::as_const(_slots))
        slot.row.reset();
    if (!_slots.isEmpty())
        emit dataChanged(index(0), index(int(_slots.size()) - 1));
}

// Built by the first lookup after an emission and reused until setSource marks it out of date.
const QHash<QString, int> &ChatMessageListModel::_idIndex() const
{
    if (!_byIdValid) {
        _byId.clear();
        _byId.reserve(_slots.size());
        // Newest last, so a repeated id finds its newest row.
        for (int r = 0; r < _slots.size(); ++r)
            _byId.insert(_slots.at(r).entity->messageId, r);
        _byIdValid = true;
    }
    return _byId;
}

const DecodedQuote *ChatMessageListModel::_resolvedQuote(const QString &messageId) const
{
    if (!_quoteCache)
        return nullptr;
    const auto it = _quoteCache->constFind(messageId);
    return it == _quoteCache->constEnd() ? nullptr : &*it;
}

int ChatMessageListModel::rowOf(const QString &messageId) const
{
    return _idIndex().value(messageId, -1);
}

int ChatMessageListModel::rowMatching(const QString &id) const
{
    if (id.isEmpty())
        return -1;
    // A scan from the newest row, because the index knows only message ids and not an id carried
    // in the extra.
    for (int r = int(_slots.size()) - 1; r >= 0; --r) {
        if (ChatBubbleRules::matchesId(*_slots.at(r).entity, id))
            return r;
    }
    return -1;
}

// Builds the row once and returns a reference into the slot's cache. The reference lasts only
// until that row is dropped, by a change or an invalidation; sharedRowAt is for holding on to it.
const ChatListRow &ChatMessageListModel::rowAt(int r) const
{
    const Slot &slot = _slots.at(r);
    if (slot.row)
        return *slot.row;
    auto row = std::make_shared<ChatListRow>();
    const MessageEntity &e = *slot.entity;
    row->message = ChatBubbleRules::viewModel(e, _facts, &UserAvatarFrameHelper::getAccessory);
    row->message.showTime = slot.separator;
    if (slot.separator)
        row->separatorText = row->message.time;
    if (e.extraJson && !e.extraJson->isEmpty()) {
        // The store's answer for a quote wins over what the row itself says.
        QHash<QString, DecodedQuote> &cache = _ownQuotes;
        auto it = cache.find(e.messageId);
        // A quote is decoded once per message id and kept even when the row is rebuilt, so its
        // fetch is requested at most once. The fetch function therefore has to be set before rows
        // are first read.
        if (it == cache.end()) {
            const ChatBubbleRules::QuoteDecoding decoded =
                ChatBubbleRules::decodeQuote(e, _facts, [this](const QString &id) -> const MessageEntity * {
                    // The quoted message is looked for among the loaded rows first; null tells the
                    // decoder it is not there.
                    const int at = rowOf(id);
                    return at < 0 ? nullptr : _slots.at(at).entity;
                });
            it = cache.insert(e.messageId, decoded.quote);
            if (decoded.needsLookup && decoded.quote.quoteId && _fetchQuote)
                _fetchQuote(e.messageId, *decoded.quote.quoteId);
        }
        const DecodedQuote *resolved = _resolvedQuote(e.messageId);
        const DecodedQuote &q = resolved ? *resolved : *it;
        row->message.quoteText = q.text;
        row->message.quoteSender = q.senderName;
        row->message.quoteMedia = q.mediaUrl;
        row->message.quoteType = q.type;
        row->message.quoteId = q.quoteId;
        row->message.quoteOwn = q.ownMedia;
    }
    // A tip without content gets an empty text rather than none, which keeps it apart from an
    // ordinary message.
    if (SystemTip::_isSystemTip(row->message.type))
        row->tipText = SystemTip::_getSystemTipContent(row->message).value_or(QString());
    row->blank = ChatBubbleRules::isBlankText(row->message);
    slot.row = std::move(row);
    return *slot.row;
}

// Builds the row if needed and shares ownership, so a holder keeps the old content after the slot
// has dropped it.
std::shared_ptr<const ChatListRow> ChatMessageListModel::sharedRowAt(int r) const
{
    (void)rowAt(r);
    return _slots.at(r).row;
}
