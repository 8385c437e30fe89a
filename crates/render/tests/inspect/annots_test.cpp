// The annotation step of inspection: the lists read from small hand-written files and from
// corpus files checked against peer tools.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <set>

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/qpdf_json.hpp"
#include "quorvant_testkit/tool.hpp"

namespace annots_test {

namespace {

namespace ins = quorvant_render::inspect;
namespace core = quorvant_render::inspect::core;

// Builds the file from the template, where build_pdf fills in the cross-reference placeholders,
// and inspects it. A failure is recorded without ending the test and yields an empty DocInfo, so
// callers should assert a list's size before they index into it.
ins::DocInfo inspect_text(const std::string& tmpl) {
    const std::string pdf = quorvant_testkit::build_pdf(tmpl);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
    auto info = core::inspect(bytes, std::nullopt);
    EXPECT_TRUE(info) << (info ? "" : info.error().message());
    return info ? *info : ins::DocInfo{};
}

// Inspects a file named relative to the corpus directory. Callers test corpus_available first and
// skip otherwise; as with inspect_text, a failed inspection gives an empty DocInfo and the test
// goes on.
ins::DocInfo inspect_file(const std::string& rel) {
    const std::string bytes = quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string());
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto info = core::inspect(shared, std::nullopt);
    EXPECT_TRUE(info) << rel;
    return info ? *info : ins::DocInfo{};
}

// One three-page file covers field reading, list membership and order. Pages come in order, and
// within a page the highest top edge comes first: on page 1 the free text (top 700) precedes the
// line (top 10), while the links keep the order of their Annots array.
TEST(AnnotationInspection, FieldsListsAndOrder) {
    const auto info = inspect_text(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /Dests << /there [4 0 R /XYZ 10 20 null] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 6 0 R >> endobj
5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 6 0 R >> endobj
6 0 obj [17 0 R 10 0 R 18 0 R << /Subtype /Link /Rect [0 0 5 5] /A << /S /Named /N /NextPage >> >>] endobj
10 0 obj << /Subtype /Square /Rect [100 200 50 20] /F 148 /T (Ada) /Contents (a\r\nb\rc) /NM (sq) >> endobj
11 0 obj << /Subtype /Highlight /Rect [0 0 10 10 0] /QuadPoints [1 2 3 4 5 6 7 8 9 10 11 12] /F 16.0 /IRT 17 0 R >> endobj
12 0 obj << /Subtype /Popup /Rect [0 0 1 1] >> endobj
13 0 obj << /Subtype /Widget /Rect [0 0 1 1] >> endobj
14 0 obj << /Subtype /Link /Rect [1 1 2 2] /Dest /missing >> endobj
15 0 obj << /Subtype /Link /Rect [3 3 4 4] /Dest /there >> endobj
16 0 obj << /Subtype /Link /Rect [5 5 6 6] /A << /S /URI /URI (https://example.org/) >> >> endobj
17 0 obj << /Subtype /FreeText /Rect [0 0 100 700] /C [1 0 0] /DA (0 0 1 rg /Helv 12 Tf) /F -16 >> endobj
18 0 obj << /Subtype /Line /Rect [0 0 10 10] /L [1 2 3 4 5 6] /C [1] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    // Page 0: the square (listed once although page 1 lists it too) and the highlight; page 1
    // the free text and the line; page 2 shares page 1's array and lists nothing.
    ASSERT_EQ(info.annotations.size(), 4u);
    const auto& sq = info.annotations[0];
    EXPECT_EQ(sq.subtype, "Square");
    // Rect is given as [100 200 50 20], with its corners swapped; each axis is put in ascending
    // order.
    EXPECT_EQ(sq.rect, (ins::Rect{50, 20, 100, 200}));
    // F 148 is 128 + 16 + 4: the PDF flags Locked, NoRotate and Print.
    EXPECT_TRUE(sq.locked);
    EXPECT_TRUE(sq.no_rotate);
    EXPECT_EQ(sq.author, "Ada");
    // The PDF escapes decode to CR LF and a lone CR, and each of the two becomes a single line
    // feed.
    EXPECT_EQ(sq.contents, "a\nb\nc");
    EXPECT_EQ(sq.name, "sq");
    const auto& hl = info.annotations[1];
    EXPECT_EQ(hl.subtype, "Highlight");
    // Five numbers do not make a rectangle, so the whole entry is dropped instead of its first
    // four being used.
    EXPECT_EQ(hl.rect, (ins::Rect{}));
    // A quad takes eight numbers. Twelve give one quad, and the four left over are ignored.
    EXPECT_EQ(hl.quad_points.size(), 1u);
    // F is written as the real number 16.0 and still counts as the integer 16.
    EXPECT_TRUE(hl.no_rotate);
    EXPECT_FALSE(hl.locked);
    // A reply pointing forward to page 1.
    EXPECT_EQ(hl.in_reply_to, (ins::AnnotKey{1, 0}));
    const auto& ft = info.annotations[2];
    EXPECT_EQ(ft.page, 1u);
    // The colour operator in DA (0 0 1 rg) wins over C, which says red.
    EXPECT_EQ(ft.color, (ins::Rgb{0, 0, 1}));
    // As a two's complement number, -16 has the NoRotate bit set, so this shows that a negative F
    // is not read as a bit mask.
    EXPECT_FALSE(ft.no_rotate);
    const auto& line = info.annotations[3];
    // L must hold exactly four numbers; with six, no end points are taken, not even the first two.
    EXPECT_TRUE(line.vertices.empty());
    // C with a single component is a grey in PDF, and it leaves the colour unset.
    EXPECT_FALSE(line.color);
    // Links: the missing name is left out; a named destination resolves to page 1.
    ASSERT_EQ(info.links.size(), 3u);
    // Object 14 comes earlier in the array but its name is not defined, so the first listed link
    // is object 15.
    const auto* go = std::get_if<ins::LinkTarget::GoTo>(&info.links[0].target.value);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->page, 1u);
    // The index is the position in the page's Annots array, not in the list of links: object 15 is
    // the sixth entry, after two annotations, a popup, a widget and the dropped link.
    EXPECT_EQ(info.links[0].index, 5u);
    const auto* uri = std::get_if<ins::LinkTarget::Uri>(&info.links[1].target.value);
    ASSERT_NE(uri, nullptr);
    EXPECT_EQ(uri->uri, "https://example.org/");
    const auto* named = std::get_if<ins::LinkTarget::OtherAction>(&info.links[2].target.value);
    ASSERT_NE(named, nullptr);
    // The action keeps its type from S; the NextPage in N is not what is reported.
    EXPECT_EQ(named->action, "Named");
    EXPECT_EQ(info.links[2].page, 1u);
}

// A destination that names no page of this file (an extract kept the destination but not its
// page) still lists the link, past the last page; a missing name or a bad page entry does not.
TEST(AnnotationInspection, LinksToPagesOutsideTheFileAreListedPastTheLastPage) {
    const auto info = inspect_text(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /Dests << /gone [null /XYZ 10 20 null] /other [5 0 R /Fit] /here [3 0 R /Fit] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R] >> endobj
5 0 obj << /Kind /NotAPage >> endobj
10 0 obj << /Subtype /Link /Rect [0 0 1 1] /Dest /gone >> endobj
11 0 obj << /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D /other >> >> endobj
12 0 obj << /Subtype /Link /Rect [0 0 1 1] /Dest [99 0 R /Fit] >> endobj
13 0 obj << /Subtype /Link /Rect [0 0 1 1] /Dest /missing >> endobj
14 0 obj << /Subtype /Link /Rect [0 0 1 1] /Dest [-1 /Fit] >> endobj
15 0 obj << /Subtype /Link /Rect [0 0 1 1] /Dest [/Name /Fit] >> endobj
16 0 obj << /Subtype /Link /Rect [0 0 1 1] /Dest /here >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    // Links 0 to 2 fail to reach a page in three ways: a null page entry, an object that is not a
    // page, and a reference to object 99, which is not defined. Links 3 to 5 have an unknown name,
    // a negative page number and a name in place of the page. Link 6 is the ordinary case.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> got;  // (index, page)
    for (const auto& l : info.links) {
        const auto* go = std::get_if<ins::LinkTarget::GoTo>(&l.target.value);
        ASSERT_NE(go, nullptr);
        got.emplace_back(l.index, go->page);
    }
    // The largest 64-bit value marks a target outside the file, so a GoTo page has to be compared
    // with the page count before it is used as an index.
    const std::uint64_t past = std::numeric_limits<std::uint64_t>::max();
    // Indexes 3 to 5 are absent because those links are dropped; the remaining links keep their
    // array positions and are not renumbered.
    EXPECT_EQ(got, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                       {0, past}, {1, past}, {2, past}, {6, 0}}));
    const auto* gone = std::get_if<ins::LinkTarget::GoTo>(&info.links[0].target.value);
    // The view is still read when the page is null, so the XYZ position survives.
    EXPECT_TRUE(gone->view.get<ins::DestView::Xyz>());
}

