// Placements of real pages against the image drawings mutool traces and pdfimages lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "quorvant_content/pieces.hpp"
#include "quorvant_edit/images.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "support.hpp"

namespace corpus_test {

namespace {

using namespace edit_test;
namespace img = quorvant_edit::images;
namespace lines = quorvant_edit::text::lines;
namespace tk = quorvant_testkit;
using quorvant_content::Rect;

std::optional<Doc> open_path(const std::string& path) {
    const std::string raw = tk::read_file(path);
    auto r = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()),
                          {}, Doc::kMaxDecodeLimit);
    if (!r) return std::nullopt;
    return std::move(*r);
}

// Per page (from 1), the device-space box of each image drawing mutool traces, in order.
std::map<int, std::vector<Rect>> traced_images(const std::string& path) {
    const auto run = tk::run_tool({"mutool", "trace", path});
    std::map<int, std::vector<Rect>> out;
    std::istringstream in(run.out);
    std::string line;
    int page = 0;
    // The text of attribute `key` in a trace line.
    auto attribute = [](const std::string& l, const std::string& key) -> std::optional<std::string> {
        const std::string open = " " + key + "=\"";
        const auto at = l.find(open);
        if (at == std::string::npos) return std::nullopt;
        const auto from = at + open.size();
        const auto to = l.find('"', from);
        if (to == std::string::npos) return std::nullopt;
        return l.substr(from, to - from);
    };
    // Images a pattern cell or a soft mask draws are not drawn by the page's Do operators.
    int tiles = 0;
    while (std::getline(in, line)) {
        if (line.find("<tile ") != std::string::npos) ++tiles;
        if (line.find("</tile>") != std::string::npos) --tiles;
        if (line.find("<clip_mask ") != std::string::npos) ++tiles;
        if (line.find("</clip_mask>") != std::string::npos) --tiles;
        if (line.find("<page ") != std::string::npos) {
            if (auto n = attribute(line, "number")) page = std::stoi(*n);
            out[page];
        } else if (tiles == 0 && line.find("<fill_image") != std::string::npos) {
            auto t = attribute(line, "transform");
            if (!t) continue;
            std::istringstream nums(*t);
            double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
            nums >> a >> b >> c >> d >> e >> f;
            const quorvant_content::Matrix m{a, b, c, d, e, f};
            out[page].push_back(m.bbox({0, 0, 1, 1}));
        }
    }
    return out;
}

// Whether the page is one the trace can be compared with directly: no turn, the crop box at
// the origin, no annotations (their appearances are traced too), no inline images and no form
// drawn by the page itself (images inside it are traced but not listed) unless `forms` are
// entered by the listing.
bool comparable(const Doc& doc, const quorvant_model::Page& page,
                const std::vector<img::PageImage>& listed, bool forms) {
    if (page.rotation(doc) != 0) return false;
    const Rect crop = page.crop(doc);
    if (crop.x0 != 0 || crop.y0 != 0) return false;
    if (const Object* annots = page.dict.get("Annots")) {
        const auto a = doc.resolve(*annots);
        if (a->as_array() && !a->as_array()->empty()) return false;
    }
    for (const auto& im : listed) {
        if (im.is_form && !forms) return false;
    }
    auto streams = lines::content_streams(doc, page);
    if (!streams) return false;
    const auto pieces = lines::join(*streams);
    for (const auto& op : quorvant_content::parse_pieces(pieces.bytes, pieces.ends).ops) {
        if (op.name == "BI") return false;
    }
    return true;
}

// Per page (from 1), the image and stencil rows pdfimages lists: every image drawing, forms
// entered, pattern cells not.
std::map<int, int> listed_by_pdfimages(const std::string& path) {
    const auto run = tk::run_tool({"pdfimages", "-list", path});
    std::map<int, int> out;
    std::istringstream in(run.out);
    std::string line;
    for (int row = 0; std::getline(in, line); ++row) {
        if (row < 2) continue;
        std::istringstream cells(line);
        int page = 0, num = 0;
        std::string type;
        if (!(cells >> page >> num >> type)) continue;
        if (type == "image" || type == "stencil") ++out[page];
    }
    return out;
}

// Optional content can hide drawings from the peers; neither listing follows it.
bool has_optional_content(const Doc& doc) {
    const auto root = doc.root();
    if (!root) return false;
    const auto catalog = doc.get(root->num);
    return catalog->as_dict() && catalog->as_dict()->get("OCProperties");
}

struct Checked {
    int pages = 0;
    int images = 0;
};

using Lister = quorvant_edit::Result<std::vector<img::PageImage>> (*)(const Doc&, std::uint64_t);

