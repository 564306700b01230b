// The password checks' queue and thread: fair between source addresses,
// bounded, and never hashing for a link that has gone.

#include "fair_login_queue.h"
#include "login_attempt.h"
#include "password_checker.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace halvern {
namespace {

// A check from `address` for a link kept alive by `link`; its password names it.
PasswordCheck checkFrom(
    const std::string& address, const std::shared_ptr<const int>& link, std::string password,
    std::function<void(PasswordVerdict)> done = [](PasswordVerdict) {}, unsigned rank = 0)
{
    // Every check gets the same hash: the queue tests verify nothing, and GatedVerify looks at the
    // password alone.
    return PasswordCheck{address, link, "hash", std::move(password), std::move(done), rank};
}

// Serves the queue to its end and returns the passwords in the order served. Each address is
// reported finished right after its pop; otherwise its next check would stay held back and the
// loop would end early.
std::vector<std::string> drain(FairLoginQueue& queue)
{
    std::vector<std::string> order;
    while (auto check = queue.pop()) {
        order.push_back(check->password);
        queue.finished(check->address);
    }
    return order;
}

TEST(FairLoginQueue, TakesAddressesInTurnsSoABacklogDelaysOnlyItsOwnAddress)
{
    FairLoginQueue queue(100, 10);
    auto link = std::make_shared<const int>(0);
    for (const char* name : {"a1", "a2", "a3", "a4"}) {
        auto c = checkFrom("10.0.0.1", link, name);
        ASSERT_TRUE(queue.push(c));
    }
    for (const char* name : {"b1", "b2"}) {
        auto c = checkFrom("10.0.0.2", link, name);
        ASSERT_TRUE(queue.push(c));
    }
    auto late = checkFrom("10.0.0.3", link, "c1");
    ASSERT_TRUE(queue.push(late));
    // One check per address in each round: a1 b1 c1, then a2 b2, then a3 and a4 with no one else
    // left. c1 was pushed last and is still served third.
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"a1", "b1", "c1", "a2", "b2", "a3", "a4"}));
    EXPECT_EQ(queue.size(), 0u);
}

TEST(FairLoginQueue, CleanLoginsGoBeforeSuspectOnesWhateverTheirArrival)
{
    FairLoginQueue queue(100, 10);
    auto link = std::make_shared<const int>(0);
    auto none = [](PasswordVerdict) {};
    // Ranks past the last share its turns; an address's rank is its front check's.
    for (const test::RankedAttempt& a : {test::RankedAttempt{"10.0.0.1", "guess1", 2},
                                         {"10.0.0.2", "guess2", 7},
                                         {"10.0.0.3", "mixed1", 1},
                                         {"10.0.0.3", "mixed2", 0},
                                         {"10.0.0.4", "clean1", 0},
                                         {"10.0.0.5", "clean2", 0}}) {
        auto c = checkFrom(a.address, link, a.name, none, a.rank);
        ASSERT_TRUE(queue.push(c));
    }
    // The two clean logins go in order of arrival. mixed1 has rank 1 and holds back mixed2 behind
    // it; once it is served, mixed2 is at the front with rank 0 and so goes before guess1 with
    // rank 2.
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"clean1", "clean2", "mixed1", "mixed2", "guess1", "guess2"}));
}

TEST(FairLoginQueue, ACleanLoginWaitsOnlyForTheChecksBeingHashed)
{
    FairLoginQueue queue(300, 10);
    auto link = std::make_shared<const int>(0);
    auto none = [](PasswordVerdict) {};
    for (int i = 0; i < 150; ++i) {
        auto c = checkFrom("10.1.0." + std::to_string(i), link, "guess", none, 1);
        ASSERT_TRUE(queue.push(c));
    }
    // Neither address is reported finished, so both checks count as still being hashed while the
    // owner's login arrives behind the 148 guesses left.
    auto first = queue.pop();
    auto second = queue.pop();
    ASSERT_TRUE(first && second);
    auto clean = checkFrom("127.0.0.1", link, "owner", none, 0);
    ASSERT_TRUE(queue.push(clean));
    auto next = queue.pop();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->password, "owner");
}

