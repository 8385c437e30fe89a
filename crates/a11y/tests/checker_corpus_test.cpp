// The checker on real files: findings known for named files, peer tools as oracles (qpdf's
// JSON, pdffonts, xmllint), the permission flag of a file encrypted by our own writer, and
// every corpus file checked without a crash.

#include "quorvant_a11y/alt.hpp"
#include "quorvant_a11y/content.hpp"
#include "quorvant_a11y/report.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_crypt/handler.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "checker_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace a11y_test {
namespace {

namespace tk = quorvant_testkit;
namespace content = quorvant_a11y::content;
using a11y::Rule;
using a11y::Status;
using Texts = std::vector<std::string>;

// Joins a path within the corpus to the corpus folder. It doesn't look whether the file exists;
// the tests call QV_REQUIRE_CORPUS before they open one.
std::string corpus(std::string_view rel) {
    return (tk::corpus_dir() / rel).string();
}

Doc open_path(const std::string& path) {
    return open_bytes(tk::read_file(path));
}

a11y::Report check_path(const std::string& path, a11y::Options o = a11y::Options::defaults()) {
    const Doc doc = open_path(path);
    return a11y::check(doc, o);
}

// True when all the named programs are found, and also for an empty list. Tests ask before running
// a tool and skip when it's false, so a machine without the peer tools shows skips, not failures.
bool tools(std::initializer_list<const char*> names) {
    return std::all_of(names.begin(), names.end(),
                       [](const char* n) { return tk::tool_exists(n); });
}

TEST(CheckerCorpus, Good17) {
    QV_REQUIRE_CORPUS();
    const auto r = check_path(corpus("qpdf/good17.pdf"));
    EXPECT_EQ(texts(result_of(r, Rule::TaggedPdf)),
              (Texts{"The document has no tags (structure tree)",
                     "The document isn't marked as tagged (MarkInfo Marked)"}));
    EXPECT_EQ(texts(result_of(r, Rule::PrimaryLanguage)), Texts{"No document language is set"});
    EXPECT_EQ(texts(result_of(r, Rule::Title)),
              (Texts{"The document has no title",
                     "The window shows the file name, not the title (Initial View > Show)"}));
    // With no structure tree the rule gives one finding for the whole document instead of a count
    // per page.
    EXPECT_EQ(texts(result_of(r, Rule::TaggedContent)),
              Texts{"The document isn't tagged, so none of its content is"});
    for (Rule rule : {Rule::AccessibilityPermission, Rule::ImageOnly, Rule::Bookmarks})
        EXPECT_EQ(result_of(r, rule).status, Status::Passed) << static_cast<int>(rule);
    // These indexes are rule numbers, since result_of reads the results at the value of the Rule.
    // Rules 3 and 13 to 16 must end as Manual, neither passed nor failed.
    for (int i : {3, 13, 14, 15, 16})
        EXPECT_EQ(r.results[i].status, Status::Manual) << i;
    EXPECT_EQ(result_of(r, Rule::ColorContrast).status, Status::Skipped);
    for (int i = 19; i <= 31; ++i)
        EXPECT_EQ(r.results[i].status, Status::Passed) << i;
}

TEST(CheckerCorpus, NamedFiles) {
    QV_REQUIRE_CORPUS();
    // check_path returns a temporary, which picks the result_of overload that moves the result
    // out; texts then copies the strings, so nothing refers to the ended report.
    EXPECT_EQ(texts(result_of(check_path(corpus("qpdf/examples_qtest_bookmarks_5.pdf")),
                              Rule::Bookmarks)),
              Texts{"30 pages and no bookmarks"});

    const auto r = check_path(corpus("pdfjs/issue12706.pdf"));
    const auto& headings = result_of(r, Rule::AppropriateNesting);
    EXPECT_EQ(texts(headings),
              Texts{"H3 element on page 1: H3 follows an H1; headings should not skip levels"});
    ASSERT_EQ(headings.findings.size(), 1u);
    EXPECT_EQ(headings.findings[0].element, (ObjRef{31, 0}));
    const auto& figures = result_of(r, Rule::FiguresAltText);
    EXPECT_EQ(texts(figures), Texts{"Figure element on page 1: no alternate text"});
    ASSERT_EQ(figures.findings.size(), 1u);
    EXPECT_EQ(figures.findings[0].element, (ObjRef{39, 0}));
    ASSERT_TRUE(figures.findings[0].rect);
    // Left, bottom, right and top, so the figure is 78.81 wide and 102.72 high. The tolerance of
    // 0.01 leaves room for rounding; the spec test below compares exactly instead.
    const a11y::Rect want{495, 41.28, 573.81, 144};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR((*figures.findings[0].rect)[i], want[i], 0.01) << i;
    EXPECT_EQ(result_of(r, Rule::PrimaryLanguage).status, Status::Passed);

    const auto form = check_path(corpus("pdfjs/160F-2019.pdf"));
    EXPECT_EQ(texts(result_of(form, Rule::TaggedPdf)),
              Texts{"The document isn't marked as tagged (MarkInfo Marked)"});
    // Compares just the end of the text, so the start may differ from finding to finding. An empty
    // list has to be ruled out first: all_of is true on an empty range, and the check would pass
    // without a single finding.
    const auto ends_with = [](const a11y::RuleResult& res, std::string_view what) {
        return !res.findings.empty() &&
               std::all_of(res.findings.begin(), res.findings.end(),
                           [&](const a11y::Finding& f) { return f.text.ends_with(what); });
    };
    EXPECT_TRUE(ends_with(result_of(form, Rule::Headers), ": no header cells (TH)"));
    EXPECT_TRUE(ends_with(result_of(form, Rule::Summary), ": no summary"));
}

// Over qpdf's JSON: the Figures without alternate text and not inside alternate text, in walk
// order (/K followed, each reference once, the role map applied, depth counted as tasks), each
// with its page index or -1: "N G page".
constexpr std::string_view kFigureWalk = R"PY(
d = qpdf_json("qpdf")
objs = d["qpdf"][1]
pages = qpdf_json("pages")["pages"]
page_of = {p["object"]: i for i, p in enumerate(pages)}
root = res(objs["trailer"]["value"].get("/Root")) or {}
st = res(root.get("/StructTreeRoot"))
rm = res(st.get("/RoleMap")) or {}
seen = set()
# (object, depth, ref, page, in_alt)
stack = [(st.get("/K"), 0, None, None, False)]
while stack:
    k, depth, ref, page, in_alt = stack.pop()
    if depth > 256: continue
    if isref(k):
        if k in seen: continue
        seen.add(k)
        e = get(k)
        if isinstance(e, dict): stack.append((e, depth, k, page, in_alt))
        continue
    if isinstance(k, list):
        for item in reversed(k): stack.append((item, depth + 1, None, page, in_alt))
        continue
    if not isinstance(k, dict): continue
    s = k.get("/S")
    if not isinstance(s, str) or not s.startswith("/") or k.get("/Type") in ("/MCR", "/OBJR"): continue
    pg = k.get("/Pg")
    if isref(pg) and pg in page_of: page = page_of[pg]
    has_alt = bool(text_of(k.get("/Alt")) or text_of(k.get("/ActualText")))
    if standard(s[1:], rm) == "Figure" and not has_alt and not in_alt:
        print(ref if ref else "direct", -1 if page is None else page)
    if "/K" in k: stack.append((k["/K"], depth + 1, None, page, in_alt or has_alt))
)PY";

