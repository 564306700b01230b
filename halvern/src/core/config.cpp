/*
 * Turns TOML text into a checked Config, or throws ConfigError at the first problem found.
 * parseConfig parses the text, then hands the root table to one reader per section, and these fill
 * a single Config in turn. Their order matters: trunks and phones are checked against the internal
 * devices the dial plan has stored, and routes are matched to trunks only once the trunks are in.
 * The small typed getters at the top do the range and type checks and build messages from the
 * place name their caller passes in.
 */
#include "config.h"

#include <toml++/toml.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace halvern {
namespace {

[[noreturn]] void fail(const std::string& what) { throw ConfigError(what); }

// A missing key, a value that is not a string and an empty string all end in the same error, so
// callers can rely on getting at least one character.
std::string requireString(const toml::table& t, std::string_view key, const std::string& where)
{
    auto v = t[key].value<std::string>();
    if (!v || v->empty()) {
        fail(where + ": '" + std::string(key) + "' must be a non-empty string");
    }
    return *v;
}

// A missing key comes back as nullopt instead of a default, so the caller can tell "not set" from
// 0 seconds. Whole numbers are accepted too, since toml++ converts an integer node to double: both
// 2 and 2.5 work.
std::optional<Seconds> optionalSeconds(const toml::table& t, std::string_view key, const std::string& where)
{
    const toml::node* n = t.get(key);
    if (!n) {
        return std::nullopt;
    }
    std::optional<double> v = n->value<double>();
    if (!v || *v < 0 || *v > 86400) {
        fail(where + ": '" + std::string(key) + "' must be a number of seconds between 0 and 86400");
    }
    return Seconds{*v};
}

bool optionalBool(const toml::table& t, std::string_view key, bool fallback, const std::string& where)
{
    const toml::node* n = t.get(key);
    if (!n) {
        return fallback;
    }
    // value<bool>() alone would also convert an integer such as 1, so the node type is tested
    // first.
    if (!n->is_boolean()) {
        fail(where + ": '" + std::string(key) + "' must be true or false");
    }
    return n->value<bool>().value_or(fallback);
}

// Reads an integer within min and max, both included. The fallback is returned without a range
// check, so a default may lie outside what the file is allowed to say. The bounds must fit Int,
// because the final cast relies on them.
template <typename Int>
Int optionalInt(const toml::table& t, std::string_view key, Int fallback, long long min, long long max,
                const std::string& where)
{
    const toml::node* n = t.get(key);
    if (!n) {
        return fallback;
    }
    std::optional<long long> v = n->value<long long>();
    // value<long long>() would accept a float with a whole value such as 5.0; is_integer() turns
    // that away. The range is compared as long long, before narrowing, so port 65536 is reported
    // and does not wrap to 0.
    if (!n->is_integer() || !v || *v < min || *v > max) {
        fail(where + ": '" + std::string(key) + "' must be an integer between " + std::to_string(min) + " and " +
             std::to_string(max));
    }
    return static_cast<Int>(*v);
}

// Accepts one string or a list of strings, so "200-299" and ["200-299", "T1"] both work. A missing
// key gives an empty set, and it is up to the caller to decide whether that is an error.
DeviceSet deviceSet(const toml::table& t, std::string_view key, const std::string& where)
{
    DeviceSet set;
    const toml::node* n = t.get(key);
    if (!n) {
        return set;
    }
    auto addOne = [&](const toml::node& e) {
        auto s = e.value<std::string>();
        if (!e.is_string() || !s) {
            fail(where + ": '" + std::string(key) + "' entries must be strings like \"200-299\"");
        }
        // DeviceSet reports a malformed entry with std::invalid_argument, which knows nothing of
        // the file. It is rethrown as ConfigError with the section and key in front, so callers
        // have one exception type to handle.
        try {
            set.add(*s);
        } catch (const std::invalid_argument& ex) {
            fail(where + ": '" + std::string(key) + "': " + ex.what());
        }
    };
    if (n->is_string()) {
        addOne(*n);
    } else if (const toml::array* a = n->as_array()) {
        for (const toml::node& e : *a) {
            addOne(e);
        }
    } else {
        fail(where + ": '" + std::string(key) + "' must be a string or a list of strings");
    }
    return set;
}

// Null means the key is absent, which callers treat as "no entries". A non-null result holds
// tables only, which is why the readers dereference as_table() on its elements without a check.
const toml::array* tableArray(const toml::table& root, std::string_view key)
{
    const toml::node* n = root.get(key);
    if (!n) {
        return nullptr;
    }
    const toml::array* a = n->as_array();
    if (!a || !a->is_array_of_tables()) {
        fail("'" + std::string(key) + "' must be written as [[" + std::string(key) + "]] tables");
    }
    return a;
}

// Each key passes the field's present value as its fallback, so the defaults live in LimitsConfig
// alone and an absent [server] table leaves them untouched. The cross-checks between fields must
// stay below the reads of the fields they compare.
void readLimits(const toml::table& root, LimitsConfig& l)
{
    const toml::table* s = root["server"].as_table();
    if (!s) {
        return;
    }
    const std::string w = "[server]";
    l.maxSessions = optionalInt<std::size_t>(*s, "max_sessions", l.maxSessions, 1, 100000, w);
    l.maxSessionsPerUser = optionalInt<std::size_t>(*s, "max_sessions_per_user", l.maxSessionsPerUser, 1, 100000, w);
    l.maxOutstandingRequests =
        optionalInt<std::size_t>(*s, "max_outstanding_requests", l.maxOutstandingRequests, 1, 9999, w);
    l.maxQueuedOutputBytes =
        optionalInt<std::size_t>(*s, "max_queued_output_bytes", l.maxQueuedOutputBytes, 65536, 1LL << 32, w);
    l.maxTotalQueuedOutputBytes =
        optionalInt<std::size_t>(*s, "max_total_queued_output_bytes", l.maxTotalQueuedOutputBytes, 65536, 1LL << 40, w);
    l.maxFrameBytes = optionalInt<std::size_t>(*s, "max_frame_bytes", l.maxFrameBytes, 4096, 64LL << 20, w);
    l.socketBufferBytes = optionalInt<std::size_t>(*s, "socket_buffer_bytes", l.socketBufferBytes, 0, 64LL << 20, w);
    l.maxMonitorsPerSession =
        optionalInt<std::size_t>(*s, "max_monitors_per_session", l.maxMonitorsPerSession, 1, 1000000, w);
    l.maxCallsPerDevice = optionalInt<std::size_t>(*s, "max_calls_per_device", l.maxCallsPerDevice, 1, 1000, w);
    l.maxPartiesPerCall = optionalInt<std::size_t>(*s, "max_parties_per_call", l.maxPartiesPerCall, 3, 1000, w);
    l.sessionDurationMin = optionalInt<unsigned>(*s, "session_duration_min", l.sessionDurationMin, 1, 86400, w);
    l.sessionDurationMax = optionalInt<unsigned>(*s, "session_duration_max", l.sessionDurationMax, 1, 86400, w);
    l.sessionDurationDefault =
        optionalInt<unsigned>(*s, "session_duration_default", l.sessionDurationDefault, 1, 86400, w);
    // The default follows a raised per-link limit; a total set below it binds first.
    if (l.maxTotalQueuedOutputBytes < l.maxQueuedOutputBytes && !s->contains("max_total_queued_output_bytes")) {
        // For example, max_queued_output_bytes = 268435456 (256 MiB) with no total given lifts the
        // total from its default of 128 MiB to 256 MiB.
        l.maxTotalQueuedOutputBytes = l.maxQueuedOutputBytes;
    }
    // This has to come before the clamp below, as std::clamp is undefined when its lower bound is
    // above its upper one.
    if (l.sessionDurationMin > l.sessionDurationMax) {
        fail(w + ": session_duration_min is above session_duration_max");
    }
    // A default outside the bounds is moved to the nearest one without an error: with
    // session_duration_max = 60 and nothing else set, the default of 180 becomes 60.
    l.sessionDurationDefault = std::clamp(l.sessionDurationDefault, l.sessionDurationMin, l.sessionDurationMax);
    l.loginTimeoutMs = optionalInt<unsigned>(*s, "login_timeout_ms", l.loginTimeoutMs, 100, 600000, w);
    l.loginLifeMs = optionalInt<unsigned>(*s, "login_life_ms", l.loginLifeMs, 100, 3600000, w);
    // Remembers whether the file names the key, because the value alone cannot show it. A written
    // value above max_frame_bytes is a contradiction and fails, while the built-in one just gives
    // way: max_frame_bytes = 4096 alone lowers the login frame from 8192 to 4096.
    const bool loginFrameGiven = s->contains("login_frame_bytes");
    l.loginFrameBytes = optionalInt<std::size_t>(*s, "login_frame_bytes", l.loginFrameBytes, 1024, 64LL << 20, w);
    if (l.loginFrameBytes > l.maxFrameBytes) {
        if (loginFrameGiven) {
            fail(w + ": login_frame_bytes is above max_frame_bytes");
        }
        l.loginFrameBytes = l.maxFrameBytes;
    }
    l.maxLoginLinks = optionalInt<std::size_t>(*s, "max_login_links", l.maxLoginLinks, 1, 100000, w);
    l.maxLoginLinksPerAddress =
        optionalInt<std::size_t>(*s, "max_login_links_per_address", l.maxLoginLinksPerAddress, 1, 100000, w);
    // The file cannot say 0 here, but leaving the key out keeps the default 0, which
    // connectionLimit() reads as sessions plus login links: 64 + 128 = 192 with the defaults.
    l.maxConnections = optionalInt<std::size_t>(*s, "max_connections", l.maxConnections, 1, 1000000, w);
    l.maxQueuedLogins = optionalInt<std::size_t>(*s, "max_queued_logins", l.maxQueuedLogins, 1, 100000, w);
    l.passwordThreads = optionalInt<std::size_t>(*s, "password_threads", l.passwordThreads, 1, 64, w);
}

// Without any [[listener]] the Config still gets one, built from the ListenerConfig defaults; once
// the file lists its own, that default is not added.
void readListeners(const toml::table& root, Config& c)
{
    const toml::array* a = tableArray(root, "listener");
    if (!a) {
        c.listeners.emplace_back();  // one session listener on the loopback default port
        return;
    }
    int i = 0;
    for (const toml::node& n : *a) {
        const toml::table& t = *n.as_table();
        // Entries are numbered from 1 in file order, so a message can point at an entry whose name
        // or ID is itself missing.
        const std::string w = "[[listener]] #" + std::to_string(++i);
        ListenerConfig l;
        const std::string kind = t["kind"].value_or(std::string("session"));
        if (kind == "session") {
            l.kind = ListenerKind::session;
        } else if (kind == "trusted") {
            l.kind = ListenerKind::trusted;
        } else {
            fail(w + ": 'kind' must be \"session\" or \"trusted\"");
        }
        l.address = t["address"].value_or(std::string("127.0.0.1"));
        l.port = optionalInt<std::uint16_t>(t, "port", 4744, 0, 65535, w);
        l.tls = optionalBool(t, "tls", false, w);
        // The certificate and key are required only when TLS is on; without it both paths stay
        // empty even if the file gives them.
        if (l.tls) {
            l.certificate = requireString(t, "certificate", w);
            l.privateKey = requireString(t, "private_key", w);
        }
        // Peers and devices are read for trusted listeners only, so on a session listener both
        // stay empty whatever the file says.
        if (l.kind == ListenerKind::trusted) {
            if (const toml::array* peers = t["peers"].as_array()) {
                for (const toml::node& p : *peers) {
                    auto s = p.value<std::string>();
                    if (!s) {
                        fail(w + ": 'peers' must be a list of addresses");
                    }
                    l.peers.push_back(*s);
                }
            }
            // Also catches a 'peers' value that is not a list, since the loop above is then
            // skipped and nothing is added.
            if (l.peers.empty()) {
                fail(w + ": a trusted listener needs 'peers', the addresses it accepts");
            }
            l.devices = deviceSet(t, "devices", w);
            if (l.devices.empty()) {
                fail(w + ": a trusted listener needs 'devices', the devices it grants");
            }
        }
        c.listeners.push_back(std::move(l));
    }
}

void readUsers(const toml::table& root, Config& c)
{
    const toml::array* a = tableArray(root, "user");
    if (!a) {
        return;
    }
    int i = 0;
    for (const toml::node& n : *a) {
        const toml::table& t = *n.as_table();
        const std::string w = "[[user]] #" + std::to_string(++i);
        UserConfig u;
        u.name = requireString(t, "name", w);
        u.passwordHash = requireString(t, "password_hash", w);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. A plain-text password put here by mistake stops the load.
        if (u.passwordHash.rfind("$argon2id$", 0) != 0) {
            fail(w + ": 'password_hash' must be an Argon2id hash made by 'halvernd hash-password'");
        }
        u.devices = deviceSet(t, "devices", w);
        u.admin = optionalBool(t, "admin", false, w);
        // Looked up before the push, otherwise the new entry would find itself. findUser returns
        // the first match, so a second entry of the same name could never be reached.
        if (c.findUser(u.name)) {
            fail(w + ": user '" + u.name + "' appears twice");
        }
        c.users.push_back(std::move(u));
    }
}

// Must run before readTrunks and readPhones, which both consult c.internal. Trunk names in routes
// are only recorded here, since no trunk has been read yet; checkRoutes looks them up at the end.
// Routes keep their file order.
void readDialPlan(const toml::table& root, Config& c)
{
    const toml::table* d = root["dial_plan"].as_table();
    if (!d) {
        return;
    }
    c.internal = deviceSet(*d, "internal", "[dial_plan]");
    if (const toml::node* rn = d->get("route")) {
        const toml::array* routes = rn->as_array();
        if (!routes || !routes->is_array_of_tables()) {
            fail("[dial_plan]: 'route' must be written as [[dial_plan.route]] tables");
        }
        int i = 0;
        for (const toml::node& n : *routes) {
            const toml::table& t = *n.as_table();
            const std::string w = "[[dial_plan.route]] #" + std::to_string(++i);
            c.routes.push_back({requireString(t, "prefix", w), requireString(t, "trunk", w)});
        }
    }
}

void readTrunks(const toml::table& root, Config& c)
{
    const toml::array* a = tableArray(root, "trunk");
    if (!a) {
        return;
    }
    int i = 0;
    for (const toml::node& n : *a) {
        const toml::table& t = *n.as_table();
        const std::string w = "[[trunk]] #" + std::to_string(++i);
        TrunkConfig tr;
        tr.id = requireString(t, "id", w);
        if (!isValidDeviceId(tr.id)) {
            fail(w + ": 'id' is not a valid device ID");
        }
        tr.passesCallerNumber = optionalBool(t, "passes_caller_number", true, w);
        if (const toml::table* fe = t["far_end"].as_table()) {
            const std::string fw = w + " far_end";
            // Within a far_end table a missing alert_after becomes 0 seconds, whereas missing
            // answer_after and hang_up_after stay unset.
            tr.farEnd.alertAfter = optionalSeconds(*fe, "alert_after", fw).value_or(Seconds{0});
            tr.farEnd.answerAfter = optionalSeconds(*fe, "answer_after", fw);
            tr.farEnd.hangUpAfter = optionalSeconds(*fe, "hang_up_after", fw);
            tr.farEnd.busy = optionalBool(*fe, "busy", false, fw);
        }
        // Trunks and internal devices share one ID space. With internal = "200-299", a trunk
        // called "250" is refused, just as a second trunk with the same ID is.
        if (c.findTrunk(tr.id) || c.internal.contains(tr.id)) {
            fail(w + ": device '" + tr.id + "' is defined twice");
        }
        c.trunks.push_back(std::move(tr));
    }
}

void readPhones(const toml::table& root, Config& c)
{
    const toml::array* a = tableArray(root, "phone");
    if (!a) {
        return;
    }
    int i = 0;
    for (const toml::node& n : *a) {
        const toml::table& t = *n.as_table();
        const std::string w = "[[phone]] #" + std::to_string(++i);
        PhoneConfig p;
        p.device = requireString(t, "device", w);
        // A [[phone]] entry adds settings to a device the dial plan already has and does not
        // create one, so with internal = "200-299" an entry for "300" fails. Internal devices need
        // no entry here.
        if (!c.internal.contains(p.device)) {
            fail(w + ": phone '" + p.device + "' is not in dial_plan.internal");
        }
        p.answerAfter = optionalSeconds(t, "answer_after", w);
        p.hangUpAfter = optionalSeconds(t, "hang_up_after", w);
        p.busy = optionalBool(t, "busy", false, w);
        p.noAnswer = optionalBool(t, "no_answer", false, w);
        p.forwardTo = t["forward_to"].value_or(std::string());
        // Empty stands for no forwarding number, so it skips the format test. The target need not
        // be internal or otherwise known to this Config.
        if (!p.forwardTo.empty() && !isValidDeviceId(p.forwardTo)) {
            fail(w + ": 'forward_to' is not a valid number");
        }
        if (c.findPhone(p.device)) {
            fail(w + ": phone '" + p.device + "' appears twice");
        }
        c.phones.push_back(std::move(p));
    }
}

// Runs after readTrunks, so a route may name a trunk that appears later in the file. A trunk
// without a route is accepted.
void checkRoutes(const Config& c)
{
    for (const RouteConfig& r : c.routes) {
        if (!c.findTrunk(r.trunk)) {
            fail("[[dial_plan.route]] prefix '" + r.prefix + "': trunk '" + r.trunk + "' is not defined");
        }
    }
}

}  // namespace