// A burst of first logins from many addresses, all clean: a login that
// arrives after them waits only for the checks being hashed, and an address
// back for its next turn does not jump the newcomers.
TEST(FairLoginQueue, ABackloggedRankServesItsNewestArrivalFirst)
{
    FairLoginQueue queue(300, 10);
    auto link = std::make_shared<const int>(0);
    // Twenty addresses past kBacklog make the rank count as backlogged. With two checks each, the
    // burst fits the queue's total of 300 as long as kBacklog is at most 130.
    const std::size_t burst = FairLoginQueue::kBacklog + 20;
    for (std::size_t i = 0; i < burst; ++i) {
        for (const char* guess : {"first", "second"}) {
            auto c = checkFrom("10.1.0." + std::to_string(i), link, guess);
            ASSERT_TRUE(queue.push(c));
        }
    }
    auto busy = queue.pop();
    ASSERT_TRUE(busy);
    // The last address to arrive is served first, although all the others have waited longer.
    EXPECT_EQ(busy->address, "10.1.0." + std::to_string(burst - 1));
    queue.finished(busy->address);
    auto late = checkFrom("127.0.0.1", link, "owner");
    ASSERT_TRUE(queue.push(late));
    auto next = queue.pop();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->password, "owner");
    queue.finished(next->address);
    // The address served first rejoined at the old end: the next newest goes.
    auto after = queue.pop();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->address, "10.1.0." + std::to_string(burst - 2));
    // Every check is still served once, none twice.
    queue.finished(after->address);
    // Of the 2 * burst guesses, two were popped above, as busy and as after; the owner's check
    // came on top and has been popped too.
    EXPECT_EQ(drain(queue).size(), 2 * burst - 2);
    EXPECT_EQ(queue.size(), 0u);
}

TEST(FairLoginQueue, IsBoundedPerAddressAndInTotal)
{
    FairLoginQueue queue(5, 3);
    auto link = std::make_shared<const int>(0);
    std::vector<bool> accepted;
    for (int i = 0; i < 4; ++i) {
        auto c = checkFrom("10.0.0.1", link, "a");
        accepted.push_back(queue.push(c));
    }
    for (int i = 0; i < 3; ++i) {
        auto c = checkFrom("10.0.0.2", link, "b");
        accepted.push_back(queue.push(c));
    }
    // The fourth check from the first address meets the limit of 3 per address while the total is
    // just 3. Two from the second address then bring the total to 5, so its third is refused
    // although its own line has room.
    EXPECT_EQ(accepted, (std::vector<bool>{true, true, true, false, true, true, false}));
    // A refused check is left to the caller to answer.
    auto refused = checkFrom("10.0.0.3", link, "kept");
    ASSERT_FALSE(queue.push(refused));
    // The caller still needs the password's check and its callback, so push must not move anything
    // out of its argument before it has decided to accept it.
    EXPECT_EQ(refused.password, "kept");
    EXPECT_TRUE(refused.done);
}

TEST(FairLoginQueue, DropsChecksOfLinksThatHaveGone)
{
    FairLoginQueue queue(10, 10);
    auto kept = std::make_shared<const int>(0);
    auto gone = std::make_shared<const int>(0);
    for (auto [link, name] : {std::pair{gone, "gone1"}, {kept, "kept"}, {gone, "gone2"}}) {
        auto c = checkFrom("10.0.0.1", link, name);
        ASSERT_TRUE(queue.push(c));
    }
    // This drops the last owner, as the copies in the loop's list are gone by now. It works
    // because the queue does not keep a link alive; if it did, the checks would never count as
    // gone.
    gone.reset();
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(queue.dropped(), 2u);
}

