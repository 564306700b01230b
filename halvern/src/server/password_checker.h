#pragma once

#include "switch.h"

#include <asio/io_context.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace halvern {

// Runs Argon2id on helper threads so that the switch's thread stays free.
// Checks wait in a bounded queue, taken fairly between source addresses,
// one at a time per address: with two threads or more, one address's
// backlog never holds up another address's check;
// a check that finds the queue full is answered `busy` at once, and one
// whose link has gone is never hashed. Verdicts are posted to `io`.
class ThreadPoolPasswordChecker : public PasswordChecker {
public:
    using Verify = std::function<bool(std::string_view hash, std::string_view password)>;

    ThreadPoolPasswordChecker(asio::io_context& io, std::size_t threads, std::size_t maxQueued,
                              std::size_t maxPerAddress, Verify verify = {});
    ~ThreadPoolPasswordChecker() override;
    ThreadPoolPasswordChecker(const ThreadPoolPasswordChecker&) = delete;
    ThreadPoolPasswordChecker& operator=(const ThreadPoolPasswordChecker&) = delete;

    void check(PasswordCheck request) override;

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace halvern
