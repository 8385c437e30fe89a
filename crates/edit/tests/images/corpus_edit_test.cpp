// Image edits on real pages, saved and read back by peer tools.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "quorvant_cos/writer/full.hpp"
#include "quorvant_edit/images.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "support.hpp"

namespace corpus_edit_test {

namespace {

using namespace edit_test;
namespace img = quorvant_edit::images;
namespace lines = quorvant_edit::text::lines;
namespace tk = quorvant_testkit;
using quorvant_content::Matrix;
using quorvant_content::Rect;

// Reads the whole file into a shared byte vector and opens the document over it. A document that
// cannot be opened comes back as nullopt, which callers turn into a test failure.
std::optional<Doc> open_path(const std::string& path) {
    const std::string raw = tk::read_file(path);
    auto r = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()),
                          {}, Doc::kMaxDecodeLimit);
    if (!r) return std::nullopt;
    return std::move(*r);
}

// Binary mode keeps the bytes exactly as the writer made them; newline translation would shift the
// byte offsets a PDF relies on. An existing file is truncated, so edit_and_check can reuse one
// name for each case.
void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A page rendered in grey at 36 dpi.
struct Grey {
    int width = 0;
    int height = 0;
    std::string pixels;
};

// Draws page 1 only. With -singlefile the tool adds no page number, so the output is exactly
// `stem` plus ".pgm". A 612 by 792 point page becomes 306 by 396 pixels.
Grey render(const std::string& pdf, const std::string& stem) {
    tk::run_tool({"pdftoppm", "-r", "36", "-gray", "-f", "1", "-l", "1", "-singlefile", pdf, stem});
    const std::string pgm = tk::read_file(stem + ".pgm");
    std::istringstream in(pgm);
    std::string magic;
    int maxval = 0;
    Grey g;
    in >> magic >> g.width >> g.height >> maxval;
    // One whitespace byte ends the PGM header. Skipping more would eat pixels, since a grey value
    // may equal a space or newline code.
    in.get();
    // The stream position is now the offset of the first pixel, with one byte per pixel following,
    // row by row from the top.
    g.pixels = pgm.substr(static_cast<std::size_t>(in.tellg()));
    return g;
}

// Pixels that differ between the renders outside `keep_out` (page space, grown by two pixels).
int changed_outside(const Grey& a, const Grey& b, double page_height, const std::vector<Rect>& keep_out) {
    // A negative result means the renders cannot be compared. It fails both kinds of caller check,
    // equal to 0 and greater than 0.
    if (a.width != b.width || a.height != b.height) return -1;
    int changed = 0;
    const double scale = 36.0 / 72.0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const auto i = static_cast<std::size_t>(y * a.width + x);
            if (i >= a.pixels.size() || i >= b.pixels.size()) return -1;
            if (a.pixels[i] == b.pixels[i]) continue;
            // Takes the pixel's centre to page space, flipping y because rows run down while page
            // y runs up. On a page 792 high, pixel (10, 20) becomes (21, 751). This holds when the
            // render's left edge is x = 0 and its top is `page_height`.
            const double px = (x + 0.5) / scale, py = page_height - (y + 0.5) / scale;
            bool inside = false;
            for (const Rect& r : keep_out) {
                // Two pixels are 4 points at this scale, which leaves room for smoothed edges that
                // spill past the exact box.
                const double m = 2.0 / scale;
                if (px >= r.x0 - m && px <= r.x1 + m && py >= r.y0 - m && py <= r.y1 + m) inside = true;
            }
            if (!inside) ++changed;
        }
    }
    return changed;
}

// One kind of edit with its expected outcome. `what` is more than a label for messages:
// edit_and_check compares it with "replace" to pick which checks run, so renaming an entry can
// change them. An empty result from `moves` means the placement must be gone after the edit.
struct Edit {
    const char* what;
    // The change for an image, from its listing.
    std::function<img::ImageChange(const img::PageImage&, Doc&)> make;
    // The page-space transform the edit applies to the placement, when it is one.
    std::function<std::optional<Matrix>(const img::PageImage&)> moves;
};

// The visible part is empty when the clips hide the whole image; the full bounds then stand in, so
// a turn still has a centre.
Rect around(const img::PageImage& im) { return im.visible.value_or(im.bounds); }

