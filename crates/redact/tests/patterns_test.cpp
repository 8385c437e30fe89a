// The search patterns: one table of texts per recogniser, the shared pieces and the word list.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quorvant_redact/patterns.hpp"

namespace patterns_test {

namespace {

namespace p = quorvant_redact::patterns;

struct Row {
    const char* text;  // UTF-8
    std::size_t at;    // character index asked about
    bool matched;
    std::size_t length;  // characters; only when matched
};

void check(p::Recogniser find, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::u32string text = p::decode(row.text);
        ASSERT_LT(row.at, text.size());
        const p::Match m = find(text, row.at);
        EXPECT_EQ(m.matched, row.matched);
        if (row.matched) {
            EXPECT_EQ(m.length, row.length);
        }
    }
}

// Every match a recogniser finds in `text` walking it as the search does, as UTF-8.
std::vector<std::string> all_of(p::Recogniser find, const char* utf8) {
    const std::u32string text = p::decode(utf8);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const p::Match m = find(text, i);
        if (m.matched && m.length > 0) {
            out.push_back(p::encode(std::u32string_view(text).substr(i, m.length)));
            i += m.length;
        } else {
            ++i;
        }
    }
    return out;
}

TEST(Patterns, Phone) {
    check(&p::phone, {
        {"555-123-4567", 0, true, 12},
        {"5551234567", 0, false, 0},         // no separator and no label
        {"Tel: 5551234567", 5, true, 10},    // the label stands for the separators
        {"TEL.5551234567", 4, true, 10},
        {"+1 555 123 4567", 0, true, 15},
        {"+15551234567", 0, false, 0},
        {"Mobile: +15551234567", 8, true, 12},
        {"0123 456789", 0, true, 11},        // a leading 0 and ten digits
        {"012345", 0, false, 0},
        {"Tel. +39 06/1234567", 5, true, 14},
        {"+39 06/1234567", 0, false, 0},     // "+" with "/" needs the label
        {"ab555-1234", 2, false, 0},         // right after a letter
        {"1 555-123-4567", 2, false, 0},     // a digit before the separators
        {"+555-123-4567", 1, false, 0},      // right after "+"
        {"555-123-4567 8", 0, true, 14},     // a spaced digit joins the run
        {"555-123-4567. 8", 0, false, 0},    // the number goes on past the run
        {"(555) 123-4567", 0, true, 14},     // a leading "(" counts
        {"555-123-4567.", 0, true, 12},      // trailing separators are not part of it
        {"06/1234567", 0, true, 10},         // a slash after a leading 0
        {"05/03/2024", 0, false, 0},         // two slashes
        {"555-1234", 0, false, 0},           // seven digits without a leading 0
        {"Fax 030 1234567", 4, true, 11},
        {"xtel: 5551234567", 6, false, 0},   // the letters before the label make it another word
        {"Tel      5551234567", 9, false, 0},  // five spaces: too far from the label
    });
}

TEST(Patterns, Labels) {
    struct L {
        const char* text;
        bool labelled;
    };
    const std::vector<L> rows = {
        {"Tel: 1", true},        {"tél. 1", true},           {"Téléphone: 1", true},
        {"HANDY 1", true},       {"Móvil\u00A01", true},     {"cellphone 1", true},
        {"Tel1", false},         {"Tel 1", true},            {" 1", false},
        {"Phones: 1", false},    {"(fax) 1", false},         {"Telephone....: 1", false},
        {"x.Tel: 1", true},      {"2Tel: 1", false},         {"TELEFONO 1", true},
    };
    for (const L& row : rows) {
        SCOPED_TRACE(row.text);
        const std::u32string text = p::decode(row.text);
        EXPECT_EQ(p::labelled(text, text.size() - 1), row.labelled);
    }
}

