// RTF, DOCX and PPTX exports of real documents read back by office programs: LibreOffice
// converts them to PDF (and the presentation to ODP) and python3-docx opens the DOCX; their
// words are compared with pdftotext's words of the source.

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/export_office.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_export/as_rtf.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "export/office_check.hpp"
#include "export/office_pages.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace office_readback_test {
namespace {

namespace doc = quorvant_engine::document;
using office_check::common_any_order;
using office_check::common_in_order;
using office_check::pdf_words;
using office_check::words;

std::string corpus(const std::string& rel) {
    return (quorvant_testkit::corpus_dir() / rel).string();
}

bool have_tools() {
    for (const char* tool : {"pdftotext", "pdfinfo", "qpdf", "xmllint", "unzip", "soffice"}) {
        if (quorvant_testkit::tool_exists(tool)) continue;
        if (std::getenv("CI")) ADD_FAILURE() << tool << " missing";
        return false;
    }
    return true;
}

// The document exported in each format, written to its path: the source is opened once.
void export_to(const std::string& pdf,
               const std::vector<std::pair<doc::OfficeFormat, std::string>>& outputs) {
    quorvant_engine::Session session;
    const std::string bytes = quorvant_testkit::read_file(pdf);
    auto id = session.open(
        std::filesystem::path(pdf).filename().string(), pdf,
        std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), {});
    ASSERT_TRUE(id.has_value());
    for (const auto& [format, path] : outputs) {
        const auto out = doc::export_office_checked(**session.find(*id), session.services(), format);
        quorvant_testkit::write_file(path, std::string(out.bytes.begin(), out.bytes.end()));
    }
}

void export_to(const std::string& pdf, doc::OfficeFormat format, const std::string& path) {
    export_to(pdf, {{format, path}});
}

std::size_t page_count(const std::string& pdf) {
    const auto r = quorvant_testkit::run_tool({"pdfinfo", pdf});
    const auto at = r.out.find("Pages:");
    return at == std::string::npos ? 0 : std::stoul(r.out.substr(at + 6));
}

// Each page's size in points, from pdfinfo.
std::vector<std::pair<double, double>> page_sizes(const std::string& pdf) {
    const auto r = quorvant_testkit::run_tool({"pdfinfo", "-f", "1", "-l", "100000", pdf});
    std::vector<std::pair<double, double>> out;
    for (auto at = r.out.find(" size: "); at != std::string::npos;
         at = r.out.find(" size: ", at + 1)) {
        if (at == 0 || !std::isdigit(static_cast<unsigned char>(r.out[at - 1])))
            continue; // not "Page N size"
        const std::string rest = r.out.substr(at + 7, 64);
        const auto x = rest.find(" x ");
        out.emplace_back(std::stod(rest.substr(0, x)), std::stod(rest.substr(x + 3)));
    }
    return out;
}

double share_in_order(const std::vector<std::string>& source,
                      const std::vector<std::string>& ours) {
    return static_cast<double>(common_in_order(source, ours)) /
           static_cast<double>(std::max<std::size_t>(source.size(), 1));
}

// The text of an ODP presentation's slides, as its content.xml holds it: paragraph ends, spaces,
// tabs and line breaks part words; other tags (the runs' spans) do not.
std::string odp_text(const std::string& odp) {
    const std::string xml = office_check::zip_entry(odp, "content.xml");
    std::string out;
    for (std::size_t i = 0; i < xml.size();) {
        if (xml[i] != '<') {
            out += xml[i++];
            continue;
        }
        const std::size_t end = std::min(xml.find('>', i), xml.size() - 1);
        const std::string_view tag(xml.data() + i, end - i + 1);
        for (const std::string_view parts :
             {"</text:p>", "</text:h>", "<text:s", "<text:tab", "<text:line-break"})
            if (tag.starts_with(parts)) out += ' ';
        i = end + 1;
    }
    // The few entities a text can hold must not join words either.
    for (const std::string_view e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
        for (auto at = out.find(e); at != std::string::npos; at = out.find(e, at))
            out.replace(at, e.size(), " ");
    return out;
}

// The sections that start a page (a page of columns may add one on the same page, after the
// part across its top: it must have that page's size), and each page's size.
constexpr const char* kDocxReport = R"(import sys, docx
from docx.enum.section import WD_SECTION
d = docx.Document(sys.argv[1])
pages = []
for s in d.sections:
    size = (round(s.page_width / 635), round(s.page_height / 635))
    if s.start_type == WD_SECTION.CONTINUOUS and pages:
        if size != pages[-1]:
            pages.append(('continuous section of another size',))
        continue
    pages.append(size)
print(len(pages))
for p in pages:
    print(*p)
for p in d.paragraphs:
    if p.style is not None and p.style.name == 'Heading 1':
        print('H1', p.text)
)";

