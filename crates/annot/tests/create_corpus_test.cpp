// Every kind of comment made on real pages (upright, turned by 90 and by 180), saved as an
// incremental update and read back by peer tools: qpdf checks the file and reads every new
// dictionary as we wrote it, the attached file comes back byte for byte, and each comment's
// drawing lies inside its rectangle in Poppler's rendering.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/create.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_model/page_tree.hpp"

#include "support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace create_corpus_test {

namespace {

using namespace annot_test;
namespace create = quorvant_annot::create;
namespace lookup = quorvant_annot::lookup;
namespace shape = quorvant_annot::shape;
namespace tk = quorvant_testkit;
using quorvant_annot::LineEnding;
using quorvant_annot::NewAnnotation;
using quorvant_annot::Rect;
using quorvant_annot::StampKind;
using quorvant_annot::types::AttachmentIcon;
using quorvant_annot::types::FillSignSymbol;
using quorvant_annot::types::MarkupKind;
using Json = nlohmann::json;

// The bytes of the attached file: every byte value once, so that nothing is lost on the way.
std::vector<std::uint8_t> attached_bytes() {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < 256; ++i)
        out.push_back(static_cast<std::uint8_t>(i));
    return out;
}

// A 2 × 2 picture for the picture stamp, added to the document as an image XObject.
quorvant_cos::ObjRef add_picture(Doc& doc) {
    Dict d;
    d.set("Type", Object::name("XObject"));
    d.set("Subtype", Object::name("Image"));
    d.set("Width", Object::integer(2));
    d.set("Height", Object::integer(2));
    d.set("ColorSpace", Object::name("DeviceRGB"));
    d.set("BitsPerComponent", Object::integer(8));
    const std::uint8_t pixels[] = {255, 0, 0, 0, 0, 255, 0, 160, 0, 0, 0, 0};
    return doc.add(Object(quorvant_cos::Stream::flate(std::move(d), pixels)));
}

struct Kind {
    std::string name;
    quorvant_annot::Shape shape;
};