TEST(Patterns, CreditCard) {
    check(&p::credit_card, {
        {"4111 1111 1111 1111", 0, true, 19},
        {"4111 1111 1111 1112", 0, false, 0},
        {"4111111111111111", 0, true, 16},
        {"4111-1111-1111-1111", 0, true, 19},
        {"4111111111111111 12", 0, true, 16},  // the shorter candidate ends at the space
        {"4111111111111111-123456", 0, false, 0},
        {"x4111111111111111", 1, true, 16},
        {"94111111111111111", 1, false, 0},   // inside a longer number
        {"4111111111111111 1234 5678 9012 3456", 0, false, 0},  // more digits follow the run
        {"4222222222222", 0, true, 13},
        {"411111111111", 0, false, 0},        // twelve digits
    });
}

TEST(Patterns, SocialSecurity) {
    check(&p::ssn, {
        {"123-45-6789", 0, true, 11},
        {"123 45 6789", 0, true, 11},
        {"123-45 6789", 0, true, 11},
        {"000-12-3456", 0, false, 0},
        {"666-12-3456", 0, false, 0},
        {"900-12-3456", 0, false, 0},
        {"123-45-67890", 0, false, 0},
        {"1123-45-6789", 1, false, 0},
        {"123-45-678", 0, false, 0},
        {"123--45-6789", 0, false, 0},
    });
}

TEST(Patterns, Date) {
    check(&p::date, {
        {"05/03/2024", 0, true, 10},
        {"5.3.24", 0, true, 6},
        {"2024-03-05", 0, true, 10},
        {"5 March 2024", 0, true, 12},
        {"5. März 2024", 0, true, 12},
        {"March 5, 2024", 0, true, 13},
        {"Mar. 5 2024", 0, true, 11},
        {"14 Şubat 2024", 0, true, 13},
        {"31/31/99", 0, true, 8},          // values are not checked
        {"1 MAYIS 2024", 0, true, 12},
        {"2 août 2024", 0, true, 11},
        {"3 dicembre 2024", 0, true, 15},
        {"5/3/20245", 0, false, 0},
        {"5/3-2024", 0, false, 0},
        {"123/4/2024", 0, false, 0},
        {"5March 2024", 0, false, 0},
        {"Sept 5, 2024", 0, false, 0},
        {"x5/3/2024", 1, false, 0},
        {"2024/3/5", 0, true, 8},
        {"2024/3/555", 0, false, 0},
        {"March 123, 2024", 0, false, 0},
        {"March 5, 20245", 0, false, 0},
    });
}

TEST(Patterns, Month) {
    check(&p::month, {
        {"MAYIS", 0, true, 5},
        {"Mayis", 0, true, 5},
        {"mayıs", 0, true, 5},
        {"May", 0, true, 3},
        {"Şubat", 0, true, 5},
        {"ŞUB.", 0, true, 4},
        {"ağustos", 0, true, 7},
        {"Ağu", 0, true, 3},
        {"Eylül", 0, true, 5},
        {"März", 0, true, 4},
        {"Dezember", 0, true, 8},
        {"Oktober", 0, true, 7},
        {"Juni", 0, true, 4},
        {"Juillet", 0, true, 7},
        {"septembre", 0, true, 9},  // the longest full name wins over "september"
        {"Sep.", 0, true, 4},
        {"Sept", 0, false, 0},      // an abbreviation must not run on into letters
        {"xmarch", 1, false, 0},
        {"Marchant", 0, false, 0},
    });
}

TEST(Patterns, Email) {
    check(&p::email, {
        {"jane.doe@example.org", 0, true, 20},
        {"mail jane.doe@example.org.", 5, true, 20},
        {"a@b.cd", 0, true, 6},
        {"jane@localhost", 0, false, 0},     // no dot in the domain
        {"jane@example.c", 0, false, 0},     // one-letter last label
        {"jane@example.c0m", 0, false, 0},   // a digit in the last label
        {"x.jane@example.org", 2, false, 0}, // inside a local part
        {"...@example.org", 0, false, 0},    // no address character before "@"
        {"jane.doe", 0, false, 0},
        {"j_d+tag@mail-host.example.com", 0, true, 29},
        {"名前@example.org", 0, false, 0},   // ideographs are no address characters
    });
    EXPECT_THAT(all_of(&p::email, "to jane.doe@example.org, bob@x.io and c@d"),
                testing::ElementsAre("jane.doe@example.org", "bob@x.io"));
}

