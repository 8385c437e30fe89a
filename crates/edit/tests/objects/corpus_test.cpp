// A real page with every sort of object: tracemonkey's second page (paragraphs and a figure, a
// form XObject drawing ten images) with an added text box and an added picture. Listed, a mixed selection moved and saved, then
// checked by qpdf, by listing the saved page again, by pdftotext's word boxes and by mutool's
// trace of the image transforms; moved a second time to check the added item's frame.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/added/store.hpp"
#include "quorvant_edit/images.hpp"
#include "quorvant_edit/objects/select.hpp"
#include "quorvant_edit/text/grouping.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "support.hpp"

namespace corpus_test {

namespace {

using namespace edit_test;
namespace obj = quorvant_edit::objects;
namespace added = quorvant_edit::added;
namespace tk = quorvant_testkit;
using obj::ObjectTarget;

// Takes one page through listing, moving, saving and reopening, and holds each result against a
// state recorded before the move. The helpers at the top turn documents and tool output into plain
// values: listings, word corners and image matrices. The test changes a single Doc in place, so
// what it compares against has to be captured or saved before each move. Page indices here count
// from zero, which is why the command line tools are asked for page 2.
constexpr std::uint64_t kPage = 1;

// Copies the file's bytes into a shared constant buffer for the Doc, and opens it with the decode
// limit set to Doc::kMaxDecodeLimit.
Doc open_path(const std::string& path) {
    const std::string raw = tk::read_file(path);
    auto d = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()),
                          {}, Doc::kMaxDecodeLimit);
    EXPECT_TRUE(d.has_value()) << path;
    return std::move(*d);
}

// Writes the Doc's present state under the given name and returns the full path. The Doc is taken
// const and goes on being edited afterwards: before.pdf, moved.pdf and twice.pdf are three states
// of the same one.
std::string save(const Doc& doc, const tk::TempDir& dir, const std::string& name) {
    const auto written = quorvant_cos::writer::write_incremental(doc, {});
    EXPECT_TRUE(written.has_value()) << written.error().message();
    const std::string out = dir.file(name);
    tk::write_file(out, std::string(written->begin(), written->end()));
    return out;
}

// A failed listing is recorded as a test failure and comes back empty, so the size assertions that
// follow in the test stop it before anything is indexed.
std::vector<obj::EditableObject> listing(const Doc& doc) {
    auto r = obj::editable_objects(doc, kPage);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return r ? *r : std::vector<obj::EditableObject>{};
}

struct Word {
    std::string text;
    // Left and top edge in pdftotext's coordinates, where y grows downward from the top of the
    // page.
    double x0 = 0, y0 = 0;
};

// Scans the -bbox output for word tags, reading the four quoted numbers of each and then the text
// up to the closing tag. Entities such as &amp; stay as printed, which is enough because words are
// only compared with words read the same way.
std::vector<Word> words(const std::string& path) {
    const auto r = tk::run_tool({"pdftotext", "-bbox", "-f", "2", "-l", "2", path, "-"});
    std::vector<Word> out;
    std::size_t at = 0;
    const std::string& s = r.out;
    while ((at = s.find("<word xMin=\"", at)) != std::string::npos) {
        Word w;
        std::size_t p = at;
        double values[4] = {};
        for (double& d : values) {
            // Each pass steps over an opening quote, reads the number, then steps over the closing
            // quote, so four passes take xMin, yMin, xMax and yMax in turn. Only the first two are
            // kept.
            p = s.find('"', p) + 1;
            std::from_chars(s.data() + p, s.data() + s.size(), d);
            p = s.find('"', p) + 1;
        }
        w.x0 = values[0];
        w.y0 = values[1];
        const std::size_t open = s.find('>', p) + 1;
        w.text = s.substr(open, s.find("</word>", open) - open);
        out.push_back(w);
        // Resuming behind the tag just read is what makes the search advance to the next word.
        at = open;
    }
    return out;
}

