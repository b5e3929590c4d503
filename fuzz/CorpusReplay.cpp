// Runs every committed corpus input of one fuzz target through its entry
// function, so an input that once crashed it is checked on every build.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(TW_FUZZ_TARGET, ReplaysEveryCorpusInput)
{
    // TW_FUZZ_INPUTS (a file or a folder) replays a finding instead.
    const char* chosen = std::getenv("TW_FUZZ_INPUTS");
    const std::filesystem::path corpus = chosen && *chosen ? chosen : TW_FUZZ_CORPUS;
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_regular_file(corpus))
        inputs.push_back(corpus);
    else if (std::filesystem::is_directory(corpus)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
        }
    }
    ASSERT_FALSE(inputs.empty()) << "no inputs in " << corpus;

    // The empty input is every target's first case under the fuzzer too.
    EXPECT_EQ(LLVMFuzzerTestOneInput(nullptr, 0), 0);
    for (const auto& path : inputs) {
        SCOPED_TRACE(path.string());
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file) << "cannot read the input";
        std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // A copy of exactly the input's size, so the sanitizers see a read past it.
        std::vector<uint8_t> data(bytes.begin(), bytes.end());
        int result = LLVMFuzzerTestOneInput(data.data(), data.size());
        // -1 is libFuzzer's "do not keep this input", not a failure.
        EXPECT_TRUE(result == 0 || result == -1);
    }
}
