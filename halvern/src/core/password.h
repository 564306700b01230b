#pragma once

#include <string>
#include <string_view>

namespace halvern {

// Argon2id via libsodium. hashPassword throws std::runtime_error when
// libsodium cannot run or runs out of memory.
// Minimal cost is for tests and throw-away set-ups only.
enum class HashCost { interactive, minimal };
std::string hashPassword(std::string_view password, HashCost cost = HashCost::interactive);
bool verifyPassword(std::string_view hash, std::string_view password);

// A stand-in hash used to spend the same time on unknown user names.
const std::string& dummyPasswordHash();

}  // namespace halvern
