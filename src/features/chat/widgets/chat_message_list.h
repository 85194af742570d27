#pragma once

#include "features/chat/widgets/chat_bubble.h"
#include "features/chat/widgets/chat_message_list_model.h"

#include <QCoroTask>
#include <QEasingCurve>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ChatPageDataMixin;
class ClockTimer;
class ProviderContainer;
class WindowedListView;
class QLabel;

// The scrolling message area of one chat: the rows of the chat's message stream
// in a windowed view, newest at the bottom, with the empty state, paging near
// the oldest end, quotes, the picture gallery and locating a message. It holds
// no rows of its own and talks to no service; actions go to the chat screen.
class ChatMessageList final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPagingEdge = 200;
    static constexpr std::chrono::milliseconds kToBottomMs{300};
    static constexpr std::chrono::milliseconds kToRowMs{250};
    static constexpr std::chrono::milliseconds kToOldestMs{300};
    static constexpr std::chrono::milliseconds kPresenceStep{100};
    static constexpr int kPresenceTries = 15;
    static constexpr std::chrono::milliseconds kHighlightFor{2000};

    ChatMessageList(ProviderContainer &ref, QString sessionId, QWidget *parent = nullptr);
    ~ChatMessageList() override;

    // Follows the chat's data side: its stream, facts, quotes, effect set and paging.
    void attach(ChatPageDataMixin &data);

    // Inputs the chat screen hands in.
    void setMessages(QList<MessageEntity> newestFirst);
    void setFacts(ChatBubbleRules::ChatFacts facts);
    void setGroupRole(bool isOwner, bool isManager, bool isForbidSave);
    void setMultiSelect(bool on, QSet<QString> selected);
    void setLoadMore(std::function<void()> loadMore) { _loadMore = std::move(loadMore); }
    // Whether older history may still come; without it a message not stored is not found.
    void setHistoryExhausted(std::function<bool()> exhausted) { _historyExhausted = std::move(exhausted); }

    void locateMessage(const QString &messageId, std::optional<QString> customToast = std::nullopt);
    // The message a search hit opened the chat at: centred and marked a moment, without a
    // toast when found. It came from the store, so one no longer stored is not found.
    void locateHit(const QString &messageId);
    void _scrollToBottom();

    [[nodiscard]] ChatMessageListModel &model() { return _model; }
    [[nodiscard]] WindowedListView &view() { return *_view; }
    [[nodiscard]] bool isAnimating() const { return _anim != nullptr; }
    [[nodiscard]] bool showsEmptyState() const;
    [[nodiscard]] int maxBubbleWidth() const;

signals:
    void menuRequested(const MessageEntity &row, const QPoint &globalPos);
    void avatarTapped(const MessageEntity &row, const QPoint &globalPos);
    void atMemberRequested(const QString &senderId);
    void resendRequested(const MessageEntity &row);
    void toggleSelectRequested(const MessageEntity &row);
    void closePanelsRequested();
    // The invitation card's answers; the chat screen carries them out.
    void inviteAccepted(const MessageEntity &row, const QJsonObject &invitation);
    void inviteRejected(const MessageEntity &row, const QJsonObject &invitation);
    void inviteRecalled(const MessageEntity &row, const QJsonObject &invitation);
    // A message that arrived while the chat is open, once, for its gift effect.
    void giftEffectCandidate(const QString &messageId, const QString &content);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _connectBubble(ChatBubble *bubble);
    void _onPointerDown();
    void _checkPaging();
    void _applied(const ChatMessageListModel::Applied &applied);
    void _openGallery(const MessageEntity &row, const QString &url);
    void _openVideo(const QString &videoUrl, bool isOwnFile);
    void _redial(const ChatMessage &message, bool video);
    // A text the bubble shows only in part, whole, in a window of its own.
    void _showFullText(const QString &text);
    void _routerPush(const QString &location, const QVariant &extra);
    // What one locate run says and does besides scrolling.
    struct LocateTexts {
        std::optional<QString> found;
        QString notFound;
        QString timeout;
        bool pageOlderWhenMissing = true;
        bool highlight = false;
    };
    void _locate(const QString &messageId, LocateTexts texts);
    void _scrollToRow(int row, const LocateTexts &texts);
    // Moves the distance from the bottom towards what target() says, over duration.
    void _animateTo(std::function<qint64()> target, std::chrono::milliseconds duration, QEasingCurve curve);
    QCoro::Task<> _locateStored(QString messageId, LocateTexts texts);
    [[nodiscard]] const MessageEntity *_rowOf(ChatBubble *bubble) const;

    ProviderContainer &_ref;
    QString _sessionId;
    ChatMessageListModel _model;
    WindowedListView *_view = nullptr;
    QWidget *_empty = nullptr;
    // Ids whose gift effect has been considered.
    QSet<QString> _effectSeen;
    std::function<void()> _loadMore;
    std::function<bool()> _historyExhausted;
    bool _isOwner = false;
    bool _isManager = false;
    bool _isForbidSave = false;
    bool _wasNearOldest = false;
    int _rowsAtLastPage = -1;
    std::unique_ptr<ClockTimer> _anim;
    std::unique_ptr<ClockTimer> _unhighlight;
    QPointer<ChatPageDataMixin> _data;
};
