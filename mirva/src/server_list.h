// The configured telephony servers: read from TOML files, one [[server]]
// table per entry. See docs/mirva.md for the file format and precedence.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirva {

enum class Transport { tcp, tls };
enum class LinkKind { session, trusted };

struct ServerEntry {
    std::string name;
    std::string host;
    std::uint16_t port = 0;
    Transport transport = Transport::tcp;
    std::string caFile;  // empty: the system's default trust store
    bool verify = true;  // TLS only: peer certificate and host name
    LinkKind link = LinkKind::session;
    std::int32_t authType = 2;
    // How long a request may wait for its answer before it is failed with
    // MV_ERR_REQUEST_TIMEOUT.
    std::uint32_t requestTimeoutSeconds = kDefaultRequestTimeoutSeconds;
    // How long the server may send nothing at all, a probe included,
    // before the stream fails with MV_ERR_CONNECTION_LOST; 0: never.
    std::uint32_t livenessTimeoutSeconds = kDefaultLivenessTimeoutSeconds;

    static constexpr std::uint32_t kDefaultRequestTimeoutSeconds = 30;
    static constexpr std::uint32_t kMaxRequestTimeoutSeconds = 3600;
    static constexpr std::uint32_t kDefaultLivenessTimeoutSeconds = 30;
    static constexpr std::uint32_t kMaxLivenessTimeoutSeconds = 3600;
};

// The entry offered when no server file exists at all.
ServerEntry builtInServer();

// Parses one file's text. Bad entries are reported on `errors` (one line
// each, naming the file and line) and skipped; good ones are appended.
void parseServerFile(std::string_view text, const std::string& fileName, std::vector<ServerEntry>& out,
                     std::ostream& errors);

// The files to read, most important first: $MIRVA_SERVERS, the user file
// ($XDG_CONFIG_HOME/mirva/servers.toml or ~/.config/mirva/servers.toml),
// then /etc/mirva/servers.toml.
std::vector<std::filesystem::path> serverFileLocations();

// Reads every existing file of `files` in order; duplicates by name keep the
// first. With no readable file at all, the built-in entry alone. Files that
// exist but give no entry at all are reported: the list is then empty.
std::vector<ServerEntry> loadServerList(const std::vector<std::filesystem::path>& files, std::ostream& errors);

// LoadServerList(ServerFileLocations(), errors), after reporting a file
// named by MIRVA_SERVERS that does not exist.
std::vector<ServerEntry> loadConfiguredServers(std::ostream& errors);
// The same, reporting each problem on standard error once per process:
// a program reads the list on every enumeration and lookup.
std::vector<ServerEntry> loadConfiguredServers();

// Passes on each line of `problems` that it has not passed on before.
class ProblemLog {
public:
    void report(std::string_view problems, std::ostream& out);

private:
    std::mutex mutex_;
    std::set<std::string, std::less<>> reported_;
};

std::optional<ServerEntry> findServer(const std::vector<ServerEntry>& servers, std::string_view name);

}  // namespace mirva