// The transform of every image mutool draws on the page, in drawing order.
std::vector<std::array<double, 6>> image_transforms(const std::string& path) {
    const auto r = tk::run_tool({"mutool", "trace", path, "2"});
    std::vector<std::array<double, 6>> out;
    std::size_t at = 0;
    const std::string& s = r.out;
    while ((at = s.find("<fill_image", at)) != std::string::npos) {
        const std::size_t t = s.find("transform=\"", at);
        std::array<double, 6> m{};
        // 11 is the length of transform=" including its quote, so p lands on the first number.
        std::size_t p = t + 11;
        for (double& v : m) {
            while (s[p] == ' ') ++p;
            // from_chars does not skip leading blanks, hence the loop before it; got.ptr is the
            // first character it did not use, where the next number's search begins.
            const auto got = std::from_chars(s.data() + p, s.data() + s.size(), v);
            p = static_cast<std::size_t>(got.ptr - s.data());
        }
        out.push_back(m);
        at = p;
    }
    return out;
}

// Builds a grey image of 2 by 1 pixels at 8 bits each, so its data is exactly two bytes, one dark
// and one light.
ObjRef add_image(Doc& doc) {
    Dict d;
    d.set("Type", Object::name("XObject"));
    d.set("Subtype", Object::name("Image"));
    d.set("Width", Object::integer(2));
    d.set("Height", Object::integer(1));
    d.set("ColorSpace", Object::name("DeviceGray"));
    d.set("BitsPerComponent", Object::integer(8));
    return add_stream(doc, std::string("\x20\xe0", 2), std::move(d));
}

// Tests only the word's top left corner, with half a point of slack on each side. A word with y0 =
// 60 has its top at 792 - 60 = 732, inside a box reaching from 700 to 740.
bool inside(const Word& w, const std::array<double, 4>& b) {
    // Word boxes are top-down; the object's bounds are page space on a 792-point page.
    const double y = 792 - w.y0;
    return w.x0 >= b[0] - 0.5 && w.x0 <= b[2] + 0.5 && y >= b[1] - 0.5 && y <= b[3] + 0.5;
}

}  // namespace

