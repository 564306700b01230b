/*
 * Puts load on a switch over loopback from many client addresses and prints how it copes; the
 * figures are reported, not judged. One run times stream opens while other links are held, one
 * sends wrong logins from changing addresses, and one sends padded requests before login and
 * measures the switch's CPU time. Worker threads share atomic counters and a stop flag, and the
 * calling thread joins them before it prints. Each run has its own second address octet, so the
 * runs do not share client addresses.
 */
#include "address_attacks.h"

#include "client_helpers.h"
#include "login_frame.h"
#include "loopback_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>
#include <vector>

namespace halvern::load {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using test::loginFrame;
using Link = test::LoopbackLink;

// The i-th address of 127.<first>.0.0/16, never ending in 0 or 255.
std::string addressNumber(unsigned first, unsigned i)
{
    // Number 0 gives x.0.1, 249 gives x.0.250 and 250 gives x.1.1. The number must stay below
    // 64000, where the third octet would reach 256.
    return "127." + std::to_string(first) + "." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
}

struct Open {
    bool confirmed = false;
    double seconds = 0;
};

// One stream opened as a console opens it, timed; closed again at once.
Open timedOpen(const std::string& server, const std::string& password)
{
    const auto start = Clock::now();
    ACSHandle_t handle = 0;
    Open result;
    if (mirva::test::openStream(handle, server, 0x1234, 10, 50, "load", password) == MV_OK) {
        auto event = mirva::test::waitForEvent(handle, 20s);
        // Only the first event is looked at; another event, or none within 20 s, leaves the open
        // unconfirmed.
        result.confirmed = event && (*event)->header.event_type == MV_CONF_OPEN_STREAM;
        acsAbortStream(handle, nullptr);
    }
    // The clock stops after the abort, so the time covers the open, the wait for its confirmation
    // and the close.
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

// Runs `attack(from)` over and over on `parallel` threads for `duration`,
// each time from the next address of 127.<first>.0.0/16.
template <typename Attack>
void fromRotatingAddresses(unsigned first, int parallel, std::chrono::seconds duration, Attack attack)
{
    std::atomic<bool> stop{false};
    std::atomic<unsigned> nextAddress{0};
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(parallel));
    for (int i = 0; i < parallel; ++i) {
        threads.emplace_back([&] {
            while (!stop) {
                // One counter serves all threads, so an address comes round again only after 60000
                // attempts. The remainder keeps the third octet at 239 or below.
                attack(addressNumber(first, nextAddress++ % 60000));
            }
        });
    }
    std::this_thread::sleep_for(duration);
    // The flag is read only between attempts, so one already under way runs to its end and the
    // whole call can last longer than the duration.
    stop = true;
    for (auto& t : threads) {
        t.join();
    }
}

}  // namespace

bool multipleAddressesUsable(std::string& why)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.1.0.1", &local.sin_addr);
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    if (!ok) {
        // The error is read before the socket is closed, as closing could overwrite errno.
        why = std::string("cannot bind a client socket to 127.1.0.1: ") + std::strerror(errno);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return ok;
}

void holdersAttack(std::uint16_t port, const std::string& password, int holders, bool sendLogins, int logins)
{
    // Gives the name bench the port under test. It stays in scope for the whole function because
    // timedOpen opens the stream by that name.
    const mirva::test::ServerFile servers(mirva::test::ServerFile::entry("bench", port));
    std::atomic<bool> stop{false};
    std::atomic<long> reconnects{0};
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(holders));
    for (int i = 0; i < holders; ++i) {
        // The index is captured by value, since the loop changes it while the thread is already
        // running.
        threads.emplace_back([&, i] {
            const std::string from = addressNumber(1, static_cast<unsigned>(i));
            for (unsigned n = 0; !stop; ++n) {
                Link link(from, port);
                if (!link.connected()) {
                    std::this_thread::sleep_for(10ms);
                    // The pause keeps a holder whose connection fails from spinning at full speed.
                    continue;
                }
                ++reconnects;
                if (!sendLogins) {
                    // Waiting in steps of 200 ms lets an idle holder notice the stop flag soon,
                    // and a link closed by the switch is replaced by the next pass.
                    while (!stop && !link.closedWithin(200ms)) {
                    }
                    continue;
                }
                // The user name changes with each pass, not with each login: pass 3 sends nobody3
                // until its link ends.
                const std::string guess = loginFrame("nobody" + std::to_string(n), "wrong");
                // The next login goes out only after the last was answered. A failed send or 30 s
                // without an answer ends the link, and the holder opens another from the same
                // address.
                while (!stop && link.send(guess) && link.answered(30000ms)) {
                }
            }
        });
    }
    std::this_thread::sleep_for(3s);  // every holder in place
    std::vector<Open> opens;
    opens.reserve(static_cast<std::size_t>(logins));
    for (int i = 0; i < logins; ++i) {
        // The opens run one after another, so they compete with the holders and not with each
        // other.
        opens.push_back(timedOpen("bench", password));
    }
    stop = true;
    for (auto& t : threads) {
        t.join();
    }
    std::vector<double> ok;
    int within2s = 0;
    for (const Open& o : opens) {
        // Unconfirmed opens are left out of the times, which would otherwise include waits that
        // ran out; they show only in the confirmed count.
        if (o.confirmed) {
            ok.push_back(o.seconds);
            within2s += o.seconds <= 2.0 ? 1 : 0;
        }
    }
    std::sort(ok.begin(), ok.end());
    std::cout << holders << " addresses holding " << (sendLogins ? "links sending wrong logins" : "idle links") << ": "
              << ok.size() << "/" << opens.size() << " stream opens confirmed, " << within2s << " within 2 s";
    // The first, middle and last elements exist only if an open was confirmed. With an even count
    // the median is the upper middle value, so four times give the third.
    if (!ok.empty()) {
        std::cout << ", seconds min " << ok.front() << " median " << ok[ok.size() / 2] << " max " << ok.back();
    }
    std::cout << " (" << reconnects << " attacker links opened)" << std::endl;
}

