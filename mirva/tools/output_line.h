// One line of the tool's output: a kind ("event", "confirmed", "failed",
// "refused", "stream"), a name, then key and value pairs in order. Printed
// as words for people or as one JSON object for programs.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirva_tool {

enum class Format { text, json };

class OutputLine {
public:
    OutputLine(std::string_view kind, std::string_view name) : kind_(kind), name_(name) {}

    OutputLine& text(std::string_view key, std::string_view value);
    OutputLine& number(std::string_view key, long long value);

    // text: `kind name key=value ...`, a value quoted ("...") when it is
    // empty or holds a blank, '=', '"', '\' or a byte that is not printable
    // (shown as \xNN, so that a peer's text cannot drive the terminal).
    // json: {"kind":"...","name":"...","key":value,...}.
    std::string render(Format format) const;

private:
    struct Field {
        std::string key;
        std::string value;
        bool isNumber;
    };
    std::string kind_;
    std::string name_;
    std::vector<Field> fields_;
};

}  // namespace mirva_tool
