// halvern-load: drives a halvernd of its own with call lifecycles and
// reports throughput, latency and the switch's memory. A measuring tool,
// not a test.

#include "password.h"

#include <CLI/CLI.hpp>
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <csta/csta.hpp>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

namespace csta = mv::csta;
namespace fs = std::filesystem;
using Tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Reads the resident memory from a line such as "VmRSS:   5120 kB": substr(6) drops the label, and
// stol skips the blanks and stops before the unit. Gives -1 when the process is gone or has no
// such line.
long rssKiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// One pipelined CSTA link.
class Link {
public:
    // Connects blocking and throws when that fails. no_delay turns off Nagle's algorithm, which
    // could hold back small frames and add its own delay to the measured latency.
    Link(asio::io_context& io, std::uint16_t port) : socket_(io)
    {
        socket_.connect(Tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        socket_.set_option(Tcp::no_delay(true));
    }
    // Called for each decoded frame once start() has run, answers and events alike. Messages that
    // arrive while it is empty are dropped, so set it before start().
    std::function<void(std::uint32_t, csta::Message&)> onMessage;

    // Before start() a frame only queues up, until flushBlocking() or start() sends it. Afterwards
    // the call starts a write unless one is running, whose handler then picks up the new frame.
    // Several requests can thus be under way at once.
    void send(std::uint32_t id, const csta::Message& m)
    {
        std::string f;
        (void)csta::encodeFrame(static_cast<csta::InvokeId>(id), m, f);
        out_.push_back(std::move(f));
        if (async_ && !writing_)
            write();
    }
    // Blocking: read frames until `count` answers arrived, handing each to `take`.
    void readAnswers(std::size_t count, const std::function<void(std::uint32_t, csta::Message&)>& take)
    {
        // One read may bring several answers, so `take` can be called more than `count` times;
        // callers ask for as many as they have outstanding. Events are skipped. A lost connection
        // makes read_some throw.
        std::size_t got = 0;
        while (got < count) {
            const std::size_t n = socket_.read_some(asio::buffer(buffer_));
            std::string_view input(buffer_.data(), n);
            while (auto frame = frames_.next(input)) {
                auto m = csta::decode(std::string_view(frame->body.data(), frame->body.size()));
                if (m && !frame->isEvent()) {
                    take(frame->invokeId, *m);
                    ++got;
                }
            }
        }
    }
    void flushBlocking()
    {
        for (auto& f : out_)
            asio::write(socket_, asio::buffer(f));
        out_.clear();
    }
    // Switches from blocking set-up to asynchronous work: sends what is queued, then keeps a read
    // pending. The handlers hold `this`, so the Link must stay at its address while the io_context
    // runs.
    void start()
    {
        async_ = true;
        if (!out_.empty())
            write();
        read();
    }

private:
    void write()
    {
        // Only one async_write may run at a time, as the pieces of two could mix on the socket.
        // The front string stays in the queue until the handler runs because the buffer points
        // into it; push_back on a deque leaves it where it is.
        writing_ = true;
        asio::async_write(socket_, asio::buffer(out_.front()), [this](std::error_code ec, std::size_t) {
            writing_ = false;
            if (ec)
                return;
            out_.pop_front();
            if (!out_.empty())
                write();
        });
    }
    void read()
    {
        socket_.async_read_some(asio::buffer(buffer_), [this](std::error_code ec, std::size_t n) {
            if (ec)
                return;
            std::string_view input(buffer_.data(), n);
            while (auto frame = frames_.next(input)) {
                auto m = csta::decode(std::string_view(frame->body.data(), frame->body.size()));
                if (m && onMessage)
                    onMessage(frame->invokeId, *m);
            }
            read();
        });
    }

    Tcp::socket socket_;
    csta::FrameDecoder frames_;
    std::array<char, 65536> buffer_{};
    std::deque<std::string> out_;
    bool writing_ = false;
    bool async_ = false;  // before start(): setup writes blocking
};

// Blocking login with invoke id 1. `answer` stays empty on success and otherwise carries the name
// of the message that came instead, which goes into the exception.
void login(Link& link, const std::string& password)
{
    csta::StartApplicationSession s;
    s.applicationID = "halvern-load";
    s.login = csta::LoginInfo{"load", csta::SecretString(password), "MV1-2"};
    s.requestedProtocolVersions = {std::string(csta::kCstaNamespace)};
    s.requestedSessionDuration = 3600;
    link.send(1, s);
    link.flushBlocking();
    std::string answer;
    link.readAnswers(1, [&](std::uint32_t, csta::Message& m) {
        answer = std::holds_alternative<csta::StartApplicationSessionPosResponse>(m) ? "" : csta::messageName(m);
    });
    if (!answer.empty())
        throw std::runtime_error("login refused: " + answer);
}

struct Sample {
    std::vector<double> ms;
    void add(Clock::duration d) { ms.push_back(std::chrono::duration<double, std::milli>(d).count()); }
    double pct(double p)
    {
        if (ms.empty())
            return 0;
        // Sorts in place, which loses the order of arrival. The rank is cut to a whole index: five
        // samples and p 0.5 give 2.5, so index 2, the middle one. min() is needed for p = 1, which
        // would point past the end.
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * static_cast<double>(ms.size())))];
    }
};

}  // namespace

