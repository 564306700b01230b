#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace mv::csta {

// Why a document could not be decoded (or a message not encoded). Values are
// only ever appended.
enum class CodecErrc : std::uint8_t {
    malformedXml = 1,     // not well-formed XML, or not exactly one root element
    invalidUtf8,          // bytes that are not UTF-8, or characters XML does not allow
    unknownMessage,       // well-formed, but the root names no message we know
    missingElement,       // a required element is absent
    invalidValue,         // a value outside its type or range: bad enum, number, boolean, empty ID
    tooLong,              // a text longer than its bound
    tooManyItems,         // a list longer than the decoder's limit
    frameTooLarge,        // encoding: the frame would exceed the frame limit
    invalidInvokeId,      // encoding: invoke ID above 9999
    unsupportedEncoding,  // the document declares an encoding other than UTF-8 (or US-ASCII)
};

struct CodecError {
    CodecErrc code = CodecErrc::malformedXml;
    // One line for a log: what and where, e.g. "DeliveredEvent/callingDevice: no device".
    // Never contains a password.
    std::string description;
    // The root element's local name when it was read (for unknownMessage: the unknown name).
    std::string messageName;
    // Byte offset into the document for malformedXml and invalidUtf8, else -1.
    std::ptrdiff_t offset = -1;
    // The root element's namespace, for unknownMessage (empty: none).
    std::string rootNamespace;
    // True when the document itself is broken (not well-formed XML, bytes
    // XML forbids, a bad character reference): the byte stream can no longer
    // be trusted. False when an intact document's content could not be used,
    // which costs that one message only.
    bool framing = false;
};

// A value or the reason there is none.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}           // NOLINT: implicit
    Result(CodecError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit

    [[nodiscard]] bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    // Precondition for the value accessors: ok(); for error(): !ok().
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const CodecError& error() const { return std::get<1>(state_); }

private:
    std::variant<T, CodecError> state_;
};

// Success, or the reason for a failure.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(CodecError error) : error_(std::move(error)) {}  // NOLINT: implicit

    [[nodiscard]] bool ok() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return ok(); }
    const CodecError& error() const { return *error_; }  // precondition: !ok()

private:
    std::optional<CodecError> error_;
};

}  // namespace mv::csta
