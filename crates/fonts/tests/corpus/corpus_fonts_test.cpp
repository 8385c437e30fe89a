// Every font dictionary of the corpus: reading never fails, and every shown code whose text is
// one character that no other shown code has encodes back to exactly that code.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "quorvant_fonts/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace corpus_fonts_test {

namespace {

using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;
using quorvant_fonts::pdf::Metrics;
namespace tk = quorvant_testkit;

// Keeps a font with huge ranges from dominating the run; above this count the font is left out of
// the round trip.
constexpr std::size_t kMaxCodes = 70000;

// The codes that have any text, or nothing when there are too many to walk.
std::optional<std::set<std::uint32_t>> codes_with_text(const Metrics& m) {
    // A set, because the same code may come from several of the three sources below.
    std::set<std::uint32_t> codes;
    for (const auto& [code, e] : m.unicode.explicit_map)
        codes.insert(code);
    for (const auto& [code, t] : m.unicode.encoding_texts)
        codes.insert(code);
    for (const auto& r : m.unicode.ranges) {
        // An inverted range holds no codes.
        if (r.hi < r.lo) continue;
        // The counter is 64 bits wide: with hi at 0xFFFFFFFF a 32-bit one would wrap to 0 and the
        // loop would not end.
        for (std::uint64_t c = r.lo; c <= r.hi; ++c) {
            codes.insert(static_cast<std::uint32_t>(c));
            // Checked inside the loop, so a range over the whole 32-bit space stops soon after the
            // limit instead of running billions of steps.
            if (codes.size() > kMaxCodes) return std::nullopt;
        }
    }
    // The two maps can pass the limit by themselves, with no range to trigger the check above.
    if (codes.size() > kMaxCodes) return std::nullopt;
    return codes;
}

} // namespace

TEST(CorpusFonts, ShownCodesRoundTrip) {
    QV_REQUIRE_CORPUS();
    std::size_t fonts = 0;
    std::size_t checked = 0;
    for (const auto& f : tk::corpus_files()) {
        if (f.has_feature("enc:")) continue;
        const std::string bytes = tk::read_file(f.path.string());
        auto doc = Document::open_as(
            std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
            Credentials{}, Document::kMaxDecodeLimit);
        // Files that don't open are passed over; this test is about fonts, not about opening
        // documents.
        if (!doc) continue;
        SCOPED_TRACE(f.rel);
        const auto numbers = doc->object_numbers();
        // The cap bounds the time spent on files with very many objects.
        for (std::size_t i = 0; i < numbers.size() && i < 20000; ++i) {
            const auto obj = doc->get(numbers[i]);
            const auto* d = obj ? obj->as_dict() : nullptr;
            if (!d || d->name("Type") != "Font") continue;
            const auto sub = d->name("Subtype");
            // CIDFont dictionaries are descendants of a Type0 font, whose own dictionary has the
            // encoding from codes to CIDs, so the parent is the one to read.
            if (!sub || sub->starts_with("CIDFont")) continue;
            const Metrics m = Metrics::from_dict(*doc, *d);
            ++fonts;
            const auto codes = codes_with_text(m);
            if (!codes) continue;
            // Two passes are needed: the number of codes sharing a text is known only after the
            // first, and the second checks the texts counted once.
            std::map<std::string, int> shown;
            std::vector<std::pair<std::uint32_t, std::string>> candidates;
            for (const std::uint32_t code : *codes) {
                const auto t = m.unicode.text(code);
                if (!t) continue;
                const char32_t c = quorvant_fonts::detail::single_char(*t);
                // Ligature texts of several characters and codes the font doesn't show are left
                // out, since encoding isn't expected to return them.
                if (c == quorvant_fonts::detail::kNoChar || !m.shows(code, c)) continue;
                ++shown[*t];
                candidates.emplace_back(code, *t);
            }
            // Codes are 32-bit values, so a length outside 1 to 4 bytes can't be written from one.
            const std::size_t n = std::clamp<std::size_t>(m.code_bytes, 1, 4);
            for (const auto& [code, t] : candidates) {
                // With two codes for one text, either would be a correct answer.
                if (shown[t] != 1) continue;
                // The expected bytes go from high to low: code 0x41 in a two-byte font is 00 41.
                // Testing k before decrementing lets the unsigned counter end at 0.
                std::string want;
                for (std::size_t k = n; k-- > 0;)
                    want.push_back(static_cast<char>((code >> (8 * k)) & 0xFF));
                EXPECT_EQ(m.encode(t), want) << "font " << m.name << " code " << code;
                ++checked;
            }
        }
    }
    std::printf("fonts read: %zu, codes round-tripped: %zu\n", fonts, checked);
    // Guards against a run that passes because nothing was checked.
    EXPECT_GT(checked, 1000u);
}