// Starts a private halvernd, sets up monitors over blocking links, then runs calls for the set
// time in one io_context and prints the figures. Only this thread runs the handlers, so the maps
// and counters they share need no lock.
int main(int argc, char** argv)
{
    CLI::App app{"Load generator for halvernd: starts its own switch and drives call lifecycles"};
    int sessions = 2;
    int devices = 10000;
    double rate = 2000;
    double seconds = 10;
    std::string halvernd = (fs::read_symlink("/proc/self/exe").parent_path() / "halvernd").string();
    app.add_option("-s,--sessions", sessions, "monitoring sessions")->check(CLI::Range(1, 60));
    app.add_option("-d,--devices", devices, "monitored devices (phones)")->check(CLI::Range(2, 100000));
    app.add_option("-c,--rate", rate, "call lifecycles started per second")->check(CLI::Range(1.0, 100000.0));
    app.add_option("-t,--seconds", seconds, "run time")->check(CLI::Range(1.0, 3600.0));
    app.add_option("--halvernd", halvernd, "the halvernd program")->check(CLI::ExistingFile);
    CLI11_PARSE(app, argc, argv);
    if (sodium_init() < 0)
        return 1;

    // A switch of our own with D phones and one admin user.
    const fs::path dir = fs::temp_directory_path() / ("halvern-load-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // 16 random bytes make 32 hex digits, plus the final zero that sodium_bin2hex writes: 33.
    unsigned char raw[16];
    randombytes_buf(raw, sizeof raw);
    char password[33];
    sodium_bin2hex(password, sizeof password, raw, sizeof raw);
    {
        // The inner block closes the file before the fork, so the switch reads it complete. The
        // session limit leaves room for the driver next to the watchers, and 9000 outstanding
        // requests for the batches of 8000 below. With 10000 devices the plan is "100000-109999";
        // numbers keep six digits up to the allowed 100000 devices.
        std::ofstream cfg(dir / "load.toml");
        cfg << "[server]\nmax_sessions = " << sessions + 4 << "\nmax_monitors_per_session = " << devices
            << "\nmax_outstanding_requests = 9000\nmax_queued_output_bytes = 268435456\n"
            << "[[listener]]\nport = 0\n[[user]]\nname = \"load\"\nadmin = true\npassword_hash = \""
            << halvern::hashPassword(password, halvern::HashCost::minimal) << "\"\n"
            << "[dial_plan]\ninternal = [\"100000-" << 100000 + devices - 1 << "\"]\n";
    }
    const std::string portFile = (dir / "port").string();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(halvernd.c_str(), "halvernd", "--config", (dir / "load.toml").c_str(), "--port-file", portFile.c_str(),
              "--log-level", std::getenv("HALVERN_LOAD_LOG") ? std::getenv("HALVERN_LOAD_LOG") : "warning",
              static_cast<char*>(nullptr));
        // Reached only when execl failed. _exit skips the parent's exit handlers and buffered
        // output, which the child holds copies of.
        _exit(127);
    }
    // Waits about 10 s at most (200 times 50 ms). halvernd gives the file its name by a rename, so
    // once it exists it holds the whole number.
    for (int i = 0; i < 200 && !fs::exists(portFile); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int port = 0;
    std::ifstream(portFile) >> port;
    // Has to run on each way out from here on, or the switch and its directory stay behind.
    // waitpid comes before remove_all so that the files go only after the switch has ended.
    auto cleanup = [&] {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        fs::remove_all(dir);
    };
    if (port == 0) {
        std::cerr << "halvern-load: halvernd did not start\n";
        cleanup();
        return 1;
    }
    const long rssIdle = rssKiB(pid);

    try {
        asio::io_context io;
        std::vector<std::string> ids;
        for (int i = 0; i < devices; ++i)
            ids.push_back(std::to_string(100000 + i));

        // Watchers: each session monitors its share of the devices.
        std::vector<std::unique_ptr<Link>> watchers;
        std::unordered_map<std::string, std::string> crossRefDevice;
        const auto t0 = Clock::now();
        for (int s = 0; s < sessions; ++s) {
            auto link = std::make_unique<Link>(io, static_cast<std::uint16_t>(port));
            login(*link, password);
            std::map<std::uint32_t, std::string> byInvoke;
            std::uint32_t invoke = 2;
            // Deals the devices out in turn: with 3 sessions, the first takes 0, 3, 6 and so on.
            for (int i = s; i < devices; i += sessions) {
                byInvoke[invoke] = ids[static_cast<std::size_t>(i)];
                link->send(invoke, csta::MonitorStart{ids[static_cast<std::size_t>(i)], std::nullopt,
                                                      csta::MonitorType::device});
                // Ids run from 2 to 9000 and wrap. A batch has at most 8000 requests, so no id
                // repeats within one and byInvoke stays unambiguous.
                invoke = invoke >= 9000 ? 2 : invoke + 1;
                if (byInvoke.size() == 8000 || i + sessions >= devices) {
                    link->flushBlocking();
                    // An answer that is not a MonitorStartResponse counts towards the batch but
                    // adds no entry, which the size check after the loop turns into an exception.
                    link->readAnswers(byInvoke.size(), [&](std::uint32_t id, csta::Message& m) {
                        if (auto* r = std::get_if<csta::MonitorStartResponse>(&m))
                            crossRefDevice[r->monitorCrossRefID] = byInvoke[id];
                    });
                    byInvoke.clear();
                }
            }
            watchers.push_back(std::move(link));
        }
        const double setup = std::chrono::duration<double>(Clock::now() - t0).count();
        if (crossRefDevice.size() != static_cast<std::size_t>(devices))
            throw std::runtime_error("only " + std::to_string(crossRefDevice.size()) + " monitors started");
        const long rssMonitored = rssKiB(pid);

        // The driver plays the phones.
        Link driver(io, static_cast<std::uint16_t>(port));
        login(driver, password);

        // Two phones used for one call at a time: `a` calls and `b` answers. A pair is in
        // freePairs only between calls.
        struct Pair {
            std::string a, b, call;
            int events = 0;
            bool cleared = false;
        };
        std::vector<Pair> pairs;
        // With an odd number of devices the last one is monitored but takes no part in calls.
        for (int i = 0; i + 1 < devices; i += 2)
            pairs.push_back({ids[static_cast<std::size_t>(i)], ids[static_cast<std::size_t>(i + 1)], {}, 0, false});
        std::deque<std::size_t> freePairs;
        for (std::size_t i = 0; i < pairs.size(); ++i)
            freePairs.push_back(i);
        std::unordered_map<std::string, std::size_t> pairOfDevice, pairOfCall;
        // Events per call id that came before the driver had the MakeCall answer and could tell
        // which pair the call belongs to.
        std::unordered_map<std::string, int> earlyEvents;
        for (std::size_t i = 0; i < pairs.size(); ++i)
            pairOfDevice[pairs[i].a] = i;
        struct Pending {
            std::size_t pair;
            // The request whose answer is awaited: 0 MakeCall, 1 AnswerCall, 2 ClearConnection.
            int step;
        };
        std::unordered_map<std::uint32_t, Pending> pending;
        // Send times. makeSent goes by the calling device, as no call id is known yet; the other
        // two go by call id.
        std::unordered_map<std::string, Clock::time_point> makeSent, answerSent, clearSent;
        Sample latency;
        std::uint64_t started = 0, completed = 0, events = 0, refused = 0;
        std::uint32_t invoke = 1;
        // Counts through 1 to 9998 and skips ids that still await an answer, since a reused one
        // would hand the answer to the wrong pair.
        auto nextInvoke = [&] {
            do
                invoke = invoke % 9998 + 1;
            while (pending.count(invoke));
            return invoke;
        };
        bool running = true;

        // Called from both the driver and the watchers: the events and the answer to
        // ClearConnection come on different sockets, so either can be last.
        auto finishIfDone = [&](std::size_t p) {
            Pair& pr = pairs[p];
            if (pr.events >= 9 && pr.cleared) {
                ++completed;
                pairOfCall.erase(pr.call);
                // The right side is built in full before the assignment, so the two numbers
                // survive while the rest is reset. The map entry has to go first, while pr.call
                // still holds its key.
                pr = {pr.a, pr.b, {}, 0, false};
                freePairs.push_back(p);
            }
        };

        driver.onMessage = [&](std::uint32_t id, csta::Message& m) {
            auto it = pending.find(id);
            if (it == pending.end())
                return;
            // Copied because erase() destroys the entry, which goes first so that its id is free
            // for the request sent next.
            const Pending pd = it->second;
            pending.erase(it);
            Pair& pr = pairs[pd.pair];
            if (std::holds_alternative<csta::CSTAErrorCode>(m)) {
                ++refused;
                return;
            }
            if (pd.step == 0) {
                pr.call = std::get<csta::MakeCallResponse>(m).callingDevice.callID.value_or("");
                pairOfCall[pr.call] = pd.pair;
                // Watchers read other sockets: events may have come before this answer.
                if (auto early = earlyEvents.find(pr.call); early != earlyEvents.end()) {
                    pr.events += early->second;
                    earlyEvents.erase(early);
                }
                const auto aid = nextInvoke();
                pending[aid] = {pd.pair, 1};
                answerSent[pr.call] = Clock::now();
                driver.send(aid, csta::AnswerCall{{pr.call, pr.b, false}});
            } else if (pd.step == 1) {
                const auto cid = nextInvoke();
                pending[cid] = {pd.pair, 2};
                clearSent[pr.call] = Clock::now();
                driver.send(cid, csta::ClearConnection{{pr.call, pr.a, false}});
            } else {
                pr.cleared = true;
                finishIfDone(pd.pair);
            }
        };
        for (auto& w : watchers) {
            w->onMessage = [&](std::uint32_t id, csta::Message& m) {
                if (id != csta::kEventInvokeId)
                    return;
                ++events;
                const auto now = Clock::now();
                std::string call;
                std::visit(
                    [&](const auto& e) {
                        using T = std::decay_t<decltype(e)>;
                        if constexpr (std::is_same_v<T, csta::ServiceInitiatedEvent>) {
                            auto d = crossRefDevice[e.monitorCrossRefID];
                            if (auto s = makeSent.find(d); s != makeSent.end()) {
                                latency.add(now - s->second);
                                makeSent.erase(s);
                            }
                            call = e.initiatedConnection.callID.value_or("");
                        } else if constexpr (std::is_same_v<T, csta::EstablishedEvent>) {
                            call = e.establishedConnection.callID.value_or("");
                            // Both phones may report the same step. The first event removes the
                            // stamp, so a request gives one sample.
                            if (auto s = answerSent.find(call); s != answerSent.end()) {
                                latency.add(now - s->second);
                                answerSent.erase(s);
                            }
                        } else if constexpr (std::is_same_v<T, csta::ConnectionClearedEvent>) {
                            call = e.droppedConnection.callID.value_or("");
                            if (auto s = clearSent.find(call); s != clearSent.end()) {
                                latency.add(now - s->second);
                                clearSent.erase(s);
                            }
                        } else if constexpr (requires { e.monitorCrossRefID; }) {
                            // Event types not named here leave `call` empty, and so count in
                            // `events` but for no pair.
                            if constexpr (std::is_same_v<T, csta::OriginatedEvent>)
                                call = e.originatedConnection.callID.value_or("");
                            else if constexpr (std::is_same_v<T, csta::DeliveredEvent>)
                                call = e.connection.callID.value_or("");
                            else if constexpr (std::is_same_v<T, csta::CallClearedEvent>)
                                call = e.clearedCall.callID.value_or("");
                        }
                    },
                    m);
                auto p = pairOfCall.find(call);
                if (p != pairOfCall.end()) {
                    const std::size_t idx = p->second;
                    ++pairs[idx].events;
                    finishIfDone(idx);
                } else if (!call.empty()) {
                    // Kept for the MakeCall handler, which adds this count to the pair once it
                    // knows the call id.
                    ++earlyEvents[call];
                }
            };
            w->start();
        }
        driver.start();

        asio::steady_timer pacer(io);
        const auto begin = Clock::now();
        const auto end = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        long rssMid = -1;
        // A long run (a soak) samples the switch's memory ten times, so that
        // growth shows as a trend rather than one mid-run figure.
        std::vector<long> rssSamples;
        constexpr int kRssSamples = 10;
        std::function<void()> tick = [&] {
            const auto now = Clock::now();
            // Calls still under way at this point are dropped, so they count as started but not as
            // completed.
            if (now >= end) {
                running = false;
                io.stop();
                return;
            }
            const double elapsed = std::chrono::duration<double>(now - begin).count();
            if (rssMid < 0 && elapsed >= seconds / 2)
                rssMid = rssKiB(pid);
            // A sample is due each tenth of the run: with 10 s, one right after the start, the
            // next after 1 s, up to the tenth after 9 s.
            if (static_cast<double>(rssSamples.size()) < elapsed / seconds * kRssSamples)
                rssSamples.push_back(rssKiB(pid));
            // Starts what is due by now and not a fixed number per tick, so a late tick catches
            // up: at 2000/s, 1000 calls are due after 0.5 s. When no pair is free, the real rate
            // falls behind the target.
            while (static_cast<double>(started) < elapsed * rate && !freePairs.empty()) {
                const std::size_t p = freePairs.front();
                freePairs.pop_front();
                const auto id = nextInvoke();
                pending[id] = {p, 0};
                makeSent[pairs[p].a] = Clock::now();
                driver.send(id, csta::MakeCall{pairs[p].a, pairs[p].b});
                ++started;
            }
            pacer.expires_after(std::chrono::milliseconds(1));
            pacer.async_wait([&](std::error_code ec) {
                if (!ec)
                    tick();
            });
        };
        tick();
        io.run();
        (void)running;
        // Read while the switch still runs, as cleanup() below ends it.
        const long rssEnd = rssKiB(pid);

        std::cout << "halvern-load: " << sessions << " sessions, " << devices << " monitored devices (set up in "
                  << setup << " s), target " << rate << " lifecycles/s for " << seconds << " s\n"
                  << "  lifecycles started " << started << ", completed " << completed << " ("
                  << static_cast<double>(completed) / seconds << "/s), refused requests " << refused << "\n"
                  << "  events delivered " << events << " (" << static_cast<double>(events) / seconds << "/s)\n"
                  << "  latency request -> first event: p50 " << latency.pct(0.50) << " ms, p99 " << latency.pct(0.99)
                  << " ms (" << latency.ms.size() << " samples)\n"
                  << "  halvernd VmRSS: idle " << rssIdle << " KiB, monitored " << rssMonitored << " KiB, mid-run "
                  << rssMid << " KiB, end " << rssEnd << " KiB\n"
                  << "  halvernd VmRSS every " << seconds / kRssSamples << " s (KiB):";
        for (const long sample : rssSamples)
            std::cout << ' ' << sample;
        std::cout << '\n';
    } catch (const std::exception& e) {
        std::cerr << "halvern-load: " << e.what() << "\n";
        cleanup();
        return 1;
    }
    // The links were closed at the end of the try block, before SIGTERM goes out.
    cleanup();
    return 0;
}
