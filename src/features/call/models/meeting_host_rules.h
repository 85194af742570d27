#pragma once

#include <QString>
#include <QUrl>
#include <QVariantList>

#include <optional>

// What the meeting page's host decides without a web view: its user agents, the action words
// of its bridge and its URL scheme, the origin its rights are tied to, and the join URLs it loads.
namespace meeting_host {

// The first load of every host goes out under this, before the engine's own is known.
inline constexpr const char *kStartingUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 "
    "OrvaneChat/1.0";
// When the engine cannot say what its own is.
inline constexpr const char *kFallbackUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36 OrvaneChat/1.0";
inline constexpr const char *kUserAgentMark = "OrvaneChat/1.0";
inline constexpr const char *kActionScheme = "orvanemeeting";
// The meeting window's surface and the host's background in the dark theme (ARGB).
inline constexpr unsigned kDarkBackground = 0xFF171822u;

// The engine's default with the mark, once; the fallback without a default.
[[nodiscard]] QString userAgentFrom(const QString &engineDefault);

enum class Action { None, Minimize, End };

// The bridge's "meetingAction": the four words, matched exactly.
[[nodiscard]] Action actionOfType(const QString &type);
// An "orvanemeeting" URL: any of the words anywhere in its text, minimise first.
[[nodiscard]] Action actionOfSchemeUrl(const QString &urlText);

// The bridge's first argument: nothing when there is none; an error when it is not an object.
struct Argument {
    bool present = false;
    bool isObject = false;
    QVariantMap object;
};
[[nodiscard]] Argument firstArgument(const QVariantList &args);

// "localSdpExchange"'s request: the sdp (absent: empty) and its type (absent: "offer").
struct SdpRequest {
    QString sdp;
    QString type;
};
[[nodiscard]] SdpRequest sdpRequestOf(const QVariantMap &object);

// "scheme://host:port" with the scheme's default port filled in; empty for a URL without a host.
[[nodiscard]] QString originOf(const QUrl &url);
// The meeting window's argument text: {"url", "roomId"} in that order, without spaces.
[[nodiscard]] QString windowArgumentsText(const QString &joinUrl, const QString &roomId);

// Only a web page is loaded as a meeting.
[[nodiscard]] bool isLoadableJoinUrl(const QUrl &url);

} // namespace meeting_host
