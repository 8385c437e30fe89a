// A custom stamp made from a real PDF page, placed by a click's edit on another real file and
// saved: the peer tools see a Stamp annotation centred on the click with the logo drawn in it.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/tools/stamps_ui.hpp"

namespace place_test {

namespace {

namespace tk = quorvant_testkit;
namespace su = quorvant_ui::tools::stamps_ui;
using Json = nlohmann::json;

std::vector<std::uint8_t> corpus_bytes(const std::string& name) {
    const std::string text = tk::read_file((tk::corpus_dir() / name).string());
    return {text.begin(), text.end()};
}

// The /Rect of every /Stamp annotation in qpdf's JSON of `path`.
std::vector<std::array<double, 4>> stamp_rects(const std::string& path) {
    const auto r = tk::run_tool({"qpdf", "--json=1", "--json-key=objects", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::array<double, 4>> out;
    const Json j = Json::parse(r.out, nullptr, false);
    if (!j.is_object() || !j.contains("objects")) return out;
    for (const auto& [key, value] : j["objects"].items()) {
        const Json* d = &value;
        if (d->contains("value")) d = &(*d)["value"];
        if (!d->is_object() || d->value("/Subtype", "") != "/Stamp" || !d->contains("/Rect")) continue;
        const Json& rect = (*d)["/Rect"];
        if (!rect.is_array() || rect.size() != 4) continue;
        out.push_back({rect[0].get<double>(), rect[1].get<double>(), rect[2].get<double>(),
                       rect[3].get<double>()});
    }
    return out;
}

struct Ppm {
    int width = 0, height = 0;
    std::string bytes;
    std::size_t start = 0;
    int at(int x, int y, int c) const {
        return static_cast<unsigned char>(
            bytes[start + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) * 3 + static_cast<std::size_t>(c)]);
    }
};

// A binary PPM as mutool writes it ("P6 w h 255" and the samples).
Ppm read_ppm(std::string bytes) {
    Ppm p;
    if (!bytes.starts_with("P6")) return p;
    std::size_t at = 2;
    int fields[3] = {0, 0, 0};
    for (int& f : fields) {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
            f = f * 10 + (bytes[at++] - '0');
        }
    }
    p.start = at + 1;
    if (bytes.size() < p.start + static_cast<std::size_t>(fields[0]) * static_cast<std::size_t>(fields[1]) * 3) {
        return p;
    }
    p.width = fields[0];
    p.height = fields[1];
    p.bytes = std::move(bytes);
    return p;
}

// The mean difference between the grey levels of 8 × 8 blocks of `src` and of the part of
// `page` under it at (x0, top): a picture resampled from another resolution matches where a
// pixel-by-pixel comparison would count every softened edge. `blocks`: how many were compared.
double block_difference(const Ppm& page, const Ppm& src, int x0, int top, long& blocks) {
    constexpr int kBlock = 8;
    double diff = 0;
    blocks = 0;
    for (int by = 0; by + kBlock <= src.height; by += kBlock) {
        for (int bx = 0; bx + kBlock <= src.width; bx += kBlock) {
            if (x0 + bx < 0 || top + by < 0 || x0 + bx + kBlock > page.width || top + by + kBlock > page.height)
                continue;
            double a = 0, b = 0;
            for (int y = by; y < by + kBlock; ++y)
                for (int x = bx; x < bx + kBlock; ++x)
                    for (int c = 0; c < 3; ++c) {
                        a += src.at(x, y, c);
                        b += page.at(x0 + x, top + y, c);
                    }
            diff += std::abs(a - b) / (3.0 * kBlock * kBlock);
            ++blocks;
        }
    }
    return blocks ? diff / static_cast<double>(blocks) : 255.0;
}

TEST(CustomStampPlacing, APdfPageStampLandsCentredOnTheClick) {
    if (!tk::corpus_available()) GTEST_SKIP() << "corpus";
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf";
    const su::CustomStamp logo{"Mine", "Form", "160F-2019.pdf", 0, corpus_bytes("pdfjs/160F-2019.pdf")};
    quorvant_engine::Session session;
    const auto target = corpus_bytes("pdfjs/autoprint.pdf");
    auto id = session.open("target.pdf", {},
                           std::make_shared<const std::vector<std::uint8_t>>(target), std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    const auto before_dir = std::make_unique<tk::TempDir>();
    tk::write_file(before_dir->file("before.pdf"), std::string(target.begin(), target.end()));
    const std::size_t before = stamp_rects(before_dir->file("before.pdf")).size();

    auto applied = session.apply(*id, su::place_edit(logo, "Ann", 0, 300, 400));
    ASSERT_TRUE(applied) << applied.error().message();
    auto saved = session.save_bytes(*id);
    ASSERT_TRUE(saved);
    tk::TempDir dir;
    tk::write_file(dir.file("out.pdf"), std::string((*saved)->begin(), (*saved)->end()));
    const auto check = tk::run_tool({"qpdf", "--check", dir.file("out.pdf")});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;

    const auto rects = stamp_rects(dir.file("out.pdf"));
    ASSERT_EQ(rects.size(), before + 1);
    const auto& r = rects.back();
    EXPECT_NEAR((r[0] + r[2]) / 2, 300, 0.5);
    EXPECT_NEAR((r[1] + r[3]) / 2, 400, 0.5);
    const double w = std::abs(r[2] - r[0]), h = std::abs(r[3] - r[1]);
    EXPECT_LE(std::max(w, h), 200.0 + 1e-6);
    EXPECT_NEAR(std::max(w, h), 200.0, 0.5);  // the logo page is larger, so it is scaled down

    // The stamp shows the source page: the saved page's pixels inside the /Rect against the
    // source page drawn at the size of the /Rect.
    if (!tk::tool_exists("mutool")) return;
    const auto draw = [&](const std::string& pdf, const std::string& out, double dpi) {
        const auto d = tk::run_tool({"mutool", "draw", "-q", "-r", std::to_string(dpi), "-c", "rgb",
                                     "-o", out, pdf, "1"});
        EXPECT_EQ(d.exit_code, 0) << d.err;
        return read_ppm(tk::read_file(out));
    };
    const Ppm page = draw(dir.file("out.pdf"), dir.file("out.ppm"), 72);
    tk::write_file(dir.file("src.pdf"), std::string(logo.data.begin(), logo.data.end()));
    const double src_width = 595.2;  // the source page's width in points
    const Ppm src = draw(dir.file("src.pdf"), dir.file("src.ppm"), 72 * w / src_width);
    ASSERT_GT(src.width, 0);
    ASSERT_GT(page.width, 0);
    const int x0 = static_cast<int>(std::lround(r[0])), top = static_cast<int>(std::lround(page.height - r[3]));
    double diff = 0;
    long count = 0, dark = 0;
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            const int px = x0 + x, py = top + y;
            if (px < 0 || py < 0 || px >= page.width || py >= page.height) continue;
            for (int c = 0; c < 3; ++c) {
                const int a = src.at(x, y, c), b = page.at(px, py, c);
                diff += std::abs(a - b);
                if (c == 0 && b < 128) ++dark;
            }
            ++count;
        }
    }
    ASSERT_GT(count, 1000);
    EXPECT_LT(diff / (3.0 * static_cast<double>(count)), 16.0);
    EXPECT_GT(dark, 50) << "the stamp is not blank";
}

// A stamp made from a picture: a page drawn as PNG by pdftoppm, placed and saved, is a /Stamp
// centred on the click whose longer side is at most 200 points and which shows the picture.
TEST(CustomStampPlacing, APngStampLandsCentredOnTheClickAndShowsThePicture) {
    if (!tk::corpus_available()) GTEST_SKIP() << "corpus";
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool;
    tk::TempDir dir;
    const auto source = (tk::corpus_dir() / "pdfjs" / "160F-2019.pdf").string();
    ASSERT_EQ(tk::run_tool({"pdftoppm", "-png", "-r", "72", "-f", "1", "-l", "1", "-singlefile", source,
                            dir.file("logo")}).exit_code, 0);
    const auto png = tk::read_file(dir.file("logo.png"));
    const su::CustomStamp logo{"Mine", "Pictures", "logo.png", 0, std::vector<std::uint8_t>(png.begin(), png.end())};
    quorvant_engine::Session session;
    const auto target = corpus_bytes("pdfjs/autoprint.pdf");
    auto id = session.open("target.pdf", {},
                           std::make_shared<const std::vector<std::uint8_t>>(target), std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    tk::write_file(dir.file("before.pdf"), std::string(target.begin(), target.end()));
    const std::size_t before = stamp_rects(dir.file("before.pdf")).size();
    auto applied = session.apply(*id, su::place_edit(logo, "Ann", 0, 250, 300));
    ASSERT_TRUE(applied) << applied.error().message();
    auto saved = session.save_bytes(*id);
    ASSERT_TRUE(saved);
    tk::write_file(dir.file("out.pdf"), std::string((*saved)->begin(), (*saved)->end()));
    const auto check = tk::run_tool({"qpdf", "--check", dir.file("out.pdf")});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const auto rects = stamp_rects(dir.file("out.pdf"));
    ASSERT_EQ(rects.size(), before + 1);
    const auto& r = rects.back();
    EXPECT_NEAR((r[0] + r[2]) / 2, 250, 0.5);
    EXPECT_NEAR((r[1] + r[3]) / 2, 300, 0.5);
    const double w = std::abs(r[2] - r[0]), h = std::abs(r[3] - r[1]);
    EXPECT_LE(std::max(w, h), 200.0 + 1e-6);
    // Inside the /Rect the saved page shows the picture's dark marks.
    const auto d = tk::run_tool({"mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", dir.file("out.ppm"),
                                 dir.file("out.pdf"), "1"});
    ASSERT_EQ(d.exit_code, 0) << d.err;
    const Ppm page = read_ppm(tk::read_file(dir.file("out.ppm")));
    ASSERT_GT(page.width, 0);
    long dark = 0;
    for (int y = static_cast<int>(page.height - r[3]); y < static_cast<int>(page.height - r[1]); ++y)
        for (int x = static_cast<int>(r[0]); x < static_cast<int>(r[2]); ++x)
            if (x >= 0 && y >= 0 && x < page.width && y < page.height && page.at(x, y, 0) < 128) ++dark;
    EXPECT_GT(dark, 50) << "the stamp is blank";
    // The picture covers the /Rect whole: the page there looks like the source page drawn at the
    // size of the /Rect (the target's own text under it would not).
    const auto s = tk::run_tool({"mutool", "draw", "-q", "-r", std::to_string(72 * w / 595.2), "-c", "rgb",
                                 "-o", dir.file("src.ppm"), source, "1"});
    ASSERT_EQ(s.exit_code, 0) << s.err;
    const Ppm src = read_ppm(tk::read_file(dir.file("src.ppm")));
    ASSERT_GT(src.width, 0);
    long blocks = 0;
    const double diff = block_difference(page, src, static_cast<int>(std::lround(r[0])),
                                         static_cast<int>(std::lround(page.height - r[3])), blocks);
    ASSERT_GT(blocks, 200);
    EXPECT_LT(diff, 16.0);
}

TEST(CustomStampPlacing, AFileThatIsNoPictureFailsWhenPlaced) {
    if (!tk::corpus_available()) GTEST_SKIP() << "corpus";
    const su::CustomStamp junk{"Mine", "Junk", "notes.pdf", 0, {'h', 'e', 'l', 'l', 'o'}};
    quorvant_engine::Session session;
    const auto target = corpus_bytes("pdfjs/autoprint.pdf");
    auto id = session.open("target.pdf", {},
                           std::make_shared<const std::vector<std::uint8_t>>(target), std::nullopt);
    ASSERT_TRUE(id);
    auto applied = session.apply(*id, su::place_edit(junk, "", 0, 10, 10));
    ASSERT_FALSE(applied);
    EXPECT_FALSE(applied.error().message().empty());
}

TEST(CustomStampPlacing, TheEditCarriesTheStampAndTheClick) {
    const su::CustomStamp s{"c", "Approved", "ok.png", 2, {1, 2, 3}};
    const auto e = su::place_edit(s, "Ann", 4, 10.5, 20.25);
    const auto* add = std::get_if<quorvant_engine::edit::AddPictureStamp>(&e.value);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->title, "Approved");
    EXPECT_EQ(add->author, "Ann");
    EXPECT_EQ(add->page, 4u);
    EXPECT_EQ(add->file.name, "ok.png");
    EXPECT_EQ(add->file.page, 2u);
    ASSERT_TRUE(add->file.bytes);
    EXPECT_EQ(*add->file.bytes, s.data);
    EXPECT_EQ(add->box, (quorvant_engine::edit::Rect{10.5, 20.25, 10.5, 20.25}));
}

}  // namespace

}  // namespace place_test
