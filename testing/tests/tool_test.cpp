#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace tool_test {

namespace {

namespace tk = quorvant_testkit;

// What the file holds, read a character at a time: the plain way to compare against.
std::string bytes_by_character(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReadFile, GivesEveryByteOfFilesOfAnySize) {
    tk::TempDir dir;
    std::string every_byte;
    for (int i = 0; i < 256; ++i) every_byte.push_back(static_cast<char>(i));
    std::string several_blocks;
    while (several_blocks.size() < 3 * 65536 + 17) several_blocks += every_byte;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"every byte value", every_byte},
        {"several blocks and a part", several_blocks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        tk::write_file(path, c.bytes);
        EXPECT_EQ(tk::read_file(path), c.bytes);
    }
}

TEST(ReadFile, MissingFileIsEmptyAndAnUntoldSizeIsReadToTheEnd) {
    tk::TempDir dir;
    EXPECT_EQ(tk::read_file(dir.file("missing")), "");
    // The system gives files under /proc the size 0; their text is there all the same.
    const std::string untold = tk::read_file("/proc/self/cmdline");
    EXPECT_FALSE(untold.empty());
    EXPECT_EQ(untold, bytes_by_character("/proc/self/cmdline"));
}

}  // namespace

}  // namespace tool_test
