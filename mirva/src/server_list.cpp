/*
 * Turns TOML text into a list of ServerEntry values and settles which files count. Control runs
 * from loadConfiguredServers through serverFileLocations and loadServerList to parseServerFile,
 * which cuts the text into chunks, parses each on its own and has an EntryReader check the tables.
 * Bad input does not stop the load: it becomes a line of text on the `errors` stream passed down
 * through the calls. Earlier files win, because an entry is added only if its name is not in the
 * list yet. The overload without arguments sends the collected lines through a process-wide
 * ProblemLog, so that repeated loads do not repeat them.
 */
#include "server_list.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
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

// Spaces and tabs may precede the header and anything may follow it, such as a comment. A header
// written with inner spaces, as in [[ server ]], does not match and stays in the chunk before it,
// so a chunk can hold more than one entry.
bool isServerHeader(std::string_view line)
{
    const auto start = line.find_first_not_of(" \t");
    return start != std::string_view::npos && line.substr(start).starts_with("[[server]]");
}

std::vector<Chunk> splitAtServerHeaders(std::string_view text)
{
    // The first chunk takes whatever precedes the first header, so the result is never empty,
    // though that chunk's text may be.
    std::vector<Chunk> chunks(1);
    std::size_t lineNo = 1;
    while (!text.empty()) {
        const auto end = text.find('\n');
        // The newline stays with its line, so the chunks joined together give back the input and
        // line numbers inside a chunk stay true. A last line without a newline takes the rest of
        // the text.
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

// Reads one [[server]] table into an entry. Each field has a reader of its
// type; a bad field is reported where it stands and spoils the entry, but
// every other field is still read, so that one pass names every mistake.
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
        // One reader serves all tables of a chunk, so the verdict on the previous table must not
        // carry over.
        ok_ = true;
        ServerEntry entry;
        readName(table, entry.name);
        readRequiredText(table, "host", entry.host);
        // Set before the read because readInteger leaves `out` alone when the key is missing, and
        // the struct's own default is 0.
        entry.port = 4744;
        readInteger(table, "port", 1, 65535, "'port' must be a whole number from 1 to 65535", entry.port);
        readChoice(table, "transport", {{"tcp", Transport::tcp}, {"tls", Transport::tls}},
                   "'transport' must be \"tcp\" or \"tls\"", entry.transport);
        readText(table, "ca_file", "'ca_file' must be a text (a path)", entry.caFile);
        readFlag(table, "verify", entry.verify);
        readChoice(table, "link", {{"session", LinkKind::session}, {"trusted", LinkKind::trusted}},
                   "'link' must be \"session\" or \"trusted\"", entry.link);
        readInteger(table, "auth_type", 0, 3, "'auth_type' must be 0, 1, 2 or 3", entry.authType);
        readSeconds(table, "request_timeout", 1, ServerEntry::kMaxRequestTimeoutSeconds, entry.requestTimeoutSeconds);
        readSeconds(table, "liveness_timeout", 0, ServerEntry::kMaxLivenessTimeoutSeconds,
                    entry.livenessTimeoutSeconds);
        // Unknown keys are reported without touching ok_, so a misspelt optional key leaves the
        // entry in the list with that field's default.
        reportUnknownKeys(table);

        if (!ok_) {
            report(table.source(), "server entry skipped");
            return std::nullopt;
        }
        return entry;
    }

private:
    // E is deduced from the `out` argument of readChoice alone; the braced list of choices takes
    // no part in the deduction.
    template <class E>
    struct Choice {
        std::string_view text;
        E value;
    };

    // Unlike report(), this clears ok_, which makes read() drop the whole entry once the remaining
    // fields have been looked at.
    void fail(const toml::node& node, std::string_view what)
    {
        report(node.source(), what);
        ok_ = false;
    }

    void readName(const toml::table& table, std::string& out)
    {
        // The length is tested only after the text was read, so the key is known to exist when its
        // node is dereferenced below. size() counts bytes: a UTF-8 letter outside ASCII uses up
        // two or more of the 48.
        if (readRequiredText(table, "name", out) && out.size() > kMaxNameLength) {
            fail(*table.get("name"), "server name longer than 48 characters");
            out.clear();
        }
    }

    // A text that must be there and must not be empty.
    bool readRequiredText(const toml::table& table, std::string_view key, std::string& out)
    {
        const auto* node = table.get(key);
        if (node == nullptr || !node->is_string() || node->as_string()->get().empty()) {
            // A missing key has no position of its own, so the complaint then points at the table.
            fail(node != nullptr ? *node : static_cast<const toml::node&>(table),
                 "server entry needs a non-empty text '" + std::string(key) + "'");
            return false;
        }
        out = node->as_string()->get();
        return true;
    }

    // An optional text; `out` keeps its default when the key is missing.
    void readText(const toml::table& table, std::string_view key, std::string_view complaint, std::string& out)
    {
        if (const auto* node = table.get(key)) {
            if (!node->is_string()) {
                fail(*node, complaint);
            } else {
                out = node->as_string()->get();
            }
        }
    }

    void readFlag(const toml::table& table, std::string_view key, bool& out)
    {
        if (const auto* node = table.get(key)) {
            if (!node->is_boolean()) {
                fail(*node, "'" + std::string(key) + "' must be true or false");
            } else {
                out = node->as_boolean()->get();
            }
        }
    }

    // An optional whole number in [least, most].
    template <class Int>
    void readInteger(const toml::table& table, std::string_view key, std::int64_t least, std::int64_t most,
                     std::string_view complaint, Int& out)
    {
        const auto* node = table.get(key);
        if (node == nullptr) {
            return;
        }
        const auto value = node->value<std::int64_t>();
        // value() may convert other kinds of number, so is_integer() is what turns away 4744.0.
        // The range test also makes the cast below lossless, as long as callers pass limits that
        // fit Int: 65535 for the 16-bit port, for instance.
        if (!node->is_integer() || !value || *value < least || *value > most) {
            fail(*node, complaint);
        } else {
            out = static_cast<Int>(*value);
        }
    }

    // A whole number of seconds in [least, most]; 0, where allowed, means never.
    void readSeconds(const toml::table& table, std::string_view key, std::int64_t least, std::uint32_t most,
                     std::uint32_t& out)
    {
        // With least 0 and most 3600 the text ends "from 0 (never) to 3600". The temporary string
        // lives until the call returns, which is long enough for the string_view parameter.
        readInteger(table, key, least, most,
                    "'" + std::string(key) + "' must be a whole number of seconds from " +
                        (least == 0 ? std::string("0 (never)") : std::to_string(least)) + " to " + std::to_string(most),
                    out);
    }

    // An optional text that must be one of `choices`.
    template <class E>
    void readChoice(const toml::table& table, std::string_view key, std::initializer_list<Choice<E>> choices,
                    std::string_view complaint, E& out)
    {
        const auto* node = table.get(key);
        if (node == nullptr) {
            return;
        }
        // A value that is not a text gives an empty optional, which equals none of the choices and
        // so ends in fail(). The comparison is exact: "TLS" is refused.
        const auto value = node->value<std::string>();
        for (const auto& choice : choices) {
            if (value == choice.text) {
                out = choice.value;
                return;
            }
        }
        fail(*node, complaint);
    }

    void reportUnknownKeys(const toml::table& table)
    {
        // A key added to read() must be added here too, or it would be read and still reported as
        // ignored.
        static constexpr std::string_view kKnown[] = {
            "name",   "host", "port",      "transport",       "ca_file",
            "verify", "link", "auth_type", "request_timeout", "liveness_timeout"};
        for (const auto& [key, node] : table) {
            if (std::find(std::begin(kKnown), std::end(kKnown), key.str()) == std::end(kKnown)) {
                report(node.source(), "unknown key '" + std::string(key.str()) + "' ignored");
            }
        }
    }

    // Kept by reference, as is the error stream: both must outlive the reader.
    const std::string& file_;
    std::size_t offset_;
    std::ostream& errors_;
    bool ok_ = true;
};

}  // namespace

