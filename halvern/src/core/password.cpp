/*
 * Hashes and checks passwords with libsodium's Argon2id. Both paths initialise the library first,
 * and the cost travels inside the hash text, so verification needs no cost setting.
 */
#include "password.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace halvern {
namespace {

void initSodium()
{
    // The static runs sodium_init once, even with several threads; a result of 1 means it was
    // already initialised.
    static const bool ok = sodium_init() >= 0;
    if (!ok) {
        throw std::runtime_error("libsodium could not be initialised");
    }
}

// Interactive limits: a login costs tens of milliseconds, not seconds.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

}  // namespace

std::string hashPassword(std::string_view password, HashCost cost)
{
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    const bool minimal = cost == HashCost::minimal;
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), minimal ? crypto_pwhash_OPSLIMIT_MIN : kOpsLimit,
                              minimal ? crypto_pwhash_MEMLIMIT_MIN : kMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("password hashing ran out of memory");
    }
    return out;
}

bool verifyPassword(std::string_view hash, std::string_view password)
{
    initSodium();
    // Leaves room for the terminating NUL added below, which libsodium needs and a string_view
    // does not promise.
    if (hash.size() >= crypto_pwhash_STRBYTES) {
        return false;
    }
    std::vector<char> h(hash.begin(), hash.end());
    h.push_back('\0');
    return crypto_pwhash_str_verify(h.data(), password.data(), password.size()) == 0;
}

const std::string& dummyPasswordHash()
{
    // Computed on the first call, which therefore takes as long as a full hash; later calls return
    // the same string.
    static const std::string hash = hashPassword("halvern-no-such-user");
    // Unknown names pay the interactive cost like most real users.
    return hash;
}

}  // namespace halvern
