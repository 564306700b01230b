#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace mv::csta {

// Overwrites the bytes with zeros in a way the optimiser may not drop.
void secureZero(std::span<char> bytes) noexcept;
void secureZero(std::string& text) noexcept;

// A text that must not linger in memory or show up in logs: a password.
// Its buffer is wiped when it is destroyed, reassigned or cleared; it has no
// implicit conversion to a string and prints as "(hidden)".
class SecretString {
public:
    SecretString() noexcept = default;
    explicit SecretString(std::string_view text);
    SecretString(const SecretString& other);
    SecretString(SecretString&& other) noexcept;
    SecretString& operator=(const SecretString& other);
    SecretString& operator=(SecretString&& other) noexcept;
    ~SecretString();

    void assign(std::string_view text);
    void clear() noexcept;

    // The secret itself; valid until the object changes or dies.
    [[nodiscard]] std::string_view reveal() const noexcept { return {data_.get(), size_}; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

    // Compares in time independent of where the texts differ.
    friend bool operator==(const SecretString& a, const SecretString& b) noexcept;

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

std::ostream& operator<<(std::ostream& out, const SecretString& secret);

}  // namespace mv::csta
