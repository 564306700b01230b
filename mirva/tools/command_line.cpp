/*
 * Turns one line of text into a Command, into nothing, or into a message saying why it was
 * refused. The line is cut at the first '#' and split at white space; the first word is looked up
 * in kVerbs, whose call count fixes how many words have to follow, and callRef parses each of
 * those. The verb call has a branch of its own, since it takes devices and not call numbers.
 */
#include "command_line.h"

#include <array>
#include <charconv>
#include <sstream>

namespace mirva_tool {
namespace {

struct VerbRule {
    Verb verb;
    std::string_view name;
    std::size_t calls;  // call numbers it takes
};

constexpr std::array<VerbRule, 7> kVerbs = {{{Verb::call, "call", 0},
                                             {Verb::answer, "answer", 1},
                                             {Verb::hold, "hold", 1},
                                             {Verb::retrieve, "retrieve", 1},
                                             {Verb::clear, "clear", 1},
                                             {Verb::conference, "conference", 2},
                                             {Verb::transfer, "transfer", 2}}};

std::vector<std::string> words(std::string_view line)
{
    std::istringstream in{std::string(line)};
    std::vector<std::string> result;
    for (std::string word; in >> word;) {
        result.push_back(word);
    }
    return result;
}

// Parses NUMBER or NUMBER@DEVICE: 3@201 gives call 3 at device 201, and 3 alone leaves the device
// empty. 0, -3, 3x and 3@ are refused.
std::optional<CallRef> callRef(std::string_view word)
{
    CallRef ref;
    const auto at = word.find('@');
    const std::string_view number = word.substr(0, at);
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), ref.call);
    // from_chars stops without an error at the first character that does not belong to the number,
    // so the end is checked too: 3x would otherwise pass as 3.
    if (error != std::errc() || end != number.data() + number.size() || ref.call <= 0) {
        return std::nullopt;
    }
    if (at != std::string_view::npos) {
        ref.device = word.substr(at + 1);
        if (ref.device.empty()) {
            return std::nullopt;
        }
    }
    return ref;
}

}  // namespace

std::string_view verbName(Verb verb)
{
    for (const VerbRule& rule : kVerbs) {
        if (rule.verb == verb) {
            return rule.name;
        }
    }
    return "?";
}

ParsedLine parseCommandLine(std::string_view line)
{
    const std::vector<std::string> w = words(line.substr(0, line.find('#')));
    if (w.empty()) {
        return NoCommand{};
    }
    const VerbRule* rule = nullptr;
    for (const VerbRule& candidate : kVerbs) {
        if (candidate.name == w[0]) {
            rule = &candidate;
        }
    }
    if (rule == nullptr) {
        return "unknown command '" + w[0] + "'";
    }
    Command command;
    command.verb = rule->verb;
    if (rule->verb == Verb::call) {
        if (w.size() != 2 && w.size() != 3) {
            return std::string("usage: call [FROM] TO");
        }
        command.to = w.back();
        command.from = w.size() == 3 ? w[1] : std::string();
        return command;
    }
    // The verb is the one extra word: hold 3 makes two words, transfer 3 4 makes three.
    if (w.size() != rule->calls + 1) {
        return "usage: " + std::string(rule->name) + (rule->calls == 1 ? " CALL" : " HELD ACTIVE");
    }
    for (std::size_t i = 1; i < w.size(); ++i) {
        const auto ref = callRef(w[i]);
        if (!ref) {
            return "'" + w[i] + "' is not a call number (a number from the output, or NUMBER@DEVICE)";
        }
        command.calls.push_back(*ref);
    }
    return command;
}

}  // namespace mirva_tool
