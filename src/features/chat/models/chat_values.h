#pragma once

#include <QString>

#include <optional>

// The values a chat's rules and bubbles read, apart from the screen's data object
// so the rules stay free of it.

enum class ChatType { single, group };

// The quote one message carries, decoded once for its bubble.
struct DecodedQuote {
    std::optional<QString> text;
    std::optional<QString> senderName;
    std::optional<QString> mediaUrl;
    std::optional<QString> type;
    std::optional<QString> quoteId;
    // The quoted message is the user's own, so its media may still be a file on this machine.
    bool ownMedia = false;
    bool operator==(const DecodedQuote &) const = default;
};

// Header values besides the title and avatar; an absent one leaves what is known.
struct HeaderFlags {
    std::optional<bool> isOnline;
    std::optional<bool> isBusy;
    std::optional<bool> isLiang;
    std::optional<QString> vipBadge;
    std::optional<qint64> groupLevel;
    std::optional<bool> isGroupLiang;
    bool operator==(const HeaderFlags &) const = default;
};

// What a chat shows in its header before anything is loaded.
struct SessionHeader {
    std::optional<QString> title;
    std::optional<QString> avatar;
    HeaderFlags flags;
    bool operator==(const SessionHeader &) const = default;
};
