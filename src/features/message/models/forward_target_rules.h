#pragma once

#include "core/database/tables.h"
#include "features/message/services/forward_service.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// What the forward picker lists and allows, without widgets: the targets from the account's
// conversations, groups and friends, the search, the selection limits and the preview.
namespace forward_targets {

inline constexpr int kMaxGroups = 10;
inline constexpr int kMaxPrivates = 300;

// One row of the picker.
struct Target {
    enum class Kind { session, group, friendRow };
    Kind kind = Kind::session;
    QString key;     // what is selected and handed to the forwarding
    QString name;    // shown, and searched
    QString avatar;
    bool isGroup = false;
    std::optional<QString> peerId; // a private target's user, for its decorations
    qint64 vipLevel = 0;
    bool premium = false;
    bool official = false;
    qint64 sessionType = 0; // a session row's type; 0 for the others
    bool operator==(const Target &) const = default;
};

// Conversations first (pinned, then newest, as read), then groups and friends that no
// conversation stands for; system entries, quit groups and the own id are left out.
[[nodiscard]] QList<Target> buildList(const QList<SessionEntity> &sessions, const QList<FriendEntity> &friends,
                                      const QList<GroupSummaryEntity> &groups, const QString &myUserId);

// The rows, in order, whose name holds the trimmed query in any case; all for an empty one.
[[nodiscard]] QList<int> search(const QList<Target> &targets, const QString &query);

// The search as the field is typed into: a query that only adds to the last one looks only
// among the rows that one found.
class IncrementalSearch {
public:
    [[nodiscard]] QList<int> update(const QList<Target> &targets, const QString &query);
    // The list changed: the next query looks at all of it.
    void reset();

private:
    QString _query;
    QList<int> _found;
    // The names case-folded once, on the first search over this list.
    QStringList _folded;
    bool _valid = false;
};

// A "group_" key, or a key whose first listed row is a group.
[[nodiscard]] bool isGroupKey(const QString &key, const QList<Target> &targets);

struct Counts {
    int groups = 0;
    int privates = 0;
};
[[nodiscard]] Counts countsOf(const QStringList &keys, const QList<Target> &targets);

// Adds the key, or takes a selected one away; the toast when a limit refuses it.
[[nodiscard]] std::optional<QString> toggle(QStringList &selected, const QString &key, const QList<Target> &targets);
// The toast when a batch of these keys goes over a limit.
[[nodiscard]] std::optional<QString> batchRefusal(const QStringList &selected, const QList<Target> &targets);

[[nodiscard]] QString title(const ForwardRequest &request);
// The app bar's button: "多选", "取消多选", or the send button with the counts.
[[nodiscard]] QString buttonText(bool multiSelect, const Counts &selected, bool anySelected);

// What the single-target dialog shows of the content: a card with its avatar and lines, or
// plain text (at most three lines on screen).
struct Preview {
    bool card = false;
    QString avatar;
    QString line;     // bold for a card; the plain text otherwise
    QString subtitle; // under a card's line; may be empty
};
[[nodiscard]] Preview previewOf(const ForwardRequest &request);

// A message as its opener hands it to the picker: a stored row's fields by name, "extra" its
// extraJson.
[[nodiscard]] MessageEntity messageFromItem(const QVariantMap &item);
// "merge" and "oneByOne"; anything else is single.
[[nodiscard]] ForwardType forwardTypeOf(const QString &text);

} // namespace forward_targets