// Compares the checker with a second walk of the structure tree, written in Python over qpdf's
// JSON, so the two share no code. Order counts: finding i must be the i-th figure the script
// prints, with the same page.
TEST(CheckerCorpus, SpecFiguresAgainstAnIndependentWalk) {
    QV_REQUIRE_CORPUS();
    if (!tools({"qpdf", "python3"})) GTEST_SKIP() << "qpdf or python3 missing";
    const auto path = corpus("perf/pdf-spec-1-100.pdf");
    tk::TempDir dir;
    tk::write_file(dir.file("walk.py"), std::string(kQpdfReaders) + std::string(kFigureWalk));
    const auto run = tk::run_tool({"python3", dir.file("walk.py"), path});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::pair<std::string, long>> oracle;
    std::istringstream in(run.out);
    // Reads words, not lines. An indirect element prints as four words: "12 0 R 4" gives n = 12, g
    // = 0, r = R, page = 4 and is stored as ("12 0 R", 4). A direct one prints as two, "direct 4",
    // and so needs its own branch.
    for (std::string n, g, r; in >> n;) {
        long page = -1;
        if (n == "direct") {
            in >> page;
            oracle.emplace_back(n, page);
        } else {
            in >> g >> r >> page;
            oracle.emplace_back(n + " " + g + " R", page);
        }
    }
    const std::size_t n = oracle.size();
    // More than 200 figures are needed, or the list of findings would not be cut and the closing
    // line checked below would not be there.
    ASSERT_GT(n, 200u);

    const Doc doc = open_path(path);
    // For a temporary report result_of returns by value, and binding that value to a const
    // reference keeps it alive to the end of the test.
    const auto& r = result_of(a11y::check(doc, only({Rule::FiguresAltText})), Rule::FiguresAltText);
    ASSERT_EQ(r.findings.size(), 201u);
    // The findings are 200 figures plus this closing line: 250 figures in the oracle would give "…
    // and 50 more".
    EXPECT_EQ(r.findings[200].text, "… and " + std::to_string(n - 200) + " more");
    std::map<ObjRef, a11y::alt::Figure> figures;
    for (const auto& f : a11y::alt::figures(doc))
        figures.emplace(f.id, f);
    for (std::size_t i = 0; i < 200; ++i) {
        const auto& f = r.findings[i];
        SCOPED_TRACE(i);
        ASSERT_TRUE(f.element);
        EXPECT_EQ(f.element->to_string(), oracle[i].first);
        EXPECT_EQ(f.page ? static_cast<long>(*f.page) : -1, oracle[i].second);
        const auto it = figures.find(*f.element);
        ASSERT_NE(it, figures.end());
        const auto& fig = it->second;
        // A rectangle is expected just when the figure has a page, the finding names that same
        // page, and the bounds have both width and height. Bounds of 10 20 10 40, for example,
        // have no width, so the finding must carry no rectangle.
        if (fig.page && fig.page == f.page && fig.bounds && (*fig.bounds)[0] < (*fig.bounds)[2] &&
            (*fig.bounds)[1] < (*fig.bounds)[3]) {
            ASSERT_TRUE(f.rect);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ((*f.rect)[k], (*fig.bounds)[k]);
        } else {
            EXPECT_FALSE(f.rect);
        }
    }
}

