/*
 * Filters the conversations of _source and shows them as a flat list, where each slot of _rows
 * holds an index into that source and a display row derived on first read. Changes to source, own
 * id or keyword go through _rebuild(), which compares the new session ids with _keys and emits
 * moves and changes, or resets the model when no steps come back. Changes to groups or own profile
 * leave the filter alone and only drop the derived rows. _keys holds views into the source's
 * strings, so keys and source must be replaced together.
 */
#include "features/message/widgets/conversation_list_model.h"

#include "core/common/clock.h"
#include "core/common/keyed_diff.h"
#include "core/common/session_id_util.h"
#include "shared/widgets/vip_name_text.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QStringView>
#include <QThreadPool>

#include <utility>
#include <vector>

namespace {

const QString kSystemSessionId = QStringLiteral("system_notification");

// Folds "absent" and "empty" into one case, which lets firstNonEmpty() chain optional fields.
QString nonEmpty(const std::optional<QString> &v)
{
    return v && !v->isEmpty() ? *v : QString();
}

QString firstNonEmpty(std::initializer_list<QString> values)
{
    for (const QString &v : values) {
        if (!v.isEmpty())
            return v;
    }
    return {};
}

// Numbers are written without a fraction, so 7.0 gives "7" and 2.5 gives "2". Null, arrays and
// objects give an empty text.
QString jsonText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toInteger(qint64(v.toDouble())));
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

QString profileText(const std::optional<QJsonObject> &profile, const char *key)
{
    if (!profile)
        return {};
    const QJsonValue v = profile->value(QLatin1String(key));
    return v.isUndefined() || v.isNull() ? QString() : jsonText(v);
}

// The peer keys seen so far, as views into the source's own strings. Open
// addressing in one flat table: this runs over every row of every emission,
// and a node-based set costs more than the rest of the filters together.
class PeerSet {
public:
    // The table size is a power of two, so the mask can replace a modulo, and at least twice the
    // capacity, so free entries always remain and a probe ends. For 10 keys 16 is too small and
    // the size becomes 32, with mask 31. No more keys than the capacity may be inserted, as the
    // table never grows.
    explicit PeerSet(int capacity)
    {
        qsizetype size = 16;
        while (size < 2 * qsizetype(capacity))
            size *= 2;
        _mask = size - 1;
        _table.resize(size);
        _keys.reserve(capacity);
    }
    // False when the key was there already.
    bool insert(QStringView key)
    {
        const size_t hash = qHash(key);
        // Linear probing: starts at the hash's place and steps on, wrapping at the end, until it
        // meets a free entry or the same key.
        for (qsizetype i = qsizetype(hash) & _mask;; i = (i + 1) & _mask) {
            Entry &e = _table[i];
            if (e.key < 0) {
                e = Entry{quint32(hash), int(_keys.size())};
                _keys.push_back(key);
                return true;
            }
            // The stored hash spares most text comparisons, but equal hashes alone do not prove
            // equal keys.
            if (e.hash == quint32(hash) && _keys[e.key] == key)
                return false;
        }
    }

private:
    // A negative key marks a free entry, which is how each one starts.
    struct Entry {
        quint32 hash = 0;
        int key = -1; // into _keys
    };
    std::vector<Entry> _table;
    std::vector<QStringView> _keys;
    qsizetype _mask = 0;
};

} // namespace

ConversationListModel::ConversationListModel(QObject *parent)
    : KeyedListModel(parent)
{
}

int ConversationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ConversationListModel::data(const QModelIndex &index, int role) const
{
    // An index that is out of range or belongs to another model yields an empty value rather than
    // a read past the rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ConversationRow &r = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return r.title;
    case SessionIdRole:
        return r.item.session.sessionId;
    case PreviewRole:
        return r.preview;
    case TimeTextRole:
        return r.timeText;
    case UnreadTextRole:
        return r.unreadText;
    case IsTopRole:
        return r.isTop;
    case IsDndRole:
        return r.isDnd;
    case HasUnreadRole:
        return r.hasUnread;
    case IsOfficialRole:
        return r.isOfficial;
    case IsGroupRole:
        return r.isGroup;
    case IsSystemRole:
        return r.isSystem;
    case AvatarUrlRole:
        return r.avatarUrl;
    case SelectedRole:
        // Worked out at each read and not stored in the derived row, so a new selection needs no
        // row to be derived again.
        return _selected && *_selected == r.item.session.sessionId;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const
{
    QHash<int, QByteArray> names = KeyedListModel::roleNames();
    names.insert(SessionIdRole, "sessionId");
    names.insert(TitleRole, "title");
    names.insert(PreviewRole, "preview");
    names.insert(TimeTextRole, "timeText");
    names.insert(UnreadTextRole, "unreadText");
    names.insert(IsTopRole, "isTop");
    names.insert(IsDndRole, "isDnd");
    names.insert(HasUnreadRole, "hasUnread");
    names.insert(IsOfficialRole, "isOfficial");
    names.insert(IsGroupRole, "isGroup");
    names.insert(IsSystemRole, "isSystem");
    names.insert(AvatarUrlRole, "avatarUrl");
    names.insert(SelectedRole, "selected");
    return names;
}

void ConversationListModel::setSource(QList<SessionWithDetail> sessions)
{
    // The old list has to outlive _rebuild(): until that returns, the views in _keys and the slots
    // still refer to it.
    QList<SessionWithDetail> previous = std::exchange(_source, std::move(sessions));
    _rebuild(&previous);
    // Thousands of rows of strings take milliseconds to free; the UI thread
    // has better things to do. Their counts are atomic, so sharing is safe.
    if (previous.size() >= kFreeAside)
        QThreadPool::globalInstance()->start([rows = std::move(previous)]() mutable { rows = {}; });
}

void ConversationListModel::setOwnId(QString ownId)
{
    if (ownId == _ownId)
        return;
    _ownId = std::move(ownId);
    // The own id decides both which rows pass and how they look, so every derived row is dropped
    // as well.
    _rebuild(nullptr, true);
}

void ConversationListModel::setKeyword(const QString &keyword)
{
    // Brings the keyword to the form _passing() compares with: " Bob " and "bob" are the same
    // search and cause one rebuild.
    const QString k = keyword.trimmed().toLower();
    if (k == _keyword)
        return;
    _keyword = k;
    _rebuild();
}

void ConversationListModel::setGroups(const QList<GroupSummaryEntity> &groups)
{
    QHash<QString, GroupSummaryEntity> map;
    for (const GroupSummaryEntity &g : groups)
        map.insert(g.groupId, g); // a later entry of the same id wins
    _groups = std::move(map);
    // The filter reads nothing from the groups, so the set of rows and their order stand.
    _invalidateRows();
}

void ConversationListModel::setOwnProfile(std::optional<QJsonObject> profile)
{
    _ownProfile = std::move(profile);
    _invalidateRows();
}

void ConversationListModel::setSelectedSessionId(std::optional<QString> id)
{
    if (id == _selected)
        return;
    // Kept before the move, because the row that loses the selection must be repainted too.
    const std::optional<QString> old = _selected;
    _selected = std::move(id);
    for (const std::optional<QString> &changed : {old, _selected}) {
        if (!changed)
            continue;
        const int row = rowOf(*changed);
        // A selected conversation that the filter hides has no row and needs no signal.
        if (row >= 0)
            emit dataChanged(index(row), index(row), {SelectedRole});
    }
}

// Derives the row on first read and keeps it in the slot, so rows that no view asks for cost
// nothing. The reference holds only until the slot's row is dropped or the slot goes; do not keep
// it across a change of the model.
const ConversationRow &ConversationListModel::rowAt(int row) const
{
    const Slot &slot = _rows.at(row);
    if (!slot.row)
        slot.row = std::make_shared<const ConversationRow>(
            describe(_sourceOf(slot), _groups, _ownId, _ownProfile, _now));
    return *slot.row;
}

// Searches the shown rows only, so a conversation that the filter hides gives -1.
int ConversationListModel::rowOf(const QString &sessionId) const
{
    for (int i = 0; i < _rows.size(); ++i) {
        if (_idAt(i) == sessionId)
            return i;
    }
    return -1;
}

// True from the fifth row before the end on, provided the source has reached the limit. With 50
// rows and a limit of 50, row 45 is the first to ask for more; with a source of 49 none does.
bool ConversationListModel::needsMoreRows(int builtRow, int limit) const
{
    return builtRow >= int(_rows.size()) - 5 && sourceCount() >= limit;
}

void ConversationListModel::_invalidateRows()
{
    // Rows are derived against _now, so it is renewed before a view can read them again.
    _now = Clock::current().now();
    // All rows are dropped before the signal, since views may read them while it is being
    // delivered.
    for (const Slot &slot : _rows)
        slot.row.reset();
    if (!_rows.isEmpty())
        emit dataChanged(index(0), index(int(_rows.size()) - 1));
}

// `previous` is the replaced source, or null when only the filters moved and the indexes still
// refer to the same list. `allChanged` asks for every derived row to be renewed whatever the
// comparison finds.
void ConversationListModel::_rebuild(const QList<SessionWithDetail> *previous, bool allChanged)
{
    const QList<SessionWithDetail> &old = previous ? *previous : _source;
    const QDateTime now = Clock::current().now();
    // A time text names its day against today: on a new day every row changes.
    allChanged = allChanged || now.toLocalTime().date() != _now.toLocalTime().date();
    _now = now;
    // Views, gathered while filtering: copies would touch every id's shared
    // count twice, and another walk over the rows costs as much as the filter.
    QList<QStringView> newKeys;
    const QList<int> shown = _passing(_source, _ownId, _keyword, &newKeys);
    const std::optional<QList<KeyedStep>> steps = keyedDiff(_keys, newKeys, [&](int from, int to) {
        // A row never derived was never shown: there is nothing to refresh.
        // The same source holds the same rows: only the filters moved.
        const Slot &slot = _rows.at(from);
        return slot.row && (allChanged || (previous && !(old.at(slot.source) == _source.at(shown.at(to)))));
    });
    // Without steps there is no way to move from the old rows to the new ones, so the model starts
    // afresh.
    if (!steps) {
        _reset(shown, std::move(newKeys));
        return;
    }

    // The rows keep indexing into the old source until every move is done, so
    // a view reading between the steps sees whole rows.
    _previous = previous;
    // `previous` tells which source the slot's index belongs to while the steps run. `compared`
    // records that the slot had a derived row when the diff looked at it, so the diff has already
    // judged whether it changed.
    for (Slot &slot : _rows) {
        slot.previous = previous != nullptr;
        slot.compared = slot.row != nullptr;
    }
    // Inserted slots index the new source from the start and count as compared, so the pass below
    // leaves a row read from them in place.
    applyKeyedSteps(
        *steps, [&](int row, int to) { _rows.insert(row, Slot{shown.at(to), false, true, nullptr}); }, _rows);
    // A row first read between the steps was derived from the old source.
    int firstStale = -1;
    int lastStale = -1;
    // Every slot now takes its index in the new source, even one that never moved, as the same
    // conversation may stand elsewhere there.
    for (int i = 0; i < _rows.size(); ++i) {
        Slot &slot = _rows[i];
        slot.source = shown.at(i);
        slot.previous = false;
        // The diff saw no row here and reported no change, but a view has read one since, so it
        // may show old values.
        if (previous && !slot.compared && slot.row) {
            slot.row.reset();
            firstStale = firstStale < 0 ? i : firstStale;
            lastStale = i;
        }
    }
    // Cleared before the signals below, so that reads they set off go to the new source.
    _previous = nullptr;
    _keys = std::move(newKeys);
    // One range spans from the first stale row to the last; rows between them may be refreshed
    // needlessly, which does no harm.
    if (firstStale >= 0)
        emit dataChanged(index(firstStale), index(lastStale));
    // The signal for the whole list covers the single change steps, hence the early return.
    if (allChanged) {
        for (const Slot &slot : std::as_const(_rows))
            slot.row.reset();
        if (!_rows.isEmpty())
            emit dataChanged(index(0), index(int(_rows.size()) - 1));
        return;
    }
    // The rows of change steps are taken as positions in the finished list, so this has to follow
    // the moves.
    for (const KeyedStep &step : *steps) {
        if (step.kind != KeyedStep::Kind::change)
            continue;
        for (int i = step.row; i < step.row + step.count; ++i)
            _rows.at(i).row.reset();
        emit dataChanged(index(step.row), index(step.row + step.count - 1));
    }
}

// Keys and slots are replaced between begin and end, so no view sees one without the other. All
// derived rows are lost and come back as they are read.
void ConversationListModel::_reset(const QList<int> &shown, QList<QStringView> keys)
{
    beginResetModel();
    _keys = std::move(keys);
    _rows.clear();
    _rows.reserve(shown.size());
    for (int i : shown)
        _rows.append(Slot{i, false, false, nullptr});
    endResetModel();
}

// An owned copy, for callers that keep the key longer than the session.
QString ConversationListModel::peerKey(const SessionEntity &s, const QString &ownId)
{
    return peerKeyView(s, ownId).toString();
}

// Names the other side of a private chat, so that different ids of one chat can be recognised as
// the same. For own id "5" both "p2p_5_9" and a bare "9" give "9". The view points into the
// session's strings and must not outlive them.
QStringView ConversationListModel::peerKeyView(const SessionEntity &s, const QString &ownId)
{
    const QString &id = s.sessionId;
    if (!id.startsWith(QLatin1String("p2p_")))
        return id;
    // Parsed in place: this runs for every conversation on every list change.
    const qsizetype second = id.indexOf(QLatin1Char('_'), 4);
    // Only one id follows the prefix: "p2p_9" gives "9".
    if (second < 0)
        return QStringView(id).mid(4);
    // A further underscore makes the split ambiguous, so the target id is used instead, or an
    // empty key when there is none.
    if (id.indexOf(QLatin1Char('_'), second + 1) >= 0)
        return s.targetId ? QStringView(*s.targetId) : QStringView();
    const QStringView first = QStringView(id).mid(4, second - 4);
    return first == ownId ? QStringView(id).mid(second + 1) : first;
}

// The keyword is expected in lower case, as setKeyword() makes it, because only the titles and
// names are lowered here.
QList<SessionWithDetail> ConversationListModel::filter(const QList<SessionWithDetail> &source, const QString &ownId,
                                                       const QString &keyword)
{
    QList<SessionWithDetail> out;
    for (int i : _passing(source, ownId, keyword))
        out.append(source.at(i));
    return out;
}

// Returns the indexes of the rows that pass, in source order. When `keys` is given it receives the
// session ids at matching positions, as views into `source`, so that list must stay alive as long
// as the keys.
QList<int> ConversationListModel::_passing(const QList<SessionWithDetail> &source, const QString &ownId,
                                           const QString &keyword, QList<QStringView> *keys)
{
    QList<int> out;
    out.reserve(source.size());
    if (keys)
        keys->reserve(source.size());
    PeerSet seen(int(source.size()));
    int index = -1;
    const QString selfChat = SessionIdUtil::privateSessionIdInOrder(ownId, ownId);
    for (const SessionWithDetail &item : source) {
        ++index;
        const SessionEntity &s = item.session;
        // Drops the user's chat with themselves in each form its id can take here; with no own id
        // yet, nothing is dropped.
        if (!ownId.isEmpty() && (s.targetId == ownId || s.sessionId == ownId || s.sessionId == selfChat))
            continue;
        if (s.type == 1) {
            const QStringView key = peerKeyView(s, ownId);
            // An empty key says nothing about the peer, so such rows are never treated as
            // duplicates. Otherwise the first row of a peer wins.
            if (!key.isEmpty()) {
                if (!seen.insert(key))
                    continue; // the insert counts even when a later test drops the row
            }
        }
        if (!keyword.isEmpty()) {
            // A title that is present counts even when empty; the name is searched as well, so a
            // renamed chat is found under both.
            const QString title = (s.title ? *s.title : s.name).toLower();
            if (!title.contains(keyword) && !s.name.toLower().contains(keyword))
                continue;
        }
        if (s.type == 1) {
            const bool reserved = s.sessionId == QLatin1String("2") || s.sessionId == QLatin1String("3")
                                  || s.sessionId == kSystemSessionId;
            // Hides private rows with nothing to show: no friend, no name, no title and no last
            // message. The reserved ids stay even when bare.
            if (!reserved && !item.friendRow && s.name.isEmpty() && nonEmpty(s.title).isEmpty()
                && nonEmpty(s.lastMessage).isEmpty())
                continue;
        }
        out.append(index);
        if (keys)
            keys->append(s.sessionId);
    }
    return out;
}

bool ConversationListModel::isOfficialSession(const SessionEntity &s)
{
    return s.sessionId == kSystemSessionId || s.type == 3 || s.sessionId == QLatin1String("1")
           || s.sessionId == QLatin1String("2");
}

// Works only from its arguments, with the time passed in, so equal input gives an equal row. This
// is what allows rows to be dropped and derived again at will.
ConversationRow ConversationListModel::describe(const SessionWithDetail &item,
                                                const QHash<QString, GroupSummaryEntity> &groups, const QString &ownId,
                                                const std::optional<QJsonObject> &ownProfile, const QDateTime &now)
{
    const SessionEntity &s = item.session;
    const std::optional<FriendEntity> &f = item.friendRow;
    ConversationRow r;
    r.item = item;
    r.isGroup = s.type == 2;
    r.isSystem = s.sessionId == kSystemSessionId || s.type == 3;

    const GroupSummaryEntity *group = nullptr;
    if (r.isGroup) {
        // The groups are keyed by the plain id, so "group_12" is looked up as "12".
        QString groupId = s.targetId ? *s.targetId : s.sessionId;
        groupId.remove(QStringLiteral("group_"));
        const auto it = groups.constFind(groupId);
        if (it != groups.constEnd())
            group = &it.value();
    }

    const QString baseName = firstNonEmpty({s.name, nonEmpty(s.title)});
    QString groupName = baseName;
    if (group) {
        // The user's own remark comes before the group's names; if all are blank, the session's
        // name stands.
        const QString named = firstNonEmpty({nonEmpty(group->remarkGroupName), group->showGroupName, group->name});
        if (!named.isEmpty())
            groupName = named;
    }

    // A friend row decides the title alone; the session and group names serve only chats without
    // one.
    if (f) {
        r.title = firstNonEmpty({nonEmpty(f->remarkNickName), f->showNickName});
        if (r.title.isEmpty())
            r.title = f->nickname;
    } else if (!groupName.isEmpty()) {
        r.title = groupName;
    } else if (!nonEmpty(s.title).isEmpty()) {
        r.title = *s.title;
    } else if (r.isGroup || s.sessionId.startsWith(QLatin1String("group_"))) {
        r.title = QStringLiteral("群聊");
    } else {
        r.title = QStringLiteral("新会话");
    }

    // The first picture found wins: friend, session, then the group's thumbnail before its full
    // image.
    r.avatarUrl = firstNonEmpty({f ? f->headImage : QString(), nonEmpty(s.headImage), s.avatar,
                                 group ? group->headImageThumb : QString(), group ? group->headImage : QString()});

    if (!r.isGroup && !r.isSystem) {
        const bool withSelf = !ownId.isEmpty() && (s.sessionId == ownId || s.targetId == ownId);
        if (withSelf) {
            r.avatarFrame = firstNonEmpty({profileText(ownProfile, "avatarAccessory"),
                                           profileText(ownProfile, "headImageAccessory"),
                                           profileText(ownProfile, "accessory")});
        } else {
            r.avatarFrame = nonEmpty(s.avatarAccessory);
        }
    }

    r.isOfficial = isOfficialSession(s);
    // A group's badge reads the session's flag even when the group row has its own.
    r.isLiang = VipNameText::checkIsLiang(qlonglong(r.isGroup || !f ? s.isBfType : f->isBfType));
    // A known group's level counts even when it is 0. In a private chat the member level wins from
    // 1 up, and the friend's VIP status fills in below that.
    if (r.isGroup)
        r.level = group ? int(group->groupLevel) : s.memberLevel >= 1 ? int(s.memberLevel) : 0;
    else
        r.level = s.memberLevel >= 1 ? int(s.memberLevel) : f ? int(f->vipStatus) : 0;
    r.showPresence = !r.isGroup && !r.isSystem;
    // Either record is enough, as the session and the friend row carry their own flags.
    r.online = s.online || (f && f->online);
    r.busy = s.isBusy || (f && f->isBusy);
    r.isTop = s.isTop;
    r.isDnd = s.isDnd;
    r.hasUnread = s.unreadCount > 0;
    // A muted chat with 3 unread messages keeps hasUnread true but has no text, so a view can mark
    // it without a number.
    if (!s.isDnd && s.unreadCount > 0)
        r.unreadText = QString::number(s.unreadCount);
    r.timeText = s.lastMessageTime > 0 ? formatTime(s.lastMessageTime, now) : QString();
    r.preview = formatLastContent(nonEmpty(s.lastMessageContent).isEmpty() ? s.lastMessage : s.lastMessageContent);
    return r;
}

// Today gives the time, yesterday the word and the time, anything older month/day without padding,
// such as "3/5". Calendar days count, not hours: at 00:10 a message from 23:50 is already
// yesterday's.
QString ConversationListModel::formatTime(qint64 ms, const QDateTime &now)
{
    if (ms == 0)
        return {};
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    const QDate day = t.date();
    const QString hm = t.toString(QStringLiteral("HH:mm"));
    if (day == now.toLocalTime().date())
        return hm;
    if (day == now.toLocalTime().addSecs(-86400).date())
        return QStringLiteral("昨天 ") + hm;
    return QStringLiteral("%1/%2").arg(day.month()).arg(day.day());
}

// Makes a one-line preview from plain text, a bracketed label or a JSON body. Plain text is
// returned untrimmed.
QString ConversationListModel::formatLastContent(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return {};
    const QString trimmed = text->trimmed();
    // A bracketed label such as "[abc]" is shown as it stands; "[{" looks like a JSON array and
    // goes on to the parser.
    if (trimmed.startsWith(QLatin1Char('[')) && !trimmed.startsWith(QLatin1String("[{")))
        return trimmed;
    if (!trimmed.startsWith(QLatin1Char('{')) && !trimmed.startsWith(QLatin1String("[{")))
        return *text;
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8());
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        // The first key that is present wins, even with an empty text: {"text":"hi","msg":"x"}
        // gives "hi".
        for (const char *key : {"content", "text", "msg"}) {
            const QJsonValue v = o.value(QLatin1String(key));
            if (!v.isUndefined() && !v.isNull())
                return jsonText(v);
        }
    }
    // Reached by arrays, by text that does not parse and by objects without any of the three keys,
    // so raw JSON is not shown.
    return QStringLiteral("[消息]");
}
