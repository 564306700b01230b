// Per-stream translation between the wire's identifier strings and the small
// numbers and texts that the application's records hold.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mirva {

// A wire ID with its hash, taken once. The record builder hashes each ID of
// a message once, whatever maps it is then looked up in and however often.
class HashedId {
public:
    explicit HashedId(std::string_view text) noexcept : text_(text), hash_(std::hash<std::string_view>{}(text)) {}

    std::string_view text() const noexcept { return text_; }
    std::size_t hash() const noexcept { return hash_; }

private:
    std::string_view text_;
    std::size_t hash_;
};

// Opaque wire strings (call IDs, monitor cross-reference IDs) to non-zero
// 31-bit numbers and back. A string keeps its number while it is in use, and
// a number is never handed out twice, so a number always names the same
// wire string.
//
// Strings whose call or monitor has ended are forgotten, but only after
// kKeepEnded more have ended since: events still on their way (a second
// monitor's CallCleared, a last ConnectionCleared) and requests the
// application makes right after the end still find the number. A string
// seen again before it is forgotten is in use again.
class NumberMap {
    // A key keeps the hash it was stored with: erasing or finding it again
    // by its number does not hash the text again.
    struct StoredId {
        std::string text;
        std::size_t hash;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const StoredId& id) const noexcept { return id.hash; }
        std::size_t operator()(const HashedId& id) const noexcept { return id.hash(); }
    };
    struct Equal {
        using is_transparent = void;
        static std::string_view text(const StoredId& id) noexcept { return id.text; }
        static std::string_view text(const HashedId& id) noexcept { return id.text(); }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const noexcept
        {
            return text(a) == text(b);
        }
    };
    struct Entry {
        std::int32_t number = 0;
        std::uint64_t ended = 0;  // 0: in use; else when it ended (a running count)
    };

public:
    static constexpr std::size_t kKeepEnded = 256;

    // The number for `wire`, handing out a new one on first sight. Returns 0
    // only when every number is taken.
    std::int32_t toNumber(const HashedId& wire);
    std::int32_t toNumber(std::string_view wire) { return toNumber(HashedId(wire)); }
    // The wire string of a number handed out before and not yet forgotten.
    std::optional<std::string_view> toWire(std::int32_t number) const;
    // `wire`'s call or monitor is over; see above. Unknown strings are
    // ignored. Returns the numbers forgotten now (of earlier ends).
    std::vector<std::int32_t> ended(const HashedId& wire);
    std::vector<std::int32_t> ended(std::string_view wire) { return ended(HashedId(wire)); }
    // Forgets `number` at once.
    void forget(std::int32_t number);
    // Strings currently mapped.
    std::size_t size() const { return numbers_.size(); }

private:
    std::unordered_map<StoredId, Entry, Hash, Equal> numbers_;
    std::unordered_map<std::int32_t, StoredId> wires_;
    std::deque<std::pair<std::int32_t, std::uint64_t>> ended_;  // oldest first
    std::uint64_t endedCount_ = 0;
    std::int32_t lastNumber_ = 0;
};

// Device IDs that do not fit a DeviceID_t (63 characters) are replaced in
// records by a synthetic ID, which maps back to the real one in requests.
//
// A synthetic ID lives as long as a call it was seen in: the record builder
// tells which calls (by number) each message's synthetic IDs belong to, and
// which call numbers the call map has forgotten. One that no call still
// known uses is forgotten too, so the map is bounded by the calls the
// stream knows, not by what a switch has ever sent.
class DeviceMap {
public:
    static constexpr std::size_t kMaxLength = 63;
    static constexpr std::string_view kSyntheticPrefix = "~mv";

    // The synthetic IDs handed out by ToRecord since the last call belong
    // to `calls` (none: they belong to nothing and are forgotten unless a
    // call holds them already).
    void usedBy(std::span<const std::int32_t> calls);
    // The call map forgot these numbers.
    void callsForgotten(std::span<const std::int32_t> calls);
    // Synthetic IDs currently mapped.
    std::size_t size() const { return longIds_.size(); }

    // The text to store in a record: `wire` itself when it fits, else its
    // synthetic ID.
    std::string toRecord(std::string_view wire);
    // The same, written straight into a record's field, terminated.
    void toRecord(std::string_view wire, std::span<char, kMaxLength + 1> field);
    // Whether `wire` goes through the map (else it is its own record text).
    static bool isMapped(std::string_view wire) noexcept
    {
        return wire.size() > kMaxLength || wire.starts_with(kSyntheticPrefix);
    }
    // The synthetic ID of an ID that goes through the map, into `field`.
    void toRecord(const HashedId& wire, std::span<char, kMaxLength + 1> field);
    // The wire ID for a record's text: a synthetic ID maps back to its long
    // ID; any other text is itself.
    std::string_view toWire(std::string_view record) const;

private:
    NumberMap longIds_;
    std::vector<std::int32_t> touched_;  // synthetic numbers handed out since the last UsedBy
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> byCall_;  // call number -> synthetic numbers
    std::unordered_map<std::int32_t, std::size_t> holders_;               // synthetic number -> calls holding it
};

}  // namespace mirva