// One comment of every kind, each in a cell of its own of a 5 × 6 grid over the page's box.
std::vector<Kind> every_kind(const Rect& page, quorvant_cos::ObjRef picture) {
    std::vector<Kind> out;
    const double cw = (page[2] - page[0]) / 5;
    const double ch = (page[3] - page[1]) / 6;
    std::size_t cell = 0;
    // The cell's inner box: left, bottom, right, top with a margin of 12.
    const auto next = [&] {
        const double x = page[0] + cw * static_cast<double>(cell % 5);
        const double y = page[3] - ch * static_cast<double>(cell / 5 + 1);
        ++cell;
        return Rect{x + 12, y + 12, x + cw - 12, y + ch - 12};
    };
    const auto quad = [](const Rect& r) {
        const double y0 = (r[1] + r[3]) / 2 - 8;
        return quorvant_annot::Quad{r[0], y0 + 16, r[2], y0 + 16, r[0], y0, r[2], y0};
    };
    const auto mid = [](const Rect& r) {
        return quorvant_annot::Point{(r[0] + r[2]) / 2, (r[1] + r[3]) / 2};
    };
    Rect r = next();
    out.push_back({"note", shape::Note{quorvant_annot::NoteIcon::Comment, mid(r)}});
    for (const auto& [k, name] : {std::pair{MarkupKind::Highlight, "highlight"},
                                  std::pair{MarkupKind::Underline, "underline"},
                                  std::pair{MarkupKind::StrikeOut, "strike-out"},
                                  std::pair{MarkupKind::Squiggly, "squiggly"}}) {
        r = next();
        out.push_back({name, shape::Markup{k, {quad(r)}}});
    }
    out.push_back({"square", shape::Square{next()}});
    out.push_back({"circle", shape::Circle{next()}});
    r = next();
    out.push_back({"arrow", shape::Line{LineEnding::None, LineEnding::OpenArrow,
                                        {r[0] + 8, r[1] + 8}, {r[2] - 8, r[3] - 8}}});
    r = next();
    out.push_back({"ink", shape::Ink{{{{r[0] + 5, r[1] + 5}, {mid(r).first, r[3] - 5},
                                       {r[2] - 5, r[1] + 5}},
                                      {},
                                      {{r[0] + 5, r[3] - 5}, {r[2] - 5, r[3] - 5}}}}});
    out.push_back({"text box", shape::TextBox{11, next()}});
    out.push_back({"typewriter", shape::Typewriter{11, next()}});
    for (const auto& [s, name] :
         {std::pair{FillSignSymbol::Check, "check"}, std::pair{FillSignSymbol::Cross, "cross"},
          std::pair{FillSignSymbol::Dot, "dot"}, std::pair{FillSignSymbol::Line, "line mark"}}) {
        r = next();
        const auto [cx, cy] = mid(r);
        out.push_back({name, shape::FillSignMark{s, {cx - 15, cy - 15, cx + 15, cy + 15}}});
    }
    r = next();
    out.push_back({"ink signature",
                   shape::InkSignature{{{{r[0] + 5, r[1] + 10}, {mid(r).first, r[3] - 10},
                                         {r[2] - 5, mid(r).second}}}}});
    r = next();
    out.push_back({"stamp", shape::Stamp{StampKind::SignHere, {r[0], r[1], r[2], r[1] + 30},
                                         std::string("by Ann")}});
    r = next();
    out.push_back({"typed signature",
                   shape::TypedSignature{r, {{{0.1, 0.1}, {0.9, 0.2}, {0.5, 0.9}}}}});
    out.push_back({"picture", shape::Picture{false, next(), picture, {2, 2}, "My logo"}});
    r = next();
    quorvant_annot::types::RedactionOverlay overlay;
    overlay.font_size = 9;
    overlay.text_color = {1, 0, 0};
    out.push_back({"redaction", shape::Redaction{overlay, {quad(r)}, "REDACTED"}});
    r = next();
    out.push_back({"cloud", shape::Polygon{true,
                                           {{r[0] + 10, r[1] + 10},
                                            {r[2] - 10, r[1] + 10},
                                            {mid(r).first, r[3] - 10}}}});
    r = next();
    out.push_back({"polyline", shape::PolyLine{LineEnding::Circle, LineEnding::ClosedArrow,
                                               {{r[0] + 8, r[1] + 8},
                                                {mid(r).first, r[3] - 8},
                                                {r[2] - 8, r[1] + 8}}}});
    // A callout per side of its box: the knee left of, right of, above and below it.
    for (int side = 0; side < 4; ++side) {
        r = next();
        const auto [cx, cy] = mid(r);
        const Rect box{cx - 22, cy - 10, cx + 22, cy + 10};
        const quorvant_annot::Point knee = side == 0   ? quorvant_annot::Point{r[0] + 14, cy}
                                           : side == 1 ? quorvant_annot::Point{r[2] - 14, cy}
                                           : side == 2 ? quorvant_annot::Point{cx, r[3] - 14}
                                                       : quorvant_annot::Point{cx, r[1] + 14};
        const quorvant_annot::Point tip{knee.first + (side == 1 ? -0.0 : 0.0),
                                        knee.second + (side == 2 ? -4.0 : 4.0)};
        out.push_back({"callout " + std::to_string(side),
                       shape::Callout{LineEnding::OpenArrow, box, knee, tip, 9}});
    }
    out.push_back({"caret", shape::Caret{next()}});
    r = next();
    out.push_back({"attachment", shape::FileAttachment{AttachmentIcon::Paperclip,
                                                       mid(r),
                                                       " bytes.bin ",
                                                       attached_bytes()}});
    return out;
}

// The 22 built-in stamps at their click size, two to a row as the page is shown: on a page
// turned by a quarter, width and height swap in user space, as a click on the shown page
// places them.
std::vector<Kind> every_stamp(const Rect& page, bool quarter_turned) {
    std::vector<Kind> out;
    const std::size_t across = quarter_turned ? 11 : 2;
    const std::size_t down = quarter_turned ? 2 : 11;
    const double cw = (page[2] - page[0]) / static_cast<double>(across);
    const double ch = (page[3] - page[1]) / static_cast<double>(down);
    for (std::size_t k = 0; k < StampKind::kCount; ++k) {
        const StampKind kind(static_cast<StampKind::Value>(k));
        auto [w, h] = kind.size();
        if (quarter_turned) std::swap(w, h);
        const std::size_t col = quarter_turned ? k / 2 : k % 2;
        const std::size_t row = quarter_turned ? k % 2 : k / 2;
        const double x = page[0] + cw * static_cast<double>(col) + 6;
        const double y = page[3] - ch * static_cast<double>(row + 1) + 6;
        out.push_back({std::string(kind.name()), shape::Stamp{kind, {x, y, x + w, y + h},
                                                              std::nullopt}});
    }
    return out;
}

