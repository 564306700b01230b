/*
 * Keeps a secret text in a heap buffer and overwrites it before the buffer is released.
 * Construction from text and copies go through assign, which puts a new buffer in place by way of
 * clear; moves hand over the buffer itself, so no second copy arises.
 */
#include "csta/secret_string.hpp"

#include <algorithm>
#include <ostream>
#include <string>

namespace mv::csta {

void secureZero(std::span<char> bytes) noexcept
{
    // Writes through a volatile pointer may not be optimised away, even when the memory is freed
    // right after.
    volatile char* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        p[i] = 0;
    }
}

void secureZero(std::string& text) noexcept
{
    // The whole capacity: a shorter text may have left older bytes behind.
    text.resize(text.capacity());
    secureZero(std::span<char>(text.data(), text.size()));
    text.clear();
}

SecretString::SecretString(std::string_view text) { assign(text); }

SecretString::SecretString(const SecretString& other) { assign(other.reveal()); }

SecretString::SecretString(SecretString&& other) noexcept : data_(std::move(other.data_)), size_(other.size_)
{
    other.size_ = 0;
}

SecretString& SecretString::operator=(const SecretString& other)
{
    if (this != &other) {
        assign(other.reveal());
    }
    return *this;
}

SecretString& SecretString::operator=(SecretString&& other) noexcept
{
    if (this != &other) {
        clear();
        data_ = std::move(other.data_);
        size_ = other.size_;
        other.size_ = 0;
    }
    return *this;
}

SecretString::~SecretString() { clear(); }

void SecretString::assign(std::string_view text)
{
    // Allocation and copy come before clear, so a failed allocation leaves the old secret in place
    // and text may view this object's own buffer. The extra byte stays zero as a terminator.
    auto fresh = std::make_unique<char[]>(text.size() + 1);
    std::copy(text.begin(), text.end(), fresh.get());
    clear();
    data_ = std::move(fresh);
    size_ = text.size();
}

void SecretString::clear() noexcept
{
    if (data_) {
        secureZero(std::span<char>(data_.get(), size_));
        data_.reset();
    }
    size_ = 0;
}

bool operator==(const SecretString& a, const SecretString& b) noexcept
{
    if (a.size_ != b.size_) {
        return false;
    }
    unsigned char difference = 0;
    // No early exit, so the running time does not tell where the first difference lies.
    for (std::size_t i = 0; i < a.size_; ++i) {
        difference |= static_cast<unsigned char>(a.data_[i] ^ b.data_[i]);
    }
    return difference == 0;
}

std::ostream& operator<<(std::ostream& out, const SecretString&) { return out << "(hidden)"; }

}  // namespace mv::csta