// Named destinations come from the catalog's name tree before its Dests dictionary; within the
// tree a key met again later (in another leaf, Names before Kids) keeps its first value, a kid
// that leads back to the root is walked once, and keys are compared as bytes.
TEST(AnnotationInspection, NamedDestinationsFollowTheTreeThenTheDictionary) {
    const auto info = inspect_text(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /Names << /Dests 20 0 R >> /Dests << /both [4 0 R /Fit] /dict [4 0 R /Fit] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj
5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj
20 0 obj << /Names [(both) [5 0 R /Fit] (dup) [3 0 R /Fit]] /Kids [21 0 R 20 0 R] >> endobj
21 0 obj << /Names [(dup) [4 0 R /Fit] (deep) [5 0 R /Fit] (\303\251t\303\251) [4 0 R /Fit]] /Kids [20 0 R] >> endobj
10 0 obj << /Subtype /Link /Rect [0 0 1 1] /Dest (both) >> endobj
11 0 obj << /Subtype /Link /Rect [0 0 1 1] /Dest /dup >> endobj
12 0 obj << /Subtype /Link /Rect [0 0 1 1] /Dest (deep) >> endobj
13 0 obj << /Subtype /Link /Rect [0 0 1 1] /Dest /dict >> endobj
14 0 obj << /Subtype /Link /Rect [0 0 1 1] /Dest (<C3><A9>t<C3><A9>) >> endobj
15 0 obj << /Subtype /Link /Rect [0 0 1 1] /Dest <C3A974C3A9> >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    std::vector<std::pair<std::uint64_t, std::uint64_t>> got;  // (index, page)
    for (const auto& l : info.links) {
        // Each link in this file targets a destination, so another kind of target here means that
        // a name was resolved wrongly.
        const auto* go = std::get_if<ins::LinkTarget::GoTo>(&l.target.value);
        ASSERT_NE(go, nullptr);
        got.emplace_back(l.index, go->page);
    }
    // "both" gives page 2 from the tree, not page 1 from the dictionary. "dup" keeps page 0 from
    // the root's Names although object 21 says page 1, and a name object finds it as well as a
    // string would. "dict" is only in the dictionary. Link 4 holds literal angle brackets and
    // matches no key, so it is dropped; link 5 is a hex string with the same bytes as the
    // octal-escaped key and reaches page 1.
    EXPECT_EQ(got, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                       {0, 2}, {1, 0}, {2, 2}, {3, 1}, {5, 1}}));
}