// Renders two pages of a text document to pictures and wraps them in a new PDF, so the words are
// there as pixels alone and the image-only rule has to notice.
TEST(CheckerCorpus, ImageOnlyPages) {
    QV_REQUIRE_CORPUS();
    if (!tools({"pdftoppm", "img2pdf"})) GTEST_SKIP() << "pdftoppm or img2pdf missing";
    tk::TempDir dir;
    const auto png = tk::run_tool({"pdftoppm", "-r", "72", "-png", "-f", "1", "-l", "2",
                                   corpus("pdfjs/tracemonkey.pdf"), dir.file("page")});
    ASSERT_EQ(png.exit_code, 0) << png.err;
    const auto made = tk::run_tool({"img2pdf", "-o", dir.file("images.pdf"),
                                    dir.file("page-01.png"), dir.file("page-02.png")});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(texts(result_of(check_path(dir.file("images.pdf")), Rule::ImageOnly)),
              Texts{"No page has text: the document appears to be images of pages"});
}

TEST(CheckerCorpus, AccessibilityPermissionOfOurOwnEncryption) {
    QV_REQUIRE_CORPUS();
    if (!tools({"qpdf"})) GTEST_SKIP() << "qpdf missing";
    tk::TempDir dir;
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        // Opened anew for each pass, since set_encryption changes the document.
        Doc doc = open_path(corpus("qpdf/good17.pdf"));
        quorvant_crypt::EncryptionOptions o;
        o.owner_password = quorvant_crypt::SecretBytes::from_text("owner");
        // -4 has all bits set but the lowest two. Clearing 0x200, the bit for extraction for
        // accessibility, gives -516 and leaves the other permissions as they were, so the two
        // files differ in this right alone.
        o.permissions = allowed ? -4 : static_cast<std::int32_t>(-4 & ~0x200);
        ASSERT_TRUE(doc.set_encryption(o).has_value());
        const auto bytes = quorvant_cos::writer::write_full(doc, {});
        ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
        const std::string path = dir.file(allowed ? "allowed.pdf" : "denied.pdf");
        tk::write_file(path, std::string(bytes->begin(), bytes->end()));
        const auto shown = tk::run_tool({"qpdf", "--show-encryption", path});
        // The search text includes the label and the colon, so "allowed" can't be found inside
        // "not allowed".
        EXPECT_NE(shown.out.find(allowed ? "extract for accessibility: allowed"
                                         : "extract for accessibility: not allowed"),
                  std::string::npos)
            << shown.out;
        const auto& r = result_of(check_path(path), Rule::AccessibilityPermission);
        EXPECT_EQ(texts(r), allowed ? Texts{}
                                    : Texts{"The security settings don't allow screen readers "
                                            "to read the text"});
    }
}

