/*
 * Builds TOML text piece by piece. The setters add finished lines to the string of their section
 * and return the same object, so calls chain; toText then joins the sections in a fixed order,
 * whatever order they were filled in. Strings pass through quoted and arrays through list, while
 * numbers and booleans go in bare. Keys and ranges are not checked here.
 */
#include "switch_config.h"

#include "password.h"

#include <array>
#include <charconv>

namespace halvern::test {

namespace {

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Either character would end or alter a TOML basic string if left bare: a"b becomes
        // "a\"b".
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

std::string list(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (const std::string& item : items) {
        // The opening bracket makes the size 1, so only later items get a comma: 200-299 and T1
        // give ["200-299", "T1"], and no items give [].
        out += (out.size() > 1 ? ", " : "") + quoted(item);
    }
    return out + "]";
}

// Seconds in their shortest form: 0.2 stays "0.2", 0 is "0".
std::string seconds(double value)
{
    std::array<char, 32> text{};
    // to_chars writes no terminating null, so the text ends at result.ptr. 32 characters are
    // enough for the shortest form of a double.
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

// The value must already be TOML, quoted if it is a string.
std::string line(std::string_view key, std::string_view value)
{
    return std::string(key) + " = " + std::string(value) + "\n";
}

}  // namespace

SwitchConfig& SwitchConfig::server(std::string_view key, std::int64_t value)
{
    server_ += line(key, std::to_string(value));
    return *this;
}

SwitchConfig& SwitchConfig::listener(const Listener& l)
{
    std::string& out = listeners_;
    out += "[[listener]]\n";
    if (!l.kind.empty()) {
        out += line("kind", quoted(l.kind));
    }
    if (!l.address.empty()) {
        out += line("address", quoted(l.address));
    }
    out += "port = 0\n";
    if (l.tls) {
        out += "tls = true\n";
    }
    if (!l.certificate.empty()) {
        out += line("certificate", quoted(l.certificate));
    }
    if (!l.privateKey.empty()) {
        out += line("private_key", quoted(l.privateKey));
    }
    if (!l.peers.empty()) {
        out += line("peers", list(l.peers));
    }
    if (!l.devices.empty()) {
        out += line("devices", list(l.devices));
    }
    out += "\n";
    return *this;
}

SwitchConfig& SwitchConfig::user(std::string_view name, std::string_view passwordHash,
                                 const std::vector<std::string>& devices)
{
    users_ += "[[user]]\n" + line("name", quoted(name)) + line("password_hash", quoted(passwordHash)) +
              line("devices", list(devices)) + "\n";
    return *this;
}

SwitchConfig& SwitchConfig::admin(std::string_view name, std::string_view passwordHash)
{
    users_ +=
        "[[user]]\n" + line("name", quoted(name)) + line("password_hash", quoted(passwordHash)) + "admin = true\n\n";
    return *this;
}

SwitchConfig& SwitchConfig::internal(const std::vector<std::string>& ranges)
{
    // Assigned, not appended: a second call replaces the first, as TOML allows a key only once in
    // a table.
    internal_ = line("internal", list(ranges));
    return *this;
}

SwitchConfig& SwitchConfig::route(std::string_view prefix, std::string_view trunk)
{
    routes_ += "[[dial_plan.route]]\n" + line("prefix", quoted(prefix)) + line("trunk", quoted(trunk));
    return *this;
}

SwitchConfig& SwitchConfig::trunk(const Trunk& t)
{
    trunks_ += "[[trunk]]\n" + line("id", quoted(t.id)) +
               line("passes_caller_number", t.passesCallerNumber ? "true" : "false");
    // Both delays share one inline table, with a comma only if both are set: 0.2 and 0.5 give
    // far_end = { alert_after = 0.2, answer_after = 0.5 }. With neither, the key is left out.
    std::string farEnd;
    if (t.alertAfter) {
        farEnd += "alert_after = " + seconds(*t.alertAfter);
    }
    if (t.answerAfter) {
        farEnd += (farEnd.empty() ? "" : ", ") + std::string("answer_after = ") + seconds(*t.answerAfter);
    }
    if (!farEnd.empty()) {
        trunks_ += line("far_end", "{ " + farEnd + " }");
    }
    trunks_ += "\n";
    return *this;
}

SwitchConfig& SwitchConfig::phone(const Phone& p)
{
    phones_ += "[[phone]]\n" + line("device", quoted(p.device));
    if (p.busy) {
        phones_ += "busy = true\n";
    }
    if (p.noAnswer) {
        phones_ += "no_answer = true\n";
    }
    if (!p.forwardTo.empty()) {
        phones_ += line("forward_to", quoted(p.forwardTo));
    }
    if (p.answerAfter) {
        phones_ += line("answer_after", seconds(*p.answerAfter));
    }
    if (p.hangUpAfter) {
        phones_ += line("hang_up_after", seconds(*p.hangUpAfter));
    }
    return *this;
}

std::string SwitchConfig::toText() const
{
    std::string text;
    if (!server_.empty()) {
        text += "[server]\n" + server_ + "\n";
    }
    text += listeners_ + users_;
    // The internal line must come before the routes: after a [[dial_plan.route]] header it would
    // belong to that route.
    if (!internal_.empty() || !routes_.empty()) {
        text += "[dial_plan]\n" + internal_ + routes_ + "\n";
    }
    return text + trunks_ + phones_;
}

std::string testPasswordHash(std::string_view password) { return hashPassword(password, HashCost::minimal); }

}  // namespace halvern::test
