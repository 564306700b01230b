// halvernd as a child process of the test: started with a configuration of
// the test's own in a private temporary folder, its first listener on a
// port the system picks (read back from its port file), and halvernctl run
// against it. The switch is stopped and reaped, and the folder removed,
// when this object goes.
#pragma once

#include "switch_config.h"

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvern::test {

struct ToolResult {
    int code = -1;       // the exit code; -1 when the tool did not run or finish
    std::string output;  // standard output and standard error together
};

class SwitchProcess {
public:
    // `adminPassword` is the password of an admin user of `config`, for
    // control(); running() tells whether the switch came up, error() why not.
    // `extraArguments` go to halvernd after the test's own. `program`: another
    // halvernd than the build's.
    SwitchProcess(const SwitchConfig& config, const std::string& adminPassword,
                  const std::vector<std::string>& extraArguments = {}, const std::string& program = {});
    ~SwitchProcess();
    SwitchProcess(const SwitchProcess&) = delete;
    SwitchProcess& operator=(const SwitchProcess&) = delete;

    bool running() const { return pid_ > 0 && port_ != 0; }
    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string& error() const { return error_; }
    const std::filesystem::path& folder() const { return dir_; }
    // The file holding the admin's password, for halvernctl's --password-file.
    std::filesystem::path adminPasswordFile() const { return dir_ / "admin.pw"; }

    // Runs halvernctl as the admin with these commands (';' separates
    // several). `whileWaiting` runs again and again until it ends, so that a
    // console in the test can read its events meanwhile.
    ToolResult control(std::string_view commands, const std::function<void()>& whileWaiting = {}) const;
    // Runs halvernctl on this switch's port with exactly these arguments
    // and these additions to the environment (NAME=value).
    ToolResult runControlTool(const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment = {},
                              const std::function<void()>& whileWaiting = {}) const;

    // Ends the switch with `signal` (SIGKILL for an abrupt end) and reaps it.
    void stop(int signal = SIGTERM);

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::string error_;
};

}  // namespace halvern::test
