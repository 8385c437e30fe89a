/*
 * Checks the page-label number formatters `alpha` and `roman` against tables of number, byte limit
 * and wanted text. Both tests run the same loop, which puts the number and the limit in the
 * failure trace. The rows sit on the edges: zero, the step to a longer label, the exact limit and
 * one past it, and the 1024-byte cap that applies under any limit.
 */
#include "quorvant_cos/page_labels.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace page_labels_test {

namespace {

using quorvant_cos::page_labels::alpha;
using quorvant_cos::page_labels::roman;

// `want` is empty when the label needs more than `limit` bytes or more than the cap; no shortened
// label is accepted.
struct Case {
    std::uint64_t n;
    std::uint64_t limit;
    std::optional<std::string> want;
};

constexpr std::uint64_t kBig = std::numeric_limits<std::uint64_t>::max();

TEST(PageLabels, Alpha) {
    // Letters repeat: 27 is one past z and gives "aa", so 26 * 1024 fills the cap exactly.
    const std::vector<Case> cases = {
        {0, 10, "a"},
        {1, 10, "a"},
        {2, 10, "b"},
        {26, 10, "z"},
        {27, 10, "aa"},
        {52, 10, "zz"},
        {53, 10, "aaa"},
        {26 * 1024, 1024, std::string(1024, 'z')},
        {26 * 1024, kBig, std::string(1024, 'z')}, // the fixed cap holds over a larger limit
        {26 * 1024 + 1, kBig, std::nullopt},
        {27, 1, std::nullopt},
        {26, 1, "z"},
        {1, 0, std::nullopt},
        {kBig, kBig, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "n=" << c.n << " limit=" << c.limit);
        EXPECT_EQ(alpha(c.n, c.limit), c.want);
    }
}

TEST(PageLabels, Roman) {
    const std::vector<Case> cases = {
        {0, 10, ""},
        {0, 0, ""},
        {1, 10, "i"},
        {4, 10, "iv"},
        {9, 10, "ix"},
        {14, 10, "xiv"},
        {40, 10, "xl"},
        {90, 10, "xc"},
        {400, 10, "cd"},
        {1994, 10, "mcmxciv"},
        {3999, 100, "mmmcmxcix"},
        {4000, 10, "mmmm"},
        {1'024'000, 1024, std::string(1024, 'm')},
        {1'024'000, kBig, std::string(1024, 'm')},
        {1'025'000, kBig, std::nullopt},
        {1'024'001, kBig, std::nullopt}, // 1024 m's fit, the trailing i does not
        {1, 0, std::nullopt},
        {3999, 9, "mmmcmxcix"},
        {3999, 8, std::nullopt}, // 9 bytes needed
        {kBig, kBig, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "n=" << c.n << " limit=" << c.limit);
        EXPECT_EQ(roman(c.n, c.limit), c.want);
    }
}

} // namespace

}  // namespace page_labels_test