TEST(Patterns, WholeSentence) {
    const char* sentence =
        "Call 555-123-4567 or mail jane.doe@example.org, card 4111 1111 1111 1111, SSN "
        "123-45-6789, on 5 March 2024.";
    EXPECT_THAT(all_of(&p::phone, sentence), testing::ElementsAre("555-123-4567"));
    EXPECT_THAT(all_of(&p::email, sentence), testing::ElementsAre("jane.doe@example.org"));
    EXPECT_THAT(all_of(&p::credit_card, sentence), testing::ElementsAre("4111 1111 1111 1111"));
    EXPECT_THAT(all_of(&p::ssn, sentence), testing::ElementsAre("123-45-6789"));
    EXPECT_THAT(all_of(&p::date, sentence), testing::ElementsAre("5 March 2024"));
}

TEST(Patterns, SharedPieces) {
    const std::u32string t = p::decode("12-34 (5)/6 7");
    EXPECT_EQ(p::digit_run(t, 0, U" -.()/", 28), (p::Run{8, 5}));  // "/" after ")" ends it
    EXPECT_EQ(p::digit_run(t, 0, U" -", 29), (p::Run{5, 4}));  // "(" is not listed here
    EXPECT_EQ(p::digit_run(t, 0, U" -.()/", 4), (p::Run{4, 3}));  // cut at the limit
    const std::u32string slash = p::decode("/12 3/ 4");
    EXPECT_EQ(p::digit_run(slash, 0, U"/ ", 28).digits, 0u);  // "/" at index 0 ends the run
    EXPECT_EQ(p::digit_run(slash, 1, U"/ ", 28), (p::Run{5, 3}));
    EXPECT_TRUE(p::run_continues(p::decode("1 - (2"), 0));
    EXPECT_FALSE(p::run_continues(p::decode("1 - x2"), 0));
    EXPECT_FALSE(p::run_continues(p::decode("1"), 0));
    EXPECT_EQ(p::word_at(p::decode("İSTANBUL"), 0, "istanbul"), (p::Match{true, 8}));
    EXPECT_EQ(p::word_at(p::decode("ISTANBUL"), 0, "ıstanbul"), (p::Match{true, 8}));
    EXPECT_FALSE(p::word_at(p::decode("mayor"), 0, "may").matched);
    EXPECT_TRUE(p::word_at(p::decode("may5"), 0, "may").matched);
    EXPECT_FALSE(p::word_at(p::decode("ma"), 0, "may").matched);
    for (char32_t c : {U'a', U'Z', U'7', U'é', U'ж', U'٣'}) EXPECT_TRUE(p::address_char(c)) << +c;
    for (char32_t c : {U'.', U'@', U' ', U'ก', U'字', U'한', U'Ａ', char32_t{0x20001}})
        EXPECT_FALSE(p::address_char(c)) << +c;
}

TEST(Patterns, WordList) {
    std::string many;
    for (int i = 0; i < 1500; ++i) many += "word" + std::to_string(i) + "\n";
    const auto first = p::word_list(many);
    ASSERT_EQ(first.size(), 1000u);
    EXPECT_EQ(first.front(), "word0");
    EXPECT_EQ(first.back(), "word999");
    EXPECT_THAT(p::word_list("Alpha\r\n  alpha \t\nALPHA\n\nAlpha\n\u3000\u00A0\n"),
                testing::ElementsAre("Alpha", "alpha", "ALPHA"));
    const std::string long_line(300, 'x');
    const auto cut = p::word_list(long_line);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].size(), 256u);
    EXPECT_EQ(p::word_list(std::string(300, 'x') + "\n" + std::string(256, 'x')).size(), 1u);
    EXPECT_THAT(p::word_list("é\r"), testing::ElementsAre("é"));  // white space trimmed
    EXPECT_TRUE(p::word_list("").empty());
    EXPECT_TRUE(p::word_list("\n \n\t\n").empty());
    EXPECT_THAT(p::word_list("cat\ncat food\n"), testing::ElementsAre("cat", "cat food"));
}

}  // namespace

}  // namespace patterns_test
