#pragma once

#include <QString>

#include <functional>
#include <optional>

// Where a picture, skin or file named by message content may be read from.
// Only this client's own rows may name files on this machine; everything
// another user sent resolves to a web address or a bundled asset, or to nothing.
class MediaAddress final {
public:
    using FileExists = std::function<bool(const QString &path)>;

    [[nodiscard]] static bool isWebAddress(const QString &text);
    // "assets/..." as the resources hold it, without a way out of them.
    [[nodiscard]] static bool isBundledAsset(const QString &text);
    // The path a local reference names ("file://" dropped), or nothing when it names no local file.
    [[nodiscard]] static std::optional<QString> localPathOf(const QString &text);

    // A purchased bubble decoration: a web address or a bundled asset, whoever's row it is on.
    [[nodiscard]] static std::optional<QString> acceptedSkin(const QString &value);

    // The picture of a row: its own local file while that exists (own rows only), else the
    // remote address when it is a web address. fileExists is asked only for own rows.
    [[nodiscard]] static std::optional<QString> forRow(bool isOwn, const QString &localPath, const QString &remote,
                                                       const FileExists &fileExists);

    [[nodiscard]] static bool fileExists(const QString &path);
};
