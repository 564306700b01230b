/*
 * Runs delayed work on an asio io_context, one timer per id. A timer's entry is erased before its
 * work runs, and the io_context must outlive the scheduler.
 */
#pragma once

#include "scheduler.h"

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <memory>
#include <unordered_map>

namespace halvern {

class AsioScheduler : public Scheduler {
public:
    explicit AsioScheduler(asio::io_context& io) : io_(io) {}
    ~AsioScheduler() override;
    TimerId after(std::chrono::milliseconds delay, std::function<void()> work) override;
    void cancel(TimerId id) override;

private:
    asio::io_context& io_;
    std::unordered_map<TimerId, std::unique_ptr<asio::steady_timer>> timers_;
    TimerId next_ = 1;
};

}  // namespace halvern
