#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Appends XML to a string, without a document tree. Names are trusted
// (they come from this codec); text is escaped.
namespace mv::csta::detail {

class XmlWriter {
public:
    explicit XmlWriter(std::string& out) noexcept : out_(out) {}

    void reserveMore(std::size_t bytes) { out_.reserve(out_.size() + bytes); }
    void declaration() { out_ += R"(<?xml version="1.0" encoding="UTF-8"?>)"; }
    void open(std::string_view name);
    // <name xmlns="ns"> or, with a prefix, <prefix:name xmlns:prefix="ns">.
    void openWithNamespace(std::string_view name, std::string_view ns, std::string_view prefix = {});
    void close(std::string_view name);
    void empty(std::string_view name);
    // <name>text</name>
    void element(std::string_view name, std::string_view text);
    void text(std::string_view text);

private:
    std::string& out_;
};

}  // namespace mv::csta::detail
