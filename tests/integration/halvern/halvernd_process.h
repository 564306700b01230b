/*
 * Runs halvernd as a child process for the lifetime of one object. The constructor writes a
 * config, forks and waits for the port file; running() then tells whether a port was read, and
 * login() connects a client to it. The destructor stops the child and removes its directory.
 */
#pragma once

#include "csta_client.h"

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace halvern::test {

// The halvernd program started as a child on a free loopback port, for
// tests that talk to the real switch as another implementation's client would.
class HalverndProcess {
public:
    // configText follows the listener's port line, so keys before its first table header still
    // belong to that listener.
    explicit HalverndProcess(const std::string& configText)
    {
        namespace fs = std::filesystem;
        // Process ID and test name keep directories of parallel runs apart; a test must be
        // running, or there is no name.
        dir_ = fs::temp_directory_path() / ("halvernd-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        std::ofstream(dir_ / "halvernd.toml") << "[[listener]]\nport = 0\n" << configText;
        const std::string portFile = (dir_ / "port").string();
        const std::string configFile = (dir_ / "halvernd.toml").string();
        pid_ = fork();
        if (pid_ == 0) {
            execl(HALVERND_PATH, "halvernd", "--config", configFile.c_str(), "--port-file", portFile.c_str(),
                  "--log-level", "warning", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Waits at most 400 times 50 ms, 20 seconds.
        for (int i = 0; i < 400 && pid_ > 0 && !fs::exists(portFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream(portFile) >> port_;
    }
    ~HalverndProcess()
    {
        // The child is reaped before its directory is removed.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        std::filesystem::remove_all(dir_);
    }
    HalverndProcess(const HalverndProcess&) = delete;
    HalverndProcess& operator=(const HalverndProcess&) = delete;

    bool running() const { return port_ > 0; }

    std::unique_ptr<CstaClient> login(const std::string& user, const std::string& password) const
    {
        ClientOptions o;
        o.port = static_cast<std::uint16_t>(port_);
        o.timeout = std::chrono::milliseconds(20000);
        auto c = std::make_unique<CstaClient>(o);
        c->login(user, password);
        return c;
    }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace halvern::test