// One source: its three exports converted back by LibreOffice, and the DOCX read by python-docx.
void read_back(const std::string& source, const std::string& title) {
    if (!have_tools()) GTEST_SKIP() << "peer tools missing";
    quorvant_testkit::TempDir dir;
    const std::string rtf = dir.file("out-rtf.rtf"), docx = dir.file("out-docx.docx"),
                      pptx = dir.file("out-pptx.pptx");
    export_to(source, {{doc::OfficeFormat::Rtf, rtf},
                       {doc::OfficeFormat::Docx, docx},
                       {doc::OfficeFormat::Pptx, pptx}});
    if (const char* keep = std::getenv("QV_KEEP_OFFICE"))
        for (const std::string& f : {rtf, docx, pptx})
            std::filesystem::copy_file(f,
                                       std::string(keep) + "/" +
                                           std::filesystem::path(source).stem().string() +
                                           std::filesystem::path(f).extension().string(),
                                       std::filesystem::copy_options::overwrite_existing);
    office_check::expect_xml_parts_valid(docx);
    office_check::expect_xml_parts_valid(pptx);
    const auto theirs = pdf_words(source);
    const std::size_t pages = page_count(source);
    ASSERT_GT(theirs.size(), 1000u);

    // The three back to PDF in one run of the converter.
    const auto backs = office_check::soffice_convert({rtf, docx, pptx}, "pdf", dir.path());
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? rtf : docx);
        const std::string& back = backs[i];
        if (back.empty()) continue;
        const double share = share_in_order(theirs, pdf_words(back));
        EXPECT_GE(share, 0.9);
        // A page's text takes about a page, not two or three (a page's overflow starts a page).
        if (i == 1) {
            EXPECT_LE(page_count(back), 2 * pages);
            std::printf(".docx: %zu pages in LibreOffice, %zu in the PDF\n", page_count(back), pages);
        }
        std::printf("%s: %.3f of pdftotext's words in order\n",
                    std::filesystem::path(i == 0 ? rtf : docx).extension().c_str(), share);
    }
    const std::string& slides = backs[2];
    if (!slides.empty()) {
        EXPECT_EQ(page_count(slides), pages);
    }
    const std::string odp = office_check::soffice_convert(pptx, "odp", dir.path());
    if (!odp.empty()) {
        const double share = share_in_order(theirs, words(odp_text(odp)));
        EXPECT_GE(share, 0.9);
        std::printf(".pptx: %.3f of pdftotext's words in order\n", share);
    }

    const auto py = quorvant_testkit::run_tool({"/usr/bin/python3", "-c", kDocxReport, docx});
    ASSERT_EQ(py.exit_code, 0) << py.err;
    const auto sizes = page_sizes(source);
    ASSERT_EQ(sizes.size(), pages);
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < py.out.size(); at = end + 1) {
        end = py.out.find('\n', at);
        lines.push_back(py.out.substr(at, end - at));
        if (end == std::string::npos) break;
    }
    ASSERT_GE(lines.size(), pages + 1);
    EXPECT_EQ(lines[0], std::to_string(pages));
    for (std::size_t i = 0; i < pages; ++i) {
        SCOPED_TRACE(i + 1);
        double w = 0, h = 0;
        ASSERT_EQ(std::sscanf(lines[i + 1].c_str(), "%lf %lf", &w, &h), 2);
        EXPECT_NEAR(w, sizes[i].first * 20, 1.0);
        EXPECT_NEAR(h, sizes[i].second * 20, 1.0);
    }
    if (!title.empty()) {
        EXPECT_NE(py.out.find("H1 " + title + "\n"), std::string::npos) << py.out;
    }
}

std::string first_twenty(const std::string& rel, const quorvant_testkit::TempDir& dir) {
    const std::string cut = dir.file(std::filesystem::path(rel).stem().string() + "-1-20.pdf");
    const auto q =
        quorvant_testkit::run_tool({"qpdf", corpus(rel), "--pages", ".", "1-20", "--", cut});
    EXPECT_EQ(q.exit_code, 0) << q.err;
    return cut;
}