// qpdf's JSON form (version 2) of a value read from our file, to compare with its reading.
Json as_qpdf(const Object& v) {
    return std::visit(
        [](const auto& x) -> Json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, quorvant_cos::object::Null>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, bool>) {
                return x;
            } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>) {
                return static_cast<double>(x);
            } else if constexpr (std::is_same_v<T, quorvant_cos::PdfString>) {
                return "u:" + x.to_text();
            } else if constexpr (std::is_same_v<T, quorvant_cos::object::Name>) {
                return "/" + x.bytes;
            } else if constexpr (std::is_same_v<T, quorvant_cos::Array>) {
                Json out = Json::array();
                for (const Object& item : x)
                    out.push_back(as_qpdf(item));
                return out;
            } else if constexpr (std::is_same_v<T, Dict>) {
                Json out = Json::object();
                for (const auto& [key, value] : x)
                    out["/" + key] = as_qpdf(value);
                return out;
            } else if constexpr (std::is_same_v<T, quorvant_cos::Stream>) {
                return as_qpdf(Object(x.dict));
            } else {
                return x.to_string();
            }
        },
        v.value);
}

// Numbers compare within rounding of the written form; everything else exactly.
void expect_same(const Json& ours, const Json& theirs, const std::string& where) {
    if (ours.is_number() && theirs.is_number()) {
        EXPECT_NEAR(ours.get<double>(), theirs.get<double>(), 1e-4) << where;
    } else if (ours.is_array() && theirs.is_array()) {
        ASSERT_EQ(ours.size(), theirs.size()) << where;
        for (std::size_t i = 0; i < ours.size(); ++i)
            expect_same(ours[i], theirs[i], where + "[" + std::to_string(i) + "]");
    } else if (ours.is_object() && theirs.is_object()) {
        EXPECT_EQ(ours.size(), theirs.size()) << where;
        for (const auto& [key, value] : ours.items()) {
            ASSERT_TRUE(theirs.contains(key)) << where << key;
            expect_same(value, theirs[key], where + key);
        }
    } else {
        EXPECT_EQ(ours, theirs) << where;
    }
}

struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;
    const unsigned char* at(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(rgb.data()) +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)) *
                   3;
    }
};

Picture render(const std::string& pdf, const std::string& out, int dpi) {
    const auto r = tk::run_tool({"pdftoppm", "-r", std::to_string(dpi), "-f", "1", "-l", "1",
                                 "-singlefile", pdf, out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string bytes = tk::read_file(out + ".ppm");
    Picture p;
    std::size_t pos = 2;
    int fields[3] = {0, 0, 0};
    for (int& f : fields) {
        while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos])))
            ++pos;
        while (pos < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[pos])))
            f = f * 10 + (bytes[pos++] - '0');
    }
    p.width = fields[0];
    p.height = fields[1];
    p.rgb = bytes.substr(pos + 1);
    return p;
}

struct Made {
    std::string name;
    quorvant_cos::ObjRef ref;
    Rect rect; // as stored, in user space
    bool no_rotate = false;
};

using MakeKinds = std::function<std::vector<Kind>(Doc&, const Rect& page_box)>;

