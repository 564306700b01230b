/*
 * Checks that a password doesn't outlive its use: not in printed output, error texts, the decoded
 * input buffer or the spare capacity of a string. Decoding tests build a session start as text,
 * copy it into a mutable buffer and look at that buffer after decodeInPlace, on success and on
 * failure. The string tests also look past size() into the remaining capacity, where shortened
 * text may linger.
 */
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <csta/codec.hpp>
#include <csta/secret_string.hpp>

namespace mv::csta::test {
namespace {

constexpr std::string_view kPassword = "Tr0ub4dor&3";

// Only password and duration vary, so a test can spoil either one. The login declares its
// namespace as the default instead of using the mv prefix that the encoder writes, and the decoder
// has to accept that too.
std::string sessionStart(std::string_view password, std::string_view duration)
{
    return std::string(
               R"(<StartApplicationSession xmlns="http://www.ecma-international.org/standards/ecma-354/appl_session"><applicationInfo><applicationID>a</applicationID><applicationSpecificInfo><login xmlns="urn:mirva:csta-ext:1"><userName>u</userName><password>)") +
           std::string(password) +
           "</password><apiVersion>v</apiVersion></login></applicationSpecificInfo></applicationInfo>" +
           "<requestedProtocolVersions><protocolVersion>p</protocolVersion></requestedProtocolVersions>" +
           "<requestedSessionDuration>" + std::string(duration) +
           "</requestedSessionDuration></StartApplicationSession>";
}

// Also true for an empty buffer, so it proves a wipe only where the buffer kept its size.
bool allZero(const std::vector<char>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

TEST(Secrets, SecretStringPrintsHiddenAndCopiesSafely)
{
    SecretString secret(kPassword);
    std::ostringstream printed;
    printed << secret;
    EXPECT_EQ(printed.str(), "(hidden)");

    // Copy, move and clear must leave the source secret intact: the last check would see two empty
    // strings as equal if it had been emptied too.
    SecretString copy = secret;
    EXPECT_TRUE(copy == secret);
    SecretString moved = std::move(copy);
    EXPECT_EQ(moved.reveal(), kPassword);
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from secret is empty by contract
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_FALSE(moved == secret);
}

// The bytes of a string's whole buffer, beyond its size too.
std::string_view wholeBuffer(const std::string& text) { return {text.data(), text.capacity()}; }

TEST(Secrets, SecureZeroClearsAStringsWholeBuffer)
{
    // Shortening to 3 keeps the capacity, so most of the 100 x's are still in the buffer. A wipe
    // that went only as far as size() would miss them.
    std::string text(100, 'x');
    text.resize(3);
    secureZero(text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(wholeBuffer(text).find('x'), std::string_view::npos);
}

TEST(Secrets, DecodingASessionStartWipesTheDocument)
{
    const std::string xml = sessionStart(kPassword, "60");
    // decodeInPlace works on the caller's bytes, so it gets a mutable copy.
    std::vector<char> buffer(xml.begin(), xml.end());
    const Result<Message> result = decodeInPlace(buffer);
    ASSERT_TRUE(result.ok()) << result.error().description;
    EXPECT_EQ(std::get<StartApplicationSession>(*result).login->password.reveal(), "Tr0ub4dor&3");
    EXPECT_TRUE(allZero(buffer));
}

TEST(Secrets, ErrorsNeverCarryThePassword)
{
    // The cut at 300 characters falls after the password's closing tag, so the secret is in the
    // buffer when parsing fails.
    const std::string cases[] = {
        sessionStart(kPassword, "soon"),               // a bad field after the password
        sessionStart(std::string(300, 'p'), "60"),     // the password itself too long
        sessionStart(kPassword, "60").substr(0, 300),  // cut off: malformed
    };
    for (const std::string& xml : cases) {
        std::vector<char> buffer(xml.begin(), xml.end());
        const Result<Message> result = decodeInPlace(buffer);
        ASSERT_FALSE(result.ok());
        // Searching for just the start of the password also catches a message that quotes a
        // shortened piece of it.
        EXPECT_EQ(result.error().description.find("Tr0ub"), std::string::npos) << result.error().description;
        EXPECT_EQ(result.error().description.find("ppp"), std::string::npos) << result.error().description;
        EXPECT_TRUE(allZero(buffer)) << result.error().description;
    }
}

TEST(Secrets, FailedEncodingLeavesNoPasswordBehind)
{
    // The duration, one above the maximum, is the only bad field, and it comes after the login in
    // the document.
    StartApplicationSession start{"app", LoginInfo{"u", SecretString(kPassword), "v"}, {"p"}, kMaxSessionDuration + 1};
    std::string out = "frame so far";
    const Status status = encode(start, out);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(out, "frame so far");
    EXPECT_EQ(status.error().description.find("Tr0ub"), std::string::npos);
    // What lay beyond the old end was wiped before the string shrank.
    EXPECT_EQ(wholeBuffer(out).find("Tr0ub"), std::string_view::npos);
}

}  // namespace
}  // namespace mv::csta::test
