#pragma once

#include <QString>

#include <optional>

// The state of a watched stream: still loading (possibly with the value it
// had before a rebuild), a value, or a failure.
template<typename T>
struct AsyncValue {
    enum class Kind { loading, data, error };

    Kind kind = Kind::loading;
    std::optional<T> data;
    QString error;

    [[nodiscard]] static AsyncValue loading(std::optional<T> previous = std::nullopt)
    {
        return {Kind::loading, std::move(previous), {}};
    }
    [[nodiscard]] static AsyncValue ofData(T value) { return {Kind::data, std::move(value), {}}; }
    [[nodiscard]] static AsyncValue ofError(QString message) { return {Kind::error, std::nullopt, std::move(message)}; }

    [[nodiscard]] bool isLoading() const { return kind == Kind::loading; }
    [[nodiscard]] bool hasData() const { return kind == Kind::data; }
    [[nodiscard]] bool hasError() const { return kind == Kind::error; }

    bool operator==(const AsyncValue &) const = default;
};
