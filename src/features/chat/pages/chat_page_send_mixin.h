#pragma once

#include "core/database/tables.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>
#include <optional>

class ChatPageDataMixin;
class ChatTextController;
class ProviderContainer;
class QWidget;

// The send side of one chat screen: texts, emoji, stickers, pictures, videos and voice
// notes, shown at once as a pending row and confirmed or marked failed when the service
// answers; the resend of a failed row; contact cards, the attachment actions, the mention
// picker and the forward options. Beyond two single-flight flags it keeps no state of its
// own; it works on the chat's data part. The screen starts the sends (runDetached) and the
// chat's message stream shows the rows; nothing is drawn by hand.
// A send outlives its screen: its writes to the store still happen, its toasts do not.
// Its dialogs and sheets open over the screen it is a child of.
class ChatPageSendMixin final : public QObject {
    Q_OBJECT
public:
    // A picture or video from a local file, sent on the media road; onSent as for every send.
    using MediaSend = std::function<void(const QString &path, std::function<void()> onSent)>;
    static constexpr int kMaxPickedImages = 9;
    static constexpr int kFriendDialogWidth = 450;
    static constexpr int kFriendDialogHeight = 600;
    static constexpr int kFavoritesDialogWidth = 500;
    static constexpr int kFavoritesDialogHeight = 650;
    static constexpr int kDialogEdge = 40;

    // A newest row at most this far ahead of the local clock moves the next send's time past it.
    static constexpr qint64 kClockLeadMs = 5000;
    // The side a sticker without its own size is stored with.
    static constexpr int kStickerSide = 120;

    ChatPageSendMixin(ProviderContainer &ref, ChatPageDataMixin &data, QObject *parent = nullptr);

    // Sends the controller's trimmed text; the controller, the quote and the @ ids are cleared
    // and onSent runs before this first suspends. Never throws.
    QCoro::Task<> sendMessage(ChatTextController &controller, std::function<void()> onSent = {});
    // Puts the emoji at the caret (over the selection); nothing is sent.
    static void onSelectEmoji(const QString &emoji, ChatTextController &controller);
    // sticker: "imageUrl", "thumbUrl", "name", "width", "height". The panel is closed first;
    // onSent runs once the pending row is stored. Never throws.
    QCoro::Task<> onSelectSticker(QJsonObject sticker, std::function<void()> onSent = {},
                                  std::function<void(bool)> setEmojiPanelVisible = {});

    // A picture or a video from a local file: a pending row showing the file at once, the
    // upload with its progress, then the message naming the uploaded file. Never throws.
    QCoro::Task<> sendImageMessage(QString localPath, std::function<void()> onSent = {});
    QCoro::Task<> sendVideoMessage(QString localPath, std::function<void()> onSent = {});
    // A recorded voice note of durationSeconds whole seconds. Never throws.
    QCoro::Task<> sendVoiceMessage(QString localPath, int durationSeconds, std::function<void()> onSent = {});
    // Sends a failed row again in its place, uploading a media file that is still only local.
    // A row already being resent is left to that resend. Never throws.
    QCoro::Task<> resendMessage(MessageEntity row);

    // ---- reading what the upload answers
    struct UploadedMedia {
        QString url;
        QString thumbUrl;
        std::optional<qint64> width;
        std::optional<qint64> height;
    };
    enum class MediaKind { image, video };
    // Fields from the reply's "data" when present, else from the reply.
    [[nodiscard]] static UploadedMedia readUploadReply(const QJsonObject &reply, MediaKind kind);
    // The voice upload's address: a text, or a map's "originUrl", else "url"; empty when none.
    [[nodiscard]] static QString voiceUploadUrl(const QJsonValue &reply);
    [[nodiscard]] static bool isWebAddress(const QString &url);
    // What a video without a cover is shown with.
    [[nodiscard]] static QString snapshotPoster(const QString &videoUrl);
    // The toast of a failed picture or video: the prefix, then why.
    [[nodiscard]] static QString mediaFailureText(const QString &prefix, std::exception_ptr failure);
    // The type code a resend goes with: the row's code, else its type text as a number.
    [[nodiscard]] static int resendTypeCode(const MessageEntity &row);

