// Per-stream translation between the wire's identifier strings and the small
// numbers and texts that the application's records hold.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mirva {

// Opaque wire strings (call IDs, monitor cross-reference IDs) to non-zero
// 31-bit numbers and back. A string keeps its number for the life of the
// stream, so a number handed out once always names the same wire string.
class NumberMap {
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };

public:
    // The number for `wire`, handing out a new one on first sight. Returns 0
    // only when every number is taken.
    std::int32_t ToNumber(std::string_view wire);
    // The wire string of a number handed out before.
    std::optional<std::string_view> ToWire(std::int32_t number) const;

private:
    std::unordered_map<std::string, std::int32_t, Hash, std::equal_to<>> numbers_;
    std::vector<std::string> wires_;  // index = number - 1
};

// Device IDs that do not fit a DeviceID_t (63 characters) are replaced in
// records by a synthetic ID, which maps back to the real one in requests.
class DeviceMap {
public:
    static constexpr std::size_t kMaxLength = 63;
    static constexpr std::string_view kSyntheticPrefix = "~mv";

    // The text to store in a record: `wire` itself when it fits, else its
    // synthetic ID.
    std::string ToRecord(std::string_view wire);
    // The same, written straight into a record's field, terminated.
    void ToRecord(std::string_view wire, std::span<char, kMaxLength + 1> field);
    // The wire ID for a record's text: a synthetic ID maps back to its long
    // ID; any other text is itself.
    std::string_view ToWire(std::string_view record) const;

private:
    NumberMap long_ids_;
};

}  // namespace mirva
