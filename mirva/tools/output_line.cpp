/*
 * Collects the key and value pairs of a line in call order and renders them as words or as a JSON
 * object. Numbers are turned to text when added and carry a flag, which only the JSON form looks
 * at.
 */
#include "output_line.h"

#include "quoting.h"

namespace mirva_tool {
namespace {

bool needsQuotes(std::string_view value)
{
    if (value.empty()) {
        return true;
    }
    for (const char c : value) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 letters, meet the 0x7f test.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte >= 0x7f || c == '=' || c == '"' || c == '\\') {
            return true;
        }
    }
    return false;
}

}  // namespace

OutputLine& OutputLine::text(std::string_view key, std::string_view value)
{
    fields_.push_back({std::string(key), std::string(value), false});
    return *this;
}

OutputLine& OutputLine::number(std::string_view key, long long value)
{
    fields_.push_back({std::string(key), std::to_string(value), true});
    return *this;
}

std::string OutputLine::render(Format format) const
{
    std::string out;
    if (format == Format::text) {
        out = kind_ + ' ' + name_;
        for (const Field& field : fields_) {
            out += ' ';
            out += field.key;
            out += '=';
            out += needsQuotes(field.value) ? quotedForPeople(field.value) : field.value;
        }
        return out;
    }
    out = "{\"kind\":";
    out += quotedForJson(kind_);
    out += ",\"name\":";
    out += quotedForJson(name_);
    for (const Field& field : fields_) {
        out += ',';
        out += quotedForJson(field.key);
        out += ':';
        // Bare digits are a JSON number already; a text value of 201 stays a string, quoted in
        // JSON though bare in the text form.
        if (field.isNumber) {
            out += field.value;
        } else {
            out += quotedForJson(field.value);
        }
    }
    out += '}';
    return out;
}

}  // namespace mirva_tool
