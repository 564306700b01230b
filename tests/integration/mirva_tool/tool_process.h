// The mirva program as a child of the test: its standard input a pipe the
// test writes commands to, its standard output and error read line by line.
// It runs in a session of its own, without a terminal, so that a password
// prompt fails instead of waiting. Killed and reaped when this object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirva_tool::test {

class ToolProcess {
public:
    // `environment`: NAME=value additions.
    explicit ToolProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool started() const { return pid_ > 0; }
    void write(std::string_view text);
    void closeInput();
    void signal(int number);

    // The first output line, from now on, that holds every one of `parts`;
    // nothing when the program ends or `limit` passes first.
    std::optional<std::string> waitForLine(const std::vector<std::string>& parts,
                                           std::chrono::seconds limit = std::chrono::seconds(30));
    // The exit code once the program has ended (-1 if killed after `limit`).
    int waitForExit(std::chrono::seconds limit = std::chrono::seconds(30));

    // Everything it wrote to standard output, and to standard error.
    const std::string& output() const { return output_; }
    const std::string& errors() const { return errors_; }

private:
    bool readSome(std::chrono::milliseconds wait);  // false once both pipes ended

    pid_t pid_ = -1;
    int input_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string output_;
    std::string errors_;
    std::size_t scanned_ = 0;  // output_ up to here was looked at
};

}  // namespace mirva_tool::test