TEST(AnnotationInspection, CorpusWebLinksAndComments) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    const auto culture = inspect_file("pdfjs/freeculture.pdf");
    int uris = 0;
    for (const auto& l : culture.links)
        if (const auto* u = std::get_if<ins::LinkTarget::Uri>(&l.target.value)) {
            // Counting the links shows that the loop checked something; with no web links the
            // prefix test would pass without running. The "http" prefix accepts https as well.
            ++uris;
            EXPECT_TRUE(u->uri.starts_with("http") || u->uri.starts_with("mailto")) << u->uri;
        }
    EXPECT_GT(uris, 0);
    const auto trace = inspect_file("pdfjs/tracemonkey_with_annotations.pdf");
    EXPECT_FALSE(trace.annotations.empty());
    // Compares each annotation with the one before it: the page may not decrease, and within a
    // page the top edge may not rise. Equal tops are allowed.
    for (std::size_t i = 1; i < trace.annotations.size(); ++i) {
        const auto& a = trace.annotations[i - 1];
        const auto& b = trace.annotations[i];
        EXPECT_TRUE(a.page < b.page || (a.page == b.page && a.rect.y1 >= b.rect.y1));
    }
}

// The heading and contents of every comment match what qpdf reads from the file.
TEST(AnnotationInspection, CommentTextsMatchQpdf) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    for (const std::string rel : {"pdfjs/tracemonkey_with_annotations.pdf",
                                  "qpdf/annotations-rotated-180.pdf"}) {
        const auto path = (quorvant_testkit::corpus_dir() / rel).string();
        const auto json = quorvant_testkit::run_tool({"qpdf", "--json=2", "--json-key=qpdf", path});
        ASSERT_EQ(json.exit_code, 0) << rel;
        const auto doc = nlohmann::json::parse(json.out);
        // Multisets, because qpdf lists objects in its own order while inspection sorts by page
        // and top edge, and because two comments with equal text must count twice.
        std::multiset<std::pair<std::string, std::string>> theirs, ours;
        // Brings a qpdf string to the form inspection reports. qpdf's JSON marks text strings with
        // "u:"; a value of another kind gives an empty text.
        const auto text = [](const nlohmann::json& v) -> std::string {
            if (!v.is_string()) return {};
            std::string s = v.get<std::string>();
            if (!s.starts_with("u:")) return {};
            s = s.substr(2);
            std::string out;
            for (std::size_t i = 0; i < s.size(); ++i) {
                // CR LF and a lone CR both become one line feed: "a", CR, LF, "b", CR, "c" turns
                // into three lines with no blank line between them.
                if (s[i] == '\r') {
                    out.push_back('\n');
                    if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
                } else {
                    out.push_back(s[i]);
                }
            }
            // Inspection trims white space and NULs at both ends.
            const auto blank = [](char c) { return c == '\0' || std::isspace(static_cast<unsigned char>(c)); };
            while (!out.empty() && blank(out.back())) out.pop_back();
            std::size_t b = 0;
            while (b < out.size() && blank(out[b])) ++b;
            return out.substr(b);
        };
        // Element 0 of the "qpdf" array is a header; element 1 maps object keys to objects. An
        // object holds either a "value" or a "stream" with its dictionary.
        for (const auto& [key, obj] : doc["qpdf"][1].items()) {
            const auto& v = obj.contains("value") ? obj["value"] : obj["stream"]["dict"];
            // Annotations are recognised by having both Subtype and Rect, as this walk goes over
            // all objects and not over the pages' Annots arrays.
            if (!v.is_object() || !v.contains("/Subtype") || !v.contains("/Rect")) continue;
            const std::string sub = v["/Subtype"].get<std::string>().substr(1);
            // Popups, widgets and links are not in the annotation list; the other names are
            // subtypes of XObjects and fonts.
            if (sub == "Popup" || sub == "Widget" || sub == "Link" || sub == "Form" ||
                sub == "Image" || sub == "Type1" || sub == "TrueType")
                continue;
            const std::string author = v.contains("/T") ? text(v["/T"]) : std::string();
            // The heading is the author, or the subtype when the author is empty after trimming.
            // The other side uses value_or, so the two agree only if inspection leaves an empty
            // author unset.
            theirs.insert({author.empty() ? sub : author, v.contains("/Contents") ? text(v["/Contents"]) : ""});
        }
        for (const auto& a : inspect_file(rel).annotations)
            ours.insert({a.author.value_or(a.subtype), a.contents.value_or("")});
        EXPECT_EQ(ours, theirs) << rel;
        // Two empty sets would compare equal, so this makes sure comments were found.
        EXPECT_FALSE(ours.empty()) << rel;
    }
}

