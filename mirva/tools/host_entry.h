// A server given on the command line (--host, --port, --tls, --ca-file)
// rather than by its name in the server list. The library knows servers only
// from its list, so the entry goes into a private temporary list file that
// MIRVA_SERVERS names, read first; the file is removed once the stream is
// open (the library keeps the entry it opened with).
#pragma once

#include <filesystem>
#include <string>

namespace mirva_tool {

struct HostOptions {
    std::string host;
    int port = 4744;
    bool tls = false;
    std::string caFile;  // empty: the system's trust store
};

class HostEntry {
public:
    // The entry's name in the list, for acsOpenStream.
    static constexpr const char* kServerName = "command line";

    // Throws std::runtime_error with the reason (a host that is not a name
    // or an address, no temporary file).
    explicit HostEntry(const HostOptions& options);
    ~HostEntry();
    HostEntry(const HostEntry&) = delete;
    HostEntry& operator=(const HostEntry&) = delete;

    // The list's text, for the tests.
    static std::string listText(const HostOptions& options);

private:
    std::filesystem::path file_;
    std::string previousList_;  // MIRVA_SERVERS before, restored after
    bool hadPreviousList_ = false;
};

}  // namespace mirva_tool
