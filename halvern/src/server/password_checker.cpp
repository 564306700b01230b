/*
 * Takes password checks from the switch's thread, verifies them on a pool of threads and posts the
 * verdicts back through the io_context. One mutex guards the queue and the stop flag, while
 * hashing runs outside it so that the threads can work side by side. A password is wiped as soon
 * as it is verified or refused as busy.
 */
#include "password_checker.h"

#include "fair_login_queue.h"
#include "password.h"

#include <sodium.h>

#include <asio/post.hpp>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace halvern {

struct ThreadPoolPasswordChecker::Worker {
    Worker(asio::io_context& ioc, std::size_t threadCount, std::size_t maxQueued, std::size_t maxPerAddress, Verify v)
        : io(ioc), verify(std::move(v)), queue(maxQueued, maxPerAddress)
    {
        if (!verify) {
            verify = [](std::string_view hash, std::string_view password) { return verifyPassword(hash, password); };
        }
        threads.reserve(threadCount);
        // A thread count of 0 still starts one thread, or no queued check would be answered.
        for (std::size_t i = 0; i < std::max<std::size_t>(threadCount, 1); ++i) {
            threads.emplace_back([this] { run(); });
        }
    }

    ~Worker()
    {
        {
            // Set under the mutex, so that no thread can miss it between testing its condition and
            // going to sleep. A hash under way runs to its end before join() returns.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : threads) {
            t.join();
        }
        // Checks never taken: their passwords are wiped, nobody is answered.
        while (auto check = queue.pop()) {
            sodium_memzero(check->password.data(), check->password.size());
        }
    }

    void run()
    {
        for (;;) {
            std::optional<PasswordCheck> check;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || queue.ready(); });
                // Stopping wins over queued checks, so shutdown waits for the hashes under way but
                // not for the backlog.
                if (stopping) {
                    return;
                }
                check = queue.pop();
            }
            if (!check) {
                continue;  // only checks of closed links were left
            }
            const bool ok = verify(check->hash, check->password);
            sodium_memzero(check->password.data(), check->password.size());
            {
                std::lock_guard lock(mutex);
                // Until this call the address counts as busy and its other checks wait, so it has
                // to follow the hashing.
                queue.finished(check->address);
            }
            wake.notify_all();  // the address's next check may go now
            // The handler captures nothing of the worker, so a posted verdict can still run after
            // the pool is gone.
            asio::post(io, [done = std::move(check->done), ok] {
                done(ok ? PasswordVerdict::match : PasswordVerdict::mismatch);
            });
        }
    }

    asio::io_context& io;
    Verify verify;
    std::mutex mutex;
    std::condition_variable wake;
    FairLoginQueue queue;
    bool stopping = false;
    std::vector<std::thread> threads;
};

ThreadPoolPasswordChecker::ThreadPoolPasswordChecker(asio::io_context& io, std::size_t threads, std::size_t maxQueued,
                                                     std::size_t maxPerAddress, Verify verify)
    : worker_(std::make_unique<Worker>(io, threads, maxQueued, maxPerAddress, std::move(verify)))
{}

ThreadPoolPasswordChecker::~ThreadPoolPasswordChecker() = default;

void ThreadPoolPasswordChecker::check(PasswordCheck request)
{
    bool queued = false;
    {
        std::lock_guard lock(worker_->mutex);
        // push() must leave a refused request whole: its password and callback are still used
        // below.
        queued = worker_->queue.push(request);
    }
    if (queued) {
        worker_->wake.notify_one();
        return;
    }
    sodium_memzero(request.password.data(), request.password.size());
    // Answered through the io_context like every verdict: never from inside check().
    asio::post(worker_->io, [done = std::move(request.done)] { done(PasswordVerdict::busy); });
}

}  // namespace halvern