TEST(OfficeReadBack, Tracemonkey) {
    QV_REQUIRE_CORPUS();
    read_back(corpus("pdfjs/tracemonkey.pdf"),
              "Trace-based Just-in-Time Type Specialization for Dynamic Languages");
}

TEST(OfficeReadBack, PdfSpecFirstTwentyPages) {
    QV_REQUIRE_CORPUS();
    quorvant_testkit::TempDir dir;
    read_back(first_twenty("perf/pdf-spec-1-100.pdf", dir), "");
}

TEST(OfficeReadBack, ManualFirstTwentyPages) {
    QV_REQUIRE_CORPUS();
    quorvant_testkit::TempDir dir;
    read_back(first_twenty("perf/abuild-manual-1-100.pdf", dir), "");
}

// The characters other than ASCII letters, digits and white space that a reader sees as symbols
// (a backslash counts: it once stood in for opening quotes), each with how often it occurs.
std::map<std::string, std::size_t> symbols(const std::string& text) {
    std::map<std::string, std::size_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        n = std::min(n, text.size() - i);
        // A byte order mark opens the converter's text file.
        const std::string s = text.substr(i, n);
        if ((c >= 0x80 || c == '\\') && s != "\xEF\xBB\xBF") ++out[s];
        i += n;
    }
    return out;
}

// How many of the symbol characters of `theirs` `ours` holds, and how many `ours` has beyond them.
std::pair<std::size_t, std::size_t> symbols_held(const std::map<std::string, std::size_t>& theirs,
                                                 const std::map<std::string, std::size_t>& ours) {
    std::size_t held = 0, extra = 0;
    for (const auto& [s, n] : theirs) {
        const auto it = ours.find(s);
        held += std::min(n, it == ours.end() ? 0 : it->second);
    }
    for (const auto& [s, n] : ours) {
        const auto it = theirs.find(s);
        const std::size_t m = it == theirs.end() ? 0 : it->second;
        extra += n > m ? n - m : 0;
    }
    return {held, extra};
}

