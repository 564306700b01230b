#include "launcher.h"

#include "password.h"

#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace halvern::load {
namespace fs = std::filesystem;

LaunchedSwitch::LaunchedSwitch(const std::string& halvernd, int sessions, int devices, HashCost cost)
    : dir_(fs::temp_directory_path() / ("halvern-load-" + std::to_string(getpid())))
{
    fs::create_directories(dir_);
    std::array<unsigned char, 16> raw{};
    randombytes_buf(raw.data(), raw.size());
    std::array<char, 2 * raw.size() + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    password_ = hex.data();
    writeConfig(sessions, devices, cost);

    const std::string config = (dir_ / "load.toml").string();
    const std::string portFile = (dir_ / "port").string();
    const char* logLevel = std::getenv("HALVERN_LOAD_LOG");
    pid_ = fork();
    if (pid_ == 0) {
        execl(halvernd.c_str(), "halvernd", "--config", config.c_str(), "--port-file", portFile.c_str(), "--log-level",
              logLevel ? logLevel : "warning", static_cast<char*>(nullptr));
        _exit(127);
    }
    waitForPort();
}

LaunchedSwitch::~LaunchedSwitch()
{
    // Only a child of ours: kill(-1) would signal every process we may.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

void LaunchedSwitch::writeConfig(int sessions, int devices, HashCost cost) const
{
    std::ofstream cfg(dir_ / "load.toml");
    cfg << "[server]\nmax_sessions = " << sessions + 4 << "\nmax_monitors_per_session = " << devices
        << "\nmax_outstanding_requests = 9000\nmax_queued_output_bytes = 268435456\n"
        << "[[listener]]\nport = 0\n[[user]]\nname = \"load\"\nadmin = true\npassword_hash = \""
        << hashPassword(password_, cost) << "\"\n"
        << "[dial_plan]\ninternal = [\"100000-" << 100000 + devices - 1 << "\"]\n";
}

void LaunchedSwitch::waitForPort()
{
    const fs::path portFile = dir_ / "port";
    std::error_code ec;
    for (int i = 0; i < 200 && !fs::exists(portFile, ec); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int port = 0;
    std::ifstream(portFile) >> port;
    port_ = static_cast<std::uint16_t>(port);
}

long LaunchedSwitch::rssKiB() const
{
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

}  // namespace halvern::load
