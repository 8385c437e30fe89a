// The structure readers on real files against independent oracles: a walk over qpdf's JSON and
// what mutool traces as painted; and every corpus file read without a crash.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_a11y/alt.hpp"
#include "quorvant_a11y/headings.hpp"
#include "quorvant_a11y/tags.hpp"
#include "quorvant_fonts/utf8.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "checker_support.hpp"
#include "support.hpp"

namespace a11y_test {
namespace {

namespace alt = quorvant_a11y::alt;
namespace tk = quorvant_testkit;

// Follows /K from the structure tree root over qpdf's JSON, each reference once, with the role
// map; prints "elements figures", the elements in order, then one line per figure: "N G R" or
// "N G R|alt" with /Alt as qpdf decodes it.
constexpr std::string_view kWalk = R"PY(
objs = qpdf_json("qpdf")["qpdf"][1]
trailer = objs["trailer"]["value"]
root = res(trailer.get("/Root")) or {}
st = res(root.get("/StructTreeRoot"))
if not isinstance(st, dict):
    print(0, 0); print(); sys.exit()
rm = res(st.get("/RoleMap")) or {}
seen, order, figs, heads = set(), [], [], 0
stack = [st.get("/K")]
while stack:
    k = stack.pop()
    if isinstance(k, str) and k.endswith(" R"):
        if k in seen: continue
        seen.add(k)
        e = get(k)
        if not isinstance(e, dict) or "/S" not in e: continue
        order.append(k)
        s = e["/S"]
        if isinstance(s, str) and s.startswith("/") and standard(s[1:], rm) == "Figure": figs.append(k)
        if isinstance(s, str) and s.startswith("/") and standard(s[1:], rm) in ("H", "H1", "H2", "H3", "H4", "H5", "H6"): heads += 1
        if "/K" in e: stack.append(e["/K"])
    elif isinstance(k, list):
        stack.extend(reversed(k))
    elif isinstance(k, dict) and "/S" in k and "/K" in k:
        stack.append(k["/K"])
def text(v):
    if not isinstance(v, str): return None
    if v.startswith("u:"): return v[2:]
    if v.startswith("b:"):
        b = bytes.fromhex(v[2:])
        return b[2:].decode("utf-16-be") if b[:2] == b"\xfe\xff" else b.decode("latin-1")
    return None
print(len(order), len(figs), heads)
print(" ".join(order))
for f in figs:
    a = text(res(get(f).get("/Alt")))
    print(f if a is None else f + "|" + a.replace("\n", "\\n"))
)PY";

struct Walk {
    std::size_t elements = 0;
    std::size_t figures = 0;
    std::size_t headings = 0;
    std::vector<std::string> order;
    std::vector<std::string> figure_lines;
};

Walk oracle(const std::string& file) {
    tk::TempDir dir;
    tk::write_file(dir.file("walk.py"), std::string(kQpdfReaders) + std::string(kWalk));
    const auto r = tk::run_tool({"python3", dir.file("walk.py"), file});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::istringstream in(r.out);
    Walk w;
    std::string line;
    in >> w.elements >> w.figures >> w.headings;
    std::getline(in, line);
    std::getline(in, line);
    std::istringstream refs(line);
    for (std::string n, g, R; refs >> n >> g >> R;) w.order.push_back(n + " " + g + " R");
    while (std::getline(in, line)) w.figure_lines.push_back(line);
    return w;
}

Doc open_file(const std::string& path) { return open_bytes(tk::read_file(path)); }

bool have_tools() { return tk::tool_exists("qpdf") && tk::tool_exists("python3"); }

TEST(CorpusReaders, Issue12706) {
    QV_REQUIRE_CORPUS();
    if (!have_tools()) GTEST_SKIP() << "qpdf or python3 missing";
    const auto path = (tk::corpus_dir() / "pdfjs/issue12706.pdf").string();
    const auto doc = open_file(path);
    const auto w = oracle(path);
    std::vector<std::string> order;
    for (const auto& e : alt::elements(doc)) order.push_back(e.id.to_string());
    EXPECT_EQ(order.size(), 16u);
    EXPECT_EQ(order, w.order);
    const auto figs = alt::figures(doc);
    ASSERT_EQ(figs.size(), 1u);
    EXPECT_EQ(figs[0].id, (ObjRef{39, 0}));
    EXPECT_EQ(figs[0].page, std::optional<std::size_t>(0));
    EXPECT_FALSE(figs[0].alt);
    ASSERT_TRUE(figs[0].bounds);
    const alt::Bounds want{495, 41.28, 573.81, 144};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR((*figs[0].bounds)[i], want[i], 0.01) << i;
}

// What mutool traces as painted: the unit square through each image's transform, and the box of
// each filled or stroked path's end points (curves by their end point, as the figure walk takes
// them) through the path's transform, y mirrored in the page height.
std::vector<alt::Bounds> traced_areas(const std::string& path, double height) {
    const auto r = tk::run_tool({"mutool", "trace", path});
    std::vector<alt::Bounds> out;
    const auto number = [](const std::string& line, const std::string& key) {
        const auto at = line.find(" " + key + "=\"");
        return at == std::string::npos ? std::nan("") : std::stod(line.substr(at + key.size() + 3));
    };
    const auto matrix = [](const std::string& line, double (&m)[6]) {
        const auto at = line.find("transform=\"");
        if (at == std::string::npos) return false;
        std::istringstream t(line.substr(at + 11));
        for (double& v : m) t >> v;
        return true;
    };
    double m[6] = {1, 0, 0, 1, 0, 0};
    bool in_path = false;
    std::vector<std::pair<double, double>> points;
    const auto add_box = [&](const std::vector<std::pair<double, double>>& user) {
        alt::Bounds b{1e300, 1e300, -1e300, -1e300};
        for (auto [x, y] : user) {
            const double dx = m[0] * x + m[2] * y + m[4];
            const double dy = height - (m[1] * x + m[3] * y + m[5]);
            b = {std::min(b[0], dx), std::min(b[1], dy), std::max(b[2], dx), std::max(b[3], dy)};
        }
        out.push_back(b);
    };
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line.find("<fill_image") != std::string::npos ||
            line.find("<clip_image_mask") != std::string::npos) {
            if (matrix(line, m)) add_box({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
        } else if (line.find("<fill_path") != std::string::npos ||
                   line.find("<stroke_path") != std::string::npos) {
            in_path = matrix(line, m);
            points.clear();
        } else if (in_path && (line.find("<moveto") != std::string::npos ||
                               line.find("<lineto") != std::string::npos)) {
            points.emplace_back(number(line, "x"), number(line, "y"));
        } else if (in_path && line.find("<curveto") != std::string::npos) {
            points.emplace_back(number(line, "x3"), number(line, "y3"));
        } else if (in_path && line.find("_path>") != std::string::npos) {
            if (!points.empty()) add_box(points);
            in_path = false;
        }
    }
    return out;
}

TEST(CorpusReaders, TextSelectionMarkedContent) {
    QV_REQUIRE_CORPUS();
    if (!have_tools() || !tk::tool_exists("mutool")) GTEST_SKIP() << "a peer tool is missing";
    const auto path = (tk::corpus_dir() / "pdfjs/chrome-text-selection-markedContent.pdf").string();
    const auto doc = open_file(path);
    const auto w = oracle(path);
    const auto figs = alt::figures(doc);
    ASSERT_EQ(figs.size(), 10u);
    ASSERT_EQ(w.figure_lines.size(), 10u);
    const auto images = traced_areas(path, 540);
    ASSERT_FALSE(images.empty());
    for (std::size_t i = 0; i < figs.size(); ++i) {
        const auto& f = figs[i];
        SCOPED_TRACE(f.id.to_string());
        EXPECT_EQ(f.page, std::optional<std::size_t>(0));
        std::string line = f.id.to_string();
        if (f.alt) line += "|" + *f.alt;
        EXPECT_EQ(line, w.figure_lines[i]);
        ASSERT_TRUE(f.bounds);
        bool placed = false;
        for (const auto& b : images) {
            bool same = true;
            for (int k = 0; k < 4; ++k) same = same && std::abs(b[k] - (*f.bounds)[k]) <= 0.01;
            placed = placed || same;
        }
        EXPECT_TRUE(placed) << (*f.bounds)[0] << " " << (*f.bounds)[1] << " " << (*f.bounds)[2]
                            << " " << (*f.bounds)[3];
    }
}

TEST(CorpusReaders, SpecCountsMatchTheWalk) {
    QV_REQUIRE_CORPUS();
    if (!have_tools()) GTEST_SKIP() << "qpdf or python3 missing";
    const auto path = (tk::corpus_dir() / "perf/pdf-spec-1-100.pdf").string();
    const auto doc = open_file(path);
    const auto w = oracle(path);
    EXPECT_EQ(alt::elements(doc).size(), w.elements);
    EXPECT_EQ(alt::figures(doc).size(), w.figures);
    EXPECT_GT(w.figures, 100u);
}

namespace hd = quorvant_a11y::headings;
namespace tg = quorvant_a11y::tags;

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::vector<std::string> pdftotext_words(const std::string& path, std::size_t page) {
    const auto n = std::to_string(page + 1);
    const auto r = tk::run_tool({"pdftotext", "-f", n, "-l", n, path, "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return words_of(r.out);
}

TEST(CorpusTags, Issue12706) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    const auto path = (tk::corpus_dir() / "pdfjs/issue12706.pdf").string();
    const auto doc = open_file(path);

    const auto heads = hd::headings(doc);
    ASSERT_EQ(heads.size(), 3u);
    const std::pair<unsigned, std::string> want[] = {
        {1, "Creating a Radio Check Box AcroForm Sample"}, {3, "Radio CheckBoxes:"}, {3, "Ordinary Radio Buttons:"}};
    const std::uint32_t elements[] = {25, 31, 36};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(heads[i].level, want[i].first);
        EXPECT_EQ(heads[i].title, want[i].second);
        EXPECT_EQ(heads[i].page, 0u);
        EXPECT_EQ(heads[i].element, (ObjRef{elements[i], 0}));
    }

    const auto list = tg::tags(doc);
    ASSERT_EQ(list.size(), 16u);
    EXPECT_EQ(list[0].tag_type, "Sect");
    EXPECT_EQ(list[0].depth, 0u);
    EXPECT_FALSE(list[0].parent);
    for (std::size_t i = 1; i < list.size(); ++i) {
        EXPECT_EQ(list[i].depth, 1u) << i;
        EXPECT_EQ(list[i].parent, (ObjRef{15, 0})) << i;
    }
    EXPECT_EQ(list[1].tag_type, "Heading 1");

    const auto content = tg::tag_content(doc, 25, 0);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->size(), 1u);
    EXPECT_EQ((*content)[0].mcid, 0);
    EXPECT_EQ((*content)[0].page, std::optional<std::size_t>(0));
    const auto r = tk::run_tool({"pdftotext", "-f", "1", "-l", "1", path, "-"});
    std::istringstream lines(r.out);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(words_of((*content)[0].text), words_of(first + " " + second));
}

