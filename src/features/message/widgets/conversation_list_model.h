#pragma once

#include "core/database/conversation_store.h"
#include "core/database/tables.h"
#include "shared/widgets/keyed_list_model.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What one conversation row shows, derived once per list change so painting
// does no lookups.
struct ConversationRow {
    SessionWithDetail item;
    QString title;
    QString avatarUrl; // the avatar text, before the "http" test
    QString avatarFrame;
    QString preview;
    QString timeText;
    QString unreadText; // empty when there is no numbered badge
    int level = 0;        // VIP level of the title's colour and badge
    bool isLiang = false; // premium number, for the title's badge
    bool isGroup = false;
    bool isSystem = false;
    bool isOfficial = false;
    bool showPresence = false;
    bool online = false;
    bool busy = false;
    bool isTop = false;
    bool isDnd = false;
    bool hasUnread = false;
};

// The conversation list as the page shows it: the source's rows in the
// source's order, passed through the list filters. No widget code, so it is
// tested headless.
class ConversationListModel final : public KeyedListModel {
    Q_OBJECT
public:
    enum Role {
        SessionIdRole = Qt::UserRole + 1,
        TitleRole,
        PreviewRole,
        TimeTextRole,
        UnreadTextRole,
        IsTopRole,
        IsDndRole,
        HasUnreadRole,
        IsOfficialRole,
        IsGroupRole,
        IsSystemRole,
        AvatarUrlRole,
        SelectedRole,
    };

    // A replaced source at least this long is freed on a pool thread.
    static constexpr int kFreeAside = 500;

    explicit ConversationListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The source's latest list, unfiltered.
    void setSource(QList<SessionWithDetail> sessions);
    void setOwnId(QString ownId);
    // Trimmed and lower-cased here.
    void setKeyword(const QString &keyword);
    void setGroups(const QList<GroupSummaryEntity> &groups);
    void setOwnProfile(std::optional<QJsonObject> profile);
    void setSelectedSessionId(std::optional<QString> id);

    [[nodiscard]] int sourceCount() const { return int(_source.size()); }
    // Derived on first use, so a long list costs only the rows that are shown.
    [[nodiscard]] const ConversationRow &rowAt(int row) const;
    [[nodiscard]] const std::optional<QString> &selectedSessionId() const { return _selected; }
    [[nodiscard]] QString keyword() const { return _keyword; }
    // The row of a session id, or -1.
    [[nodiscard]] int rowOf(const QString &sessionId) const;

    // Whether building row `builtRow` should raise the source's limit. Measured
    // on the unfiltered source so filtered rows never hide later conversations.
    [[nodiscard]] bool needsMoreRows(int builtRow, int limit) const;

    // The list filters in order: own chats, one row per private peer, keyword,
    // empty private rows.
    [[nodiscard]] static QList<SessionWithDetail> filter(const QList<SessionWithDetail> &source,
                                                         const QString &ownId, const QString &keyword);
    [[nodiscard]] static QString peerKey(const SessionEntity &s, const QString &ownId);
    [[nodiscard]] static ConversationRow describe(const SessionWithDetail &item,
                                                  const QHash<QString, GroupSummaryEntity> &groups,
                                                  const QString &ownId, const std::optional<QJsonObject> &ownProfile,
                                                  const QDateTime &now);
    [[nodiscard]] static QString formatTime(qint64 ms, const QDateTime &now);
    [[nodiscard]] static QString formatLastContent(const std::optional<QString> &text);
    // Only the system session and the service's reserved accounts; a title is
    // chosen by users and proves nothing.
    [[nodiscard]] static bool isOfficialSession(const SessionEntity &s);

private:
    struct Slot {
        int source = 0; // index into _source
        // Into the source being replaced, while an emission is being applied.
        bool previous = false;
        // Its row was derived before the emission, so the diff compared it.
        bool compared = false;
        // Out of line, so moving and walking thousands of slots stays cheap.
        mutable std::shared_ptr<const ConversationRow> row;
    };

    // The indexes of the source rows that pass the filters, in order.
    // peerKey as a view into the row's own strings.
    [[nodiscard]] static QStringView peerKeyView(const SessionEntity &s, const QString &ownId);
    // keys, when given, receives their session ids, as views into the source.
    [[nodiscard]] static QList<int> _passing(const QList<SessionWithDetail> &source, const QString &ownId,
                                             const QString &keyword, QList<QStringView> *keys = nullptr);
    [[nodiscard]] const SessionWithDetail &_sourceOf(const Slot &slot) const
    {
        return (slot.previous && _previous ? *_previous : _source).at(slot.source);
    }
    [[nodiscard]] const QString &_idAt(int row) const { return _sourceOf(_rows.at(row)).session.sessionId; }

    // Moves, inserts and removes the rows to match the source through the
    // filters, and refreshes those whose content changed. previous: the source
    // the current rows index into, when it was just replaced; allChanged: an
    // input of every row changed.
    void _rebuild(const QList<SessionWithDetail> *previous = nullptr, bool allChanged = false);
    void _reset(const QList<int> &shown, QList<QStringView> keys);
    // Drops the derived rows (inputs of every row changed) and tells the view.
    void _invalidateRows();

    QList<SessionWithDetail> _source;
    const QList<SessionWithDetail> *_previous = nullptr; // only inside _rebuild
    QList<Slot> _rows;
    // The rows' session ids, as views into _source; replaced with _source.
    QList<QStringView> _keys;
    QDateTime _now;
    QString _ownId;
    QString _keyword;
    QHash<QString, GroupSummaryEntity> _groups;
    std::optional<QJsonObject> _ownProfile;
    std::optional<QString> _selected;
};
