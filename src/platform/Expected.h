#pragma once

#include "platform/SystemError.h"

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// Why an operation failed: the error number where the system gave one (0 otherwise)
// and the German text shown to the user.
struct Error {
    int code = 0;
    QString text;

    // The German description of an errno value.
    static Error system(int errnum) { return Error{errnum, SystemError::text(errnum)}; }
    // A failure the program itself found, with no error number behind it.
    static Error message(QString text) { return Error{0, std::move(text)}; }

    friend bool operator==(const Error&, const Error&) = default;
};

// The value of an operation that worked, or the Error that stopped it: the one way
// the model library reports failures. Converts to true when it holds a value.
template <typename T>
class [[nodiscard]] Expected final {
public:
    Expected(const T& value) : m_state(value) {}
    Expected(T&& value) : m_state(std::move(value)) {}
    Expected(Error error) : m_state(std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only while ok().
    const T& value() const& { return std::get<0>(m_state); }
    T& value() & { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

    // The failure; only while !ok().
    const Error& error() const { return std::get<1>(m_state); }
    // The German text of the failure; empty while ok().
    QString errorText() const { return ok() ? QString() : error().text; }
    // The errno value of the failure; 0 while ok() or when there is none.
    int errorCode() const { return ok() ? 0 : error().code; }

private:
    std::variant<T, Error> m_state;
};

// An operation that yields nothing but may fail.
template <>
class [[nodiscard]] Expected<void> final {
public:
    Expected() = default;
    Expected(Error error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }

    const Error& error() const { return *m_error; }
    QString errorText() const { return ok() ? QString() : m_error->text; }
    int errorCode() const { return ok() ? 0 : m_error->code; }

private:
    std::optional<Error> m_error;
};
