#pragma once

#include "features/chat/models/chat_message.h"
#include "features/chat/models/chat_values.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the message menu offers and what its row actions read from a message,
// decided without a widget.
namespace ChatMessageMenuRules {

enum class Action {
    voiceMode,
    copyText,
    copyImage,
    recall,
    quote,
    forward,
    collect,
    collectSticker,
    multiSelect,
    pin,
    remove,
    downloadAndOpen,
    saveToLocal,
};

struct Entry {
    QString iconKey;
    QString label;
    Action action = Action::quote;
    bool destructive = false;
    bool operator==(const Entry &) const = default;
};

// The chat's side of the decision.
struct MenuFacts {
    ChatType chatType = ChatType::single;
    bool isOwner = false;
    bool isManager = false;
    bool isForbidForward = false;
    bool isForbidSave = false;
    bool isForbidCollect = false;
    bool earpiece = false; // the voice output mode now
};

[[nodiscard]] bool isRechargeCard(const QString &type);
// Call records and the like open no menu.
[[nodiscard]] bool opensNoMenu(const QString &type);
// A group flag binds only members who are neither owner nor manager.
[[nodiscard]] bool groupForbids(ChatType chatType, bool isOwner, bool isManager, bool flag);

[[nodiscard]] bool mayForward(const ChatMessage &message, const MenuFacts &facts);
[[nodiscard]] bool maySave(const ChatMessage &message, const MenuFacts &facts);
[[nodiscard]] bool mayCollect(const ChatMessage &message, const MenuFacts &facts);

// The entries in menu order; empty when the message opens no menu.
[[nodiscard]] QList<Entry> entries(const ChatMessage &message, const MenuFacts &facts);

// The entry's picture; keys with a light variant use it in the light theme.
[[nodiscard]] QString iconPath(const QString &iconKey, bool dark);

// ---- addresses and names the row's own actions work with

// The picture to copy: "originUrl", "url", "thumbUrl", else the raw content.
[[nodiscard]] QString copyImageAddress(const QString &content);
// The picture or video to save; empty for other types.
[[nodiscard]] QString saveAddress(const QString &type, const QString &content);
// The file to download: "originUrl", "url", else the raw content.
[[nodiscard]] QString downloadAddress(const QString &content);
// The base name of the content's "name", else "file_" and the time.
[[nodiscard]] QString downloadFileName(const QString &content, qint64 nowMs);
// The name the save dialog proposes: the address's last segment when it has a dot,
// else "orvane_<type>_<time>" with ".png" or ".mp4".
[[nodiscard]] QString proposedSaveName(const QString &type, const QString &address, qint64 nowMs);
[[nodiscard]] bool isWebAddress(const QString &address);

// The sticker collect body's "content": the sticker's object marked as the user's own.
// Nothing when the content is not a JSON object.
[[nodiscard]] std::optional<QString> collectedStickerContent(const QString &content);

} // namespace ChatMessageMenuRules
