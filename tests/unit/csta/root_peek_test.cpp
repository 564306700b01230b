// The root element peek: what it reads from documents as peers write them,
// and what it refuses without reading further. It must agree with the full
// decoder on the root of every message we write.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <csta/csta.hpp>
#include <csta/root_peek.hpp>

#include "sample_messages.hpp"

namespace mv::csta {
namespace {

// An owning string, because the table below joins it to literals with +.
const std::string kSession(kSessionNamespace);

// One row of the table: the document handed to the peek and the root it must report.
struct PeekCase {
    const char* label;
    std::string document;
    std::optional<RootElement> expected;  // nullopt: refused
};

// Leaving out ns gives an empty namespace, which is what the table expects for a root that
// declares none.
RootElement root(std::string name, std::string ns = {}) { return RootElement{std::move(name), std::move(ns)}; }

// Builds the table as accepted documents first, then refused ones. A row tests both the yes or no
// answer and, when accepted, the exact name and namespace. The label doubles as the test's name,
// so a new row needs a unique one made of letters, digits or underscores.
std::vector<PeekCase> peekCases()
{
    // Exactly at the bound: this name is accepted as it stands, and the NameTooLong row adds one
    // more 'a' to be refused. Together they pin the limit as inclusive.
    const std::string longName(kMaxPeekedNameLength, 'a');
    // Several accepted rows stop right after the root's start tag, without an end tag, since the
    // peek has to answer from that tag alone. The name comes back without its prefix and the
    // namespace with its entities resolved: urn:a&amp;b&lt;&apos; is expected as urn:a&b<'. A
    // prefix may be declared after other attributes, so the whole tag has to be read before the
    // prefix can be resolved.
    return {
        {"Bare", "<Start/>", root("Start")},
        {"DefaultNamespace", "<Start xmlns=\"" + kSession + "\"><x/></Start>", root("Start", kSession)},
        {"Declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Start/>", root("Start")},
        {"ByteOrderMark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><Start/>", root("Start")},
        {"CommentsAndSpace", " \r\n\t<!-- a -- b --><?xml-stylesheet x?>\n<!--c--> <Start>", root("Start")},
        {"Prefix", "<s:Start a='1' xmlns:s='urn:s'>", root("Start", "urn:s")},
        {"PrefixDeclaredAfterOthers", "<s:Start xmlns='urn:d' b = \"2\" xmlns:s=\"urn:s\" />", root("Start", "urn:s")},
        {"DefaultNamespaceBesidePrefixed", "<Start xmlns:s='urn:s' xmlns='urn:d'>", root("Start", "urn:d")},
        {"EntitiesInNamespace", "<Start xmlns='urn:a&amp;b&lt;&apos;'>", root("Start", "urn:a&b<'")},
        {"NameOfMaximumLength", "<" + longName + "/>", root(longName)},
        {"NonAsciiName", "<D\xC3\xA9marrer/>", root("D\xC3\xA9marrer")},
        // Refused.
        {"Empty", "", std::nullopt},
        {"OnlySpace", "  \n ", std::nullopt},
        {"Garbage", "\x01\x02\x03 not xml", std::nullopt},
        {"TextBeforeRoot", "hello <Start/>", std::nullopt},
        {"DocumentType", "<!DOCTYPE Start [<!ENTITY e 'x'>]><Start/>", std::nullopt},
        {"CData", "<![CDATA[x]]><Start/>", std::nullopt},
        {"EndTagFirst", "</Start>", std::nullopt},
        {"NameTooLong", "<" + longName + "a/>", std::nullopt},
        {"HugeName", "<" + std::string(100000, 'n') + ">", std::nullopt},
        {"NameStartsWithDigit", "<1Start/>", std::nullopt},
        {"UnclosedComment", "<!-- <Start/>", std::nullopt},
        {"UnclosedDeclaration", "<?xml version='1.0' <Start/>", std::nullopt},
        {"TruncatedInName", "<Sta", std::nullopt},
        {"TruncatedInAttribute", "<Start xmlns='urn:", std::nullopt},
        {"TruncatedAfterName", "<Start ", std::nullopt},
        {"UndeclaredPrefix", "<s:Start xmlns='urn:d'>", std::nullopt},
        {"PrefixBoundToNothing", "<s:Start xmlns:s=''>", std::nullopt},
        {"EmptyPrefix", "<:Start>", std::nullopt},
        {"TwoColons", "<a:b:Start xmlns:a='urn:a'>", std::nullopt},
        {"NamespaceDeclaredTwice", "<Start xmlns='urn:a' xmlns='urn:b'>", std::nullopt},
        {"UnquotedValue", "<Start xmlns=urn:a>", std::nullopt},
        {"AttributeWithoutValue", "<Start checked>", std::nullopt},
        {"AttributesRunTogether", "<Start a='1'b='2'>", std::nullopt},
        {"LessThanInValue", "<Start a='<'>", std::nullopt},
        {"UnknownEntity", "<Start xmlns='urn:&e;'>", std::nullopt},
    };
}

// The fixture holds no state; it only carries the row to the test body.
class RootPeekTest : public ::testing::TestWithParam<PeekCase> {};

TEST_P(RootPeekTest, ReadsTheRootOrRefuses)
{
    const PeekCase& c = GetParam();
    const auto peeked = peekRootElement(c.document);
    // Has to be an ASSERT: once both sides agree, a filled peeked implies a filled expected, so
    // reading c.expected below is valid.
    ASSERT_EQ(peeked.has_value(), c.expected.has_value());
    if (peeked) {
        EXPECT_EQ(peeked->localName, c.expected->localName);
        EXPECT_EQ(peeked->ns, c.expected->ns);
    }
}

// The label is passed on unchanged as the test name, with no replacing of characters as in the
// round trip tests.
INSTANTIATE_TEST_SUITE_P(Documents, RootPeekTest, ::testing::ValuesIn(peekCases()),
                         [](const auto& peek) { return std::string(peek.param.label); });

// Whatever we write, the peek names as the decoder does, in the namespace
// the message's kind is written in.
TEST(RootPeekAgreement, NamesEveryMessageWeWrite)
{
    // An ASSERT that fails in this loop ends the test, so later samples go unchecked in that run;
    // the trace tells which sample it was.
    for (const test::Sample& sample : test::sampleMessages()) {
        SCOPED_TRACE(sample.label);
        std::string document;
        ASSERT_TRUE(encode(sample.message, document));
        const auto peeked = peekRootElement(document);
        ASSERT_TRUE(peeked);
        EXPECT_EQ(peeked->localName, messageName(sample.message));
        // The namespace is streamed because a failed EXPECT_TRUE on a combined condition would not
        // show its value.
        EXPECT_TRUE(peeked->ns == kCstaNamespace || peeked->ns == kSessionNamespace) << peeked->ns;
    }
}

}  // namespace
}  // namespace mv::csta