// Every link on the first 20 pages of the extract that goes to a named destination lands on the
// page pdfinfo gives for that name; qpdf names the destination each link uses.
TEST(AnnotationInspection, SpecExtractLinksMatchPdfinfo) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    if (!quorvant_testkit::tool_exists("pdfinfo") || !quorvant_testkit::tool_exists("qpdf") ||
        !quorvant_testkit::tool_exists("python3"))
        GTEST_SKIP() << "pdfinfo, qpdf or python3 missing";
    const auto path = (quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf").string();
    const auto dests = quorvant_testkit::run_tool({"pdfinfo", "-dests", path});
    ASSERT_EQ(dests.exit_code, 0);
    // Lines: page, the destination's view in brackets, the name in quotes.
    std::map<std::string, std::uint64_t> page_of_name;
    std::size_t pos = 0;
    const std::string& out = dests.out;
    while (pos < out.size()) {
        // The last line may lack a newline: find then returns npos, min turns that into the end of
        // the text, and pos moves past it to end the loop.
        const std::size_t eol = std::min(out.find('\n', pos), out.size());
        const std::string line = out.substr(pos, eol - pos);
        pos = eol + 1;
        // Takes the first and the last quote of the line, so a name that itself contains quotes
        // stays whole.
        const auto q0 = line.find('"'), q1 = line.rfind('"');
        // Lines without a quoted name, such as a heading, are passed over.
        if (q0 == std::string::npos || q1 <= q0) continue;
        std::size_t i = 0;
        while (i < line.size() && line[i] == ' ') ++i;
        std::uint64_t page = 0;
        bool digits = false;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
            page = page * 10 + static_cast<std::uint64_t>(line[i++] - '0');
            digits = true;
        }
        // pdfinfo counts pages from 1 and inspection from 0: a line starting with 12 is stored as
        // page 11. The test for page > 0 keeps the unsigned subtraction from wrapping.
        if (digits && page > 0) page_of_name[line.substr(q0 + 1, q1 - q0 - 1)] = page - 1;
    }
    ASSERT_FALSE(page_of_name.empty());
    // qpdf's JSON cut to the pages and their annotations before it is parsed here: the
    // extract's JSON is mostly its structure elements.
    const auto json = quorvant_testkit::qpdf_page_objects(path);
    ASSERT_EQ(json.exit_code, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    const auto& objs = doc["qpdf"][1];
    const auto info = inspect_file("perf/pdf-spec-1-100.pdf");
    // Finds a link by page and Annots position. The pointers lead into info.links, so info must
    // stay alive and unchanged while the map is used.
    std::map<std::pair<std::uint64_t, std::uint64_t>, const ins::Link*> ours;
    for (const auto& l : info.links) ours[{l.page, l.index}] = &l;
    int checked = 0;
    for (std::uint64_t p = 0; p < 20; ++p) {
        // References read like "12 0 R" and object keys like "obj:12 0 R", hence the prefix. The
        // loop relies on the extract having at least 20 pages.
        const auto& page = objs["obj:" + doc["pages"][p]["object"].get<std::string>()]["value"];
        if (!page.contains("/Annots") || !page["/Annots"].is_array()) continue;
        const auto& annots = page["/Annots"];
        // i counts every entry of Annots, links or not, to match the index inspection gives a
        // link.
        for (std::uint64_t i = 0; i < annots.size(); ++i) {
            const auto& a = objs["obj:" + annots[i].get<std::string>()]["value"];
            if (a.value("/Subtype", "") != "/Link") continue;
            nlohmann::json d;
            if (a.contains("/Dest")) d = a["/Dest"];
            else if (a.contains("/A") && a["/A"].value("/S", "") == "/GoTo") d = a["/A"]["/D"];
            // d stays null when the link has no destination, and an explicit destination is an
            // array; only named ones go on.
            if (!d.is_string()) continue;
            std::string name = d.get<std::string>();
            if (!name.starts_with("u:")) continue;
            name = name.substr(2);
            const auto it = ours.find({p, i});
            const auto want = page_of_name.find(name);
            if (want == page_of_name.end()) continue;  // a destination outside the extract
            ASSERT_NE(it, ours.end()) << "page " << p + 1 << " link " << i << " " << name;
            const auto* go = std::get_if<ins::LinkTarget::GoTo>(&it->second->target.value);
            ASSERT_NE(go, nullptr) << name;
            EXPECT_EQ(go->page, want->second) << name;
            ++checked;
        }
    }
    // Many links are skipped above, so this demands that enough of them were really compared.
    EXPECT_GT(checked, 20);
    // The web links of the extract keep their addresses.
    int uris = 0;
    for (const auto& l : info.links)
        if (std::holds_alternative<ins::LinkTarget::Uri>(l.target.value)) ++uris;
    EXPECT_GT(uris, 0);
}

}  // namespace

}  // namespace annots_test