// Rule 11 decided per font object of the pages' content.
std::map<std::uint32_t, bool> failing_fonts(const Doc& doc) {
    // The rule's findings name a font by its BaseFont, which need not be unique, so they can't be
    // matched with the object numbers pdffonts prints. Hence one walk over all pages to collect
    // the fonts, then one question to the rule per font.
    const auto pages = quorvant_model::pages(doc);
    content::Scan scan;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        quorvant_cos::budget::DecodeBudget budget;
        const auto bytes = a11y::alt::page_content_within(doc, pages[p].dict, budget);
        content::Walk w(doc, scan, budget, p);
        w.content(bytes, content::Walk::sub(doc, pages[p].dict, "Resources"), false, 0);
    }
    std::map<std::uint32_t, bool> out;
    for (const auto& [page, refs] : scan.fonts) {
        for (const auto& ref : refs) {
            // A scan with a single font on a single page, so a finding that comes back must be
            // about this font. Nothing else from the full scan is carried over.
            content::Scan one;
            one.fonts[page] = {ref};
            const std::vector<std::size_t> selected{page};
            // Keyed by object number without the generation, as the lookup below is by number
            // alone. A font used on several pages is decided once for each of them, and the last
            // decision stays.
            out[ref.num] =
                !content::page_rule(doc, Rule::CharacterEncoding, pages, selected, one, false)
                     .empty();
        }
    }
    return out;
}

// Both sharded suites use this constant for corpus_shard and for Range, which yields 0 to 7 here,
// so no shard is left out.
constexpr int kCheckShards = 8;
class FontsOracle : public ::testing::TestWithParam<int> {};

