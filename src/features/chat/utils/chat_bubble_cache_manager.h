#pragma once

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

// One picture source of the chat: a bundled asset, a file on this machine, or a
// network picture through the shared loader and its disk cache.
class ChatImageSource final {
public:
    enum class Kind { asset, file, network };

    ChatImageSource(Kind kind, QString path)
        : _kind(kind)
        , _path(std::move(path))
    {
    }

    [[nodiscard]] Kind kind() const { return _kind; }
    // The asset path, the file path or the address.
    [[nodiscard]] const QString &path() const { return _path; }
    // The picture at its own size once it is decoded; nothing while it loads or when it fails.
    [[nodiscard]] std::optional<QImage> image() const;
    // Starts a network picture's download and decode, once: a failed load is not retried.
    void startLoading() const;

private:
    Kind _kind;
    QString _path;
    mutable bool _started = false;
};

// The chat's shared picture sources by address, and the one normalisation of a
// picture address found in a message. Lives as long as the process; UI thread only.
class ChatBubbleCacheManager final {
public:
    static constexpr const char *kEmptyAsset = "assets/images/default/chat_empity.png";

    // Who wrote the address: only the user's own rows on this machine may name local files.
    enum class Origin { own, peer };

    ChatBubbleCacheManager() = delete;

    // Web addresses and assets unchanged; own local paths unchanged; anything else is a
    // path on the service under base (AppEnv::apiUrl() when empty).
    [[nodiscard]] static QString normalizeUrl(const QString &address, Origin origin = Origin::peer,
                                              const QString &base = {});
    // The same object for every request of one normalised address; the empty text
    // gives the default asset, which is not kept.
    [[nodiscard]] static std::shared_ptr<const ChatImageSource> getProvider(const QString &address,
                                                                            Origin origin = Origin::peer);
    static void preload(const QString &address, Origin origin = Origin::peer);

    // How many sources are kept (tests).
    [[nodiscard]] static int size();
};
