// The password on its way to acsOpenStream: read from a file's first line or
// typed at the terminal without echo, never from the command line, and
// wiped when it goes.
#pragma once

#include <mirva/mirva.h>

#include <string>
#include <string_view>

namespace mirva_tool {

class Password {
public:
    Password() = default;
    ~Password();
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;

    // The first line of `file`; false with the reason in `error`.
    bool readFile(const std::string& file, std::string& error);
    // Asks on the terminal (/dev/tty), so that standard input stays free for
    // commands; false with the reason when there is no terminal.
    bool prompt(std::string& error);

    const Passwd_t& field() const { return field_; }

private:
    bool take(std::string_view text, std::string& error);
    Passwd_t field_{};
};

}  // namespace mirva_tool