// A one-way check: a font for which pdffonts sees a Unicode map must not be reported. Fonts
// without one aren't compared, since the checker may accept them for other reasons, such as a
// predefined CMap.
TEST_P(FontsOracle, NoFontWithUnicodeMapIsReported) {
    QV_REQUIRE_CORPUS();
    if (!tools({"pdffonts"})) GTEST_SKIP() << "pdffonts missing";
    std::size_t with_unicode = 0;
    for (const tk::CorpusFile& f : tk::corpus_shard(GetParam(), kCheckShards)) {
        if (!f.has_feature("fonts:") || !f.password.empty()) continue;
        SCOPED_TRACE(f.rel);
        const auto listed = tk::run_tool({"pdffonts", f.path.string()});
        if (listed.exit_code != 0) continue;
        const std::string raw = tk::read_file(f.path.string());
        auto opened =
            Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()),
                         {}, Doc::kMaxDecodeLimit);
        if (!opened) continue;
        const auto failing = failing_fonts(*opened);
        std::istringstream in(listed.out);
        std::string line;
        std::getline(in, line);
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string s; words >> s;)
                w.push_back(s);
            if (w.size() < 5) continue;
            // Counts columns from the end, because a type such as "CID TrueType" takes two words.
            // In "ABC CID TrueType Identity-H yes yes yes 12 0" the last two words are object
            // number and generation, so uni is "yes" and obj is "12".
            const std::string& uni = w[w.size() - 3];
            const std::string& obj = w[w.size() - 2];
            std::uint32_t num = 0;
            // The whole word must be a number. For a font without an object number something else
            // stands in this place, and the row is dropped.
            const auto [end, ec] = std::from_chars(obj.data(), obj.data() + obj.size(), num);
            if (ec != std::errc() || end != obj.data() + obj.size() || uni != "yes") continue;
            ++with_unicode;
            const auto it = failing.find(num);
            EXPECT_FALSE(it != failing.end() && it->second) << "font object " << num;
        }
    }
    // Each shard must have met at least one such font; otherwise a shard whose files were all
    // skipped would pass without testing anything.
    EXPECT_GT(with_unicode, 0u);
}
INSTANTIATE_TEST_SUITE_P(Corpus, FontsOracle, ::testing::Range(0, kCheckShards));

// Over qpdf's JSON: the /Rect corners of every page-listed indirect annotation that rule 9
// reports (untagged, or tagged by an element other than Link for a link and Annot for the
// rest), one "x0 y0 x1 y1" line each (or "none").
constexpr std::string_view kAnnotRects = R"PY(
d = qpdf_json("qpdf", "pages")
objs = d["qpdf"][1]
root = res(objs["trailer"]["value"].get("/Root")) or {}
tree = res(root.get("/StructTreeRoot"))
tagged = isinstance(tree, dict)
rolemap = res(tree.get("/RoleMap")) if tagged else None
def lookup(node, key, depth=0):
    node = res(node)
    if not isinstance(node, dict) or depth > 32: return None
    nums = res(node.get("/Nums"))
    if isinstance(nums, list):
        for i in range(0, len(nums) - 1, 2):
            if res(nums[i]) == key: return nums[i + 1]
    for kid in res(node.get("/Kids")) or []:
        v = lookup(kid, key, depth + 1)
        if v is not None: return v
    return None
def element_type(ad):
    key = res(ad.get("/StructParent"))
    e = res(lookup(tree.get("/ParentTree"), key)) if isinstance(key, int) else None
    s = e.get("/S") if isinstance(e, dict) else None
    return standard(s[1:], rolemap) if isinstance(s, str) and s.startswith("/") else None
skip = {"/Popup", "/Widget", "/Screen", "/3D", "/RichMedia", "/Movie", "/Sound", "/PrinterMark"}
for p in d["pages"]:
    page = get(p["object"])
    annots = res(page.get("/Annots"))
    if not isinstance(annots, list): continue
    for a in annots:
        if not isref(a): continue
        ad = get(a)
        if not isinstance(ad, dict) or ad.get("/Subtype") in skip: continue
        if tagged and "/StructParent" in ad:
            t = element_type(ad)
            if t is None or t == ("Link" if ad.get("/Subtype") == "/Link" else "Annot"): continue
        r = res(ad.get("/Rect"))
        r = [res(v) for v in r] if isinstance(r, list) else None
        if not r or len(r) != 4 or not all(isinstance(v, (int, float)) for v in r) or r[0] == r[2] or r[1] == r[3]:
            print("none"); continue
        print("%.4f %.4f %.4f %.4f" % (min(r[0], r[2]), min(r[1], r[3]), max(r[0], r[2]), max(r[1], r[3])))
)PY";