    // ---- attachments, mentions, forwarding
    // Where picked pictures and videos go; unset, the media senders take them.
    MediaSend sendImageHook;
    MediaSend sendVideoHook;

    // One attachment-panel action ("image", "camera", "card", ...; "send_image:" + path).
    // Never throws.
    QCoro::Task<> handleAttachmentAction(QString action, std::function<void()> onSent = {},
                                         std::function<void(bool)> setAttachmentPanelVisible = {});
    // Picks whom the group message mentions and writes the mentions at the caret. Never throws.
    QCoro::Task<> openAtSelector(ChatTextController &controller);
    // How the picked messages go on: one by one or merged, into the forward picker.
    void showForwardOptionsBottomSheet(QWidget *context, QList<MessageEntity> messages);
    // Sent first, stored once the service has it. Never throws.
    QCoro::Task<> sendContactCard(FriendEntity friendRow, std::function<void()> onSent = {});

    [[nodiscard]] static QJsonObject contactCardContent(const FriendEntity &friendRow);
    [[nodiscard]] static MessageEntity contactCardRow(const QString &me, const QString &sessionId, const QString &content,
                                                      const QJsonValue &reply, qint64 now);
    // The friend the friend picker closed with: a row, or a map with the row's keys.
    [[nodiscard]] static std::optional<FriendEntity> pickedFriend(const QVariant &result);
    // "@name " per id, in order; ids the text already mentions are written again.
    [[nodiscard]] static QString mentionText(const QStringList &ids, const QHash<QString, GroupMemberEntity> &members);
    // Replaces an "@" just before the caret by the mentions, else puts them at the caret.
    static void insertMentions(ChatTextController &controller, const QString &mentions);

    // ---- what every sender shares
    [[nodiscard]] qint64 _generateSafeLocalTimestamp() const;
    // ts unless this process already gave a send that time: then the next free one, so no
    // two pending rows share a temporary id.
    [[nodiscard]] static qint64 claimSendTime(qint64 ts);
    [[nodiscard]] static std::optional<qint64> _extractServerTimestamp(const QJsonValue &reply);
    [[nodiscard]] static std::optional<qint64> _extractServerSeqNo(const QJsonValue &reply);
    // The reply's "id", else "messageId", else the fallback.
    [[nodiscard]] static QString serverIdOf(const QJsonValue &reply, const QString &fallback);
    // Fetches what a send's sequence number shows is missing; returns at once.
    static void _triggerGapRepairIfNecessary(QString userId, QString sessionId, std::optional<qint64> serverSeqNo);
    // The same with the store's highest number below the send's already read.
    static void _repairGapBelow(QString userId, QString sessionId, std::optional<qint64> serverSeqNo,
                                std::optional<qint64> localMax);

    [[nodiscard]] static QString receiverIdOf(const QString &sessionId, const QString &me);
    [[nodiscard]] static int sessionTypeOf(const QString &sessionId);
    // The JSON array text of the ids the text still mentions, or the empty text.
    [[nodiscard]] static QString mentionedAtUserIds(const QString &text, const QStringList &atUserIds,
                                                    const QHash<QString, GroupMemberEntity> &members);
    // The own row shown before the service has it.
    [[nodiscard]] static MessageEntity optimisticRow(const QString &me, const QString &sessionId, const QString &tempId,
                                                     qint64 ts, const QString &type, qint64 messageType,
                                                     const QString &content, const QJsonObject &extra);

private:
    [[nodiscard]] QJsonObject _extraFor(const QString &me) const;
    [[nodiscard]] QWidget *_screen() const;
    [[nodiscard]] std::optional<QString> _me() const;
    QCoro::Task<> _pickAndSendCard(std::function<void()> onSent);
    QCoro::Task<> _camera(std::function<void()> onSent);
    QCoro::Task<> _showCallSheet();
    void _sendPicked(const MediaSend &hook, const QString &path, const std::function<void()> &onSent,
                     const char *kind);
    QCoro::Task<> _sendMedia(QString localPath, MediaKind kind, std::function<void()> onSent);

    ProviderContainer &_ref;
    ChatPageDataMixin &_data;
    // One picker or card send at a time: a second tap while one runs does nothing.
    bool _cardRunning = false;
    bool _atSelectorOpen = false;
};
