// Messages whose shape the field tables do not express: the session start
// with its nested application info and our login extension, and the CSTA
// error code whose element name is its category.
#include <string>

#include "schema.hpp"

namespace mv::csta::detail {
namespace {

// encodeLogin spells this prefix out as "mv:" in its element names, so a change here has to be
// made in those literals too.
constexpr std::string_view kLoginPrefix = "mv";
constexpr TextListCodec kProtocolVersions{"protocolVersion", kMaxProtocolVersions, kMaxTextLength};
constexpr TextCodec kLoginText{kMaxTextLength, true};
constexpr SecretCodec kPassword{kMaxTextLength};

// The writer may not move text that holds a password to a bigger buffer and
// leave the old one behind, so reserve room for the worst case up front.
std::size_t worstCaseSize(const StartApplicationSession& message)
{
    // A value made only of quotes grows sixfold, so each text counts six times its length. The
    // 1024 leaves room for the fixed markup and each version adds 64 for its own tags: a 10-byte
    // applicationID and one 20-byte version without a login give 1024 + 60 + 64 + 120 = 1268.
    constexpr std::size_t escapeGrowth = 6;  // "&quot;" for one byte
    std::size_t size = 1024 + message.applicationID.size() * escapeGrowth;
    for (const std::string& version : message.requestedProtocolVersions) {
        size += 64 + version.size() * escapeGrowth;
    }
    if (message.login) {
        size += (message.login->userName.size() + message.login->password.size() + message.login->apiVersion.size()) *
                escapeGrowth;
    }
    return size;
}

// Stops at the first field that fails and leaves the elements opened so far unclosed. The output
// is then incomplete, so the caller has to pass the failure on, as encodeBody does.
bool encodeLogin(XmlWriter& writer, const LoginInfo& login, Context& context)
{
    PathGuard guard(context, "login");
    writer.openWithNamespace("login", kMirvaNamespace, kLoginPrefix);
    if (!kLoginText.encode(writer, "mv:userName", login.userName, context) ||
        !kPassword.encode(writer, "mv:password", login.password, context) ||
        !kLoginText.encode(writer, "mv:apiVersion", login.apiVersion, context)) {
        return false;
    }
    writer.close("mv:login");
    return true;
}

// Reads the fields in any order. The first occurrence of each counts; a repeated or unknown
// element is passed over. If several are missing, only the first in the order userName, password,
// apiVersion is reported.
bool decodeLogin(pugi::xml_node node, LoginInfo& login, Context& context)
{
    // The children belong to our namespace rather than the message's, so context.ns is switched
    // for the walk. No guard object restores it: an early return added before the last assignment
    // would leave the wrong namespace for the elements read afterwards.
    const std::string_view outer = context.ns;
    context.ns = kMirvaNamespace;
    PathGuard guard(context, "login");
    bool haveUser = false;
    bool havePassword = false;
    bool haveVersion = false;
    const bool ok = forEachChild(node, context, [&](pugi::xml_node child, std::string_view name) {
        PathGuard fieldGuard(context, name);
        if (name == "userName" && !haveUser) {
            haveUser = true;
            return kLoginText.decode(child, login.userName, context);
        }
        if (name == "password" && !havePassword) {
            havePassword = true;
            return kPassword.decode(child, login.password, context);
        }
        if (name == "apiVersion" && !haveVersion) {
            haveVersion = true;
            return kLoginText.decode(child, login.apiVersion, context);
        }
        return true;
    });
    const bool complete = ok && (haveUser || failMissing("userName", context)) &&
                          (havePassword || failMissing("password", context)) &&
                          (haveVersion || failMissing("apiVersion", context));
    context.ns = outer;
    return complete;
}

// The login inside applicationSpecificInfo: an element `login` in our namespace.
pugi::xml_node findLogin(pugi::xml_node specificInfo)
{
    // Compares the resolved namespace, not the prefix: another prefix bound to our URI matches,
    // and "mv:login" bound to a different one does not. With no match the returned null node tests
    // as false.
    for (pugi::xml_node child = specificInfo.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && localName(child) == "login" &&
            namespaceOf(child).uri == kMirvaNamespace) {
            return child;
        }
    }
    return {};
}

}  // namespace