// A subset keeps the encoding of every letter but only the glyphs its document used: a letter
// counts as shown exactly when the program has its glyph, which the producer lists in the
// descriptor's /CharSet (Type 1 programs of pdfTeX, CFF programs of other producers).
TEST(CorpusFonts, SubsetShowsOnlyTheLettersItKept) {
    QV_REQUIRE_CORPUS();
    std::size_t fonts = 0;
    std::size_t refused = 0;
    for (const char* rel : {"pdfjs/tracemonkey.pdf", "pdfjs/freeculture.pdf",
                            "pdfjs/annotation-text-widget.pdf", "pdfjs/prefilled_f1040.pdf"}) {
        SCOPED_TRACE(rel);
        const std::string bytes = tk::read_file((tk::corpus_dir() / rel).string());
        auto doc = Document::open_as(
            std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
            Credentials{}, Document::kMaxDecodeLimit);
        // These files are named one by one, so failing to open one is an error here.
        ASSERT_TRUE(doc.has_value());
        for (const auto number : doc->object_numbers()) {
            const auto obj = doc->get(number);
            const auto* d = obj ? obj->as_dict() : nullptr;
            if (!d || d->name("Type") != "Font" || d->name("Subtype") != "Type1") continue;
            const auto desc_ref = d->reference("FontDescriptor");
            const auto desc = desc_ref ? doc->get(desc_ref->num) : nullptr;
            const auto* dd = desc ? desc->as_dict() : nullptr;
            const auto* charset = dd && dd->get("CharSet") ? dd->get("CharSet")->as_string() : nullptr;
            if (charset == nullptr) continue;
            // The list reads like /A/B/space. The added slash lets the last name be found too, and
            // searching for "/A/" keeps A from matching /Aacute.
            const std::string names = charset->to_text() + "/";
            const Metrics m = Metrics::from_dict(*doc, *d);
            // A full font makes no statement about dropped letters.
            if (!m.subset) continue;
            ++fonts;
            SCOPED_TRACE(m.name);
            for (char c = 'A'; c <= 'z'; ++c) {
                // Skips the six ASCII characters between Z and a.
                if (c > 'Z' && c < 'a') continue;
                const std::string letter(1, c);
                const bool kept = names.find("/" + letter + "/") != std::string::npos;
                // Mapped: a code of the encoding with a width in the font's /Widths.
                const bool mapped = std::any_of(
                    m.unicode.encoding_texts.begin(), m.unicode.encoding_texts.end(),
                    [&](const auto& e) {
                        // The index into /Widths counts from the first character: code 65 with a
                        // first character of 32 is entry 33. For a smaller code the subtraction
                        // wraps, so the comparison with first_char comes before the index is used.
                        const std::uint64_t at = std::uint64_t{e.first} - m.first_char;
                        return e.second == letter && e.first >= m.first_char &&
                               at < m.widths.size() && m.widths[at] > 0;
                    });
                const bool shown = m.encode(letter).has_value();
                // A dropped letter must be refused even if the encoding still names it. A kept
                // letter must be shown if it is also mapped; kept but unmapped, it may go either
                // way.
                if (!kept) {
                    EXPECT_FALSE(shown) << letter;
                    // Counts the cases that matter: letters an encoding lookup alone would have
                    // accepted.
                    refused += mapped ? 1 : 0;
                } else if (mapped) {
                    EXPECT_TRUE(shown) << letter;
                }
            }
        }
    }
    std::printf("subset fonts: %zu, letters mapped but dropped: %zu\n", fonts, refused);
    // Both minimums make sure the loop met real subsets and real dropped letters, since the checks
    // above pass trivially without them.
    EXPECT_GT(fonts, 10u);
    EXPECT_GT(refused, 100u);
}

}  // namespace corpus_fonts_test