// A linear search by exact, case-sensitive name. The pointer refers into the users vector, so it
// lasts only while this Config lives and its vector is not changed; null means no such user.
const UserConfig* Config::findUser(std::string_view name) const
{
    auto it = std::find_if(users.begin(), users.end(), [&](const UserConfig& u) { return u.name == name; });
    return it == users.end() ? nullptr : &*it;
}

// Null is a normal answer, also for an internal device, since phones holds only those with a
// [[phone]] entry. The pointer has the same lifetime limits as findUser's.
const PhoneConfig* Config::findPhone(std::string_view device) const
{
    auto it = std::find_if(phones.begin(), phones.end(), [&](const PhoneConfig& p) { return p.device == device; });
    return it == phones.end() ? nullptr : &*it;
}

// Used both to refuse duplicate trunks while loading and to check routes afterwards. The pointer
// refers into the trunks vector.
const TrunkConfig* Config::findTrunk(std::string_view id) const
{
    auto it = std::find_if(trunks.begin(), trunks.end(), [&](const TrunkConfig& t) { return t.id == id; });
    return it == trunks.end() ? nullptr : &*it;
}

// sourceName serves only to label syntax errors, as in "config:12:5: ...". Errors from the section
// readers name the section and key instead.
Config parseConfig(std::string_view text, std::string_view sourceName)
{
    toml::table root;
    try {
        root = toml::parse(text, sourceName);
    } catch (const toml::parse_error& e) {
        std::ostringstream os;
        os << sourceName << ":" << e.source().begin.line << ":" << e.source().begin.column << ": " << e.description();
        fail(os.str());
    }
    Config c;
    // Keep dial plan, trunks, phones and route check in this order; moving readDialPlan down would
    // make every phone fail as not internal.
    readLimits(root, c.limits);
    readListeners(root, c);
    readUsers(root, c);
    readDialPlan(root, c);
    readTrunks(root, c);
    readPhones(root, c);
    checkRoutes(c);
    return c;
}

// Passing temporaries as views is fine here, because they live until parseConfig returns and the
// Config owns its strings.
Config loadConfig(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        fail("cannot read configuration file " + file.string());
    }
    std::ostringstream os;
    // An empty file inserts no characters and sets the stream's failbit, but str() still gives
    // empty text, which parses to a Config of defaults.
    os << in.rdbuf();
    return parseConfig(os.str(), file.string());
}

}  // namespace halvern