// A DOCX read back as plain text by LibreOffice, beside pdftotext's text of the source: words
// in order and symbols. TeX documents set ligatures, quotes, arrows, Greek and accented letters
// through font encodings of their own; a Latin ligature comes out as its letters.
TEST(OfficeReadBack, DocxTextMatchesPdftotext) {
    QV_REQUIRE_CORPUS();
    if (!have_tools()) GTEST_SKIP() << "peer tools missing";
    quorvant_testkit::TempDir dir;
    const std::string math = dir.file("pgf-math.pdf");
    const auto q = quorvant_testkit::run_tool(
        {"qpdf", corpus("long/pgfmanual.pdf"), "--pages", ".", "959-968", "--", math});
    ASSERT_EQ(q.exit_code, 0) << q.err;
    struct Case {
        std::string source;
        double words;        // least share of pdftotext's words in order
        double symbols;      // least share of pdftotext's symbol characters
        std::size_t extra;   // most symbol characters beyond pdftotext's
        std::vector<std::string> held;  // phrases the DOCX reads as the page shows them
    };
    // pdftotext reads the manual's angle brackets as "h" and "i" where ours are U+27E8 and
    // U+27E9: the symbol font has no ToUnicode map and its built-in encoding names the glyphs
    // at those codes angbracketleft and angbracketright (mutool reads them as ours do).
    // Tracemonkey's "naı̈ve" is a dotless i under a spacing diaeresis: both read it as the
    // letter with a combining mark. A reference's address broken after "2008-" goes on in the
    // entry's indented line; a key's "=⟨options⟩" stays on the key's line, and the paragraph
    // under the polar figure starts after the code beside the figure.
    const std::vector<Case> cases{
        {corpus("pdfjs/tracemonkey.pdf"), 0.97, 1.0, 2,
         {"na\xC4\xB1\xCC\x88ve", "lua-l/2008-02/msg00051.html."}},
        {math, 0.88, 1.0, 20,
         {"\xE2\x9F\xA8list of coordinates\xE2\x9F\xA9",
          "/tikz/data visualization/scientific polar axes=\xE2\x9F\xA8options\xE2\x9F\xA9\n",
          "  };\nMost of the time, in order to create a polar axis system"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string docx = dir.file(std::filesystem::path(c.source).stem().string() + ".docx");
        export_to(c.source, doc::OfficeFormat::Docx, docx);
        const std::string back = office_check::soffice_convert(docx, "txt:Text (encoded):UTF8", dir.path());
        ASSERT_FALSE(back.empty());
        const auto peer = quorvant_testkit::run_tool({"pdftotext", "-enc", "UTF-8", c.source, "-"});
        ASSERT_EQ(peer.exit_code, 0) << peer.err;
        if (const char* keep = std::getenv("QV_KEEP_OFFICE"))
            for (const std::string& f : {docx, back})
                std::filesystem::copy_file(f, std::string(keep) + "/" + std::filesystem::path(f).filename().string(),
                                           std::filesystem::copy_options::overwrite_existing);
        const std::string ours = quorvant_testkit::read_file(back);
        const double share = share_in_order(words(peer.out), words(ours));
        const auto theirs_symbols = symbols(peer.out);
        const auto ours_symbols = symbols(ours);
        std::size_t total = 0;
        for (const auto& [s, n] : theirs_symbols) total += n;
        const auto [held, extra] = symbols_held(theirs_symbols, ours_symbols);
        std::printf("%s: %.4f of pdftotext's words in order, %zu of %zu symbols, %zu more\n",
                    std::filesystem::path(c.source).filename().c_str(), share, held, total, extra);
        EXPECT_GE(share, c.words);
        EXPECT_GE(static_cast<double>(held), c.symbols * static_cast<double>(total));
        EXPECT_LE(extra, c.extra);
        for (const std::string& phrase : c.held) EXPECT_NE(ours.find(phrase), std::string::npos) << phrase;
        for (const std::string_view ligature : {"\xEF\xAC\x80", "\xEF\xAC\x81", "\xEF\xAC\x82", "\xEF\xAC\x83",
                                                "\xEF\xAC\x84", "\xEF\xAC\x85", "\xEF\xAC\x86"})
            EXPECT_EQ(ours.find(ligature), std::string::npos) << ligature;
    }
}

TEST(OfficeReadBack, TurnedPagesArePositioned) {
    QV_REQUIRE_CORPUS();
    if (!have_tools()) GTEST_SKIP() << "peer tools missing";
    quorvant_testkit::TempDir dir;
    const std::string turned = dir.file("turned.pdf");
    const auto q = quorvant_testkit::run_tool({"qpdf", corpus("pdfjs/tracemonkey.pdf"), "--pages",
                                               ".", "1-2", "--", "--rotate=+90", turned});
    ASSERT_EQ(q.exit_code, 0) << q.err;
    const std::string docx = dir.file("turned.docx");
    export_to(turned, doc::OfficeFormat::Docx, docx);
    const std::string document = office_check::zip_entry(docx, "word/document.xml");
    EXPECT_NE(document.find("<v:rect id=\"Text1\""), std::string::npos);
    EXPECT_NE(document.find(";rotation:90.000;"), std::string::npos);
    const std::string back = office_check::soffice_convert(docx, "pdf", dir.path());
    if (back.empty()) return;
    const auto theirs = pdf_words(turned);
    const double share = static_cast<double>(common_any_order(theirs, pdf_words(back))) /
                         static_cast<double>(theirs.size());
    EXPECT_GE(share, 0.9);
    std::printf("turned: %.3f of the words\n", share);
}

TEST(OfficeReadBack, RtfTextComesBackWhole) {
    if (!have_tools()) GTEST_SKIP() << "peer tools missing";
    const std::string text = "Braces {and} a back\\slash, caf\xC3\xA9 and \xF0\x9F\x98\x80 here";
    const std::vector<quorvant_export::layout::Page> pages{
        office_pages::page_of({office_pages::blk(text, 72, 720, 12)})};
    const auto bytes = quorvant_export::as_rtf::rtf(pages);
    quorvant_testkit::TempDir dir;
    const std::string rtf = dir.file("text.rtf");
    quorvant_testkit::write_file(rtf, std::string(bytes.begin(), bytes.end()));
    const std::string back =
        office_check::soffice_convert(rtf, "txt:Text (encoded):UTF8", dir.path());
    if (back.empty()) return;
    EXPECT_NE(quorvant_testkit::read_file(back).find(text), std::string::npos)
        << quorvant_testkit::read_file(back);
}

} // namespace
} // namespace office_readback_test
