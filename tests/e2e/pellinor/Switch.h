// A halvernd of the test's own on a loopback port it picks itself, and
// halvernctl to play the other phones on it.
#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <string>

namespace pellinor_e2e {

class Switch {
public:
    // Starts halvernd with users "pellinor" (devices 200-299) and "admin";
    // IsRunning() tells whether it came up.
    Switch();
    ~Switch();
    Switch(const Switch&) = delete;
    Switch& operator=(const Switch&) = delete;

    bool IsRunning() const { return m_port != 0; }
    int Port() const { return m_port; }
    // Why the switch is not running, for the test's message.
    const std::string& Error() const { return m_error; }

    // The client library's server file naming this switch as `name`.
    std::string ServerFile(const std::string& name) const;

    // Runs halvernctl with these commands (';' separates several); its exit
    // code, -1 when it did not finish in time. Output goes to `output`.
    int Control(const std::string& commands, std::string* output = nullptr) const;

    static constexpr const char* kUser = "pellinor";
    static constexpr const char* kPassword = "pellinor-e2e-secret";

private:
    std::string HashPassword(const std::string& password);

    QTemporaryDir m_dir;
    QProcess m_daemon;
    int m_port = 0;
    std::string m_error;
};

}  // namespace pellinor_e2e
