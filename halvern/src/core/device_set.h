#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace halvern {

// A set of device IDs written as single IDs ("T1") and numeric ranges
// ("200-299"). A range matches digit strings whose value lies between the
// bounds and whose length lies between the bounds' lengths.
class DeviceSet {
public:
    // Parses one entry; throws std::invalid_argument on a malformed one.
    void add(std::string_view entry);
    bool contains(std::string_view deviceId) const;
    bool empty() const { return singles_.empty() && ranges_.empty(); }
    // Calls f(id) for every numeric ID in the ranges (in order) and every single ID.
    template <typename F>
    void forEach(F&& f) const;

private:
    struct Range {
        unsigned long long low;
        unsigned long long high;
        std::size_t minLength;
        std::size_t maxLength;
    };
    std::vector<std::string> singles_;
    std::vector<Range> ranges_;
};

bool isValidDeviceId(std::string_view id);

template <typename F>
void DeviceSet::forEach(F&& f) const
{
    for (const Range& r : ranges_) {
        for (unsigned long long v = r.low; v <= r.high; ++v) {
            std::string id = std::to_string(v);
            if (id.size() < r.minLength) {
                id.insert(0, r.minLength - id.size(), '0');
            }
            f(id);
        }
    }
    for (const std::string& s : singles_) {
        f(s);
    }
}

}  // namespace halvern
