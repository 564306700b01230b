// The fuzz targets' seed files must reach the code behind the framing:
// a seed the frame reader refuses (a stray byte, a wrong length) only
// exercises the length check, and the fuzzer's coverage collapses with it.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <csta/codec.hpp>
#include <csta/framing.hpp>

namespace mv::csta::test {
namespace {

namespace fs = std::filesystem;

enum class SeedForm {
    document,           // one XML document, no frame header
    frames,             // frames as they come off the wire
    controlThenFrames,  // one control byte for the target, then frames
};

struct Corpus {
    const char* name;
    SeedForm form;
    bool cstaDocuments;  // every document is CSTA XML the codec reads
};

// One row per fuzz target with a seed folder.
constexpr Corpus kCorpora[] = {
    {"csta_xml", SeedForm::document, true},
    {"csta_frame", SeedForm::controlThenFrames, true},
    {"mirva_records", SeedForm::frames, true},
    {"halvern_request", SeedForm::controlThenFrames, false},  // also the switch's admin requests
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Well-formed XML in UTF-8: whatever the codec then says of the message,
// the seed got past the reader.
void expectReadable(std::string_view document, const fs::path& seed)
{
    const auto decoded = decode(document);
    if (decoded.ok()) {
        return;
    }
    const CodecErrc code = decoded.error().code;
    EXPECT_NE(code, CodecErrc::malformedXml) << seed << ": " << decoded.error().description;
    EXPECT_NE(code, CodecErrc::invalidUtf8) << seed << ": " << decoded.error().description;
    EXPECT_NE(code, CodecErrc::unsupportedEncoding) << seed << ": " << decoded.error().description;
}

class FuzzSeeds : public ::testing::TestWithParam<Corpus> {};

TEST_P(FuzzSeeds, EverySeedIsAcceptedPastFraming)
{
    const Corpus& corpus = GetParam();
    const fs::path folder = fs::path(MV_FUZZ_CORPUS_DIR) / corpus.name;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::vector<fs::path> seeds;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            seeds.push_back(entry.path());
        }
    }
    ASSERT_FALSE(seeds.empty()) << folder;

    for (const fs::path& seed : seeds) {
        const std::string bytes = readFile(seed);
        std::string_view input = bytes;
        if (corpus.form == SeedForm::document) {
            expectReadable(input, seed);
            continue;
        }
        if (corpus.form == SeedForm::controlThenFrames) {
            ASSERT_FALSE(input.empty()) << seed;
            input.remove_prefix(1);
        }
        FrameDecoder decoder;
        std::vector<std::string> bodies;
        while (auto frame = decoder.next(input)) {
            bodies.emplace_back(frame->body.data(), frame->body.size());
        }
        EXPECT_FALSE(decoder.failed()) << seed << ": " << decoder.errorText();
        EXPECT_EQ(decoder.buffered(), 0U) << seed << ": a partial frame at the end";
        EXPECT_FALSE(bodies.empty()) << seed << ": no frame";
        if (corpus.cstaDocuments) {
            for (const std::string& body : bodies) {
                expectReadable(body, seed);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzSeeds, ::testing::ValuesIn(kCorpora),
                         [](const ::testing::TestParamInfo<Corpus>& target) { return std::string(target.param.name); });

}  // namespace
}  // namespace mv::csta::test
