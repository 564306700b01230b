/*
 * Parses device entries into exact IDs and numeric ranges, and answers membership against both.
 * add does the checking and throws on bad input, so contains can work on ranges known to be well
 * formed.
 */
#include "device_set.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace halvern {
namespace {

bool allDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The end check makes sure that the whole text was consumed, not just leading digits.
unsigned long long toNumber(std::string_view s)
{
    unsigned long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) {
        throw std::invalid_argument("number out of range: " + std::string(s));
    }
    return v;
}

constexpr unsigned long long kMaxRangeSize = 1'000'000;

}  // namespace

// A hyphen is not allowed, which is what lets add treat an entry containing one as a range.
bool isValidDeviceId(std::string_view id)
{
    if (id.empty() || id.size() > 63) {
        return false;
    }
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' || c == '#' ||
               c == '+' || c == '_' || c == '.';
    });
}

void DeviceSet::add(std::string_view entry)
{
    const auto dash = entry.find('-');
    if (dash == std::string_view::npos) {
        if (!isValidDeviceId(entry)) {
            throw std::invalid_argument("invalid device ID: '" + std::string(entry) + "'");
        }
        singles_.emplace_back(entry);
        return;
    }
    const std::string_view lo = entry.substr(0, dash);
    const std::string_view hi = entry.substr(dash + 1);
    // Eighteen digits fit in unsigned long long, so toNumber cannot overflow. A second hyphen ends
    // up in hi and fails the digit test.
    if (!allDigits(lo) || !allDigits(hi) || lo.size() > 18 || hi.size() > 18) {
        throw std::invalid_argument("invalid device range: '" + std::string(entry) + "'");
    }
    // The lengths keep leading zeros significant: "001-010" matches "007" but not "7", while
    // "0200-299" allows three or four digits.
    Range r{toNumber(lo), toNumber(hi), std::min(lo.size(), hi.size()), std::max(lo.size(), hi.size())};
    if (r.low > r.high) {
        throw std::invalid_argument("device range runs backwards: '" + std::string(entry) + "'");
    }
    // The difference is one less than the count, so exactly 1,000,000 IDs still pass.
    if (r.high - r.low >= kMaxRangeSize) {
        throw std::invalid_argument("device range too large: '" + std::string(entry) + "'");
    }
    ranges_.push_back(r);
}

bool DeviceSet::contains(std::string_view deviceId) const
{
    if (std::find(singles_.begin(), singles_.end(), deviceId) != singles_.end()) {
        return true;
    }
    // Must precede toNumber, which would throw on letters or on too many digits.
    if (!allDigits(deviceId) || deviceId.size() > 18) {
        return false;
    }
    const unsigned long long v = toNumber(deviceId);
    return std::any_of(ranges_.begin(), ranges_.end(), [&](const Range& r) {
        return deviceId.size() >= r.minLength && deviceId.size() <= r.maxLength && v >= r.low && v <= r.high;
    });
}

}  // namespace halvern