std::vector<Edit> edits() {
    // Builds both callbacks from one function, so the matrix expected on reading back is the very
    // one applied. `f` is captured by value because the callbacks outlive this call. The label is
    // left blank for the caller to set.
    auto transform = [](std::function<Matrix(const img::PageImage&)> f) {
        return Edit{"", [f](const img::PageImage& im, Doc&) -> img::ImageChange { return img::Transform{f(im)}; },
                    [f](const img::PageImage& im) -> std::optional<Matrix> { return f(im); }};
    };
    std::vector<Edit> out;
    Edit e = transform([](const img::PageImage& im) { return img::turn_about_centre(around(im), 1, false, false); });
    e.what = "quarter turn";
    out.push_back(e);
    e = transform([](const img::PageImage& im) { return *img::turn_by_degrees(around(im), 30); });
    e.what = "30 degrees";
    out.push_back(e);
    e = transform([](const img::PageImage& im) { return img::turn_about_centre(around(im), 0, true, false); });
    e.what = "flip left to right";
    out.push_back(e);
    e = transform([](const img::PageImage& im) { return img::turn_about_centre(around(im), 0, false, true); });
    e.what = "flip top to bottom";
    out.push_back(e);
    // Page y runs up, so this goes 10 right and 5 down: (100, 100) lands on (110, 95).
    e = transform([](const img::PageImage&) { return Matrix{1, 0, 0, 1, 10, -5}; });
    e.what = "move by (10, -5)";
    out.push_back(e);
    out.push_back(Edit{"crop",
                       [](const img::PageImage& im, Doc&) -> img::ImageChange {
                           // Keeps the middle half in each direction. Bounds of {28.5, 96, 250.5,
                           // 336} are 222 by 240, giving a crop of {84, 156, 195, 276}. A crop
                           // must leave the placement's matrix as it was, hence the plain Matrix{}
                           // below.
                           const Rect b = im.bounds;
                           const double w = b.x1 - b.x0, h = b.y1 - b.y0;
                           return img::Crop{{b.x0 + w / 4, b.y0 + h / 4, b.x1 - w / 4, b.y1 - h / 4}};
                       },
                       [](const img::PageImage&) -> std::optional<Matrix> { return Matrix{}; }});
    out.push_back(Edit{"replace",
                       [](const img::PageImage&, Doc& doc) -> img::ImageChange {
                           Dict d;
                           d.set("Type", Object::name("XObject"));
                           d.set("Subtype", Object::name("Image"));
                           d.set("Width", Object(2));
                           d.set("Height", Object(2));
                           d.set("ColorSpace", Object::name("DeviceRGB"));
                           d.set("BitsPerComponent", Object(8));
                           // The explicit length is needed because the data holds zero bytes, at
                           // which a plain C string would end. 2 x 2 pixels of three 8-bit
                           // components make 12 bytes. The stream is added to the clone being
                           // edited, so the reference belongs to that document.
                           return img::Replace{add_stream(doc, std::string("\xff\0\0\0\xff\0\0\0\xff\xff\xff\0", 12), d)};
                       },
                       [](const img::PageImage&) -> std::optional<Matrix> { return Matrix{}; }});
    out.push_back(Edit{"delete", [](const img::PageImage&, Doc&) -> img::ImageChange { return img::Delete{}; },
                       [](const img::PageImage&) -> std::optional<Matrix> { return std::nullopt; }});
    return out;
}

// The numbers have been through decimal text or repeated arithmetic, so they are compared within a
// tolerance rather than exactly.
void expect_near(const Matrix& a, const Matrix& b, const std::string& where) {
    EXPECT_NEAR(a.a, b.a, 0.01) << where;
    EXPECT_NEAR(a.b, b.b, 0.01) << where;
    EXPECT_NEAR(a.c, b.c, 0.01) << where;
    EXPECT_NEAR(a.d, b.d, 0.01) << where;
    EXPECT_NEAR(a.e, b.e, 0.01) << where;
    EXPECT_NEAR(a.f, b.f, 0.01) << where;
}