// `forms`: the lister enters forms, so pages drawing them compare too.
Checked compare_with_trace(const std::string& rel, Lister list, bool forms) {
    Checked checked;
    const std::string path = (tk::corpus_dir() / rel).string();
    auto doc = open_path(path);
    if (!doc) return checked;
    if (forms && has_optional_content(*doc)) return checked;
    const auto traced = traced_images(path);
    const auto rows = forms ? listed_by_pdfimages(path) : std::map<int, int>{};
    const auto pages = quorvant_model::pages(*doc);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        auto listed = list(*doc, p);
        if (!listed) {
            ADD_FAILURE() << rel << " page " << p + 1 << ": " << listed.error().message();
            continue;
        }
        if (!comparable(*doc, pages[p], *listed, forms)) continue;
        auto it = traced.find(static_cast<int>(p) + 1);
        if (it == traced.end()) continue;
        const double height = pages[p].crop(*doc).y1;
        const auto& want = it->second;
        if (forms) {
            const auto row = rows.find(static_cast<int>(p) + 1);
            const int counted = row == rows.end() ? 0 : row->second;
            // Each peer counts more than Do operators draw in its own way: the trace holds
            // what pattern cells draw, pdfimages what soft masks draw. Where they differ the
            // listing has the fewer, and the boxes cannot be paired.
            const std::size_t fewer = std::min(static_cast<std::size_t>(counted), want.size());
            EXPECT_EQ(listed->size(), fewer) << rel << " page " << p + 1 << " pdfimages "
                                             << counted << " traced " << want.size();
            if (static_cast<std::size_t>(counted) != want.size()) continue;
        }
        EXPECT_EQ(listed->size(), want.size()) << rel << " page " << p + 1 << " traced " << want.size();
        if (listed->size() != want.size()) continue;
        for (std::size_t i = 0; i < want.size(); ++i) {
            const Rect& b = (*listed)[i].bounds;
            const Rect& t = want[i];
            EXPECT_NEAR(b.x0, t.x0, 0.01) << rel << " page " << p + 1 << " image " << i;
            EXPECT_NEAR(b.x1, t.x1, 0.01) << rel << " page " << p + 1 << " image " << i;
            EXPECT_NEAR(b.y0, height - t.y1, 0.01) << rel << " page " << p + 1 << " image " << i;
            EXPECT_NEAR(b.y1, height - t.y0, 0.01) << rel << " page " << p + 1 << " image " << i;
        }
        ++checked.pages;
        checked.images += static_cast<int>(want.size());
    }
    return checked;
}

}  // namespace

TEST(PageImagesCorpus, KnownPlacements) {
    QV_REQUIRE_CORPUS();
    auto doc = open_path((tk::corpus_dir() / "qpdf/encrypted-with-images.pdf").string());
    ASSERT_TRUE(doc);
    for (const Lister list : {&img::page_images, &img::reading_images}) {
    auto listed = list(*doc, 0);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u);
    const Rect want[] = {{28.5, 96, 250.5, 336}, {313.5, 296, 498.5, 496}};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR((*listed)[i].bounds.x0, want[i].x0, 0.01);
        EXPECT_NEAR((*listed)[i].bounds.y0, want[i].y0, 0.01);
        EXPECT_NEAR((*listed)[i].bounds.x1, want[i].x1, 0.01);
        EXPECT_NEAR((*listed)[i].bounds.y1, want[i].y1, 0.01);
    }
    // pdfimages names the same objects at the same sizes.
    EXPECT_EQ((*listed)[0].width, 555u);
    EXPECT_EQ((*listed)[0].height, 600u);
    EXPECT_EQ((*listed)[0].xobject, (ObjRef{8, 0}));
    EXPECT_EQ((*listed)[1].xobject, (ObjRef{9, 0}));
    }
}

namespace {

void agrees_with_trace(Lister list, bool forms, int at_least) {
    Checked total;
    for (const tk::CorpusFile& f : tk::corpus_files()) {
        if (!f.has_feature("img:") || f.rel.starts_with("long/")) continue;
        const Checked c = compare_with_trace(f.rel, list, forms);
        total.pages += c.pages;
        total.images += c.images;
    }
    const Checked spec = compare_with_trace("perf/pdf-spec-1-100.pdf", list, forms);
    total.pages += spec.pages;
    total.images += spec.images;
    // The comparison must have had real work to do.
    EXPECT_GE(total.images, at_least);
    std::cout << "compared " << total.pages << " pages, " << total.images << " images\n";
}

}  // namespace

TEST(PageImagesCorpus, AgreesWithMutoolTrace) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("mutool")) GTEST_SKIP() << "mutool is not installed";
    agrees_with_trace(&img::page_images, false, 12);
}

TEST(PageImagesCorpus, ReadingOrderAgreesWithMutoolTraceThroughForms) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("mutool") || !tk::tool_exists("pdfimages")) GTEST_SKIP() << "mutool or pdfimages is not installed";
    agrees_with_trace(&img::reading_images, true, 100);
}

}  // namespace corpus_test
