/*
 * Result types for operations that can fail. ErrorOr<T> holds either the value (variant index 0)
 * or an Error (index 1), and callers test isError or the bool conversion before reading value or
 * error. ErrorOrVoid holds only an Error and a flag, and a default-constructed one means success.
 */
#pragma once

#include "platform/core/Error.h"

#include <utility>
#include <variant>

namespace platform {

// A result or the error that prevented it.
template<typename T>
class [[nodiscard]] ErrorOr {
public:
    ErrorOr(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    ErrorOr(Error error) : storage_(std::in_place_index<1>, std::move(error)) {}

    bool isError() const { return storage_.index() == 1; }
    explicit operator bool() const { return !isError(); }

    // Reading the alternative that is not held throws std::bad_variant_access from std::get, so
    // check isError first.
    T& value() & { return std::get<0>(storage_); }
    const T& value() const& { return std::get<0>(storage_); }
    T&& value() && { return std::get<0>(std::move(storage_)); }
    const Error& error() const { return std::get<1>(storage_); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    // On an rvalue this moves the value out, so `*f()` takes the contents of a temporary without
    // copying them.
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, Error> storage_;
};

// For operations that produce nothing but may fail.
class [[nodiscard]] ErrorOrVoid {
public:
    ErrorOrVoid() = default;
    ErrorOrVoid(Error error) : error_(std::move(error)), failed_(true) {}

    bool isError() const { return failed_; }
    explicit operator bool() const { return !failed_; }
    const Error& error() const { return error_; }

private:
    Error error_;
    bool failed_ = false;
};

}  // namespace platform