// Runs each edit on each placement of the first page, one at a time. A failed ASSERT returns from
// here and drops the remaining cases for this file, while a failed EXPECT lets them go on. Callers
// check first that the tools are present.
void edit_and_check(const std::string& rel) {
    const std::string path = (tk::corpus_dir() / rel).string();
    auto original = open_path(path);
    ASSERT_TRUE(original) << rel;
    auto listed = img::page_images(*original, 0);
    ASSERT_TRUE(listed && !listed->empty()) << rel;
    const auto page = *lines::page_dict(*original, 0);
    const double height = page.crop(*original).y1;
    const auto old_streams = *lines::content_streams(*original, page);

    tk::TempDir dir;
    const std::string before_pdf = dir.file("before.pdf");
    // The baseline goes through the same writer as the edited files, so a difference between
    // renders comes from the edit and not from rewriting the file.
    write(before_pdf, quorvant_cos::writer::write_full(*original, {}).value());
    const Grey before = render(before_pdf, dir.file("before"));
    ASSERT_GT(before.width, 0) << "pdftoppm drew nothing";
    ASSERT_EQ(before.pixels.size(), static_cast<std::size_t>(before.width * before.height));

    for (const Edit& edit : edits()) {
        for (std::size_t i = 0; i < listed->size(); ++i) {
            const img::PageImage& im = (*listed)[i];
            const std::string where = rel + " image " + std::to_string(i) + " " + edit.what;
            if (im.is_form && std::string(edit.what) == "replace") continue;
            // Each case starts from a fresh clone, which keeps the listing, its indexes and
            // `old_streams` valid for all of them.
            Doc doc = original->clone();
            const img::ImageChange change = edit.make(im, doc);
            auto done = img::change_image(doc, 0, i, change);
            ASSERT_TRUE(done) << where << ": " << done.error().message();

            const std::string saved = dir.file("after.pdf");
            write(saved, quorvant_cos::writer::write_full(doc, {}).value());
            const auto check = tk::run_tool({"qpdf", "--check", saved});
            EXPECT_EQ(check.exit_code, 0) << where << "\n" << check.out << check.err;

            // Read back: the placement is the old one followed by the change.
            auto reread = open_path(saved);
            ASSERT_TRUE(reread) << where;
            auto after = img::page_images(*reread, 0);
            ASSERT_TRUE(after) << where;
            const auto moved = edit.moves(im);
            if (!moved) {
                EXPECT_EQ(after->size(), listed->size() - 1) << where;
            } else {
                ASSERT_EQ(after->size(), listed->size()) << where;
                // The order matters: the old matrix places the image on the page, then the change
                // acts in page space. Moving {100, 0, 0, 50, 10, 20} by (10, -5) gives {100, 0, 0,
                // 50, 20, 15}; the other way round, the image's scale would multiply the move. The
                // same index works because the edit must not reorder the drawings.
                expect_near((*after)[i].matrix, im.matrix.then(*moved), where);
            }

            // Streams not holding the Do keep their entries and bytes.
            const auto new_streams = *lines::content_streams(doc, *lines::page_dict(doc, 0));
            // Equal counts are required before the loop pairs old and new streams by index.
            ASSERT_EQ(new_streams.size(), old_streams.size()) << where;
            for (std::size_t s = 0; s < old_streams.size(); ++s) {
                if (s == im.stream_index) continue;
                EXPECT_EQ(new_streams[s].entry, old_streams[s].entry) << where << " stream " << s;
            }

            // Nothing changes on the page outside the old and new places.
            if (edit.what != std::string("replace")) {
                // The old place changes because the image leaves it, the new one because the image
                // arrives. A deletion has only the old place.
                std::vector<Rect> places{im.bounds};
                if (moved) places.push_back((*after)[i].bounds);
                const Grey now = render(saved, dir.file("after"));
                EXPECT_EQ(changed_outside(before, now, height, places), 0) << where;
                // The edit of an image itself shows (a form placement here may draw nothing).
                if (!im.is_form) {
                    // With no boxes to keep out, each differing pixel counts, so 0 would mean the
                    // edit had no visible effect.
                    EXPECT_GT(changed_outside(before, now, height, {}), 0) << where;
                }
                // Setting this variable to a folder keeps a PNG of each case there, named by image
                // index, the first four letters of the edit and the file's stem.
                if (std::getenv("QV_KEEP_RENDERS")) {
                    tk::run_tool({"pdftoppm", "-r", "36", "-png", "-f", "1", "-l", "1", "-singlefile", saved,
                                  std::string(std::getenv("QV_KEEP_RENDERS")) + "/" + std::to_string(i) + "-" +
                                      std::string(edit.what).substr(0, 4) + "-" + std::filesystem::path(rel).stem().string()});
                }
            }
        }
    }
}

}  // namespace

TEST(ImageEditsCorpus, EncryptedWithImages) {
    QV_REQUIRE_CORPUS();
    // Checked before any work, so a machine without the tools reports a skip and not a failure.
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("pdftoppm")) GTEST_SKIP() << "qpdf or pdftoppm missing";
    edit_and_check("qpdf/encrypted-with-images.pdf");
}

TEST(ImageEditsCorpus, ClippedImages) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("pdftoppm")) GTEST_SKIP() << "qpdf or pdftoppm missing";
    edit_and_check("pdfjs/issue12798_page1_reduced.pdf");
}

TEST(ImageEditsCorpus, QuarterTurnsComeBackToOneCm) {
    QV_REQUIRE_CORPUS();
    auto doc = open_path((tk::corpus_dir() / "qpdf/encrypted-with-images.pdf").string());
    ASSERT_TRUE(doc);
    const auto before = *img::page_images(*doc, 0);
    const auto raw_before = lines::content_streams(*doc, *lines::page_dict(*doc, 0))->at(0).bytes;
    for (int k = 0; k < 4; ++k) {
        // Listed afresh each round, since the last turn made the old bounds stale. A box of
        // {313.5, 296, 498.5, 496} turns into {306, 303.5, 506, 488.5}: the sides swap but the
        // centre stays at (406, 396), so four turns lead back to the start.
        const auto im = img::page_images(*doc, 0)->at(1);
        ASSERT_TRUE(img::change_image(*doc, 0, 1, img::Transform{img::turn_about_centre(im.bounds, 1, false, false)}));
    }
    const auto after = *img::page_images(*doc, 0);
    expect_near(after[1].matrix, before[1].matrix, "four quarter turns");
    expect_near(after[0].matrix, before[0].matrix, "the other image");
    // The operator count is unchanged: the turns rewrote the image's own cm.
    const auto raw_after = lines::content_streams(*doc, *lines::page_dict(*doc, 0))->at(0).bytes;
    // Counts operators instead of comparing bytes, as the rewritten numbers may be spelled
    // differently. A turn that added its own cm would raise the count.
    const auto count = [](const std::vector<std::uint8_t>& b) {
        return quorvant_content::parse_pieces(b, {}).ops.size();
    };
    EXPECT_EQ(count(raw_after), count(raw_before));
}

}  // namespace corpus_edit_test
