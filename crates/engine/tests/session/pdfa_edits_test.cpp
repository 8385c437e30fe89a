// The PDF/A conversion edit through the session on real files: converted, saved as Ctrl+S saves,
// then read back by peer tools (qpdf for structure and JSON, pdfinfo and xmllint for the
// identification, lcms2 for the embedded profile, mutool for the pages) and verified again.

#include <gtest/gtest.h>

#include "quorvant_core/json.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/marks.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_preflight/convert.hpp"
#include "quorvant_preflight/icc.hpp"
#include "quorvant_preflight/verify.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace pdfa_edits_test {
namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
namespace pf = quorvant_preflight;
using StoreDoc = quorvant_cos::document::Document;
using Json = nlohmann::json;

doc_state::Bytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}
std::string corpus(const std::string& rel) { return (tk::corpus_dir() / rel).string(); }

StoreDoc reopen(const std::string& bytes) {
    auto d = StoreDoc::open_as(as_bytes(bytes), {}, StoreDoc::kMaxDecodeLimit);
    if (!d) throw std::runtime_error("does not open: " + d.error().message());
    return std::move(*d);
}

bool tools() {
    for (const char* n : {"qpdf", "pdfinfo", "xmllint", "mutool", "transicc"})
        if (!tk::tool_exists(n)) return false;
    return true;
}

struct Converted {
    Session session;
    doc_state::DocId id{};
    std::string original;

    // The bytes the open gave: a dynamic XFA form's laid out, else the original.
    std::string shown;

    explicit Converted(std::string bytes, std::optional<std::string> password = {}) : original(std::move(bytes)) {
        id = session.open("a.pdf", {}, as_bytes(original), std::move(password)).value();
        const auto& doc = *session.find(id).value();
        shown = doc.xfa_report ? std::string(doc.bytes->begin(), doc.bytes->end()) : original;
    }
    // The edit's failure as the shell shows it, or "" on success.
    std::string apply(edit::Edit e) {
        const std::string label = e.label().text;
        auto r = session.apply(id, std::move(e));
        return r ? "" : label + " failed: " + r.error().message();
    }
    std::string saved() {
        auto s = session.save_bytes(id);
        EXPECT_TRUE(s) << s.error().message();
        return s ? std::string((*s)->begin(), (*s)->end()) : std::string();
    }
};