// Every word of every MCID text of a page is among the words pdftotext reads from it, counted;
// a word that a marked-content boundary cuts (a page's "290", "-" and "310" marked apart, which
// pdftotext reads as "290-310") need only be part of one of pdftotext's words, and so need a word
// before a dot leader or a hyphen at a line's end, which pdftotext parts or joins otherwise
// ("Rendering . . .", "PDFcreation"). Letter-spaced text whose kerning jumps back by more than
// an em after every glyph ("1Scope" on page 9 of pdf-spec-1-100.pdf, read as "1S c o p e") may leave
// a word or two that no peer word holds.
void expect_marked_words_in_peer(const std::string& rel, std::size_t pages) {
    SCOPED_TRACE(rel);
    const auto path = (tk::corpus_dir() / rel).string();
    const auto doc = open_file(path);
    const auto list = quorvant_model::pages(doc);
    std::size_t words = 0;
    std::size_t cut = 0;
    std::vector<std::string> strays;
    for (std::size_t p = 0; p < std::min(pages, list.size()); ++p) {
        SCOPED_TRACE(p);
        const auto peer_words = pdftotext_words(path, p);
        std::map<std::string, long> peer;
        for (const auto& w : peer_words) ++peer[w];
        for (const auto& [mcid, text] : hd::mcid_texts(doc, list[p].dict)) {
            for (const auto& w : words_of(text)) {
                ++words;
                if (auto it = peer.find(w); it != peer.end() && it->second > 0) {
                    --it->second;
                    continue;
                }
                ++cut;
                std::string_view core = w;
                while (core.size() > 1 && (core.back() == '.' || core.back() == '-')) core.remove_suffix(1);
                const bool part = std::any_of(peer_words.begin(), peer_words.end(), [&](const std::string& pw) {
                    return pw.find(core) != std::string::npos;
                });
                if (!part) strays.push_back(std::to_string(p) + "/" + std::to_string(mcid) + ": " + w);
            }
        }
    }
    EXPECT_GT(words, 10u);
    EXPECT_LT(cut * 10, words);
    EXPECT_LE(strays.size(), 2u) << ::testing::PrintToString(strays);
}

