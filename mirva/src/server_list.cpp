#include "server_list.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include <toml++/toml.h>

namespace mirva {
namespace {

constexpr std::size_t kMaxNameLength = 48;  // a ServerID_t holds 48 characters

// One piece of a file: the text from one [[server]] header to the next, so
// that a syntax error loses only the entry it sits in.
struct Chunk {
    std::string text;
    std::size_t firstLine = 1;  // line of the file where the chunk starts
};

bool isServerHeader(std::string_view line)
{
    const auto start = line.find_first_not_of(" \t");
    return start != std::string_view::npos && line.substr(start).starts_with("[[server]]");
}

std::vector<Chunk> splitAtServerHeaders(std::string_view text)
{
    std::vector<Chunk> chunks(1);
    std::size_t lineNo = 1;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        if (isServerHeader(line)) {
            chunks.push_back(Chunk{{}, lineNo});
        }
        chunks.back().text.append(line);
        text.remove_prefix(line.size());
        ++lineNo;
    }
    return chunks;
}

class EntryReader {
public:
    EntryReader(const std::string& file, std::size_t lineOffset, std::ostream& errors)
        : file_(file), offset_(lineOffset), errors_(errors)
    {}

    void report(const toml::source_region& where, std::string_view what)
    {
        errors_ << "mirva: " << file_ << ':' << (where.begin.line + offset_) << ": " << what << '\n';
    }

    std::optional<ServerEntry> read(const toml::table& table)
    {
        ServerEntry entry;
        bool ok = true;
        auto fail = [&](const toml::node& node, std::string_view what) {
            report(node.source(), what);
            ok = false;
        };

        const auto* name = table.get("name");
        if (name == nullptr || !name->is_string() || name->as_string()->get().empty()) {
            fail(name ? *name : table, "server entry needs a non-empty text 'name'");
        } else if (name->as_string()->get().size() > kMaxNameLength) {
            fail(*name, "server name longer than 48 characters");
        } else {
            entry.name = name->as_string()->get();
        }

        const auto* host = table.get("host");
        if (host == nullptr || !host->is_string() || host->as_string()->get().empty()) {
            fail(host ? *host : table, "server entry needs a non-empty text 'host'");
        } else {
            entry.host = host->as_string()->get();
        }

        if (const auto* port = table.get("port")) {
            const auto value = port->value<std::int64_t>();
            if (!port->is_integer() || !value || *value < 1 || *value > 65535) {
                fail(*port, "'port' must be a whole number from 1 to 65535");
            } else {
                entry.port = static_cast<std::uint16_t>(*value);
            }
        } else {
            entry.port = 4744;
        }

        if (const auto* transport = table.get("transport")) {
            const auto value = transport->value<std::string>();
            if (value == "tcp") {
                entry.transport = Transport::tcp;
            } else if (value == "tls") {
                entry.transport = Transport::tls;
            } else {
                fail(*transport, "'transport' must be \"tcp\" or \"tls\"");
            }
        }

        if (const auto* ca = table.get("ca_file")) {
            if (!ca->is_string()) {
                fail(*ca, "'ca_file' must be a text (a path)");
            } else {
                entry.caFile = ca->as_string()->get();
            }
        }

        if (const auto* verify = table.get("verify")) {
            if (!verify->is_boolean()) {
                fail(*verify, "'verify' must be true or false");
            } else {
                entry.verify = verify->as_boolean()->get();
            }
        }

        if (const auto* link = table.get("link")) {
            const auto value = link->value<std::string>();
            if (value == "session") {
                entry.link = LinkKind::session;
            } else if (value == "trusted") {
                entry.link = LinkKind::trusted;
            } else {
                fail(*link, "'link' must be \"session\" or \"trusted\"");
            }
        }

        if (const auto* auth = table.get("auth_type")) {
            const auto value = auth->value<std::int64_t>();
            if (!auth->is_integer() || !value || *value < 0 || *value > 3) {
                fail(*auth, "'auth_type' must be 0, 1, 2 or 3");
            } else {
                entry.authType = static_cast<std::int32_t>(*value);
            }
        }

        // A whole number of seconds in [least, most]; 0, where allowed, means never.
        auto readSeconds = [&](const char* key, std::int64_t least, std::uint32_t most, std::uint32_t& out) {
            const auto* node = table.get(key);
            if (node == nullptr) {
                return;
            }
            const auto value = node->value<std::int64_t>();
            if (!node->is_integer() || !value || *value < least || *value > static_cast<std::int64_t>(most)) {
                fail(*node, "'" + std::string(key) + "' must be a whole number of seconds from " +
                                (least == 0 ? std::string("0 (never)") : std::to_string(least)) + " to " +
                                std::to_string(most));
            } else {
                out = static_cast<std::uint32_t>(*value);
            }
        };
        readSeconds("request_timeout", 1, ServerEntry::kMaxRequestTimeoutSeconds, entry.requestTimeoutSeconds);
        readSeconds("liveness_timeout", 0, ServerEntry::kMaxLivenessTimeoutSeconds, entry.livenessTimeoutSeconds);

        for (const auto& [key, node] : table) {
            static constexpr std::string_view known[] = {
                "name",   "host", "port",      "transport",       "ca_file",
                "verify", "link", "auth_type", "request_timeout", "liveness_timeout"};
            if (std::find(std::begin(known), std::end(known), key.str()) == std::end(known)) {
                report(node.source(), "unknown key '" + std::string(key.str()) + "' ignored");
            }
        }

        if (!ok) {
            report(table.source(), "server entry skipped");
            return std::nullopt;
        }
        return entry;
    }

private:
    const std::string& file_;
    std::size_t offset_;
    std::ostream& errors_;
};

}  // namespace