TEST(FairLoginQueue, AFullLineMakesRoomByDroppingGoneLinksFirst)
{
    FairLoginQueue queue(10, 2);
    auto gone = std::make_shared<const int>(0);
    auto kept = std::make_shared<const int>(0);
    for (const char* name : {"gone1", "gone2"}) {
        auto c = checkFrom("10.0.0.1", gone, name);
        ASSERT_TRUE(queue.push(c));
    }
    gone.reset();
    auto fresh = checkFrom("10.0.0.1", kept, "fresh");
    EXPECT_TRUE(queue.push(fresh));
    // The two gone checks filled the line of 2 for this address. They are removed during the push,
    // not at the next pop, so the new check alone is counted.
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"fresh"}));
}

// Two pops with no finished() between them give a1 and b1: a2 is passed over although it arrived
// before b1, because its address is busy.
TEST(FairLoginQueue, OneCheckPerAddressAtATime)
{
    FairLoginQueue queue(10, 10);
    auto link = std::make_shared<const int>(0);
    for (auto [address, name] : {std::pair{"10.0.0.1", "a1"}, {"10.0.0.1", "a2"}, {"10.0.0.2", "b1"}}) {
        auto c = checkFrom(address, link, name);
        ASSERT_TRUE(queue.push(c));
    }
    auto first = queue.pop();
    auto second = queue.pop();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->password, "a1");
    EXPECT_EQ(second->password, "b1");
    EXPECT_FALSE(queue.ready());  // a2 waits for a1's hash
    EXPECT_FALSE(queue.pop());
    queue.finished("10.0.0.1");
    EXPECT_TRUE(queue.ready());
    EXPECT_EQ(queue.pop()->password, "a2");
}

// Holds the checker's thread inside its first hash until released, so that
// the checks behind it wait in the queue.
class GatedVerify {
public:
    // Records the password, wakes waitUntilHashing and then blocks until the gate opens. The wait
    // releases the mutex, so a second checker thread can get in and be recorded as well. Once
    // open, the gate stays open and later checks pass straight through.
    bool operator()(std::string_view, std::string_view password)
    {
        std::unique_lock lock(mutex_);
        hashed_.emplace_back(password);
        // The test and the checker's threads wait on the same condition variable for different
        // things, so all are woken; waking a single one could pick the wrong waiter.
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        return password == "right";
    }
    // Returns once at least this many checks have entered the verifier; they need not have
    // finished. The list only grows, so the condition cannot become false again.
    void waitUntilHashing(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return hashed_.size() >= count; });
    }
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Returns a copy made under the lock, since checker threads may still be appending.
    std::vector<std::string> hashed()
    {
        std::lock_guard lock(mutex_);
        return hashed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> hashed_;
    bool open_ = false;
};

// Drives the checker with the gated verifier. The callbacks append to verdicts_ without a lock,
// which relies on their being run through io_, on the test's own thread.
class PasswordCheckerTest : public ::testing::Test {
protected:
    // Runs the io_context until `count` verdicts have come back.
    void runUntil(std::size_t count)
    {
        // run_one_for returns 0 when nothing has run for 30 seconds, so a lost verdict fails the
        // assertion below instead of hanging the test.
        while (verdicts_.size() < count && io_.run_one_for(std::chrono::seconds(30)) != 0) {
        }
        ASSERT_EQ(verdicts_.size(), count);
    }
    std::function<void(PasswordVerdict)> record(std::string name)
    {
        return [this, name = std::move(name)](PasswordVerdict v) { verdicts_.emplace_back(name, v); };
    }

    // Declared before work_, whose guard is made from it and has to be destroyed first.
    asio::io_context io_;
    // Verdicts arrive from the checker's thread: the context waits for them.
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    std::shared_ptr<GatedVerify> gate_ = std::make_shared<GatedVerify>();
    std::vector<std::pair<std::string, PasswordVerdict>> verdicts_;
};