TEST(CorpusTags, MarkedTextWordsAreThePeersWords) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    expect_marked_words_in_peer("pdfjs/issue12706.pdf", 1);
    expect_marked_words_in_peer("pdfjs/chrome-text-selection-markedContent.pdf", 1);
    expect_marked_words_in_peer("perf/pdf-spec-1-100.pdf", 10);
}

TEST(CorpusTags, SpecTagsAndHeadingsAgainstTheWalk) {
    QV_REQUIRE_CORPUS();
    if (!have_tools()) GTEST_SKIP() << "qpdf or python3 missing";
    const auto path = (tk::corpus_dir() / "perf/pdf-spec-1-100.pdf").string();
    const auto doc = open_file(path);
    const auto w = oracle(path);
    const auto listed = tg::tags(doc);
    EXPECT_EQ(listed.size(), w.elements);
    // The listing is made in slices, its table attributes read ahead: the same entries, in the
    // same order, as one element at a time through the document.
    std::size_t at = 0;
    for (const auto& e : alt::elements(doc)) {
        if (!e.dict.name("S")) continue;
        ASSERT_LT(at, listed.size());
        const auto& t = listed[at++];
        ASSERT_EQ(t.id, e.id);
        EXPECT_EQ(t.depth, e.depth);
        EXPECT_EQ(t.parent, e.parent);
        const auto scope = tg::table_attribute(doc, e.dict, "Scope");
        const auto name = scope ? scope->as_name() : std::nullopt;
        EXPECT_EQ(t.scope.has_value(), name.has_value()) << e.id.num;
    }
    EXPECT_EQ(at, listed.size());
    // Its role map maps every "Heading N" to P, so it may well hold no heading at all.
    const auto heads = hd::headings(doc);
    EXPECT_LE(heads.size(), w.headings);
    for (const auto& h : heads) {
        SCOPED_TRACE(h.title);
        EXPECT_LT(h.page, 100u);
        EXPECT_FALSE(h.title.empty());
        EXPECT_LE(quorvant_fonts::detail::chars_of(h.title).size(), hd::kMaxTitleChars);
    }
}

constexpr int kShards = 8;
class EveryFile : public ::testing::TestWithParam<int> {};

TEST_P(EveryFile, ReadsWithoutCrashing) {
    QV_REQUIRE_CORPUS();
    for (const tk::CorpusFile& f : tk::corpus_shard(GetParam(), kShards)) {
        SCOPED_TRACE(f.rel);
        const std::string raw = tk::read_file(f.path.string());
        quorvant_cos::document::Credentials c;
        auto doc = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()),
                                c, Doc::kMaxDecodeLimit);
        if (!doc) continue;
        const auto list = alt::elements(*doc);
        const auto figs = alt::figures(*doc);
        EXPECT_LE(figs.size(), list.size());
        EXPECT_LE(quorvant_a11y::tags::tags(*doc).size(), list.size());
        EXPECT_LE(quorvant_a11y::headings::headings(*doc).size(), list.size());
    }
}
INSTANTIATE_TEST_SUITE_P(Corpus, EveryFile, ::testing::Range(0, kShards));

}  // namespace
}  // namespace a11y_test