ServerEntry builtInServer()
{
    ServerEntry entry;
    entry.name = "Halvern";
    entry.host = "127.0.0.1";
    entry.port = 4744;
    entry.transport = Transport::tcp;
    entry.link = LinkKind::session;
    entry.authType = 2;
    return entry;
}

void parseServerFile(std::string_view text, const std::string& fileName, std::vector<ServerEntry>& out,
                     std::ostream& errors)
{
    for (const auto& chunk : splitAtServerHeaders(text)) {
        const std::size_t offset = chunk.firstLine - 1;
        EntryReader reader(fileName, offset, errors);
        toml::table root;
        try {
            root = toml::parse(chunk.text, fileName);
        } catch (const toml::parse_error& error) {
            reader.report(error.source(),
                          std::string(error.description()) + (chunk.firstLine > 1 ? "; server entry skipped" : ""));
            continue;
        }
        for (const auto& [key, node] : root) {
            if (key.str() != "server") {
                reader.report(node.source(),
                              "unexpected '" + std::string(key.str()) + "' (entries are [[server]] tables); ignored");
                continue;
            }
            const auto* entries = node.as_array();
            if (entries == nullptr) {
                reader.report(node.source(), "'server' must be written as [[server]] tables; ignored");
                continue;
            }
            for (const auto& item : *entries) {
                const auto* table = item.as_table();
                if (table == nullptr) {
                    reader.report(item.source(), "'server' entries must be tables; ignored");
                    continue;
                }
                if (auto entry = reader.read(*table)) {
                    out.push_back(std::move(*entry));
                }
            }
        }
    }
}

std::vector<std::filesystem::path> serverFileLocations()
{
    std::vector<std::filesystem::path> files;
    if (const char* named = std::getenv("MIRVA_SERVERS"); named != nullptr && *named != '\0') {
        files.emplace_back(named);
    }
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        files.push_back(std::filesystem::path(xdg) / "mirva" / "servers.toml");
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        files.push_back(std::filesystem::path(home) / ".config" / "mirva" / "servers.toml");
    }
    files.emplace_back("/etc/mirva/servers.toml");
    return files;
}

std::vector<ServerEntry> loadServerList(const std::vector<std::filesystem::path>& files, std::ostream& errors)
{
    std::vector<ServerEntry> servers;
    bool anyFile = false;
    for (const auto& path : files) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            errors << "mirva: " << path.string() << ": cannot be read; ignored\n";
            continue;
        }
        anyFile = true;
        std::ostringstream text;
        text << in.rdbuf();
        std::vector<ServerEntry> entries;
        parseServerFile(text.str(), path.string(), entries, errors);
        for (auto& entry : entries) {
            if (!findServer(servers, entry.name)) {
                servers.push_back(std::move(entry));
            }
        }
    }
    if (!anyFile) {
        servers.push_back(builtInServer());
    } else if (servers.empty()) {
        errors << "mirva: the server files read hold no usable [[server]] entry, so no server is offered (only "
                  "when no server file exists at all is the built-in \"Halvern\" on 127.0.0.1:4744 offered)\n";
    }
    return servers;
}

std::vector<ServerEntry> loadConfiguredServers(std::ostream& errors)
{
    if (const char* named = std::getenv("MIRVA_SERVERS"); named != nullptr && *named != '\0') {
        std::error_code ec;
        if (!std::filesystem::exists(named, ec)) {
            errors << "mirva: " << named << ": named by MIRVA_SERVERS but not found; ignored\n";
        }
    }
    return loadServerList(serverFileLocations(), errors);
}

std::vector<ServerEntry> loadConfiguredServers() { return loadConfiguredServers(std::cerr); }

std::optional<ServerEntry> findServer(const std::vector<ServerEntry>& servers, std::string_view name)
{
    for (const auto& entry : servers) {
        if (entry.name == name) {
            return entry;
        }
    }
    return std::nullopt;
}

}  // namespace mirva
