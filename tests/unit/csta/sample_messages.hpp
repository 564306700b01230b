#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <csta/message.hpp>

namespace mv::csta::test {

struct Sample {
    std::string label;
    Message message;
};

inline void PrintTo(const Sample& sample, std::ostream* out) { *out << sample.label; }

// Messages of every kind with every field set, and variants with the
// optional parts left out. Texts include characters XML must escape,
// non-ASCII characters and IDs of the maximum length.
std::vector<Sample> sampleMessages();

// A 64-character device ID.
std::string longId(char fill = '7');

}  // namespace mv::csta::test