ServerEntry builtInServer()
{
    // Name, host and port are repeated in the message at the end of loadServerList; change them
    // together.
    ServerEntry entry;
    entry.name = "Halvern";
    entry.host = "127.0.0.1";
    entry.port = 4744;
    entry.transport = Transport::tcp;
    entry.link = LinkKind::session;
    entry.authType = 2;
    return entry;
}

// Entries are appended in file order and `out` is not cleared. Duplicate names are kept here;
// loadServerList sorts them out.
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
            // Only this chunk is lost; the next one is parsed afresh with its own reader and
            // offset.
            continue;
        }
        for (const auto& [key, node] : root) {
            if (key.str() != "server") {
                reader.report(node.source(),
                              "unexpected '" + std::string(key.str()) + "' (entries are [[server]] tables); ignored");
                continue;
            }
            // [server] or server = 1 gives a node that is no array and is refused here, while
            // server = [1, 2] passes and has its items refused one by one below.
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
    // A relative or empty XDG_CONFIG_HOME counts as unset and HOME is tried instead. When it is
    // absolute, the file under HOME is not listed, even if the other does not exist.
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
        // The error_code form does not throw; a path that cannot be examined is passed over in
        // silence like a missing one.
        if (!std::filesystem::exists(path, ec)) {
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            errors << "mirva: " << path.string() << ": cannot be read; ignored\n";
            continue;
        }
        // Set as soon as a file opens, whatever it holds: a file full of mistakes then leads to an
        // empty list and a message, not to the built-in server.
        anyFile = true;
        std::ostringstream text;
        text << in.rdbuf();
        std::vector<ServerEntry> entries;
        parseServerFile(text.str(), path.string(), entries, errors);
        for (auto& entry : entries) {
            // The list grows inside this loop, so a name repeated within one file is dropped as
            // well as one already taken from an earlier file. Neither is reported.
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
    // Checked here because loadServerList skips missing files without a word, which is right for
    // the standard places but would hide a mistyped variable.
    if (const char* named = std::getenv("MIRVA_SERVERS"); named != nullptr && *named != '\0') {
        std::error_code ec;
        if (!std::filesystem::exists(named, ec)) {
            errors << "mirva: " << named << ": named by MIRVA_SERVERS but not found; ignored\n";
        }
    }
    return loadServerList(serverFileLocations(), errors);
}

void ProblemLog::report(std::string_view problems, std::ostream& out)
{
    // Held to the end, so that lines from two threads do not mix and only one of them prints a new
    // line.
    const std::scoped_lock lock(mutex_);
    while (!problems.empty()) {
        const auto end = problems.find('\n');
        const auto line = problems.substr(0, end);
        problems.remove_prefix(end == std::string_view::npos ? problems.size() : end + 1);
        // emplace() yields true only on first insertion: "a\nb\na" prints a and b. Whole lines are
        // compared, so the same mistake moved to another line of the file is printed again.
        if (!line.empty() && reported_.emplace(line).second) {
            out << line << '\n';
        }
    }
    out.flush();
}

std::vector<ServerEntry> loadConfiguredServers()
{
    // Shared by all callers and kept for the life of the process. The files themselves are read
    // anew on each call; only the messages are remembered.
    static ProblemLog reportedOnStandardError;
    std::ostringstream problems;
    auto servers = loadConfiguredServers(problems);
    reportedOnStandardError.report(problems.str(), std::cerr);
    return servers;
}

// Matches the exact name and returns a copy, so the result stays valid after the list is changed
// or destroyed.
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
