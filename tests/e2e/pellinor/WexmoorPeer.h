// Wexmoor's console as a child process (wexmoor_driver), logged in at a
// device of a test switch and driven by line commands. The two consoles'
// stream cores cannot share a process, so Pellinor runs in the test and
// Wexmoor here. While a command waits for its reply, the test's own Qt loop
// keeps running, so Pellinor goes on handling its events.
//
// The child is ended and reaped when this object goes, whatever the test
// did: first by closing its input (it then closes the console and exits),
// then by SIGKILL.
#pragma once

#include <QProcess>

#include <chrono>
#include <string>
#include <vector>

namespace pellinor::test {

class WexmoorPeer {
public:
    // Starts the child with this server list (MIRVA_SERVERS) and waits for
    // its login; IsReady() tells whether it got there, Error() why not.
    WexmoorPeer(const std::string& serverFile, const std::string& serverName, const std::string& user,
                const std::string& password, const std::string& device);
    ~WexmoorPeer();
    WexmoorPeer(const WexmoorPeer&) = delete;
    WexmoorPeer& operator=(const WexmoorPeer&) = delete;

    bool IsReady() const { return m_ready; }
    const std::string& Error() const { return m_error; }

    // Controls are named as in Wexmoor's resource header ("IDC_CALL").
    // Each returns whether the child said ok; LastReply() has its words.
    bool Type(const std::string& control, const std::string& text);
    bool Click(const std::string& control);
    // Waits in the child, with its own generous timeout, for the control
    // to show `text`.
    bool WaitText(const std::string& control, const std::string& text);
    std::string Text(const std::string& control);
    bool IsEnabled(const std::string& control);
    // The texts of the message boxes the console has shown.
    std::vector<std::string> Messages();

    // Asks the child to close the console and waits for it to end: its exit
    // code, -1 if it crashed (a sanitizer's abort included) or did not end.
    int Quit();

    // The last reply line, or what went wrong getting it.
    const std::string& LastReply() const { return m_lastReply; }

private:
    // Sends one command line; true when the reply starts with "ok". The
    // reply's words after "ok " go to `payload`.
    bool Send(const std::string& command, std::string* payload = nullptr);
    bool ReadLine(std::string& line, std::chrono::milliseconds timeout);
    int WaitForExit(std::chrono::milliseconds timeout);

    QProcess m_process;
    bool m_ready = false;
    std::string m_error;
    std::string m_lastReply;
};

}  // namespace pellinor::test
