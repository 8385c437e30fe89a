// The structure readers on real files against independent oracles: a walk over qpdf's JSON and
// what mutool traces as painted; and every corpus file read without a crash.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_a11y/alt.hpp"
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
seen, order, figs = set(), [], []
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
print(len(order), len(figs))
print(" ".join(order))
for f in figs:
    a = text(res(get(f).get("/Alt")))
    print(f if a is None else f + "|" + a.replace("\n", "\\n"))
)PY";

struct Walk {
    std::size_t elements = 0;
    std::size_t figures = 0;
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
    in >> w.elements >> w.figures;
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
    }
}
INSTANTIATE_TEST_SUITE_P(Corpus, EveryFile, ::testing::Range(0, kShards));

}  // namespace
}  // namespace a11y_test
