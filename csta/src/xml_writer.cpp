/*
 * Builds markup by appending straight to the caller's string. Character data and the namespace URI
 * are escaped through text(); element names are written as given. Nothing records which elements
 * are open, so the caller must pair each open() or openWithNamespace() with a close() of the same
 * name, including the prefix if one was used.
 */
#include "xml_writer.hpp"

#include <string>

namespace mv::csta::detail {

void XmlWriter::open(std::string_view name)
{
    out_ += '<';
    out_ += name;
    out_ += '>';
}

void XmlWriter::openWithNamespace(std::string_view name, std::string_view ns, std::string_view prefix)
{
    out_ += '<';
    if (!prefix.empty()) {
        out_ += prefix;
        out_ += ':';
    }
    out_ += name;
    out_ += " xmlns";
    if (!prefix.empty()) {
        out_ += ':';
        out_ += prefix;
    }
    out_ += "=\"";
    text(ns);
    out_ += "\">";
}

void XmlWriter::close(std::string_view name)
{
    out_ += "</";
    out_ += name;
    out_ += '>';
}

void XmlWriter::empty(std::string_view name)
{
    out_ += '<';
    out_ += name;
    out_ += "/>";
}

void XmlWriter::element(std::string_view name, std::string_view value)
{
    open(name);
    text(value);
    close(name);
}

void XmlWriter::text(std::string_view value)
{
    // A reader drops text that is only white space, so such text goes out as references.
    if (!value.empty() && value.find_first_not_of(" \t\n\r") == std::string_view::npos) {
        // A single space, for example, is written as &#32; and a tab as &#9;.
        for (const char c : value) {
            out_ += "&#";
            out_ += std::to_string(static_cast<int>(c));
            out_ += ';';
        }
        return;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        std::string_view entity;
        switch (value[i]) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = "&quot;"; break;
            case '\r': entity = "&#13;"; break;  // would become LF when read back
            default: continue;
        }
        // Runs of plain characters are copied in one piece. For "a&b" this appends "a" at i = 1,
        // start moves to 2, and the append after the loop adds "b".
        out_.append(value, start, i - start);
        out_ += entity;
        start = i + 1;
    }
    out_.append(value, start, value.size() - start);
}

}  // namespace mv::csta::detail