TEST_F(PasswordCheckerTest, AnotherAddressIsCheckedBeforeOneAddressBacklogAndGoneLinksAreNeverHashed)
{
    // A single thread, so the order in which passwords are recorded is the order in which the
    // queue served them.
    ThreadPoolPasswordChecker checker(io_, 1, 64, 16, [gate = gate_](auto h, auto p) { return (*gate)(h, p); });
    auto guesser = std::make_shared<const int>(0);
    auto closed = std::make_shared<const int>(0);
    auto user = std::make_shared<const int>(0);
    checker.check(checkFrom("10.0.0.1", guesser, "guess0", record("guess0")));
    // With guess0 held in the verifier, everything pushed from here on waits in the queue, and the
    // order checked below does not depend on timing.
    gate_->waitUntilHashing(1);
    for (int i = 1; i <= 5; ++i) {
        checker.check(checkFrom("10.0.0.1", guesser, "guess" + std::to_string(i), record("guess")));
    }
    checker.check(checkFrom("10.0.0.3", closed, "closed", record("closed")));
    checker.check(checkFrom("10.0.0.2", user, "right", record("user")));
    closed.reset();  // that link went while its check waited
    gate_->open();
    // Six guesses and the user's login; the closed link's check gets no verdict.
    runUntil(7);
    const auto hashed = gate_->hashed();
    ASSERT_EQ(hashed.size(), 7u);
    EXPECT_EQ(hashed[0], "guess0");
    EXPECT_EQ(hashed[1], "guess1");
    EXPECT_EQ(hashed[2], "right");  // not behind the other four guesses
    EXPECT_EQ(std::count(hashed.begin(), hashed.end(), "closed"), 0);
    EXPECT_EQ(std::count_if(verdicts_.begin(), verdicts_.end(), [](const auto& v) { return v.first == "closed"; }), 0);
    auto mine = std::find_if(verdicts_.begin(), verdicts_.end(), [](const auto& v) { return v.first == "user"; });
    ASSERT_NE(mine, verdicts_.end());
    EXPECT_EQ(mine->second, PasswordVerdict::match);
}

TEST_F(PasswordCheckerTest, WithTwoThreadsAnotherAddressIsHashedWhileOneAddressIsStillBusy)
{
    ThreadPoolPasswordChecker checker(io_, 2, 64, 16, [gate = gate_](auto h, auto p) { return (*gate)(h, p); });
    auto link = std::make_shared<const int>(0);
    for (int i = 0; i < 4; ++i) {
        checker.check(checkFrom("10.0.0.1", link, "guess" + std::to_string(i), record("guess")));
    }
    // Fixes guess0 as the first entry. The second thread stays idle meanwhile, since the three
    // guesses left belong to the busy address.
    gate_->waitUntilHashing(1);
    checker.check(checkFrom("10.0.0.2", link, "right", record("user")));
    // The first guess is still being hashed, and the second thread takes
    // the other address's check, not the next guess.
    gate_->waitUntilHashing(2);
    EXPECT_EQ(gate_->hashed(), (std::vector<std::string>{"guess0", "right"}));
    gate_->open();
    runUntil(5);
}

TEST_F(PasswordCheckerTest, AFullQueueAnswersBusyWithoutHashing)
{
    ThreadPoolPasswordChecker checker(io_, 1, 2, 2, [gate = gate_](auto h, auto p) { return (*gate)(h, p); });
    auto link = std::make_shared<const int>(0);
    checker.check(checkFrom("10.0.0.1", link, "first", record("first")));
    gate_->waitUntilHashing(1);
    checker.check(checkFrom("10.0.0.1", link, "q1", record("q1")));
    checker.check(checkFrom("10.0.0.1", link, "q2", record("q2")));
    checker.check(checkFrom("10.0.0.1", link, "over", record("over")));  // per address: two waiting
    // The refusal comes back while the gate is still shut, so it does not wait for a hash. The
    // check being hashed does not count as waiting: q1 and q2 fill the line, and the next one is
    // over.
    runUntil(1);
    EXPECT_EQ(verdicts_[0], std::pair(std::string("over"), PasswordVerdict::busy));
    gate_->open();
    // The count includes the busy verdict already received, so this waits for three more.
    runUntil(4);
    const auto hashed = gate_->hashed();
    EXPECT_EQ(hashed, (std::vector<std::string>{"first", "q1", "q2"}));
}

}  // namespace
}  // namespace halvern