TEST(ObjectsCorpus, MixedSelectionMovesOnTracemonkey) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("pdftotext") || !tk::tool_exists("mutool"))
        GTEST_SKIP() << "peer tools missing";
    tk::TempDir dir;
    Doc doc = open_path((tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string());
    const auto placements = quorvant_edit::images::page_images(doc, kPage);
    ASSERT_TRUE(placements.has_value());
    ASSERT_EQ(placements->size(), 1u);
    // The figure is placed as one form, so it is listed and moved as a single object although it
    // draws ten images.
    ASSERT_TRUE(placements->front().is_form);

    added::Content::Text box;
    box.text = "Moved note";
    box.rect = {380, 700, 560, 740};
    // The order of the two additions fixes their indices: the text box becomes item 0 and the
    // picture item 1, and the selection and later checks rely on that.
    ASSERT_TRUE(added::store::add_content(doc, kPage, box));
    added::Content::Image picture;
    picture.rect = {60, 40, 140, 90};
    picture.image = add_image(doc);
    ASSERT_TRUE(added::store::add_content(doc, kPage, picture));
    // Kept until the end: the scan made after the move is compared with this one.
    const auto scan = added::scan_markers(doc);
    ASSERT_EQ(scan.items.size(), 2u);

    // Added items first, with /Rect in page space (this page's placement is the identity).
    const auto before = listing(doc);
    ASSERT_GE(before.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(before[i].target, ObjectTarget::added_item(i));
        const auto stream = doc.get(scan.items[i].stream.num);
        const auto* rect = stream->as_stream()->dict.get("QVAdded")->as_dict()->get("Rect");
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(before[i].bounds[k], *(*rect->as_array())[k].as_f64(), 1e-9);
    }
    EXPECT_EQ(before[0].kind, "text");
    EXPECT_EQ(before[0].text, "Moved note");
    EXPECT_EQ(before[1].kind, "image");
    EXPECT_FALSE(before[1].text);

    // Then every paragraph group_layout gives, but the added box's; then the figure.
    const auto page_lines = quorvant_edit::text::lines::text_lines(doc, kPage);
    ASSERT_TRUE(page_lines.has_value());
    const auto blocks = quorvant_edit::text::regions::grouping::group_layout(*page_lines, true);
    std::vector<obj::EditableObject> paragraphs, images;
    for (const auto& o : before) {
        if (o.target.kind == ObjectTarget::Kind::Block) paragraphs.push_back(o);
        if (o.target.kind == ObjectTarget::Kind::Image) images.push_back(o);
    }
    // group_layout also sees the added box's text as a block, while the listing gives it as an
    // added item, so there is exactly one paragraph fewer than blocks.
    ASSERT_EQ(paragraphs.size() + 1, blocks.size());
    for (const auto& p : paragraphs) {
        // A paragraph's target index counts in blocks, not in paragraphs, so leaving out the added
        // box's block does not renumber the others.
        ASSERT_LT(p.target.index, blocks.size());
        EXPECT_EQ(p.text, blocks[p.target.index].text);
        EXPECT_NE(p.text, "Moved note");
    }
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].kind, "form");
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].target, ObjectTarget::image(i));
        const auto& v = *(*placements)[i].visible;
        EXPECT_EQ(images[i].bounds, (std::array<double, 4>{v.x0, v.y0, v.x1, v.y1}));
    }
    // Strictly rising targets mean the listing is sorted and holds no target twice.
    for (std::size_t i = 1; i < before.size(); ++i)
        EXPECT_LT(before[i - 1].target, before[i].target);

    const std::string original = save(doc, dir, "before.pdf");
    const auto words_before = words(original);
    const auto trace_before = image_transforms(original);
    ASSERT_EQ(trace_before.size(), 11u);  // the figure's ten images, then the added picture

    // Two paragraphs, the figure and the text box, by (12, -8).
    const std::vector<ObjectTarget> selection{paragraphs[1].target, ObjectTarget::added_item(0),
                                              images[0].target, paragraphs[3].target};
    ASSERT_TRUE(obj::move_objects(doc, kPage, selection, {12, -8}));
    const std::string moved_path = save(doc, dir, "moved.pdf");
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", moved_path}).exit_code, 0);

    const std::set<ObjectTarget> chosen(selection.begin(), selection.end());
    // Reopening from disk makes the second listing depend on what was written, not on the Doc in
    // memory.
    const Doc reopened = open_path(moved_path);
    const auto after = listing(reopened);
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::array<double, 4>> moved_boxes;
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Moving must not renumber anything: each position in the listing still names the same
        // target.
        ASSERT_EQ(after[i].target, before[i].target);
        EXPECT_EQ(after[i].text, before[i].text);
        const bool moved = chosen.contains(before[i].target);
        // The old bounds are collected, because they are matched against the words' positions
        // before the move.
        if (moved) moved_boxes.push_back(before[i].bounds);
        for (std::size_t k = 0; k < 4; ++k) {
            // Bounds run x0, y0, x1, y1, so even entries take the x shift and odd ones the y
            // shift: 380, 700, 560, 740 becomes 392, 692, 572, 732.
            const double shift = moved ? (k % 2 == 0 ? 12.0 : -8.0) : 0.0;
            EXPECT_NEAR(after[i].bounds[k], before[i].bounds[k] + shift, 1e-6)
                << i << " " << k;
        }
    }

    // pdftotext: the moved paragraphs' and the text box's words go right 12 and down 8 in its
    // top-down coordinates; no other word moves.
    const auto words_after = words(moved_path);
    ASSERT_EQ(words_after.size(), words_before.size());
    // The same word can occur many times on a page, so candidates are grouped by text and told
    // apart by position.
    std::multimap<std::string, Word> remaining;
    for (const auto& w : words_after)
        remaining.emplace(w.text, w);
    std::size_t shifted = 0;
    for (const auto& w : words_before) {
        bool moved = false;
        for (const auto& b : moved_boxes)
            moved = moved || inside(w, b);
        // Down is positive here, so the page space shift of -8 becomes +8.
        const double ex = w.x0 + (moved ? 12 : 0), ey = w.y0 + (moved ? 8 : 0);
        shifted += moved ? 1 : 0;
        auto [first, last] = remaining.equal_range(w.text);
        auto hit = last;
        for (auto it = first; it != last; ++it)
            if (std::fabs(it->second.x0 - ex) < 0.01 && std::fabs(it->second.y0 - ey) < 0.01) hit = it;
        EXPECT_NE(hit, last) << w.text << " expected at " << ex << ", " << ey;
        // A matched word is used up, so two equal words before the move cannot both be satisfied
        // by one after it.
        if (hit != last) remaining.erase(hit);
    }
    // Guards against the loop passing with hardly any word recognised as moved.
    EXPECT_GT(shifted, 10u);

    // mutool: the figure's ten images move by (12, 8) in device space, the added picture stays.
    const auto trace_after = image_transforms(moved_path);
    ASSERT_EQ(trace_after.size(), trace_before.size());
    for (std::size_t i = 0; i < trace_before.size(); ++i) {
        // Images come in drawing order: 0 to 9 belong to the figure, 10 is the added picture,
        // which was not selected.
        const bool moved = i < 10;
        for (std::size_t k = 0; k < 6; ++k) {
            // Entries 4 and 5 of the matrix are its translation; the first four, scale and
            // rotation, must stay as they were.
            const double shift = moved && k == 4 ? 12 : moved && k == 5 ? 8 : 0;
            EXPECT_NEAR(trace_after[i][k], trace_before[i][k] + shift, 0.01) << i << " " << k;
        }
    }

    // The store still finds the moved text box, with its text and settings, its rectangle
    // shifted.
    const auto rescan = added::scan_markers(reopened);
    ASSERT_EQ(rescan.items.size(), 2u);
    const auto* moved_box = rescan.items[0].content.text();
    const auto* first_box = scan.items[0].content.text();
    ASSERT_TRUE(moved_box);
    EXPECT_EQ(moved_box->text, first_box->text);
    EXPECT_EQ(moved_box->size, first_box->size);
    EXPECT_EQ(moved_box->family, first_box->family);
    EXPECT_NEAR(moved_box->rect[0], first_box->rect[0] + 12, 1e-9);
    EXPECT_NEAR(moved_box->rect[1], first_box->rect[1] - 8, 1e-9);
    // The picture was not selected, so its whole scanned item has to be unchanged.
    EXPECT_EQ(rescan.items[1], scan.items[1]);
    ASSERT_TRUE(added::store::find(reopened, kPage, 0));

    // Moved again: /MoveOrigin stays, the placement's translation is the sum of both moves.
    const auto first_move = obj::added_geometry(doc, kPage);
    ASSERT_TRUE(first_move.has_value());
    // The same targets can be used again because the first move left the numbering alone.
    ASSERT_TRUE(obj::move_objects(doc, kPage, selection, {12, -8}));
    const auto second_move = obj::added_geometry(doc, kPage);
    ASSERT_TRUE(second_move.has_value());
    const auto& g1 = first_move->items[0];
    const auto& g2 = second_move->items[0];
    // The origin is still the placement from before the first move; a second move must not replace
    // it with the placement the first one left.
    EXPECT_EQ(g2.origin, g1.origin);
    EXPECT_EQ(*g2.properties.get("MoveOrigin"), *g1.properties.get("MoveOrigin"));
    // The Doc has been changed in place, so the starting placement is read from the file saved
    // before any move.
    const auto unmoved = obj::added_geometry(open_path(original), kPage);
    ASSERT_TRUE(unmoved.has_value());
    // Two moves of 12 and -8 add up to 24 and -16.
    EXPECT_NEAR(g2.placement.e, unmoved->items[0].placement.e + 24, 1e-9);
    EXPECT_NEAR(g2.placement.f, unmoved->items[0].placement.f - 16, 1e-9);
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", save(doc, dir, "twice.pdf")}).exit_code, 0);
}

}  // namespace corpus_test
