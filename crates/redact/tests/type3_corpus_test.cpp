// Type 3 clean-up on a real file: after one word is redacted, the font keeps exactly the glyph
// procedures the page still shows, peers accept the file, and the page renders the same as the
// redacted page before the clean-up.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_redact/type3.hpp"
#include "quorvant_testkit/corpus.hpp"

namespace type3_corpus_test {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_redact::Area;
using redact_test::Doc;
namespace interp = quorvant_redact::interp;
namespace type3 = quorvant_redact::type3;
namespace tk = quorvant_testkit;

bool tools() {
    return tk::corpus_available() && tk::tool_exists("pdftotext") && tk::tool_exists("qpdf") &&
           tk::tool_exists("pdftoppm");
}

// The apply pass on one page, stored as the pipeline stores it: changed pieces as new
// FlateDecode streams.
void redact_page(Doc& doc, std::size_t index, const std::vector<Area>& marks) {
    const auto pages = quorvant_model::pages(doc);
    const auto& page = pages.at(index);
    quorvant_cos::budget::DecodeBudget budget;
    auto content = quorvant_redact::page_streams_within(doc, page.dict, index, budget);
    ASSERT_TRUE(content);
    const Object* res = page.dict.get("Resources");
    const Dict resources = res ? quorvant_redact::dict_copy_of(doc, *res).value_or(Dict{}) : Dict{};
    quorvant_redact::RedactReport stats;
    interp::Scope scope(marks, stats, budget, false);
    const auto out = interp::process(doc, scope, content->bytes, resources);
    ASSERT_FALSE(out.unreadable);
    ASSERT_GT(stats.glyphs_removed, 0U);
    quorvant_cos::Array entries;
    for (std::size_t i = 0; i < content->entries.size(); ++i) {
        if (i < out.contents.size() && out.contents[i])
            entries.push_back(
                Object(doc.add(Object(quorvant_cos::Stream::flate(Dict{}, *out.contents[i])))));
        else
            entries.push_back(content->entries[i]);
    }
    ASSERT_TRUE(doc.update_dict(page.id.num, page.id.generation,
                                [&](Dict& d) { d.set("Contents", Object(entries)); }));
}

// The glyph names of the /CharProcs that qpdf shows for the object.
std::string char_procs_shown(const std::string& path, std::uint32_t num) {
    const auto r = tk::run_tool({"qpdf", "--show-object=" + std::to_string(num), path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto at = r.out.find("/CharProcs <<");
    if (at == std::string::npos) return "";
    return r.out.substr(at, r.out.find(">>", at) - at);
}

std::string rendered(const std::string& path, const tk::TempDir& dir, const std::string& stem) {
    const auto prefix = dir.file(stem);
    const auto r = tk::run_tool({"pdftoppm", "-r", "72", "-singlefile", path, prefix});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return tk::read_file(prefix + ".ppm");
}

std::uint32_t type3_font_of_page(const Doc& doc) {
    const auto pages = quorvant_model::pages(doc);
    const Dict resources = type3::res_dict(doc, pages.at(0).dict, "Resources");
    const Dict fonts = type3::res_dict(doc, resources, "Font");
    for (const auto& [name, value] : fonts)
        if (type3::is_type3(doc, value)) return value.as_ref()->num;
    return 0;
}

TEST(Type3Corpus, RedactedWordLeavesNoGlyphProceduresBehind) {
    if (!tools()) GTEST_SKIP() << "corpus or peer tools missing";
    const std::string path = (tk::corpus_dir() / "pdfjs/issue12705.pdf").string();
    Doc doc = redact_test::open_bytes(redact_test::read(path));
    const auto pages = quorvant_model::pages(doc);
    const auto crop = pages.at(0).crop(doc);
    // pdftotext's box of the word "מחלקה" (printed in visual order), in user space, a little
    // smaller so the neighbouring colon stays.
    const double top = crop.y1;
    const Area mark{197.432 + 1, top - 32.548 + 1, 244.374 - 1, top - 23.084 - 1};
    redact_page(doc, 0, {mark});
    if (HasFatalFailure()) return;

    tk::TempDir dir;
    const auto redacted = dir.file("redacted.pdf");
    tk::write_file(redacted, redact_test::written(doc));
    ASSERT_TRUE(type3::unlink_type3(doc).has_value());
    const auto cleaned = dir.file("cleaned.pdf");
    tk::write_file(cleaned, redact_test::written(doc));

    const auto check = tk::run_tool({"qpdf", "--check", cleaned});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    Doc reread = redact_test::open_bytes(tk::read_file(cleaned));
    const auto font = type3_font_of_page(reread);
    ASSERT_NE(font, 0U);
    const auto procs = char_procs_shown(cleaned, font);
    // The letters of the redacted word appear nowhere else on the page; the letters, digits and
    // colon of the other words do.
    for (const char* gone : {"/iSQP05D4 ", "/iSQP05E7 ", "/iSQP05DC ", "/iSQP05D7 ", "/iSQP05DE "})
        EXPECT_EQ(procs.find(gone), std::string::npos) << gone;
    for (const char* kept : {"/iSQP05D0 ", "/iSQP05D2 ", "/iSQP05E3 ", "/iSQP0030 ", "/iSQP0031 ",
                             "/iSQP003A ", "/iSQP05D3 ", "/iSQP05D1 ", "/iSQP05D5 ", "/iSQP05E2 "})
        EXPECT_NE(procs.find(kept), std::string::npos) << kept;
    EXPECT_LT(std::count(procs.begin(), procs.end(), '/'), 20) << procs;

    // Nothing the page still shows changed: the clean-up renders exactly as the redacted page.
    EXPECT_EQ(rendered(cleaned, dir, "cleaned"), rendered(redacted, dir, "redacted"));
    const auto text = tk::run_tool({"pdftotext", cleaned, "-"});
    EXPECT_EQ(text.out.find("מחלקה"), std::string::npos);
    EXPECT_NE(text.out.find("01001"), std::string::npos);
}

TEST(Type3Corpus, UnredactedFileLosesOnlyUnusedGlyphsAndRendersTheSame) {
    if (!tools()) GTEST_SKIP() << "corpus or peer tools missing";
    for (const char* rel : {"pdfjs/issue12705.pdf", "pdfjs/Type3WordSpacing.pdf"}) {
        SCOPED_TRACE(rel);
        const std::string path = (tk::corpus_dir() / rel).string();
        Doc doc = redact_test::open_bytes(redact_test::read(path));
        ASSERT_TRUE(type3::unlink_type3(doc).has_value());
        tk::TempDir dir;
        const auto cleaned = dir.file("cleaned.pdf");
        tk::write_file(cleaned, redact_test::written(doc));
        const auto check = tk::run_tool({"qpdf", "--check", cleaned});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        EXPECT_EQ(rendered(cleaned, dir, "cleaned"), rendered(path, dir, "original"));
        EXPECT_EQ(tk::run_tool({"pdftotext", cleaned, "-"}).out,
                  tk::run_tool({"pdftotext", path, "-"}).out);
    }
}

}  // namespace

}  // namespace type3_corpus_test