TEST(CheckerCorpus, AnnotationRectsAgainstQpdf) {
    QV_REQUIRE_CORPUS();
    if (!tools({"qpdf", "python3"})) GTEST_SKIP() << "qpdf or python3 missing";
    tk::TempDir dir;
    tk::write_file(dir.file("rects.py"), std::string(kQpdfReaders) + std::string(kAnnotRects));
    for (const char* rel : {"pdfjs/comments.pdf", "pdfjs/tracemonkey_with_annotations.pdf"}) {
        SCOPED_TRACE(rel);
        const auto run = tk::run_tool({"python3", dir.file("rects.py"), corpus(rel)});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        // Multisets ignore the order of the findings but keep duplicates: two annotations with the
        // same rectangle must be reported twice.
        std::multiset<std::string> want;
        std::istringstream in(run.out);
        for (std::string line; std::getline(in, line);)
            want.insert(line);
        ASSERT_FALSE(want.empty());
        std::multiset<std::string> got;
        for (const auto& f : result_of(check_path(corpus(rel)), Rule::TaggedAnnotations).findings) {
            if (!f.rect) {
                got.insert("none");
                continue;
            }
            char buf[128];
            // Same format and corner order as the script's print, so equal numbers give equal
            // strings: 20 becomes "20.0000" on both sides.
            std::snprintf(buf, sizeof buf, "%.4f %.4f %.4f %.4f", (*f.rect)[0], (*f.rect)[1],
                          (*f.rect)[2], (*f.rect)[3]);
            got.insert(buf);
        }
        EXPECT_EQ(got, want);
    }
}

// Over qpdf's JSON: the full names of the fields of page-listed widgets without a /TU text,
// each once, in page order; "?" for a widget qpdf does not list as a field's.
constexpr std::string_view kFieldNames = R"PY(
d = qpdf_json("qpdf", "acroform", "pages")
objs = d["qpdf"][1]
fullname = {f["annotation"]["object"]: f["fullname"] for f in d["acroform"]["fields"]}
seen = set()
for p in d["pages"]:
    annots = res(get(p["object"]).get("/Annots"))
    if not isinstance(annots, list): continue
    for a in annots:
        if not isref(a): continue
        ad = get(a)
        if not isinstance(ad, dict) or ad.get("/Subtype") != "/Widget": continue
        field = a if "/T" in ad else ad.get("/Parent")
        if not isref(field) or field in seen: continue
        seen.add(field)
        if text_of((get(field) or {}).get("/TU")): continue
        print(fullname.get(a, "?"))
)PY";

