/*
 * Translates admin requests and responses to XML documents and back. The encode() overloads fill a
 * Writer, taking the root name from the variant's alternative. The decoders load the text through
 * parseOurs, which checks the root's namespace, and then choose the alternative by the root's
 * local name. Fields are matched without their prefix, so a peer may use another prefix than mv.
 * Reader notes the first bad field while a message is built, and the decoder looks at that error
 * once before handing the result out. Element names are spelled out separately for writing and
 * reading, so both sides must change together.
 */
#include "admin_protocol.h"

#include "overloaded.h"

#include <pugixml.hpp>

#include <charconv>
#include <sstream>

namespace halvern::admin {
namespace {

// Counted in bytes of UTF-8, not characters: a value of 256 bytes passes and one of 257 is an
// error.
constexpr std::size_t kMaxText = 256;

// Drops the prefix: "mv:session" gives "session", and a name without a colon comes back whole. The
// result points into the name passed in, so it must not outlive the document that holds it.
std::string_view localName(const char* name)
{
    std::string_view n(name);
    const auto colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The namespace of the root element, from the declarations on the root.
std::string_view rootNamespace(const pugi::xml_node& root)
{
    std::string_view n(root.name());
    const auto colon = n.find(':');
    // A root named mv:Status is looked up under xmlns:mv, one named Status under plain xmlns.
    // Without such a declaration the result is empty, which does not match kNamespace.
    const std::string attr = colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(n.substr(0, colon));
    return root.attribute(attr.c_str()).as_string();
}

// The first match wins, so a repeated field is ignored. Without a match the result is a null node,
// which tests as false. The child's own namespace is not compared.
pugi::xml_node child(const pugi::xml_node& parent, std::string_view name)
{
    for (pugi::xml_node c : parent.children()) {
        if (c.type() == pugi::node_element && localName(c.name()) == name) {
            return c;
        }
    }
    return {};
}

// Reads the fields of one message element. Reading goes on after a bad field, and error keeps the
// first problem found, so a caller can build a whole message and then check error before using it.
// The node is a handle into the document, which must outlive the reader.
struct Reader {
    pugi::xml_node node;
    std::string error;

    std::string text(std::string_view name, bool required = true)
    {
        pugi::xml_node c = child(node, name);
        std::string value = c ? c.text().as_string() : "";
        // A missing element and an empty one are treated alike, and so is one holding only
        // whitespace, which parse_default discards.
        if (required && value.empty() && error.empty()) {
            error = std::string(localName(node.name())) + ": missing " + std::string(name);
        }
        if (value.size() > kMaxText && error.empty()) {
            error = std::string(localName(node.name())) + ": " + std::string(name) + " too long";
        }
        return value;
    }
    long long number(std::string_view name)
    {
        const std::string t = text(name);
        long long v = 0;
        // The whole text has to be a number: "12x" stops at the x and is refused, and so is a
        // value too big for long long, while "-5" is accepted. Empty text fails here too, but
        // text() has by then set the "missing" error, which stays.
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if ((ec != std::errc{} || end != t.data() + t.size()) && error.empty()) {
            error = std::string(localName(node.name())) + ": " + std::string(name) + " is not a number";
        }
        return v;
    }
};

// Builds one message: a root in the mv namespace with its fields as child elements, in the order
// they are added. The root's declaration of the prefix also covers the children.
class Writer {
public:
    explicit Writer(std::string_view root)
    {
        node_ = doc_.append_child(("mv:" + std::string(root)).c_str());
        node_.append_attribute("xmlns:mv") = std::string(kNamespace).c_str();
    }
    Writer& add(std::string_view name, std::string_view value)
    {
        // pugixml copies the name and the value, so the temporary strings need to last no longer
        // than this statement. Characters such as & and < are escaped when the document is saved.
        node_.append_child(("mv:" + std::string(name)).c_str()).text() = std::string(value).c_str();
        return *this;
    }
    pugi::xml_node root() { return node_; }
    std::string str()
    {
        std::ostringstream os;
        // Raw format adds no indentation or line breaks between the elements.
        doc_.save(os, "", pugi::format_raw);
        return os.str();
    }

private:
    pugi::xml_document doc_;
    // A handle into doc_, usable only as long as doc_ exists.
    pugi::xml_node node_;
};

// The caller supplies doc because the returned node points into it. Malformed XML gives nullopt
// just as a foreign namespace does, so a caller cannot tell the two apart.
std::optional<pugi::xml_node> parseOurs(pugi::xml_document& doc, std::string_view document)
{
    // load_buffer works on its own copy, so the document text is not needed afterwards. The
    // encoding is fixed as UTF-8 rather than detected from the text.
    if (!doc.load_buffer(document.data(), document.size(), pugi::parse_default, pugi::encoding_utf8)) {
        return std::nullopt;
    }
    pugi::xml_node root = doc.document_element();
    if (!root || rootNamespace(root) != kNamespace) {
        return std::nullopt;
    }
    return root;
}

}  // namespace

// The names are string literals, so the view stays valid after the request is gone. decodeRequest
// compares against the same spellings.
std::string_view operationName(const Request& request)
{
    return std::visit(Overloaded{
                          [](const Status&) { return "Status"; },
                          [](const PhoneAction&) { return "PhoneAction"; },
                          [](const IncomingCall&) { return "IncomingCall"; },
                          [](const EndSession&) { return "EndSession"; },
                          [](const EndMonitor&) { return "EndMonitor"; },
                          [](const FailNext&) { return "FailNext"; },
                          [](const SetSystemStatus&) { return "SetSystemStatus"; },
                          [](const HoldEvents&) { return "HoldEvents"; },
                          [](const RemoveDevice&) { return "RemoveDevice"; },
                      },
                      request);
}

std::string encode(const Request& request)
{
    Writer w(operationName(request));
    std::visit(
        Overloaded{
            [](const Status&) {},
            [&](const PhoneAction& r) { w.add("device", r.device).add("action", r.action); },
            [&](const IncomingCall& r) { w.add("trunk", r.trunk).add("from", r.from).add("to", r.to); },
            [&](const EndSession& r) { w.add("sessionID", r.sessionId).add("abrupt", r.abrupt ? "true" : "false"); },
            [&](const EndMonitor& r) { w.add("monitorCrossRefID", r.crossRef); },
            [&](const FailNext& r) {
                // The error's two parts are written as siblings of service, not nested, which is
                // how decodeRequest reads them back.
                w.add("service", r.service).add("category", r.error.category).add("reason", r.error.reason);
            },
            [&](const SetSystemStatus& r) { w.add("systemStatus", r.status); },
            [&](const HoldEvents& r) { w.add("milliseconds", std::to_string(r.milliseconds)); },
            [&](const RemoveDevice& r) { w.add("device", r.device); },
        },
        request);
    return w.str();
}

std::string encode(const Response& response)
{
    return std::visit(Overloaded{
                          [](const Done& r) { return Writer(r.operation + "Response").str(); },
                          [](const IncomingCallResult& r) {
                              Writer w("IncomingCallResponse");
                              w.add("callID", r.call.callId).add("deviceID", r.call.deviceId);
                              return w.str();
                          },
                          [](const StatusReport& r) {
                              Writer w("StatusResponse");
                              for (const auto& s : r.sessions) {
                                  // root() returns a handle to the writer's own root, so what is
                                  // appended here ends up in w.str().
                                  pugi::xml_node n = w.root().append_child("mv:session");
                                  n.append_attribute("id") = s.id.c_str();
                                  n.append_attribute("user") = s.user.c_str();
                                  n.append_attribute("peer") = s.peer.c_str();
                                  n.append_attribute("monitors") = static_cast<unsigned long long>(s.monitors);
                              }
                              for (const auto& m : r.monitors) {
                                  pugi::xml_node n = w.root().append_child("mv:monitor");
                                  n.append_attribute("crossRefID") = m.crossRef.c_str();
                                  n.append_attribute("device") = m.device.c_str();
                                  n.append_attribute("session") = m.sessionId.c_str();
                              }
                              for (const auto& c : r.calls) {
                                  pugi::xml_node n = w.root().append_child("mv:call");
                                  n.append_attribute("callID") = c.callId.c_str();
                                  for (const auto& p : c.parties) {
                                      pugi::xml_node pn = n.append_child("mv:party");
                                      pn.append_attribute("device") = p.device.c_str();
                                      pn.append_attribute("shown") = p.shown.c_str();
                                      pn.append_attribute("state") = p.state.c_str();
                                  }
                              }
                              return w.str();
                          },
                      },
                      response);
}

std::optional<RequestOrError> decodeRequest(std::string_view document)
{
    pugi::xml_document doc;
    auto root = parseOurs(doc, document);
    if (!root) {
        return std::nullopt;
    }
    // The reader starts without an error. It and the name below point into doc, so whatever is
    // returned has to be copied out as strings.
    Reader r{*root, {}};
    const std::string_view name = localName(root->name());
    Request request;
    if (name == "Status") {
        request = Status{};
    } else if (name == "PhoneAction") {
        request = PhoneAction{r.text("device"), r.text("action")};
    } else if (name == "IncomingCall") {
        // Braces evaluate their fields from left to right, so the first bad one in this order is
        // reported: with trunk and to both missing, the text is "IncomingCall: missing trunk".
        request = IncomingCall{r.text("trunk"), r.text("from"), r.text("to")};
    } else if (name == "EndSession") {
        // Optional: absent means false. Only "true" and "1" count as true, and other text such as
        // "TRUE" reads as false without an error.
        const std::string abrupt = r.text("abrupt", false);
        request = EndSession{r.text("sessionID"), abrupt == "true" || abrupt == "1"};
    } else if (name == "EndMonitor") {
        request = EndMonitor{r.text("monitorCrossRefID")};
    } else if (name == "FailNext") {
        // The reason may be absent or empty, while service and category are required.
        request = FailNext{r.text("service"), {r.text("category"), r.text("reason", false)}};
    } else if (name == "SetSystemStatus") {
        request = SetSystemStatus{r.text("systemStatus")};
    } else if (name == "RemoveDevice") {
        request = RemoveDevice{r.text("device")};
    } else if (name == "HoldEvents") {
        request = HoldEvents{r.number("milliseconds")};
    } else {
        return RequestOrError{"unknown admin operation " + std::string(name)};
    }
    // By now the request may hold empty strings or a zero from failed reads, so it is dropped if
    // there was any error.
    if (!r.error.empty()) {
        return RequestOrError{r.error};
    }
    return RequestOrError{request};
}

std::optional<ResponseOrError> decodeResponse(std::string_view document)
{
    pugi::xml_document doc;
    auto root = parseOurs(doc, document);
    if (!root) {
        return std::nullopt;
    }
    const std::string_view name = localName(root->name());
    if (name == "IncomingCallResponse") {
        Reader r{*root, {}};
        IncomingCallResult result{{r.text("callID"), r.text("deviceID")}};
        if (!r.error.empty()) {
            return ResponseOrError{r.error};
        }
        return ResponseOrError{Response{result}};
    }
    if (name == "StatusResponse") {
        // Reports are read leniently: a missing attribute becomes an empty string or 0, children
        // of other kinds are skipped, and kMaxText is not applied. Each list keeps its document
        // order.
        StatusReport report;
        for (pugi::xml_node n : root->children()) {
            const std::string_view kind = localName(n.name());
            if (kind == "session") {
                report.sessions.push_back({n.attribute("id").as_string(), n.attribute("user").as_string(),
                                           n.attribute("peer").as_string(),
                                           static_cast<std::size_t>(n.attribute("monitors").as_ullong())});
            } else if (kind == "monitor") {
                report.monitors.push_back({n.attribute("crossRefID").as_string(), n.attribute("device").as_string(),
                                           n.attribute("session").as_string()});
            } else if (kind == "call") {
                StatusReport::Call call{n.attribute("callID").as_string(), {}};
                for (pugi::xml_node p : n.children()) {
                    if (localName(p.name()) == "party") {
                        call.parties.push_back({p.attribute("device").as_string(), p.attribute("shown").as_string(),
                                                p.attribute("state").as_string()});
                    }
                }
                report.calls.push_back(std::move(call));
            }
        }
        return ResponseOrError{Response{report}};
    }
    constexpr std::string_view suffix = "Response";
    // "PhoneActionResponse" has 19 characters; without the 8 of the suffix, Done gets
    // "PhoneAction". A bare "Response" is not longer than the suffix and falls through to the
    // error. Answers that carry a result must be tested before this, or StatusResponse would come
    // back as Done{"Status"}.
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
        return ResponseOrError{Response{Done{std::string(name.substr(0, name.size() - suffix.size()))}}};
    }
    return ResponseOrError{"unknown admin response " + std::string(name)};
}

}  // namespace halvern::admin
