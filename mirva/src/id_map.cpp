#include "id_map.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <utility>

namespace mirva {

std::int32_t NumberMap::toNumber(const HashedId& wire)
{
    if (const auto found = numbers_.find(wire); found != numbers_.end()) {
        found->second.ended = 0;  // in use (again)
        return found->second.number;
    }
    if (lastNumber_ == std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    // Counts up and never reuses a forgotten number, so the first string gets 1 and 0 stays free
    // to mean failure.
    const auto number = ++lastNumber_;
    StoredId key{std::string(wire.text()), wire.hash()};
    wires_.emplace(number, key);
    numbers_.emplace(std::move(key), Entry{number, 0});
    return number;
}

std::optional<std::string_view> NumberMap::toWire(std::int32_t number) const
{
    const auto found = wires_.find(number);
    if (found == wires_.end()) {
        return std::nullopt;
    }
    // The view points into the map's own string and is valid until that number is forgotten.
    return found->second.text;
}

void NumberMap::forget(std::int32_t number)
{
    const auto text = wires_.find(number);
    if (text == wires_.end()) {
        return;
    }
    // Must come before the erase below, because the key used here lives in the `wires_` entry.
    numbers_.erase(text->second);
    wires_.erase(text);
}

std::vector<std::int32_t> NumberMap::ended(const HashedId& wire)
{
    std::vector<std::int32_t> forgotten;
    const auto found = numbers_.find(wire);
    if (found == numbers_.end()) {
        return forgotten;
    }
    found->second.ended = ++endedCount_;
    ended_.emplace_back(found->second.number, found->second.ended);
    // Example: a string ends with count 5, is seen again, and ends with count 9. Its queue entry
    // for 5 no longer matches and is dropped; the entry for 9 is the one that forgets it.
    while (ended_.size() > kKeepEnded) {
        const auto [number, when] = ended_.front();
        ended_.pop_front();
        const auto text = wires_.find(number);
        if (text == wires_.end()) {
            continue;
        }
        const auto entry = numbers_.find(text->second);
        // Only if it has not been in use again since that end.
        if (entry != numbers_.end() && entry->second.ended == when) {
            numbers_.erase(entry);
            wires_.erase(text);
            forgotten.push_back(number);
        }
    }
    return forgotten;
}

std::string DeviceMap::toRecord(std::string_view wire)
{
    char field[kMaxLength + 1];
    toRecord(wire, field);
    return std::string(field);
}

void DeviceMap::toRecord(std::string_view wire, std::span<char, kMaxLength + 1> field)
{
    if (!isMapped(wire)) {
        if (!wire.empty()) {  // an empty view may carry a null pointer
            std::memcpy(field.data(), wire.data(), wire.size());
        }
        field[wire.size()] = '\0';
        return;
    }
    toRecord(HashedId(wire), field);
}

void DeviceMap::toRecord(const HashedId& wire, std::span<char, kMaxLength + 1> field)
{
    // Long IDs, and real IDs that happen to look synthetic, both go through
    // the map so that the way back is never ambiguous.
    std::memcpy(field.data(), kSyntheticPrefix.data(), kSyntheticPrefix.size());
    char* const digits = field.data() + kSyntheticPrefix.size();
    // A 31-bit number has at most ten digits: always fits.
    const auto number = longIds_.toNumber(wire);
    touched_.push_back(number);
    const auto [end, ec] = std::to_chars(digits, field.data() + kMaxLength, number);
    (void)ec;
    *end = '\0';
}

void DeviceMap::usedBy(std::span<const std::int32_t> calls)
{
    for (const auto number : touched_) {
        for (const auto call : calls) {
            // Creates the call's list on first use. The search below keeps a number from being
            // counted twice for one call, as callsForgotten takes off only one per call.
            auto& held = byCall_[call];
            if (std::find(held.begin(), held.end(), number) == held.end()) {
                held.push_back(number);
                ++holders_[number];
            }
        }
        if (holders_.find(number) == holders_.end()) {
            longIds_.forget(number);
        }
    }
    touched_.clear();
}

void DeviceMap::callsForgotten(std::span<const std::int32_t> calls)
{
    for (const auto call : calls) {
        const auto held = byCall_.find(call);
        if (held == byCall_.end()) {
            continue;
        }
        for (const auto number : held->second) {
            const auto count = holders_.find(number);
            if (count != holders_.end() && --count->second == 0) {
                holders_.erase(count);
                longIds_.forget(number);
            }
        }
        byCall_.erase(held);
    }
}

std::string_view DeviceMap::toWire(std::string_view record) const
{
    if (!record.starts_with(kSyntheticPrefix)) {
        return record;
    }
    const auto digits = record.substr(kSyntheticPrefix.size());
    std::int32_t number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Text such as "~mv12x" is not a synthetic ID as a whole and is returned unchanged.
    if (ec != std::errc{} || end != digits.data() + digits.size()) {
        return record;
    }
    if (const auto wire = longIds_.toWire(number)) {
        return *wire;
    }
    return record;
}

}  // namespace mirva