TEST(CheckerCorpus, FieldNamesAgainstQpdf) {
    QV_REQUIRE_CORPUS();
    if (!tools({"qpdf", "python3"})) GTEST_SKIP() << "qpdf or python3 missing";
    tk::TempDir dir;
    tk::write_file(dir.file("fields.py"), std::string(kQpdfReaders) + std::string(kFieldNames));
    std::size_t compared = 0;
    for (const tk::CorpusFile& f : tk::corpus_files()) {
        if (!f.has_feature("acroform") || !f.password.empty() || f.has_feature("damaged:"))
            continue;
        SCOPED_TRACE(f.rel);
        const auto run = tk::run_tool({"python3", dir.file("fields.py"), f.path.string()});
        // The script ends with an error when qpdf gives it no JSON to parse. Such files have no
        // oracle and are passed over.
        if (run.exit_code != 0) continue;
        Texts want;
        std::istringstream in(run.out);
        for (std::string line; std::getline(in, line);)
            want.push_back(line);
        // One widget that qpdf can't name leaves nothing to compare it with, so the whole file is
        // passed over.
        if (std::find(want.begin(), want.end(), "?") != want.end()) continue;
        Texts got;
        // Takes the field name from the first argument of the finding, so the wording of the
        // message doesn't matter here. The closing line "… and {n} more" names no field and is
        // left out. The loop may read the findings of a temporary because result_of returns it by
        // value.
        for (const auto& finding :
             result_of(check_path(f.path.string(), only({Rule::FieldDescriptions})),
                       Rule::FieldDescriptions)
                 .findings)
            if (finding.tmpl != "… and {n} more") got.push_back(finding.args.front().second);
        // The checker lists at most 200 findings before its closing line, so a longer oracle list
        // is cut to the same length.
        if (want.size() > 200) want.resize(200);
        EXPECT_EQ(got, want);
        ++compared;
    }
    // Files are passed over for several reasons above; at least four must remain, or the test
    // would prove too little.
    EXPECT_GT(compared, 3u);
}

TEST(CheckerCorpus, Good17ReportIsValidHtml) {
    QV_REQUIRE_CORPUS();
    const auto html = quorvant_a11y::report::report_html(
        check_path(corpus("qpdf/good17.pdf")), "good17.pdf", "2027-01-01", "en",
        [](std::string_view s) { return std::string(s); });
    std::size_t h3 = 0;
    std::size_t rows = 0;
    for (auto at = html.find("<h3>"); at != std::string::npos; at = html.find("<h3>", at + 1))
        ++h3;
    for (auto at = html.find("<tr><td>"); at != std::string::npos;
         at = html.find("<tr><td>", at + 1))
        ++rows;
    EXPECT_EQ(h3, 7u);
    EXPECT_EQ(rows, 32u);
    const auto first = html.find("<h3>");
    for (const char* c :
         {"Document", "Page Content", "Forms", "Alternate Text", "Tables", "Lists", "Headings"}) {
        const auto at = html.find(std::string("<h3>") + c + "</h3>");
        EXPECT_GE(at, first) << c;
    }
    // Comes after the counts above, so those are checked even on a machine without xmllint.
    if (!tools({"xmllint"})) GTEST_SKIP() << "xmllint missing";
    tk::TempDir dir;
    tk::write_file(dir.file("report.html"), html);
    const auto lint = tk::run_tool({"xmllint", "--html", "--noout", dir.file("report.html")});
    EXPECT_EQ(lint.exit_code, 0) << lint.err;
    EXPECT_EQ(lint.err, "");
}

class EveryFileChecked : public ::testing::TestWithParam<int> {};

TEST_P(EveryFileChecked, ThirtyTwoResults) {
    QV_REQUIRE_CORPUS();
    a11y::Options all;
    // Adds each rule by its number, so the rules that the default options leave out run as well.
    for (std::size_t i = 0; i < a11y::kRuleCount; ++i)
        all.rules.insert(static_cast<Rule>(i));
    for (const tk::CorpusFile& f : tk::corpus_shard(GetParam(), kCheckShards)) {
        SCOPED_TRACE(f.rel);
        const std::string raw = tk::read_file(f.path.string());
        auto doc =
            Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()),
                         {}, Doc::kMaxDecodeLimit);
        if (!doc) continue;
        const auto r = a11y::check(*doc, all);
        ASSERT_EQ(r.results.size(), 32u);
        for (const auto& res : r.results)
            EXPECT_LE(res.findings.size(), 201u);
    }
}
INSTANTIATE_TEST_SUITE_P(Corpus, EveryFileChecked, ::testing::Range(0, kCheckShards));

} // namespace
} // namespace a11y_test
