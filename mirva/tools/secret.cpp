/*
 * Gets a password into a fixed-width field, from a file or the terminal, and wipes its own line
 * buffers after use. readFile and prompt differ in how they obtain the line; both hand it to take,
 * which checks the length and fills field_. A Password is to be filled once: take copies without
 * clearing and relies on the zeros the field started with for the terminator.
 */
#include "secret.h"

#include <fcntl.h>
#include <string.h>  // explicit_bzero
#include <termios.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <string_view>

namespace mirva_tool {
namespace {

// What a line is read into: fixed, so that no reallocation leaves a copy
// behind, and wiped after use.
using LineBuffer = std::array<char, 256>;

// Restores the terminal's echo however the prompt ends.
class EchoOff {
public:
    // saved_ is declared before isTerminal_, so it is zeroed first and tcgetattr fills it after;
    // the other order would erase the saved settings.
    explicit EchoOff(int fd) : fd_(fd), isTerminal_(tcgetattr(fd, &saved_) == 0)
    {
        if (isTerminal_) {
            termios quiet = saved_;
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            tcsetattr(fd_, TCSANOW, &quiet);
        }
    }
    ~EchoOff()
    {
        if (isTerminal_) {
            tcsetattr(fd_, TCSANOW, &saved_);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int fd_;
    termios saved_{};
    bool isTerminal_;
};

}  // namespace

// A plain memset just before the object's end may be optimised away; explicit_bzero is not.
Password::~Password() { explicit_bzero(field_, sizeof field_); }

bool Password::take(std::string_view text, std::string& error)
{
    // A file with CRLF line ends leaves a carriage return after getline.
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    if (text.size() >= sizeof field_) {
        error = "the password is longer than " + std::to_string(sizeof field_ - 1) + " characters";
        return false;
    }
    text.copy(field_, text.size());
    return true;
}

bool Password::readFile(const std::string& file, std::string& error)
{
    std::ifstream in(file);
    if (!in) {
        error = "cannot read the password file " + file;
        return false;
    }
    LineBuffer line{};
    in.getline(line.data(), line.size());
    const bool taken = take(std::string_view(line.data()), error);
    explicit_bzero(line.data(), line.size());
    return taken;
}

bool Password::prompt(std::string& error)
{
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = "no terminal to ask for the password: use --password-file";
        return false;
    }
    LineBuffer typed{};
    std::size_t length = 0;
    {
        // In its own block, so that echo returns while fd is still open.
        const EchoOff quiet(fd);
        const char question[] = "Password: ";
        (void)!write(fd, question, sizeof question - 1);
        char c = 0;
        // Reads on to the newline even when the buffer is full, so the rest of the line is not
        // left for the next reader; a full buffer then means too long.
        while (read(fd, &c, 1) == 1 && c != '\n') {
            if (length < typed.size()) {
                typed[length++] = c;
            }
        }
        c = 0;
        (void)!write(fd, "\n", 1);
    }
    close(fd);
    const bool taken = length < typed.size() ? take(std::string_view(typed.data(), length), error)
                                             : (error = "the password is too long", false);
    explicit_bzero(typed.data(), typed.size());
    return taken;
}

}  // namespace mirva_tool
