// halvern-login-attack: starts a halvernd of its own (interactive password
// hashing) and measures how long a legitimate login from 127.0.0.2 takes
// while 127.0.0.1 attacks: parallel password guessers, then a burst of links
// that each send a login and close at once. A measuring tool, not a test:
// it prints figures only.

#include "address_attacks.h"
#include "fanout_memory.h"
#include "launcher.h"
#include "login_frame.h"

#include <csta/framing.hpp>
#include <csta/message.hpp>

#include <CLI/CLI.hpp>
#include <program/guarded_main.hpp>
#include <sodium.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace csta = mv::csta;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using halvern::test::loginFrame;

// A blocking loopback link from a chosen source address; the descriptor
// closes with it.
class Link {
public:
    // Binding before connecting is what sets the source address. If a step fails, ok() stays false
    // and callers must check it; the destructor still closes a descriptor that was opened.
    Link(const char* from, std::uint16_t port, std::chrono::milliseconds timeout)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        if (fd_ < 0) {
            return;
        }
        // Splits the milliseconds into whole seconds and microseconds: 1500 ms become 1 s and
        // 500000 us. The limit applies to each recv call, so a frame arriving in pieces may take
        // longer in total.
        timeval tv{static_cast<time_t>(timeout.count() / 1000),
                   static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in local{};
        // The port stays 0, which lets the system choose a free source port.
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
              ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    }
    ~Link()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time.
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    bool ok() const { return ok_; }
    bool send(const std::string& bytes) const
    {
        // MSG_NOSIGNAL turns writing to a link the switch has closed into an error return;
        // otherwise SIGPIPE would end the whole tool. A partial send counts as a failure.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // The body of the next frame; empty when the link closed or timed out.
    std::string receive() const
    {
        std::string header(csta::kFrameHeaderSize, '\0');
        if (!readAll(header)) {
            return {};
        }
        // The length is big-endian: bytes 0, 0, 1, 4 mean 260. Going through unsigned char keeps
        // bytes above 127 from being sign-extended.
        const std::size_t length = (std::size_t{static_cast<unsigned char>(header[0])} << 24) |
                                   (std::size_t{static_cast<unsigned char>(header[1])} << 16) |
                                   (std::size_t{static_cast<unsigned char>(header[2])} << 8) |
                                   std::size_t{static_cast<unsigned char>(header[3])};
        // The length includes the header, so a smaller value would wrap around in the subtraction
        // below. The upper bound of 1 MiB keeps a bad length from causing a huge allocation.
        if (length < csta::kFrameHeaderSize || length > (1u << 20)) {
            return {};
        }
        std::string body(length - csta::kFrameHeaderSize, '\0');
        return readAll(body) ? body : std::string();
    }

private:
    bool readAll(std::string& into) const
    {
        std::size_t got = 0;
        // TCP may deliver a frame in several pieces, so reading goes on until the buffer is full.
        // A result of 0 means the other side closed, a negative one an error or a timeout.
        while (got < into.size()) {
            const ssize_t n = ::recv(fd_, into.data() + got, into.size() - got, 0);
            if (n <= 0) {
                return false;
            }
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    int fd_;
    bool ok_ = false;
};

struct Login {
    bool accepted = false;
    double seconds = 0;  // until the answer, or until the link failed or timed out
};

// A good login from 127.0.0.2, timed.
Login timedLogin(std::uint16_t port, const std::string& password)
{
    // Started before connecting, so that waiting for the link counts as part of the login.
    const auto start = Clock::now();
    Link link("127.0.0.2", port, 120s);
    std::string answer;
    if (link.ok() && link.send(loginFrame("load", password))) {
        answer = link.receive();
    }
    // An empty answer, left by a failed link or a timeout, does not contain the response name and
    // so counts as not accepted. The time is taken before the link's destructor runs.
    return {answer.find("StartApplicationSessionPosResponse") != std::string::npos,
            std::chrono::duration<double>(Clock::now() - start).count()};
}

void printLogins(const std::string& what, const std::vector<Login>& logins)
{
    std::vector<double> ok;
    std::cout << what << ": ";
    for (const Login& l : logins) {
        if (l.accepted) {
            ok.push_back(l.seconds);
        } else {
            // Failures are reported here and stay out of the statistics, where a timeout would
            // distort the median and maximum.
            std::cout << "(one refused or cut off after " << l.seconds << " s) ";
        }
    }
    std::sort(ok.begin(), ok.end());
    std::cout << ok.size() << "/" << logins.size() << " logins accepted";
    if (!ok.empty()) {
        // For an even count this is the upper of the two middle values: with four logins, index 2,
        // the third smallest.
        std::cout << ", seconds min " << ok.front() << " median " << ok[ok.size() / 2] << " max " << ok.back();
    }
    std::cout << std::endl;  // each figure as soon as it is known: a long run may be cut short
}

// Runs the guessing threads in the background while this thread times good logins one after
// another. The threads use this function's locals by reference, so they must be joined before it
// returns.
void guessers(std::uint16_t port, const std::string& password, int count, int logins)
{
    std::atomic<bool> stop{false};
    std::atomic<long> guesses{0};
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(count));
    const std::string guess = loginFrame("load", "not-the-password");
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&] {
            while (!stop) {
                // The short timeout also bounds how long a thread waiting for an answer takes to
                // notice stop.
                Link link("127.0.0.1", port, 2s);
                if (!link.ok()) {
                    // Without the pause, a switch that turns links away would have these threads
                    // spinning and taking processor time from the logins being measured.
                    std::this_thread::sleep_for(10ms);
                    continue;
                }
                // Sends one guess at a time on the same link for as long as the switch answers;
                // once it closes or stays silent, the outer loop connects again.
                while (!stop && link.send(guess) && !link.receive().empty()) {
                    ++guesses;
                }
            }
        });
    }
    std::this_thread::sleep_for(2s);  // the attack in full swing
    std::vector<Login> times;
    times.reserve(static_cast<std::size_t>(logins));
    for (int i = 0; i < logins; ++i) {
        times.push_back(timedLogin(port, password));
    }
    // Set before joining, or the threads would not end. The total is printed after the joins, when
    // it can no longer change, and includes the two seconds of run-up.
    stop = true;
    for (auto& t : threads) {
        t.join();
    }
    printLogins("while " + std::to_string(count) + " guessers hammer from 127.0.0.1", times);
    std::cout << "  guesses answered meanwhile: " << guesses << std::endl;
}