// Adds the comments to page 1, saves, and checks the saved file against the peer tools.
void check_on_page(const std::string& source, const MakeKinds& make, const tk::TempDir& dir,
                   const std::string& tag) {
    SCOPED_TRACE(tag);
    Doc doc = open_bytes(tk::read_file(source));
    const auto pages = quorvant_model::pages(doc);
    ASSERT_FALSE(pages.empty());
    const auto crop = pages[0].crop(doc);
    const std::vector<Kind> kinds = make(doc, {crop.x0, crop.y0, crop.x1, crop.y1});
    const ObjRef page = lookup::page_refs(doc).value().at(0);
    std::vector<Made> made;
    for (const Kind& k : kinds) {
        NewAnnotation a;
        a.shape = k.shape;
        a.color = {0.9, 0.1, 0.1};
        a.fill = {{0.2, 0.5, 0.9}};
        a.opacity = 0.9;
        a.width = 2;
        a.contents = k.name;
        a.author = "Tester";
        auto position = create::add_annotation(doc, a, {"n-" + k.name, "D:20260101000000Z"});
        ASSERT_TRUE(position.has_value()) << k.name << ": " << position.error().message();
        const auto entry = lookup::annots(doc, page).at(static_cast<std::size_t>(*position));
        const ObjRef ref = *entry.as_ref();
        const Dict made_dict = lookup::annot_dict(doc, ref);
        const auto r = quorvant_annot::appearance::nums(made_dict, "Rect");
        const bool no_rotate = (made_dict.integer("F").value_or(0) & 16) != 0;
        made.push_back({k.name, ref, {(*r)[0], (*r)[1], (*r)[2], (*r)[3]}, no_rotate});
    }
    auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    const std::string saved = dir.file(tag + ".pdf");
    tk::write_file(saved, std::string(bytes->begin(), bytes->end()));

    // Of a longer file, qpdf checks the commented page cut out of the save: the bytes before the
    // update are the original's, and the cut reads the update's cross-reference chain and every
    // object the comments wrote, where the whole file's check read the untouched pages again.
    // qpdf takes pages from a file it had to repair with a warning only: none may come.
    std::string checked = saved;
    if (pages.size() > 1) {
        checked = dir.file(tag + "-page.pdf");
        const auto made_cut =
            tk::run_tool({"qpdf", "--empty", "--pages", saved, "1", "--", checked});
        EXPECT_EQ(made_cut.exit_code, 0) << made_cut.out << made_cut.err;
        EXPECT_EQ(made_cut.err, "") << "qpdf repaired the saved file";
    }
    const auto check = tk::run_tool({"qpdf", "--check", checked});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;

    // qpdf reads every new dictionary as we wrote it; reopened, ours keeps its key order.
    const Doc reopened = open_bytes(tk::read_file(saved));
    std::vector<std::string> argv{"qpdf", "--json=2", "--json-key=qpdf"};
    for (const Made& m : made)
        argv.push_back("--json-object=" + std::to_string(m.ref.num));
    argv.push_back(saved);
    const auto json = Json::parse(tk::run_tool(argv).out)["qpdf"][1];
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        const Dict ours = lookup::annot_dict(reopened, m.ref);
        std::vector<std::string> read_keys;
        std::vector<std::string> made_keys;
        for (const auto& [key, value] : ours)
            read_keys.push_back(key);
        for (const auto& [key, value] : lookup::annot_dict(doc, m.ref))
            made_keys.push_back(key);
        EXPECT_EQ(read_keys, made_keys);
        const auto& theirs = json["obj:" + m.ref.to_string()]["value"];
        expect_same(as_qpdf(Object(ours)), theirs, m.name);
        if (m.name == "attachment") {
            const auto fs = reopened.resolve(*ours.get("FS"));
            const ObjRef file = *fs->as_dict()->get("EF")->as_dict()->reference("F");
            const auto stream = tk::run_tool({"qpdf", "--show-object=" + std::to_string(file.num),
                                              "--filtered-stream-data", saved});
            const auto expected = attached_bytes();
            EXPECT_EQ(stream.out, std::string(expected.begin(), expected.end()));
        }
    }

    // What the new comments draw lies inside their rectangles: every pixel that differs from the
    // page as it was falls within some comment's /Rect (a pixel of slack), and each comment
    // draws something inside its own.
    constexpr int kDpi = 36;
    const Picture before = render(source, dir.file(tag + "-before"), kDpi);
    const Picture after = render(saved, dir.file(tag + "-after"), kDpi);
    ASSERT_EQ(before.width, after.width);
    ASSERT_EQ(before.height, after.height);
    const auto& p = pages[0];
    const auto m = p.view_matrix(doc);
    const auto [dw, dh] = p.display_size(doc);
    const double det = m.a * m.d - m.b * m.c;
    ASSERT_NE(det, 0);
    const double sx = after.width / dw;
    const double sy = after.height / dh;
    // User space to picture pixels.
    const auto to_pixels = [&](double ux, double uy) {
        const double x = ux - m.e;
        const double y = uy - m.f;
        const double vx = (m.d * x - m.c * y) / det;
        const double vy = (-m.b * x + m.a * y) / det;
        return std::pair{vx * sx, (dh - vy) * sy};
    };
    std::vector<std::array<double, 4>> boxes; // pixel boxes: x0, y0, x1, y1
    for (const Made& made_one : made) {
        if (made_one.no_rotate) {
            // An icon that does not turn with the page stands upright at its rectangle's
            // top-left corner (ISO 32000-1 §12.5.3).
            const auto [cx, cy] = to_pixels(made_one.rect[0], made_one.rect[3]);
            const double w = (made_one.rect[2] - made_one.rect[0]) * sx;
            const double h = (made_one.rect[3] - made_one.rect[1]) * sy;
            boxes.push_back({cx - 1, cy - 1, cx + w + 1, cy + h + 1});
            continue;
        }
        const auto [ax, ay] = to_pixels(made_one.rect[0], made_one.rect[1]);
        const auto [bx, by] = to_pixels(made_one.rect[2], made_one.rect[3]);
        boxes.push_back({std::fmin(ax, bx) - 1, std::fmin(ay, by) - 1, std::fmax(ax, bx) + 1,
                         std::fmax(ay, by) + 1});
    }
    std::vector<std::size_t> inside(made.size(), 0);
    std::size_t outside = 0;
    for (int y = 0; y < after.height; ++y) {
        for (int x = 0; x < after.width; ++x) {
            bool differs = false;
            for (int k = 0; k < 3; ++k)
                differs |= std::abs(int{before.at(x, y)[k]} - int{after.at(x, y)[k]}) > 40;
            if (!differs) continue;
            bool held = false;
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const auto& b = boxes[i];
                if (x + 1 >= b[0] && x <= b[2] && y + 1 >= b[1] && y <= b[3]) {
                    held = true;
                    ++inside[i];
                }
            }
            if (!held) ++outside;
        }
    }
    EXPECT_EQ(outside, 0u);
    for (std::size_t i = 0; i < made.size(); ++i)
        EXPECT_GT(inside[i], 0u) << made[i].name << " drew nothing";

    // QV_KEEP_RENDERS=folder keeps a contact sheet of the page for a person to look at.
    if (const char* keep = std::getenv("QV_KEEP_RENDERS")) {
        (void)tk::run_tool({"pdftoppm", "-r", "96", "-png", "-f", "1", "-l", "1", "-singlefile",
                            saved, std::string(keep) + "/" + tag});
    }
}

