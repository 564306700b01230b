/*
 * Turns a server given by address into a one-entry server list that the library can find. The
 * constructor builds the text, writes it to a new temporary file and points MIRVA_SERVERS at it;
 * the destructor removes the file and puts the variable back. The object must therefore live
 * across the calls that look the server up by kServerName, and the environment it changes is
 * shared by the whole process.
 */
#include "host_entry.h"

#include "quoting.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace mirva_tool {
namespace {

// A host name or an IPv4 or IPv6 address: nothing that could end the TOML
// string or change what the entry says.
bool plausibleHost(std::string_view host)
{
    if (host.empty() || host.size() > 253) {
        return false;
    }
    // Brackets and zone suffixes are refused: "::1" passes, "[::1]" and "fe80::1%eth0" do not.
    for (const char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == ':' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string HostEntry::listText(const HostOptions& options)
{
    if (!plausibleHost(options.host)) {
        throw std::runtime_error("'" + options.host + "' is not a host name or address");
    }
    std::string text = "# Written by mirva for one run; removed once its stream is open.\n[[server]]\n";
    // TOML basic strings escape as JSON strings do.
    text += "name = " + quotedForJson(kServerName) + "\n";
    text += "host = " + quotedForJson(options.host) + "\n";
    text += "port = " + std::to_string(options.port) + "\n";
    text += std::string("transport = ") + (options.tls ? "\"tls\"" : "\"tcp\"") + "\n";
    if (!options.caFile.empty()) {
        text += "ca_file = " + quotedForJson(std::filesystem::absolute(options.caFile).string()) + "\n";
    }
    text += "auth_type = 2\n";
    return text;
}

HostEntry::HostEntry(const HostOptions& options)
{
    // Built first, so that a bad host throws before any file exists.
    const std::string text = listText(options);
    std::string pattern = (std::filesystem::temp_directory_path() / "mirva-servers-XXXXXX").string();
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) {
        throw std::runtime_error("cannot create a temporary server list in " +
                                 std::filesystem::temp_directory_path().string());
    }
    file_ = pattern;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) {
        // A constructor that throws gets no destructor call, so the file is removed here.
        std::filesystem::remove(file_);
        throw std::runtime_error("cannot write the temporary server list " + file_.string());
    }
    // Copied before setenv, which may invalidate the pointer; the flag keeps an unset variable
    // apart from an empty one.
    if (const char* previous = std::getenv("MIRVA_SERVERS")) {
        previousList_ = previous;
        hadPreviousList_ = true;
    }
    setenv("MIRVA_SERVERS", file_.c_str(), 1);
}

HostEntry::~HostEntry()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
    if (hadPreviousList_) {
        setenv("MIRVA_SERVERS", previousList_.c_str(), 1);
    } else {
        unsetenv("MIRVA_SERVERS");
    }
}

}  // namespace mirva_tool