// Opens the links one after another. Each is closed by its destructor at the end of the iteration
// with the answer unread, so the good login timed afterwards meets whatever work the switch still
// has for clients that are gone.
void closingLinks(std::uint16_t port, const std::string& password, int count)
{
    const std::string login = loginFrame("load", "not-the-password");
    int sent = 0;
    for (int i = 0; i < count; ++i) {
        Link link("127.0.0.1", port, 1s);
        if (link.ok() && link.send(login)) {
            ++sent;
        }
    }
    printLogins("after " + std::to_string(sent) + " links sent a login and closed at once",
                {timedLogin(port, password)});
}

// The attacks from many addresses meet a switch of the default size
// (max_sessions 64: the launcher adds four), whose link limits they test.
constexpr int kDefaultSessions = 60;

// Runs the chosen attacks in a fixed order, those that need many source addresses last. An attack
// is given a newly started switch, so that sessions, queued work and memory from an earlier one do
// not colour its figures.
int run(int argc, char** argv)
{
    namespace fs = std::filesystem;
    CLI::App app{"Login attacks on a halvernd of its own: how long a legitimate login waits"};
    std::string halvernd = (fs::read_symlink("/proc/self/exe").parent_path() / "halvernd").string();
    int guesserCount = 100;
    int logins = 5;
    std::vector<int> closing{50, 300};
    // Room for every attacking link under the total limit, so that what is
    // measured is the logins' wait, not a full switch.
    int maxSessions = 200;
    app.add_option("--guessers", guesserCount, "parallel password guessers (0: none)")->check(CLI::Range(0, 1000));
    app.add_option("--logins", logins, "legitimate logins measured during the guessing")->check(CLI::Range(1, 100));
    app.add_option("--closing", closing, "bursts of links that send a login and close (0: none)");
    app.add_option("--max-sessions", maxSessions, "the switch's max_sessions (links: twice that)")
        ->check(CLI::Range(1, 10000));
    int holders = 150;
    int holderLogins = 10;
    int rotateSeconds = 30;
    int rotateParallel = 50;
    app.add_option("--holders", holders, "addresses of 127.1.0.0/16 holding a link each (0: none)")
        ->check(CLI::Range(0, 5000));
    app.add_option("--holder-logins", holderLogins, "stream opens timed while they hold")->check(CLI::Range(1, 100));
    app.add_option("--rotate-seconds", rotateSeconds, "guessing from rotating addresses, seconds (0: none)")
        ->check(CLI::Range(0, 3600));
    app.add_option("--rotate-parallel", rotateParallel, "links guessing at once from rotating addresses")
        ->check(CLI::Range(1, 1000));
    int fanOutSessions = 60;
    int fanOutMonitors = 1000;
    std::size_t fanOutBudget = std::size_t{128} << 20;
    app.add_option("--fanout-sessions", fanOutSessions, "sessions of one user watching one phone (0: none)")
        ->check(CLI::Range(0, 1000));
    app.add_option("--fanout-monitors", fanOutMonitors, "monitors of each on that phone")->check(CLI::Range(1, 100000));
    app.add_option("--fanout-budget", fanOutBudget, "the switch's max_total_queued_output_bytes meanwhile");
    int preLoginSeconds = 20;
    int preLoginParallel = 20;
    std::vector<std::size_t> preLoginFrameBytes{16384, 8192};
    app.add_option("--prelogin-seconds", preLoginSeconds, "eight large frames before login per link, seconds (0: none)")
        ->check(CLI::Range(0, 3600));
    app.add_option("--prelogin-parallel", preLoginParallel, "links sending them at once")->check(CLI::Range(1, 1000));
    app.add_option("--prelogin-frame-bytes", preLoginFrameBytes, "the size of those frames, header included")
        ->check(CLI::Range(std::size_t{512}, std::size_t{1} << 20));
    app.add_option("--halvernd", halvernd, "the halvernd program")->check(CLI::ExistingFile);
    CLI11_PARSE(app, argc, argv);
    if (sodium_init() < 0) {
        return 1;
    }

    for (int burst : closing) {
        if (burst <= 0) {
            continue;  // --closing 0: no bursts
        }
        // Started inside the loop so that logins left over from a burst of 50 cannot delay the one
        // timed after the burst of 300.
        const halvern::load::LaunchedSwitch sw(halvernd, maxSessions, 2, halvern::HashCost::interactive);
        if (sw.port() == 0) {
            throw std::runtime_error(sw.error());
        }
        closingLinks(sw.port(), sw.password(), burst);
    }
    if (guesserCount != 0) {
        const halvern::load::LaunchedSwitch sw(halvernd, maxSessions, 2, halvern::HashCost::interactive);
        if (sw.port() == 0) {
            throw std::runtime_error(sw.error());
        }
        guessers(sw.port(), sw.password(), guesserCount, logins);
    }
    // Zero must be skipped here because the measurement needs at least one session. It launches
    // its own switch, as the output budget is part of the configuration.
    if (fanOutSessions != 0) {
        halvern::load::fanOutMemory(halvernd, fanOutSessions, fanOutMonitors, fanOutBudget);
    }
    std::string why;
    // The address check runs only if one of the three remaining attacks is wanted. A host that
    // cannot do it still ends with 0, since the earlier figures stand.
    if ((holders != 0 || rotateSeconds != 0 || preLoginSeconds != 0) && !halvern::load::multipleAddressesUsable(why)) {
        std::cout << "attacks from many addresses skipped: " << why << std::endl;
        return 0;
    }
    // Idle holders first, then holders that send wrong logins, so the two sets of figures show
    // what the logins add.
    for (const bool sendLogins : {false, true}) {
        if (holders == 0) {
            break;
        }
        const halvern::load::LaunchedSwitch sw(halvernd, kDefaultSessions, 2, halvern::HashCost::interactive);
        if (sw.port() == 0) {
            throw std::runtime_error(sw.error());
        }
        halvern::load::holdersAttack(sw.port(), sw.password(), holders, sendLogins, holderLogins);
    }
    for (const std::size_t frameBytes : preLoginFrameBytes) {
        if (preLoginSeconds == 0) {
            break;
        }
        const halvern::load::LaunchedSwitch sw(halvernd, kDefaultSessions, 2, halvern::HashCost::interactive);
        if (sw.port() == 0) {
            throw std::runtime_error(sw.error());
        }
        // Takes the launched switch rather than its port, because processor time is read from the
        // process.
        halvern::load::preLoginFrames(sw, preLoginParallel, frameBytes, std::chrono::seconds(preLoginSeconds));
    }
    if (rotateSeconds != 0) {
        const halvern::load::LaunchedSwitch sw(halvernd, kDefaultSessions, 2, halvern::HashCost::interactive);
        if (sw.port() == 0) {
            throw std::runtime_error(sw.error());
        }
        halvern::load::rotatingGuesses(sw.port(), rotateParallel, std::chrono::seconds(rotateSeconds));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return program::guardedMain("halvern-login-attack", 1, [&] { return run(argc, argv); });
}
