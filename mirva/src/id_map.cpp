#include "id_map.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace mirva {

std::int32_t NumberMap::ToNumber(std::string_view wire) {
    if (const auto found = numbers_.find(wire); found != numbers_.end()) {
        return found->second;
    }
    if (wires_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return 0;
    }
    wires_.emplace_back(wire);
    const auto number = static_cast<std::int32_t>(wires_.size());
    numbers_.emplace(wires_.back(), number);
    return number;
}

std::optional<std::string_view> NumberMap::ToWire(std::int32_t number) const {
    if (number <= 0 || static_cast<std::size_t>(number) > wires_.size()) {
        return std::nullopt;
    }
    return wires_[static_cast<std::size_t>(number) - 1];
}

std::string DeviceMap::ToRecord(std::string_view wire) {
    char field[kMaxLength + 1];
    ToRecord(wire, field);
    return std::string(field);
}

void DeviceMap::ToRecord(std::string_view wire, std::span<char, kMaxLength + 1> field) {
    if (wire.size() <= kMaxLength && !wire.starts_with(kSyntheticPrefix)) {
        if (!wire.empty()) {  // an empty view may carry a null pointer
            std::memcpy(field.data(), wire.data(), wire.size());
        }
        field[wire.size()] = '\0';
        return;
    }
    // Long IDs, and real IDs that happen to look synthetic, both go through
    // the map so that the way back is never ambiguous.
    std::memcpy(field.data(), kSyntheticPrefix.data(), kSyntheticPrefix.size());
    char* const digits = field.data() + kSyntheticPrefix.size();
    // A 31-bit number has at most ten digits: always fits.
    const auto [end, ec] = std::to_chars(digits, field.data() + kMaxLength, long_ids_.ToNumber(wire));
    (void)ec;
    *end = '\0';
}

std::string_view DeviceMap::ToWire(std::string_view record) const {
    if (!record.starts_with(kSyntheticPrefix)) {
        return record;
    }
    const auto digits = record.substr(kSyntheticPrefix.size());
    std::int32_t number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc{} || end != digits.data() + digits.size()) {
        return record;
    }
    if (const auto wire = long_ids_.ToWire(number)) {
        return *wire;
    }
    return record;
}

}  // namespace mirva