void rotatingGuesses(std::uint16_t port, int parallel, std::chrono::seconds duration)
{
    std::atomic<long> answered{0};
    std::atomic<long> addresses{0};
    // All links send this same login, so the user name stays fixed while the address changes.
    const std::string guess = loginFrame("load", "not-the-password");
    const auto start = Clock::now();
    fromRotatingAddresses(2, parallel, duration, [&](const std::string& from) {
        ++addresses;
        Link link(from, port);
        if (link.connected() && link.send(guess) && link.answered(30000ms)) {
            ++answered;
        }
    });
    // The real elapsed time is used for the rate because the last attempts may end after the
    // requested duration.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto one = Clock::now();
    // Sent after the workers have joined and from a range they did not use, so it shows how long a
    // new address waits once the guessing has stopped.
    Link fresh(addressNumber(3, 1), port);
    const bool got = fresh.connected() && fresh.send(guess) && fresh.answered(60000ms);
    std::cout << "guesses for one user name from " << addresses.load() << " rotating addresses over " << parallel
              << " links: " << answered.load() << " answered in " << seconds << " s ("
              << static_cast<double>(answered.load()) / seconds << " a second); one more from a fresh address "
              << (got ? "answered after " : "unanswered after ")
              << std::chrono::duration<double>(Clock::now() - one).count() << " s" << std::endl;
}

namespace {

// One frame of exactly `frameBytes` whose body is a MonitorStart padded
// with elements the decoder reads past.
std::string paddedRequestFrame(std::size_t frameBytes)
{
    const std::string head = "<MonitorStart xmlns=\"http://www.ecma-international.org/standards/ecma-323/csta/ed4\">"
                             "<monitorObject><deviceObject>100000</deviceObject></monitorObject>";
    const std::string tail = "</MonitorStart>";
    // The 8 bytes are the four-byte length and the four characters 0001. The frame size must cover
    // these plus head and tail, as the unsigned subtractions would wrap otherwise.
    const std::size_t bodyBytes = frameBytes - 8;
    std::string body = head;
    // Fills with whole four-byte elements and leaves the rest to spaces: 10 bytes of room take two
    // elements and two spaces.
    while (body.size() + 4 + tail.size() <= bodyBytes) {
        body += "<a/>";
    }
    body.append(bodyBytes - body.size() - tail.size(), ' ');
    body += tail;
    std::string frame;
    const auto length = static_cast<std::uint32_t>(frameBytes);
    // The length goes out with its high byte first and counts the header too: 4096 becomes the
    // bytes 00 00 10 00.
    for (int shift = 24; shift >= 0; shift -= 8) {
        frame.push_back(static_cast<char>((length >> shift) & 0xff));
    }
    frame += "0001";
    return frame + body;
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one;
    std::string five;
    std::string fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

void preLoginFrames(const LaunchedSwitch& launched, int parallel, std::size_t frameBytes, std::chrono::seconds duration)
{
    // The frames are built once, before the measurement, and sent as one piece, so building them
    // costs no time during the run.
    std::string eight;
    for (int i = 0; i < 8; ++i) {
        eight += paddedRequestFrame(frameBytes);
    }
    std::atomic<long> links{0};
    std::atomic<long> answered{0};
    const std::string loadBefore = loadAverage();
    const double cpuBefore = launched.cpuSeconds();
    const auto start = Clock::now();
    fromRotatingAddresses(4, parallel, duration, [&](const std::string& from) {
        Link link(from, launched.port());
        if (!link.connected()) {
            return;
        }
        // Counts every connected link, including those that get no answer within 2 s, so the cost
        // per link covers them too.
        ++links;
        if (link.send(eight) && link.answered(2000ms)) {
            ++answered;
        }
    });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Read after the workers have joined, so it covers all CPU time the switch used during the
    // run. The percentage is of one core: 6 s used in 3 s prints 200%.
    const double cpu = launched.cpuSeconds() - cpuBefore;
    std::cout << "links from rotating addresses each sending eight " << frameBytes << "-byte frames before login, "
              << parallel << " at once: " << links.load() << " links (" << answered.load() << " answered) in "
              << seconds << " s; the switch used " << cpu << " s of CPU (" << 100.0 * cpu / seconds << "% of one core, "
              << (links.load() == 0 ? 0.0 : 1000.0 * cpu / static_cast<double>(links.load()))
              << " ms a link); load average " << loadBefore << " before, " << loadAverage() << " after" << std::endl;
}

}  // namespace halvern::load