TEST(CreateCorpus, EveryKindOnUprightAndTurnedPages) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftoppm"}) {
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    tk::TempDir dir;
    const std::string spec = (tk::corpus_dir() / "perf/pdf-spec-1-100.pdf").string();
    const std::string turned = dir.file("source-turned-90.pdf");
    const std::string turned_back = dir.file("source-turned-270.pdf");
    // The turned pages are the first page alone, turned: a copy of the whole document would
    // carry its hundred thousand objects into every check of the turned saves.
    for (const auto& [by, out] : {std::pair{"+90", turned}, std::pair{"+270", turned_back}}) {
        const auto rotate = tk::run_tool(
            {"qpdf", "--empty", "--pages", spec, "1", "--", std::string("--rotate=") + by + ":1", out});
        ASSERT_EQ(rotate.exit_code, 0) << rotate.err;
    }
    const std::string sources[] = {
        spec, (tk::corpus_dir() / "qpdf/annotations-rotated-180.pdf").string(), turned,
        turned_back};
    const char* tags[] = {"upright", "turned-180", "turned-90", "turned-270"};
    for (std::size_t i = 0; i < 4; ++i) {
        check_on_page(
            sources[i],
            [](Doc& doc, const Rect& box) { return every_kind(box, add_picture(doc)); }, dir,
            tags[i]);
        if (i == 3) continue; // the stamps are shown turned once by a quarter
        check_on_page(
            sources[i], [i](Doc&, const Rect& box) { return every_stamp(box, i == 2); }, dir,
            std::string(tags[i]) + "-stamps");
    }
}

} // namespace

}  // namespace create_corpus_test
