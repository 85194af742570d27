#pragma once

#include "core/common/provider.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>

// The state container of one window's program. State holders live as long as it.
// Holders of the feature areas attach themselves through get<T>(): created on
// first read with the container as their reference, destroyed with it.
class ProviderContainer final : public QObject {
    Q_OBJECT
    // Declared first: authTokenProvider starts from it.
    std::optional<QString> _initialToken;

public:
    // The literal that tells start-up has not decided about the stored session yet.
    static constexpr const char *kCheckingToken = "checking";

    explicit ProviderContainer(QObject *parent = nullptr);
    // The start-up token override; nothing means "checking".
    explicit ProviderContainer(std::optional<QString> initialToken, QObject *parent = nullptr);
    ~ProviderContainer() override;

    // Review-mode switch from the version-check document: 0 off, 1 on.
    // Never reset by sign-out.
    StateProvider<int> isLaunchProvider{0};

    // The stored access token found at start-up, else "checking"; fixed for the container's life.
    [[nodiscard]] const std::optional<QString> &initialTokenProvider() const { return _initialToken; }

    // Nothing: signed out; "checking": start-up still deciding; other text: the access token.
    StateProvider<std::optional<QString>> authTokenProvider;

    // T needs a constructor taking ProviderContainer&. Reading constructs it once.
    template<typename T>
    T &get()
    {
        const std::type_index key(typeid(T));
        auto it = _holders.find(key);
        if (it == _holders.end())
            it = _holders.emplace(key, Holder(new T(*this), [](void *p) { delete static_cast<T *>(p); })).first;
        return *static_cast<T *>(it->second.get());
    }

    template<typename T>
    [[nodiscard]] T *find() const
    {
        const auto it = _holders.find(std::type_index(typeid(T)));
        return it == _holders.end() ? nullptr : static_cast<T *>(it->second.get());
    }

private:
    using Holder = std::unique_ptr<void, void (*)(void *)>;

    std::unordered_map<std::type_index, Holder> _holders;
};

// The main window's container; null until the entry creates it.
ProviderContainer *globalProviderContainer();
void setGlobalProviderContainer(ProviderContainer *container);
