#pragma once

#include "features/chat/models/chat_bubble_rules.h"
#include "features/chat/models/chat_message.h"

#include "shared/widgets/keyed_list_model.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// What one row of the chat shows, derived when a view first asks for it.
struct ChatListRow {
    ChatMessage message; // quote fields and showTime filled in
    QString separatorText;
    std::optional<QString> tipText; // set for a system tip (empty: the tip draws nothing)
    bool blank = false;             // a blank text: only its separator shows
};

// The chat's rows over the latest emission of its message stream (newest first),
// shown oldest first so the newest sits at the bottom. Each emission is applied as
// a keyed diff of row keys (the store id, else the message id): rows arriving at
// either end are inserted, confirmed ones change in place, deleted and replaced
// ones are removed; the model is never reset for an emission. It holds the
// emission itself, shared with the stream, and no copy of the rows.
class ChatMessageListModel final : public KeyedListModel {
    Q_OBJECT
public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
    };
    static constexpr int kRowKind = 1;
    // A replaced emission at least this long is freed on a pool thread.
    static constexpr int kFreeAside = 500;

    using QuoteFetch = std::function<void(const QString &ownerId, const QString &quoteId)>;

    explicit ChatMessageListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    // What an emission did at the two ends: rows new at the newest end, and rows that
    // came in anywhere else (older pages, repaired gaps).
    struct Applied {
        QStringList newest;
        QStringList older;
    };
    // newestFirst: as the stream delivers it.
    Applied setSource(QList<MessageEntity> newestFirst);
    [[nodiscard]] const QList<MessageEntity> &source() const { return _source; }

    void setFacts(ChatBubbleRules::ChatFacts facts);
    [[nodiscard]] const ChatBubbleRules::ChatFacts &facts() const { return _facts; }
    // Shared with the chat screen, which keeps it for its life; the model's own without one.
    void setQuoteCache(const QHash<QString, DecodedQuote> *cache);
    void setQuoteFetch(QuoteFetch fetch) { _fetchQuote = std::move(fetch); }
    // The cache now holds the quote of this message: its row shows it.
    void quoteResolved(const QString &messageId);
    // The real size of the row's picture or video is known now: the row is measured again.
    void mediaSizeResolved(const QString &messageId);

    void setMultiSelect(bool on, QSet<QString> selected);
    [[nodiscard]] bool isMultiSelect() const { return _multiSelect; }
    [[nodiscard]] bool isSelected(const QString &messageId) const { return _selected.contains(messageId); }
    // The row marked as the one the chat was opened at; empty for none.
    void setHighlighted(const QString &messageId);
    [[nodiscard]] const QString &highlighted() const { return _highlighted; }

    [[nodiscard]] const ChatListRow &rowAt(int row) const;
    // The same row, kept alive for a widget that shows it after the model moved on.
    [[nodiscard]] std::shared_ptr<const ChatListRow> sharedRowAt(int row) const;
    [[nodiscard]] const MessageEntity &entityAt(int row) const { return *_slots.at(row).entity; }
    // The row of the newest message the id names (its own id or the one its extra carries), or -1.
    [[nodiscard]] int rowMatching(const QString &id) const;
    // The row of that message id, or -1.
    [[nodiscard]] int rowOf(const QString &messageId) const;

private:
    struct Slot {
        const MessageEntity *entity = nullptr;
        bool separator = false;
        quint32 version = 0; // bumped when something the row shows came in later
        mutable std::shared_ptr<const ChatListRow> row;
    };

    [[nodiscard]] static std::vector<char> separators(const QList<MessageEntity> &newestFirst);
    // The steps of an emission that keeps one run of the rows, or nothing for any other.
    [[nodiscard]] std::optional<QList<KeyedStep>> _shiftSteps(const std::vector<char> &seps) const;
    [[nodiscard]] qint64 _revision(const Slot &slot) const;
    void _invalidateAll();
    [[nodiscard]] const QHash<QString, int> &_idIndex() const;
    [[nodiscard]] const DecodedQuote *_resolvedQuote(const QString &messageId) const;

    QList<MessageEntity> _source;
    QList<Slot> _slots;    // display order: oldest first
    QList<QString> _keys;  // display order
    ChatBubbleRules::ChatFacts _facts;
    const QHash<QString, DecodedQuote> *_quoteCache = nullptr;
    mutable QHash<QString, DecodedQuote> _ownQuotes;
    QuoteFetch _fetchQuote;
    mutable QHash<QString, int> _byId; // message id to display row, built on demand
    mutable bool _byIdValid = false;
    quint32 _generation = 0;
    bool _multiSelect = false;
    QSet<QString> _selected;
    QString _highlighted;
};
