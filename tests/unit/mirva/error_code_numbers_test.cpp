// The numbers of the C API's result and error codes. Applications are built
// against them and keep them in logs and settings, so a code is only ever
// appended: each keeps its number for good, and no two share one.
#include <gtest/gtest.h>

#include <mirva/mirva.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace mirva::test {
namespace {

// Holds a hand-kept table of result and error codes against the C header. Each row carries a name,
// the value the compiler sees and the fixed number as a literal. One test compares value with
// number, another looks for repeated values, and the last reads the header as text and compares
// its names and numbers with the table. The text is needed because compiled code cannot list the
// names a header defines, so a code without a row would escape the first two tests. A new code
// therefore needs its row in the same change.
struct PinnedCode {
    const char* name;
    long value;   // as the header defines it
    long number;  // as it was first published
};

// Takes the name and the value from the same token, so the two cannot drift apart:
// PIN(MV_E_NO_EVENT, -8) becomes {"MV_E_NO_EVENT", (MV_E_NO_EVENT), (-8)}. A row for a code that
// has left the header no longer compiles.
#define PIN(name, number)                                                                                              \
    PinnedCode { #name, (name), (number) }

// If a test disagrees with a row that was already here, the header has changed and the row should
// stay. The order of the rows does not matter to the tests. Generic codes from 2000 up sit on
// round hundreds with their reasons behind them, such as 2200 followed by 2201 to 2214 for the
// MV_ERR_ST_ codes.
const PinnedCode kPinned[] = {
    PIN(MV_OK, 0),
    PIN(MV_E_BAD_HANDLE, -1),
    PIN(MV_E_NULL_ARGUMENT, -2),
    PIN(MV_E_BAD_ARGUMENT, -3),
    PIN(MV_E_UNKNOWN_SERVER, -4),
    PIN(MV_E_SEND_QUEUE_FULL, -5),
    PIN(MV_E_NO_MEMORY, -6),
    PIN(MV_E_BUFFER_TOO_SMALL, -7),
    PIN(MV_E_NO_EVENT, -8),
    PIN(MV_E_STREAM_FAILED, -9),
    PIN(MV_E_BAD_STREAM_TYPE, -10),
    PIN(MV_E_BAD_VERSION, -11),
    PIN(MV_E_NOT_MONITORED, -12),
    PIN(MV_E_INTERNAL, -13),
    PIN(MV_E_NO_WINDOW_POSTER, -14),
    PIN(MV_E_NO_DESCRIPTOR, -15),
    PIN(MV_ERR_SERVER_UNREACHABLE, 1001),
    PIN(MV_ERR_TLS_FAILURE, 1002),
    PIN(MV_ERR_LOGIN_REFUSED, 1003),
    PIN(MV_ERR_VERSION_REFUSED, 1004),
    PIN(MV_ERR_SESSION_LIMIT, 1005),
    PIN(MV_ERR_APPLICATION_REFUSED, 1006),
    PIN(MV_ERR_CONNECTION_LOST, 1007),
    PIN(MV_ERR_PROTOCOL, 1008),
    PIN(MV_ERR_SESSION_ENDED, 1009),
    PIN(MV_ERR_SERVER_DISABLED, 1010),
    PIN(MV_ERR_SESSION_EXPIRED, 1011),
    PIN(MV_ERR_OPEN_TIMEOUT, 1012),
    PIN(MV_ERR_REQUEST_TIMEOUT, 1013),
    PIN(MV_ERR_UNUSABLE_ANSWER, 1014),
    PIN(MV_ERR_UNSUPPORTED_EDITION, 1015),
    PIN(MV_ERR_OPERATION, 2000),
    PIN(MV_ERR_OP_REQUEST_INCOMPATIBLE_WITH_OBJECT, 2001),
    PIN(MV_ERR_OP_VALUE_OUT_OF_RANGE, 2002),
    PIN(MV_ERR_OP_OBJECT_NOT_KNOWN, 2003),
    PIN(MV_ERR_OP_INVALID_CALLING_DEVICE, 2004),
    PIN(MV_ERR_OP_INVALID_CALLED_DEVICE, 2005),
    PIN(MV_ERR_OP_INVALID_FORWARDING_DESTINATION, 2006),
    PIN(MV_ERR_OP_PRIVILEGE_VIOLATION_ON_SPECIFIED_DEVICE, 2007),
    PIN(MV_ERR_OP_PRIVILEGE_VIOLATION_ON_CALLED_DEVICE, 2008),
    PIN(MV_ERR_OP_PRIVILEGE_VIOLATION_ON_CALLING_DEVICE, 2009),
    PIN(MV_ERR_OP_INVALID_CALL_ID, 2010),
    PIN(MV_ERR_OP_INVALID_DEVICE_ID, 2011),
    PIN(MV_ERR_OP_INVALID_CONNECTION_ID, 2012),
    PIN(MV_ERR_OP_INVALID_DESTINATION, 2013),
    PIN(MV_ERR_OP_INVALID_FEATURE, 2014),
    PIN(MV_ERR_OP_INVALID_ALLOCATION_STATE, 2015),
    PIN(MV_ERR_OP_INVALID_CROSS_REF_ID, 2016),
    PIN(MV_ERR_OP_INVALID_OBJECT_TYPE, 2017),
    PIN(MV_ERR_OP_SECURITY_VIOLATION, 2018),
    PIN(MV_ERR_OP_INVALID_CSTA_APPLICATION_CORRELATOR, 2019),
    PIN(MV_ERR_OP_INVALID_ACCOUNT_CODE, 2020),
    PIN(MV_ERR_OP_INVALID_AUTHORISATION_CODE, 2021),
    PIN(MV_ERR_OP_REQUEST_INCOMPATIBLE_WITH_CALLING_DEVICE, 2022),
    PIN(MV_ERR_OP_REQUEST_INCOMPATIBLE_WITH_CALLED_DEVICE, 2023),
    PIN(MV_ERR_OP_INVALID_MESSAGE_IDENTIFIER, 2024),
    PIN(MV_ERR_OP_MESSAGE_IDENTIFIER_REQUIRED, 2025),
    PIN(MV_ERR_OP_MEDIA_INCOMPATIBLE, 2026),
    PIN(MV_ERR_SECURITY, 2100),
    PIN(MV_ERR_SEC_SEQUENCE_NUMBER_VIOLATED, 2101),
    PIN(MV_ERR_SEC_TIME_STAMP_VIOLATED, 2102),
    PIN(MV_ERR_SEC_SECURITY_INFO_VIOLATED, 2103),
    PIN(MV_ERR_STATE_INCOMPATIBILITY, 2200),
    PIN(MV_ERR_ST_INVALID_OBJECT_STATE, 2201),
    PIN(MV_ERR_ST_INVALID_CONNECTION_ID, 2202),
    PIN(MV_ERR_ST_NO_ACTIVE_CALL, 2203),
    PIN(MV_ERR_ST_NO_HELD_CALL, 2204),
    PIN(MV_ERR_ST_NO_CALL_TO_CLEAR, 2205),
    PIN(MV_ERR_ST_NO_CONNECTION_TO_CLEAR, 2206),
    PIN(MV_ERR_ST_NO_CALL_TO_ANSWER, 2207),
    PIN(MV_ERR_ST_NO_CALL_TO_COMPLETE, 2208),
    PIN(MV_ERR_ST_NOT_ABLE_TO_PLAY, 2209),
    PIN(MV_ERR_ST_NOT_ABLE_TO_RESUME, 2210),
    PIN(MV_ERR_ST_END_OF_MESSAGE, 2211),
    PIN(MV_ERR_ST_BEGINNING_OF_MESSAGE, 2212),
    PIN(MV_ERR_ST_MESSAGE_SUSPENDED, 2213),
    PIN(MV_ERR_ST_INCORRECT_MESSAGE_STATE, 2214),
    PIN(MV_ERR_SYSTEM_RESOURCE, 2300),
    PIN(MV_ERR_SYS_SERVICE_BUSY, 2301),
    PIN(MV_ERR_SYS_RESOURCE_BUSY, 2302),
    PIN(MV_ERR_SYS_RESOURCE_OUT_OF_SERVICE, 2303),
    PIN(MV_ERR_SYS_NETWORK_BUSY, 2304),
    PIN(MV_ERR_SYS_NETWORK_OUT_OF_SERVICE, 2305),
    PIN(MV_ERR_SYS_OVERALL_MONITOR_LIMIT_EXCEEDED, 2306),
    PIN(MV_ERR_SYS_CONFERENCE_MEMBER_LIMIT_EXCEEDED, 2307),
    PIN(MV_ERR_SUBSCRIBED_RESOURCE, 2400),
    PIN(MV_ERR_SUB_OBJECT_MONITOR_LIMIT_EXCEEDED, 2401),
    PIN(MV_ERR_SUB_TRUNK_LIMIT_EXCEEDED, 2402),
    PIN(MV_ERR_SUB_OUTSTANDING_REQUEST_LIMIT_EXCEEDED, 2403),
    PIN(MV_ERR_PERFORMANCE_MANAGEMENT, 2500),
    PIN(MV_ERR_PERF_PERFORMANCE_LIMIT_EXCEEDED, 2501),
    PIN(MV_ERR_PRIVATE_DATA, 2600),
    PIN(MV_ERR_UNSPECIFIED, 2700),
};

#undef PIN

TEST(ErrorCodeNumbers, EveryCodeKeepsItsPublishedNumber)
{
    for (const auto& code : kPinned) {
        // An expectation and not an assertion, so one run names all the codes that moved.
        EXPECT_EQ(code.value, code.number) << code.name;
    }
}

TEST(ErrorCodeNumbers, NoTwoCodesOfAKindShareANumber)
{
    std::map<long, std::string> results;
    std::map<long, std::string> errors;
    for (const auto& code : kPinned) {
        // rfind with position 0 can match only at the start, which makes it a prefix test. MV_OK
        // and the MV_E_ names go to the results, the MV_ERR_ names to the errors. The reference
        // matters: a copy would lose what earlier rounds stored.
        auto& seen = std::string(code.name).rfind("MV_ERR_", 0) == 0 ? errors : results;
        // emplace leaves an existing entry alone and returns it, so the message can name the code
        // that took the number first.
        const auto [it, inserted] = seen.emplace(code.value, code.name);
        EXPECT_TRUE(inserted) << code.name << " has the number of " << it->second;
    }
}

// A code added to the header without a pin here, or one taken out of it,
// fails: the table above is the whole list.
TEST(ErrorCodeNumbers, TheHeaderDefinesExactlyThePinnedCodes)
{
    // The build has to define MIRVA_HEADER_FILE as the header's path. The assertion stops at an
    // unreadable file, which would otherwise show up as a header without any codes.
    std::ifstream header(MIRVA_HEADER_FILE);
    ASSERT_TRUE(header) << MIRVA_HEADER_FILE;
    std::stringstream text;
    text << header.rdbuf();
    const std::string content = text.str();
    // Matches a name, an equals sign and a decimal number, giving for example "MV_E_NO_EVENT" and
    // "-8" as its two groups. A code whose number is left implicit does not match and would be
    // reported as missing from the header, so numbers must be written out there.
    const std::regex definition(R"(\b(MV_OK|MV_E_[A-Z0-9_]+|MV_ERR_[A-Z0-9_]+)\s*=\s*(-?[0-9]+))");
    std::map<std::string, long> inHeader;
    // The iterator refers to the text it searches, so content has to be a named string that
    // outlives the loop. A default-built iterator marks the end.
    for (auto it = std::sregex_iterator(content.begin(), content.end(), definition); it != std::sregex_iterator();
         ++it) {
        inHeader.emplace((*it)[1].str(), std::stol((*it)[2].str()));
    }
    std::map<std::string, long> pinned;
    for (const auto& code : kPinned) {
        // Uses the literal number, not the compiled value, so the header's text is compared with
        // the table itself.
        pinned.emplace(code.name, code.number);
    }
    // Maps are sorted by name, so order plays no part; a missing name, an extra one or a different
    // number each makes them unequal.
    EXPECT_EQ(inHeader, pinned);
}

}  // namespace
}  // namespace mirva::test
