// Validation sentences rendered in English and through a translator.

#include "quorvant_sign/pdf/types.hpp"

#include <gtest/gtest.h>

namespace detail_test {

namespace {

using quorvant_sign::pdf::types::Detail;
using quorvant_sign::pdf::types::DetailArgument;

TEST(Detail, Said) {
    // Stands in for a real translator. A string it does not know comes back unchanged, and "pair
    // {}" deliberately has one place where a pair needs two.
    const auto german = [](std::string_view s) -> std::string {
        if (s == "form fill") return "Formular";
        if (s == "comment") return "Kommentar";
        if (s == "A {} B {} C") return "X {} Y {} Z";
        if (s == "pair {}") return "nur {}";
        if (s == "changes: {}") return "Anderungen: {}";
        return std::string(s);
    };
    struct Row {
        const char* what;
        Detail detail;
        std::string english, translated;
    };
    // The sentence is translated before its places are filled. Phrases are translated one by one
    // and joined with commas, while a message stays as it is even when the translator knows it, as
    // "form fill" shows. Plain text keeps its braces. A pair that finds fewer than two places
    // fills none, so neither 1 nor 2 appears.
    const std::vector<Row> rows = {
        {"plain", Detail::plain("No {} here."), "No {} here.", "No {} here."},
        {"phrases, each translated",
         Detail::of("changes: {}", DetailArgument::of_phrases({"form fill", "comment"})),
         "changes: form fill, comment", "Anderungen: Formular, Kommentar"},
        {"a message verbatim", Detail::of("changes: {}", DetailArgument::message("form fill")),
         "changes: form fill", "Anderungen: form fill"},
        {"a value fills the first place only", Detail::of("{} and {}", DetailArgument::value("1")),
         "1 and {}", "1 and {}"},
        {"a pair", Detail::of("A {} B {} C", DetailArgument::pair("1", "2")), "A 1 B 2 C",
         "X 1 Y 2 Z"},
        {"a translation with one place shows unchanged",
         Detail::of("pair {}", DetailArgument::pair("1", "2")), "pair {}", "nur {}"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.detail.english, row.english);
        // The stored English and the English rendered on demand must not drift apart.
        EXPECT_EQ(row.detail.said(quorvant_sign::pdf::types::in_english), row.english);
        EXPECT_EQ(row.detail.said(german), row.translated);
    }
}

} // namespace

}  // namespace detail_test