// The PDF/A test files at the level their names give, and the pdfjs files with scripts.
std::vector<std::pair<std::string, pf::PdfaLevel>> files() {
    std::vector<std::pair<std::string, pf::PdfaLevel>> out;
    for (const auto& e : std::filesystem::directory_iterator(tk::corpus_dir() / "verapdf")) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() != ".pdf") continue;
        out.emplace_back("verapdf/" + name, name.starts_with("PDF_A-3") ? pf::PdfaLevel::A3b : pf::PdfaLevel::A2b);
    }
    std::istringstream manifest(tk::read_file(corpus("MANIFEST.tsv")));
    for (std::string line; std::getline(manifest, line);) {
        if (!line.starts_with("pdfjs/")) continue;
        std::vector<std::string> cols;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
        if (cols.size() < 9) continue;
        std::stringstream fs(cols[8]);
        for (std::string f; std::getline(fs, f, ',');)
            if (f == "js") out.emplace_back(cols[0], pf::PdfaLevel::A2b);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string xpath(const std::string& file, const std::string& local) {
    auto r = tk::run_tool({"xmllint", "--xpath",
                           "string(//*[local-name()='" + local + "' and namespace-uri()='" +
                               std::string(pf::kPdfaIdNs) + "'])",
                           file});
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
}

// Lab of one RGB colour through an input profile, as lcms2 computes it.
std::vector<double> lab(const tk::TempDir& dir, const std::string& profile, const std::string& rgb) {
    tk::write_file(dir.file("rgb.txt"), rgb + "\n");
    const auto r = tk::run_tool(
        {"sh", "-c", "transicc -n -i '" + profile + "' -o '*Lab' < '" + dir.file("rgb.txt") + "'"});
    std::istringstream in(r.out);
    std::vector<double> out;
    for (double v; in >> v;) out.push_back(v);
    return out;
}

// The object of a qpdf JSON (version 2) document by its reference text ("3 0 R").
const Json* object(const Json& objects, const std::string& ref) {
    const auto it = objects.find("obj:" + ref);
    if (it == objects.end()) return nullptr;
    if (it->contains("value")) return &it->at("value");
    if (it->contains("stream")) return &it->at("stream").at("dict");
    return nullptr;
}
const Json* resolve(const Json& objects, const Json& v) {
    if (v.is_string() && v.get<std::string>().ends_with(" R")) return object(objects, v.get<std::string>());
    return &v;
}

// Each page drawn small and grey by mutool, one string of bytes per page.
std::vector<std::string> drawn(const tk::TempDir& dir, const std::string& file, const std::string& tag) {
    const auto pattern = dir.file(tag + "-%d.pgm");
    tk::run_tool({"mutool", "draw", "-q", "-r", "24", "-c", "gray", "-o", pattern, file});
    std::vector<std::string> pages;
    for (int i = 1;; ++i) {
        const auto path = dir.file(tag + "-" + std::to_string(i) + ".pgm");
        if (!std::filesystem::exists(path)) break;
        pages.push_back(tk::read_file(path));
    }
    return pages;
}

constexpr std::string_view kRestricted = "don't allow removing the encryption, which PDF/A forbids";

TEST(PdfaEdits, ConvertedCorpusFilesPassThePeerChecks) {
    QV_REQUIRE_CORPUS();
    if (!tools()) GTEST_SKIP() << "peer tools missing";
    const auto srgb = pf::icc::srgb();
    bool lcms_checked = false;
    std::size_t converted = 0, refused = 0, drawn_alike = 0;
    for (const auto& [rel, level] : files()) {
        SCOPED_TRACE(rel);
        tk::TempDir dir;
        Converted c(tk::read_file(corpus(rel)));
        const std::string failed = c.apply(edit::SaveAsPdfA{static_cast<std::uint8_t>(level)});
        if (failed.find(kRestricted) != std::string::npos) {
            // Encrypted with restrictions and opened without the owner password.
            EXPECT_TRUE(reopen(c.original).trailer().get("Encrypt"));
            ++refused;
            continue;
        }
        EXPECT_EQ(failed, "");
        if (!failed.empty()) continue;
        ++converted;
        const std::string out = c.saved();
        const std::string path = dir.file("out.pdf");
        tk::write_file(path, out);
        tk::write_file(dir.file("in.pdf"), c.shown);

        // Clean, or warnings only where the file as given had them (conversion leaves content
        // streams as they are).
        const auto check = tk::run_tool({"qpdf", "--check", path});
        const int given = tk::run_tool({"qpdf", "--check", dir.file("in.pdf")}).exit_code;
        EXPECT_TRUE(check.exit_code == 0 || (check.exit_code == 3 && given == 3)) << check.out << check.err;

        // What is left is what conversion does not fix.
        const StoreDoc back = reopen(out);
        for (const auto& i : pf::verify(back, level)) EXPECT_FALSE(i.fixable) << i.clause << " " << i.message();

        // The identification as another XML reader finds it.
        tk::write_file(dir.file("meta.xml"), tk::run_tool({"pdfinfo", "-meta", path}).out);
        EXPECT_EQ(xpath(dir.file("meta.xml"), "part"), std::string(pf::part_digit(level)));
        EXPECT_EQ(xpath(dir.file("meta.xml"), "conformance"), "B");

        // Structure: no encryption, no document or page actions, no document JavaScript.
        // (The objects and pages only: qpdf's form section fails on some test files as they are.)
        const auto dumped = tk::run_tool({"qpdf", "--json=2", "--json-key=qpdf", path});
        const Json json = Json::parse(dumped.out, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << dumped.err << dumped.out.substr(0, 2000);
        const Json& objects = json.at("qpdf").at(1);
        const Json& trailer = objects.at("trailer").at("value");
        EXPECT_FALSE(trailer.contains("/Encrypt"));
        const Json* cat = resolve(objects, trailer.at("/Root"));
        ASSERT_TRUE(cat && cat->is_object());
        EXPECT_FALSE(cat->contains("/AA"));
        if (cat->contains("/Names")) {
            const Json* names = resolve(objects, cat->at("/Names"));
            EXPECT_FALSE(names && names->is_object() && names->contains("/JavaScript"));
        }
        const Json pages =
            Json::parse(tk::run_tool({"qpdf", "--json=2", "--json-key=pages", path}).out, nullptr, false);
        ASSERT_FALSE(pages.is_discarded());
        for (const auto& page : pages.at("pages")) {
            const Json* p = object(objects, page.at("object").get<std::string>());
            EXPECT_FALSE(p && p->contains("/AA"));
        }

        // The profile of the intent conversion added, as qpdf decodes it.
        const pf::Report report = [&] {
            StoreDoc fresh = reopen(c.original);
            return pf::convert(fresh, level).value_or(pf::Report{});
        }();
        const auto has_change = [&](std::string_view what) {
            return std::any_of(report.changes.begin(), report.changes.end(),
                               [&](const std::string& s) { return s.find(what) != std::string::npos; });
        };
        if (has_change("Added an sRGB output intent")) {
            ASSERT_TRUE(cat->contains("/OutputIntents"));
            const Json* intents = resolve(objects, cat->at("/OutputIntents"));
            ASSERT_TRUE(intents && intents->is_array());
            const Json* intent = resolve(objects, intents->back());
            ASSERT_TRUE(intent);
            std::string ref = intent->at("/DestOutputProfile").get<std::string>();
            ref = ref.substr(0, ref.find(' '));
            const auto profile =
                tk::run_tool({"qpdf", "--show-object=" + ref, "--filtered-stream-data", path}).out;
            EXPECT_EQ(profile, std::string(srgb.begin(), srgb.end()));
            if (!lcms_checked) {
                lcms_checked = true;
                tk::write_file(dir.file("profile.icc"), profile);
                for (const char* rgb : {"255 0 0", "0 255 0", "0 0 255", "128 128 128"}) {
                    const auto ours = lab(dir, dir.file("profile.icc"), rgb);
                    const auto builtin = lab(dir, "*sRGB", rgb);
                    ASSERT_EQ(ours.size(), 3u);
                    ASSERT_EQ(builtin.size(), 3u);
                    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(ours[k], builtin[k], 0.1) << rgb;
                }
            }
        }

        // The pages draw as before, unless an annotation was shown or removed.
        if (!has_change("annotations")) {
            const auto before = drawn(dir, dir.file("in.pdf"), "in");
            const auto after = drawn(dir, path, "out");
            EXPECT_EQ(before.size(), after.size());
            for (std::size_t p = 0; p < std::min(before.size(), after.size()); ++p)
                EXPECT_TRUE(before[p] == after[p]) << "page " << p + 1 << " draws differently";
            ++drawn_alike;
        }
    }
    EXPECT_TRUE(lcms_checked);
    std::printf("converted %zu, refused %zu, drawn and compared %zu\n", converted, refused, drawn_alike);
    EXPECT_GE(converted, 50u);
}

// A document opened with its user password whose permissions keep the encryption is refused
// with the reason; a form dictionary that is no dictionary fails with the store's error. Either
// way the document stays as it was.
TEST(PdfaEdits, RefusalsAndFailuresLeaveTheDocument) {
    QV_REQUIRE_CORPUS();
    Converted c(tk::read_file(corpus("pdfjs/print_protection.pdf")), "password");
    EXPECT_EQ(c.apply(edit::SaveAsPdfA{0}),
              "Save as PDF/A-2b failed: the document's security settings don't allow removing the "
              "encryption, which PDF/A forbids; open it with the owner password to make this change");
    EXPECT_EQ(c.saved(), c.original);

    Converted broken(tk::build_pdf(
        "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] /AA << /O << /S /JavaScript /JS (x) >> >> >>\nendobj\n"
        "4 0 obj\n[1 2]\nendobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
    EXPECT_EQ(broken.apply(edit::SaveAsPdfA{1}), "Save as PDF/A-3b failed: object 4 0 R is not a dictionary");
    EXPECT_EQ(broken.saved(), broken.original);
}

// Undo gives the document back as it was; a header added before stays ours and can still be
// removed after conversion.
TEST(PdfaEdits, UndoAndOurOwnMarks) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    Converted c(tk::read_file(corpus("pdfjs/tracemonkey.pdf")));
    const auto before = c.saved();
    ASSERT_EQ(c.apply(edit::SaveAsPdfA{0}), "");
    ASSERT_TRUE(c.session.undo(c.id));
    EXPECT_EQ(c.saved(), before);

    quorvant_edit::marks::HeaderFooter hf;
    hf.texts[1] = "Confidential draft";
    ASSERT_EQ(c.apply(edit::SetHeaderFooter{{0, 1}, hf, false}), "");
    ASSERT_EQ(c.apply(edit::SaveAsPdfA{0}), "");
    tk::TempDir dir;
    tk::write_file(dir.file("marked.pdf"), c.saved());
    EXPECT_NE(tk::run_tool({"pdftotext", "-l", "1", dir.file("marked.pdf"), "-"}).out.find("Confidential draft"),
              std::string::npos);
    ASSERT_EQ(c.apply(edit::RemovePageMarks{0}), "");
    tk::write_file(dir.file("removed.pdf"), c.saved());
    EXPECT_EQ(tk::run_tool({"pdftotext", "-l", "2", dir.file("removed.pdf"), "-"}).out.find("Confidential draft"),
              std::string::npos);
    const StoreDoc back = reopen(tk::read_file(dir.file("removed.pdf")));
    EXPECT_EQ(pf::declared(back).part, std::optional<std::uint8_t>(2)) << "the conversion stays";
}

}  // namespace
}  // namespace pdfa_edits_test
