#pragma once

#include "core/database/tables.h"
#include "shared/widgets/keyed_list_model.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

// What one row of the contacts tab's lists shows, derived once per change so
// painting does no look-ups.
struct ContactRow {
    enum class Kind { header, person, loadMore, group };

    Kind kind = Kind::header;
    // Unique in the list: a friend listed in two sections has two keys.
    QString key;
    // header: "special", "friendGroup", "default", "blacklist", "created" or "joined".
    QString section;
    qint64 friendGroupId = 0; // a custom friend group's header
    QString title;            // header title or display name
    QString counter;          // header figure, empty for none
    bool expanded = false;
    QString id;           // friend, blacklisted user or group id
    QString selectionKey; // what selectedContactIdProvider holds for the row
    OptText beautifulMark; // the ID line is made at paint time: only rows on screen need it
    QString avatarUrl; // an http address, else empty: the placeholder seeded with id
    int vipLevel = 0;
    bool isLiang = false;
    bool isOfficial = false;
    bool online = false;
    bool busy = false;
    bool blocked = false;

    bool operator==(const ContactRow &) const = default;
};

// Rules of the contacts tab's rows, free of widgets.
namespace contact_rows {

// The reserved service account; names prove nothing, users choose them.
inline const QString kOfficialId = QStringLiteral("2");

[[nodiscard]] QString friendName(const FriendEntity &f);
[[nodiscard]] QString blacklistName(const BlacklistEntity &b);
[[nodiscard]] QString groupName(const GroupSummaryEntity &g);
// "ID: " and the premium number when it is set and not "0", else the plain id.
[[nodiscard]] QString idLine(const OptText &beautifulMark, const QString &id);
// The ID line of a person or group row; a group's id shows without "group_".
[[nodiscard]] QString idLineOf(const ContactRow &row);
// A whole number under the first of the keys present in the profile; nothing when absent or not a number.
[[nodiscard]] std::optional<int> profileLimit(const std::optional<QJsonObject> &profile,
                                              std::initializer_list<const char *> keys);

struct FriendsInput {
    QList<FriendEntity> friends;
    QList<FriendGroupEntity> groups;
    QList<BlacklistEntity> blacklist;
    std::optional<qint64> defaultCount; // nothing until the count arrived
    QString me;
    std::optional<QJsonObject> profile;
    bool specialCareExpanded = true;
    bool myFriendsExpanded = true;
    bool blacklistExpanded = true;
    QSet<qint64> expandedFriendGroupIds;
};
// Derives every row; the model derives only those it is asked for.
[[nodiscard]] QList<ContactRow> friendRows(const FriendsInput &in);

struct GroupsInput {
    QList<GroupSummaryEntity> groups;
    QString me;
    bool createdExpanded = true;
    bool joinedExpanded = true;
};
// Empty when there is no group to show (the empty state).
[[nodiscard]] QList<ContactRow> groupRows(const GroupsInput &in);

// A row as placed, before it is derived. People and groups point into the
// input they were placed from; headers and the load-more row, a handful per
// list, come derived.
struct RowSlot {
    QString key; // moved into the model's key list once applied
    QString section; // a friend's
    const FriendEntity *friendRow = nullptr;
    const BlacklistEntity *blacklistRow = nullptr;
    const GroupSummaryEntity *groupRow = nullptr;
    // Out of line, so moving and walking thousands of slots stays cheap.
    mutable std::shared_ptr<const ContactRow> row;

    // The same source: a derived row would be the same.
    [[nodiscard]] bool sameAs(const RowSlot &other) const;
};
[[nodiscard]] ContactRow derive(const RowSlot &slot);
// Both point into `in`.
[[nodiscard]] QList<RowSlot> friendSlots(const FriendsInput &in);
[[nodiscard]] QList<RowSlot> groupSlots(const GroupsInput &in);

// The fixed figure of the created-groups header.
inline constexpr int kCreatedGroupsLimit = 4;

} // namespace contact_rows

// The rows of one list as the view shows them; a new input is applied as a
// keyed diff, so rows that stay keep their place and the scroll position holds.
// Rows are derived when first read, so a long list costs only the rows shown.
class ContactsListModel final : public KeyedListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, KindRole, SelectedRole };

    // A replaced input behind at least this many rows is freed on a pool thread.
    static constexpr int kFreeAside = 500;

    explicit ContactsListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    void setFriends(contact_rows::FriendsInput in);
    void setGroups(contact_rows::GroupsInput in);
    void setSelectedId(std::optional<QString> id);
    // No rows, as before the first input.
    void clear();

    // Derived on first use.
    [[nodiscard]] const ContactRow &rowAt(int row) const;
    [[nodiscard]] bool isSelected(int row) const;
    // The first row with that key, or -1.
    [[nodiscard]] int rowOf(const QString &key) const;

private:
    // source owns what the placed slots point into.
    void _apply(QList<contact_rows::RowSlot> placed, std::shared_ptr<const void> source);
    void _applySlots(QList<contact_rows::RowSlot> placed);

    QList<contact_rows::RowSlot> _rows;
    QList<QString> _keys;
    std::shared_ptr<const void> _source;
    std::optional<QString> _selected;
    bool _applying = false;
    mutable bool _readWhileApplying = false;
};
