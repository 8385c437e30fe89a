// The CJK break rule between two characters.

#include "quorvant_edit/linebreak.hpp"

#include <gtest/gtest.h>

namespace linebreak_test {

namespace {

// A break is allowed when at least one of the two characters is CJK, the first isn't one that must
// stay with what follows and the second isn't one that must stay with what precedes. The order of
// the pair matters: an opening parenthesis forbids a break after it, yet 0xFF08 may be split from
// the ideograph before it.
TEST(LineBreak, Between) {
    const struct {
        const char* what;
        char32_t a, b;
        bool may;
    } cases[] = {
        {"before an ideographic full stop", 0x4E2D, 0x3002, false},
        {"after an opening corner bracket", 0x300C, 0x4E2D, false},
        {"two Latin letters", U'a', U'b', false},
        {"two ideographs", 0x4E2D, 0x6587, true},
        {"a Latin letter then an ideograph", U'a', 0x4E2D, true},
        {"an ideograph then a Latin letter", 0x4E2D, U'a', true},
        {"before a small katakana", 0x30AB, 0x30C3, false},
        {"before a small katakana extension", 0x4E2D, 0x31F5, false},
        {"before a prolonged sound mark", 0x30AB, 0x30FC, false},
        {"before an ASCII comma", 0x4E2D, U',', false},
        {"before a fullwidth closing parenthesis", 0x4E2D, 0xFF09, false},
        {"after a fullwidth yen sign", 0xFFE5, 0x4E2D, false},
        {"after a euro sign", 0x20AC, 0x4E2D, false},
        {"after an ASCII opening parenthesis", U'(', 0x4E2D, false},
        {"before a fullwidth opening parenthesis", 0x4E2D, 0xFF08, true},
        {"hiragana", 0x3042, 0x3044, true},
        {"a supplementary ideograph", 0x20000, 0x4E2D, true},
        {"neither CJK, both listed", U'(', U')', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two Latin letters give false for want of a CJK character, so false doesn't by itself
        // mean that one of the two forbids a break.
        EXPECT_EQ(quorvant_edit::linebreak::between(c.a, c.b), c.may);
    }
}

} // namespace

}  // namespace linebreak_test