bool encodeBody(XmlWriter& writer, const StartApplicationSession& message, Context& context)
{
    // Has to come before the first write, so that the buffer is already big enough when the
    // password goes in.
    writer.reserveMore(worstCaseSize(message));
    {
        PathGuard guard(context, "applicationInfo");
        writer.open("applicationInfo");
        if (!kText.encode(writer, "applicationID", message.applicationID, context)) {
            return false;
        }
        if (message.login) {
            writer.open("applicationSpecificInfo");
            if (!encodeLogin(writer, *message.login, context)) {
                return false;
            }
            writer.close("applicationSpecificInfo");
        }
        writer.close("applicationInfo");
    }
    {
        PathGuard guard(context, "requestedProtocolVersions");
        if (!kProtocolVersions.encode(writer, "requestedProtocolVersions", message.requestedProtocolVersions,
                                      context)) {
            return false;
        }
    }
    if (message.requestedSessionDuration) {
        PathGuard guard(context, "requestedSessionDuration");
        return kDuration.encode(writer, "requestedSessionDuration", *message.requestedSessionDuration, context);
    }
    return true;
}

// Looks each element up by name, so their order in the input does not matter. applicationInfo, its
// applicationID and requestedProtocolVersions are required; the specific info and the duration are
// not.
bool decodeBody(pugi::xml_node root, StartApplicationSession& message, Context& context)
{
    const pugi::xml_node info = findChild(root, context, "applicationInfo");
    if (!info) {
        return failMissing("applicationInfo", context);
    }
    {
        PathGuard guard(context, "applicationInfo");
        const pugi::xml_node id = findChild(info, context, "applicationID");
        if (!id) {
            return failMissing("applicationID", context);
        }
        {
            PathGuard idGuard(context, "applicationID");
            if (!kText.decode(id, message.applicationID, context)) {
                return false;
            }
        }
        if (const pugi::xml_node specific = findChild(info, context, "applicationSpecificInfo")) {
            PathGuard specificGuard(context, "applicationSpecificInfo");
            // Specific info without a login of ours is accepted. emplace creates the login before
            // it is read, so a failed decode can leave it partly filled.
            if (const pugi::xml_node login = findLogin(specific)) {
                if (!decodeLogin(login, message.login.emplace(), context)) {
                    return false;
                }
            }
        }
    }
    const pugi::xml_node versions = findChild(root, context, "requestedProtocolVersions");
    if (!versions) {
        return failMissing("requestedProtocolVersions", context);
    }
    {
        PathGuard guard(context, "requestedProtocolVersions");
        if (!kProtocolVersions.decode(versions, message.requestedProtocolVersions, context)) {
            return false;
        }
    }
    if (const pugi::xml_node duration = findChild(root, context, "requestedSessionDuration")) {
        PathGuard guard(context, "requestedSessionDuration");
        return kDuration.decode(duration, message.requestedSessionDuration.emplace(), context);
    }
    return true;
}

bool encodeBody(XmlWriter& writer, const CSTAErrorCode& message, Context& context)
{
    // The category's text becomes the element name, so a value that has no text is refused before
    // anything is written.
    const std::string_view category = toString(message.category);
    if (category.empty()) {
        return context.fail(CodecErrc::invalidValue, "error category out of range");
    }
    PathGuard guard(context, category);
    return NamedCodec<ErrorReason>{true}.encode(writer, category, message.reason, context);
}

// A category this model does not know, or a bare text instead of one, is
// read as unspecified (the reason then is empty): the answer is still a
// negative one. Only an empty error code is refused.
bool decodeBody(pugi::xml_node root, CSTAErrorCode& message, Context& context)
{
    pugi::xml_node found;
    // The callback returns false to stop at the first known category, so a false result of
    // forEachChild is no error here and found decides instead. fromString has by then stored the
    // category in the message.
    forEachChild(root, context, [&](pugi::xml_node child, std::string_view name) {
        if (fromString(name, message.category)) {
            found = child;
            return false;
        }
        return true;
    });
    if (!found) {
        bool anyElement = false;
        // Walks the raw children, so an element in any namespace is enough to take the answer as
        // unspecified. An error code with nothing but whitespace inside is refused.
        for (pugi::xml_node child = root.first_child(); child && !anyElement; child = child.next_sibling()) {
            anyElement = child.type() == pugi::node_element;
        }
        if (!anyElement && trimSpace(textOf(root)).empty()) {
            return context.fail(CodecErrc::missingElement, "no error category");
        }
        message.category = ErrorCategory::unspecified;
        message.reason = ErrorReasonName{};
        return true;
    }
    PathGuard guard(context, toString(message.category));
    return NamedCodec<ErrorReason>{true}.decode(found, message.reason, context);
}

}  // namespace mv::csta::detail
