/*
 * Turns laid-out pages into the bytes of a PPTX archive, with the title, text boxes, tables and
 * pictures of a page stacked downward in one column on its slide. pptx() fixes the slide size from
 * the first page, builds the parts that name the slides, then has one Writer turn the pages into
 * XML in order. The Writer resets its position, shape ids and relationships for each slide but
 * carries the picture list and the spent budget across them. Lengths come in as points and go out
 * as EMU.
 */
#include "quorvant_export/pptx.hpp"

#include "quorvant_export/as_docx.hpp"
#include "quorvant_export/white_space.hpp"
#include "quorvant_export/zip.hpp"

#include "package.hpp"
#include "units.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <optional>

namespace quorvant_export::pptx {
namespace {

using as_html::esc;
using package::kA;
using package::kR;
using package::kRelTypes;
using package::relationship;
using units::add_sat;
using units::round_clamped;
using units::round_sat;

constexpr std::string_view kP = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kTable = "http://schemas.openxmlformats.org/drawingml/2006/table";
// EMU per point: an inch is 914400 EMU and 72 points, and 914400 / 72 = 12700.
constexpr double kEmu = 12700.0;
constexpr std::int64_t kMaxExtent = 1'000'000'000;
constexpr std::int64_t kRow = 304800;       // 24 points
constexpr std::int64_t kGap = 152400;       // a sixth of an inch
constexpr std::int64_t kTitleGap = 228600;  // a quarter inch
constexpr std::int64_t kMinColumn = 127000; // 10 points

std::string num(std::int64_t v) {
    return std::to_string(v);
}

std::string ns_attributes() {
    return "xmlns:a=\"" + std::string(kA) + "\" xmlns:r=\"" + std::string(kR) + "\" xmlns:p=\"" +
           std::string(kP) + "\"";
}

// The group properties that open a shape tree, used by slides, master and layout alike. They take
// shape id 1, which is why the Writer numbers its own shapes from 2.
constexpr std::string_view kEmptyTree =
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" "
    "y=\"0\"/>"
    "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";

// Thin grey borders on every side of a table cell.
constexpr std::string_view kCellProperties =
    "<a:tcPr>"
    "<a:lnL w=\"12700\" cmpd=\"sng\"><a:solidFill><a:srgbClr val=\"999999\"/></a:solidFill></a:lnL>"
    "<a:lnR w=\"12700\" cmpd=\"sng\"><a:solidFill><a:srgbClr val=\"999999\"/></a:solidFill></a:lnR>"
    "<a:lnT w=\"12700\" cmpd=\"sng\"><a:solidFill><a:srgbClr val=\"999999\"/></a:solidFill></a:lnT>"
    "<a:lnB w=\"12700\" cmpd=\"sng\"><a:solidFill><a:srgbClr val=\"999999\"/></a:solidFill></a:lnB>"
    "</a:tcPr>";
constexpr std::string_view kEmptyCellBody = "<a:txBody><a:bodyPr/><a:lstStyle/><a:p/></a:txBody>";

// The fill, line, effect and background lists hold three entries each, the fewest the schema
// accepts, so the repeated ones can't be dropped. The XML declaration is put in front when pptx()
// adds the part.
constexpr std::string_view kTheme =
    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office "
    "Theme\">"
    "<a:themeElements><a:clrScheme name=\"Office\">"
    "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
    "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>"
    "<a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2><a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2>"
    "<a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1><a:accent2><a:srgbClr "
    "val=\"C0504D\"/></a:accent2>"
    "<a:accent3><a:srgbClr val=\"9BBB59\"/></a:accent3><a:accent4><a:srgbClr "
    "val=\"8064A2\"/></a:accent4>"
    "<a:accent5><a:srgbClr val=\"4BACC6\"/></a:accent5><a:accent6><a:srgbClr "
    "val=\"F79646\"/></a:accent6>"
    "<a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink><a:folHlink><a:srgbClr "
    "val=\"800080\"/></a:folHlink>"
    "</a:clrScheme><a:fontScheme name=\"Office\">"
    "<a:majorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/><a:cs "
    "typeface=\"\"/></a:majorFont>"
    "<a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/><a:cs "
    "typeface=\"\"/></a:minorFont>"
    "</a:fontScheme><a:fmtScheme name=\"Office\"><a:fillStyleLst>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:solidFill><a:schemeClr "
    "val=\"phClr\"/></a:solidFill>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:fillStyleLst><a:lnStyleLst>"
    "<a:ln w=\"9525\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>"
    "<a:ln w=\"25400\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>"
    "<a:ln w=\"38100\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>"
    "</a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle>"
    "<a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>"
    "</a:effectStyleLst><a:bgFillStyleLst>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:solidFill><a:schemeClr "
    "val=\"phClr\"/></a:solidFill>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:bgFillStyleLst></a:fmtScheme>"
    "</a:themeElements></a:theme>";

// Compares by the IEEE total order, in which NaN has a fixed place (a positive NaN sorts above
// infinity). A plain < is false both ways for NaN, which would break the strict ordering that
// stable_sort needs in slide().
bool total_less(double a, double b) {
    return std::strong_order(a, b) < 0;
}

// The presentation's one slide size and its margins.
struct Frame {
    std::int64_t cx, cy, hm, vm, cw;
};

Frame frame_of(const layout::Page& first) {
    const auto side = [](double points, std::int64_t fallback) {
        if (!std::isfinite(points) || points <= 0) return fallback;
        return round_clamped(points * kEmu, 914400, 51206400);
    };
    Frame f{};
    f.cx = side(first.width, 9144000);
    f.cy = side(first.height, 6858000);
    f.hm = std::clamp<std::int64_t>(f.cx / 16, 360000, 914400);
    f.vm = std::clamp<std::int64_t>(f.cy / 16, 360000, 914400);
    f.cw = f.cx - 2 * f.hm;
    return f;
}

// A body item with its sort key, the upper and left edges of its rectangle. y grows upward, so a
// greater top is higher on the page.
struct Keyed {
    double top;
    double left;
    SlideBodyItem item;
};

struct Media {
    std::string name;
    const layout::Image* image;
};

struct Slide {
    std::string xml;
    std::string rels;
};

// One instance must serve the whole presentation: a second would start again at image1, giving the
// archive two parts of the same name, and would count the picture budget from zero.
class Writer {
  public:
    Writer(const Frame& frame, std::uint64_t budget) : f_(frame), budget_(budget) {}

    // Chooses a title, merges paragraphs with tables and pictures into one list, then writes that
    // list. Each shape is appended to xml_ and moves y_ down, so the order of the writing calls is
    // the order on the slide.
    Slide slide(const layout::Page& page) {
        xml_ = std::string(units::kXmlDeclaration) + "<p:sld " + ns_attributes() +
               "><p:cSld><p:spTree>";
        xml_ += kEmptyTree;
        rels_.clear();
        images_on_slide_ = 0;
        id_ = 2;
        y_ = f_.vm;

        auto found = layout::tables(page.blocks);
        layout::Used used = std::move(found.used);
        used.resize(page.blocks.size(), false);
        std::optional<std::size_t> title;
        for (std::size_t i = 0; i < page.blocks.size(); ++i) {
            // A paragraph of several faces stays whole among the others.
            const bool pieces = page.blocks[i].joins_previous ||
                                (i + 1 < page.blocks.size() && page.blocks[i + 1].joins_previous);
            if (used[i] || pieces || white_space::blank(page.blocks[i].text)) continue;
            // The largest size wins, and on a tie the later block, since only a strictly smaller
            // one is passed over: sizes 24, 24, 12 pick the second.
            if (!title || !total_less(page.blocks[i].size, page.blocks[*title].size)) title = i;
        }
        // The title is taken out of the text to the slide's top: only one that the page reads
        // before all its smaller text, so that no text read before it ends up after it (text
        // of its size before it is more of a title).
        if (title) {
            // t refers to the page's block and not to the optional, so it stays valid when the
            // title is reset. Sizes 12, 24 leave no title, as the 12 is read first; 24, 12 keep
            // the 24.
            const layout::Block& t = page.blocks[*title];
            for (std::size_t i = 0; i < *title && title; ++i) {
                const layout::Block& b = page.blocks[i];
                if (used[i] || white_space::blank(b.text)) continue;
                if (total_less(b.size, t.size)) title.reset();
            }
        }
        // Set before paragraphs() gets the marks, because the title is written as a shape of its
        // own.
        if (title) used[*title] = true;

        // Tables and pictures take their place among the paragraphs by position, top down and
        // then left to right; the paragraphs keep the reading order of the page's text, which
        // follows its columns (sorting them by position too would interleave the paragraphs of
        // a two-column page), as the reading order of the other writers does.
        const auto before = [](const Keyed& a, const Keyed& b) {
            if (std::strong_order(a.top, b.top) != 0) return total_less(b.top, a.top);
            return total_less(a.left, b.left);
        };
        std::vector<Keyed> placed;
        for (auto& t : found.tables)
            placed.push_back({t.rect[3], t.rect[0], std::move(t)});
        for (const auto& im : page.images)
            placed.push_back({im.rect[3], im.rect[0], layout::ImageRef(im)});
        // Stable, so on equal keys tables stay ahead of pictures and each kind keeps its own
        // order.
        std::stable_sort(placed.begin(), placed.end(), before);
        std::vector<Keyed> body;
        std::size_t next = 0;
        // A placed item goes in ahead of the first paragraph that lies below it. With a table at
        // top 500 and paragraphs at 700, 300, 650 and 200, the table lands between 700 and 300. A
        // paragraph's key is the rectangle of its first run's block.
        for (auto& runs : layout::paragraphs(page.blocks, used)) {
            if (runs.empty()) continue;
            const auto& b = runs.front().block.get();
            Keyed para{b.rect[3], b.rect[0], std::move(runs)};
            // On equal keys the paragraph goes first.
            while (next < placed.size() && before(placed[next], para))
                body.push_back(std::move(placed[next++]));
            body.push_back(std::move(para));
        }
        for (; next < placed.size(); ++next)
            body.push_back(std::move(placed[next]));

        if (title) title_shape(page.blocks[*title]);
        // Pointers into body, which no longer changes from here on. Paragraphs collect until a
        // table or picture comes; text_box() then writes them as one shape and empties the list.
        // It does nothing on an empty list, as between two adjacent tables.
        std::vector<const std::vector<layout::Run>*> paragraphs;
        for (const Keyed& k : body) {
            if (const auto* runs = std::get_if<std::vector<layout::Run>>(&k.item)) {
                paragraphs.push_back(runs);
                continue;
            }
            text_box(paragraphs);
            if (const auto* t = std::get_if<layout::Table>(&k.item)) {
                table(*t);
            } else if (const auto* im = std::get_if<layout::ImageRef>(&k.item)) {
                picture(im->get());
            }
        }
        text_box(paragraphs);

        xml_ += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
        // Built only now, because picture() adds to rels_ while the body is written. xml_ can be
        // moved out below since the next call assigns it anew.
        std::string rels = relationship("rIdLayout", std::string(kRelTypes) + "slideLayout",
                                        "../slideLayouts/slideLayout1.xml");
        rels += rels_;
        return {std::move(xml_), package::relationships(rels)};
    }

    const std::vector<Media>& media() const { return media_; }

  private:
    std::string next_id() { return std::to_string(id_++); }

    // The sums saturate, so very many or very tall shapes leave y_ at the limit and don't overflow
    // it.
    void advance(std::int64_t by, std::int64_t gap) { y_ = add_sat(add_sat(y_, by), gap); }

    // A text shape of the content width at the current position holding `paragraphs_xml`.
    void text_shape(std::string_view name, std::int64_t cy, std::string_view paragraphs_xml) {
        const std::string id = next_id();
        xml_ += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + id + "\" name=\"" + std::string(name) + " " +
                id + "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" +
                num(f_.hm) + "\" y=\"" + num(y_) + "\"/><a:ext cx=\"" + num(f_.cw) + "\" cy=\"" +
                num(cy) +
                "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>"
                "<p:txBody><a:bodyPr wrap=\"square\" "
                "rtlCol=\"0\"><a:spAutoFit/></a:bodyPr><a:lstStyle/>";
        xml_ += paragraphs_xml;
        xml_ += "</p:txBody></p:sp>";
    }

    void title_shape(const layout::Block& t) {
        // One and a half times the font size, but at least 36 points: size 40 gives 60 points or
        // 762000 EMU. A NaN size passes through std::max as its first argument and, like infinity,
        // ends at kMaxExtent.
        const double product = std::max(t.size * 1.5, 36.0) * kEmu;
        const std::int64_t h =
            std::isfinite(product) ? std::min(round_sat(product), kMaxExtent) : kMaxExtent;
        text_shape("Title", h,
                   "<a:p>" + run_drawingml(t.text, t.size, t.bold, t.italic, t.color) + "</a:p>");
        advance(h, kTitleGap);
    }

    // Consecutive paragraphs share one text box, its height estimated from their byte lengths.
    void text_box(std::vector<const std::vector<layout::Run>*>& paragraphs) {
        if (paragraphs.empty()) return;
        double total = 0.0;
        std::string inner;
        for (const auto* runs : paragraphs) {
            inner += "<a:p>";
            std::uint64_t bytes = 0;
            double largest = -std::numeric_limits<double>::infinity();
            for (const layout::Run& run : *runs) {
                const auto& b = run.block.get();
                inner += run_drawingml(run.text, b.size, b.bold, b.italic, b.color);
                bytes += run.text.size();
                if (!std::isnan(b.size)) largest = std::max(largest, b.size);
            }
            inner += "</a:p>";
            if (runs->empty()) {
                total += 13.0 + 6.0;
                continue;
            }
            // Assumes 60 bytes to a line, rounded up, at 1.3 times the largest size, plus 6 points
            // for each paragraph: 130 bytes at 12 points make 3 lines and 3 * 1.3 * 12 + 6 = 52.8
            // points. Bytes are not characters, so text with multi-byte characters is estimated
            // taller. If every size is NaN, largest is still minus infinity and the 10-point floor
            // applies.
            const std::uint64_t lines = std::max<std::uint64_t>((bytes + 59) / 60, 1);
            total += static_cast<double>(lines) * 1.3 * std::max(10.0, largest) + 6.0;
        }
        paragraphs.clear();
        const double emus = total * kEmu;
        const std::int64_t cy = std::isinf(emus)   ? kMaxExtent
                                : std::isnan(emus) ? 0
                                                   : round_clamped(emus, 0, kMaxExtent);
        text_shape("TextBox", cy, inner);
        advance(cy, kGap);
    }

    void picture(const layout::Image& im) {
        const std::uint64_t size = im.data ? im.data->size() : 0;
        // embedded_ never exceeds budget_, so the subtraction can't wrap, while embedded_ + size
        // could. With a budget of 100 and 60 spent, 50 is skipped but a later 40 still fits.
        // Returning before any state changes keeps file numbers and ids without gaps.
        if (!im.data || size > budget_ - embedded_) return; // left out without a trace
        embedded_ += size;
        // File numbers run on across slides, as all pictures share one folder; relationship ids
        // restart, as each slide has its own relationships part.
        const std::size_t m = media_.size() + 1;
        media_.push_back({"image" + std::to_string(m) + "." + std::string(im.ext), &im});
        const std::string rel = "rIdImg" + std::to_string(++images_on_slide_);
        rels_ +=
            relationship(rel, std::string(kRelTypes) + "image", "../media/" + media_.back().name);

        // fmax ignores a NaN operand, so an empty or NaN extent counts as 1 point and w is never
        // zero in the division below.
        const double w = std::fmax(im.rect[2] - im.rect[0], 1.0);
        const double h = std::fmax(im.rect[3] - im.rect[1], 1.0);
        // Only shrinks, and by width alone, keeping the proportions: with cw at 630 points, a 1260
        // by 400 picture gets s = 0.5 and becomes 630 by 200. A 315-point one keeps its size and
        // is centred by x.
        const double s = std::min(static_cast<double>(f_.cw) / kEmu / w, 1.0);
        const std::int64_t cx = round_clamped(w * s * kEmu, 0, kMaxExtent);
        const std::int64_t cy = round_clamped(h * s * kEmu, 0, kMaxExtent);
        const std::int64_t shown = std::min(f_.cw, cx);
        const std::int64_t x = f_.hm + (f_.cw - shown) / 2;
        const std::string id = next_id();
        xml_ +=
            "<p:pic><p:nvPicPr><p:cNvPr id=\"" + id + "\" name=\"Picture " + id +
            "\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/></p:nvPicPr>"
            "<p:blipFill><a:blip r:embed=\"" +
            rel +
            "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>"
            "<p:spPr><a:xfrm><a:off x=\"" +
            num(x) + "\" y=\"" + num(y_) + "\"/><a:ext cx=\"" + num(shown) + "\" cy=\"" + num(cy) +
            "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
        advance(cy, kGap);
    }

    void table(const layout::Table& t) {
        const std::size_t n = t.columns.size();
        std::vector<double> widths(n);
        double total = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            // The columns are left edges, so a width is the distance to the next edge, or to the
            // table's right side for the last. Edges 0, 100, 110 with a right side of 200 give
            // 100, 10 and 90, and the 10 is raised to 20.
            const double next = i + 1 < n ? t.columns[i + 1] : t.rect[2];
            const double w = next - t.columns[i];
            widths[i] = std::isnan(w) ? 20.0 : std::max(w, 20.0);
            total += widths[i];
        }
        double scale = 1.0;
        if (total > 0) {
            const double s = static_cast<double>(f_.cw) / (total * kEmu);
            if (s < 1) scale = s;
        }
        std::int64_t table_width = 0;
        std::string grid;
        for (const double w : widths) {
            // The minimum is applied after scaling and wins over the fit: 100 columns of 20 points
            // on 630 points scale to 6.3, are raised to 10, and make a table 1000 points wide. The
            // frame therefore takes the summed width and not cw.
            const std::int64_t c = std::max(round_sat(w * scale * kEmu), kMinColumn);
            table_width = add_sat(table_width, c);
            grid += "<a:gridCol w=\"" + num(c) + "\"/>";
        }
        // The row count is tested before multiplying, so the product can't overflow: 1000000000 /
        // 304800 is 3280, and from 3280 rows on the height is kMaxExtent.
        const std::int64_t height = t.rows.size() >= static_cast<std::size_t>(kMaxExtent / kRow)
                                        ? kMaxExtent
                                        : static_cast<std::int64_t>(t.rows.size()) * kRow;
        const std::string id = next_id();
        xml_ +=
            "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + id + "\" name=\"Table " + id +
            "\"/><p:cNvGraphicFramePr><a:graphicFrameLocks "
            "noGrp=\"1\"/></p:cNvGraphicFramePr><p:nvPr/>"
            "</p:nvGraphicFramePr><p:xfrm><a:off x=\"" +
            num(f_.hm) + "\" y=\"" + num(y_) + "\"/><a:ext cx=\"" + num(table_width) + "\" cy=\"" +
            num(std::min(height, kMaxExtent)) + "\"/></p:xfrm><a:graphic><a:graphicData uri=\"" +
            std::string(kTable) + "\"><a:tbl><a:tblPr/><a:tblGrid>" + grid + "</a:tblGrid>";
        for (const auto& row : t.rows) {
            // The same height as kRow, on which the frame's height is based; change both together.
            xml_ += "<a:tr h=\"304800\">";
            std::size_t covered = 0;
            // DrawingML wants a cell for every grid column, so a spanning cell is followed by
            // hMerge cells and a short row is filled up. With 4 columns, a row of spans 2 and 1
            // gives a gridSpan cell, one hMerge cell, a plain cell and one empty cell. A span of 0
            // counts as 1.
            for (const layout::Cell& cell : row) {
                const std::size_t span = std::max<std::size_t>(cell.span, 1);
                covered += span;
                xml_ += span > 1 ? "<a:tc gridSpan=\"" + std::to_string(span) + "\">"
                                 : std::string("<a:tc>");
                xml_ += "<a:txBody><a:bodyPr/><a:lstStyle/><a:p>" +
                        run_drawingml(cell.text, cell.size, cell.bold, cell.italic, cell.color) +
                        "</a:p></a:txBody>";
                xml_ += kCellProperties;
                xml_ += "</a:tc>";
                for (std::size_t k = 1; k < span; ++k) {
                    xml_ += "<a:tc hMerge=\"1\">";
                    xml_ += kEmptyCellBody;
                    xml_ += kCellProperties;
                    xml_ += "</a:tc>";
                }
            }
            for (; covered < n; ++covered) {
                xml_ += "<a:tc>";
                xml_ += kEmptyCellBody;
                xml_ += kCellProperties;
                xml_ += "</a:tc>";
            }
            xml_ += "</a:tr>";
        }
        xml_ += "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
        advance(std::min(height, kMaxExtent), kGap);
    }

    Frame f_;
    std::uint64_t budget_;
    std::uint64_t embedded_ = 0;
    std::vector<Media> media_;
    // The slide being written.
    std::string xml_;
    std::string rels_;
    std::uint64_t id_ = 2;
    std::uint64_t images_on_slide_ = 0;
    std::int64_t y_ = 0;
};

} // namespace

std::string run_drawingml(std::string_view text, double size, bool bold, bool italic,
                          const layout::Rgb& color) {
    // Sizes are written in hundredths of a point: 10.5 becomes 1050, held between 1 and 4000
    // points, and a size that isn't finite becomes 12 points.
    const std::int64_t sz = std::isfinite(size) ? round_clamped(size * 100.0, 100, 400000) : 1200;
    std::string out = "<a:r><a:rPr sz=\"" + num(sz) + "\"";
    if (bold) out += " b=\"1\"";
    if (italic) out += " i=\"1\"";
    // The rPr tag is still open here, so each branch must close it: around a fill, or at once when
    // hex() gives an empty string.
    if (const std::string c = as_docx::hex(color); !c.empty()) {
        out += "><a:solidFill><a:srgbClr val=\"" + c + "\"/></a:solidFill></a:rPr>";
    } else {
        out += "/>";
    }
    out += "<a:t>" + esc(text) + "</a:t></a:r>";
    return out;
}

std::vector<std::uint8_t> pptx(std::span<const layout::Page> pages, std::string_view title,
                               std::uint64_t picture_budget) {
    const layout::Page none{};
    // An empty input still gives one slide, made from a default page, since front() below needs an
    // element. The span then refers to none, which must live as long as slides is used.
    const std::span<const layout::Page> slides = pages.empty() ? std::span(&none, 1) : pages;
    const Frame frame = frame_of(slides.front());
    Writer writer(frame, picture_budget);
    const std::string decl(units::kXmlDeclaration);
    const std::string rel = std::string(kRelTypes);
    const std::size_t count = slides.size();

    // Each part added to the archive must be covered here, by extension or by its exact name, so a
    // new part or picture format needs an entry.
    std::string types =
        decl + "<Types xmlns=\"" + std::string(package::kContentTypes) + "\">" +
        "<Default Extension=\"rels\" ContentType=\"" + std::string(package::kRelsType) +
        "\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
        "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "<Override PartName=\"/ppt/presentation.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>"
        "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.presentationml.slideMaster+xml\"/>"
        "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.presentationml.slideLayout+xml\"/>"
        "<Override PartName=\"/ppt/theme/theme1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>";
    std::string ids;
    std::string presentation_rels =
        relationship("rIdMaster1", rel + "slideMaster", "slideMasters/slideMaster1.xml");
    for (std::size_t n = 1; n <= count; ++n) {
        const std::string s = std::to_string(n);
        types += "<Override PartName=\"/ppt/slides/slide" + s +
                 ".xml\" "
                 "ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";
        // Slide ids must be 256 or more, hence 255 + n. The r:id has to match the relationship
        // made in the next line, whose target is the part name under which the slide is added.
        ids += "<p:sldId id=\"" + std::to_string(255 + n) + "\" r:id=\"rIdSld" + s + "\"/>";
        presentation_rels += relationship("rIdSld" + s, rel + "slide", "slides/slide" + s + ".xml");
    }
    types += "</Types>";
    const std::string presentation =
        decl + "<p:presentation " + ns_attributes() +
        "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" "
        "r:id=\"rIdMaster1\"/></p:sldMasterIdLst><p:sldIdLst>" +
        ids + "</p:sldIdLst><p:sldSz cx=\"" + num(frame.cx) + "\" cy=\"" + num(frame.cy) +
        "\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>";
    const std::string master =
        decl + "<p:sldMaster " + ns_attributes() + "><p:cSld><p:spTree>" + std::string(kEmptyTree) +
        "</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" "
        "accent1=\"accent1\" "
        "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" "
        "accent6=\"accent6\" "
        "hlink=\"hlink\" folHlink=\"folHlink\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" "
        "r:id=\"rIdLayout1\"/></p:sldLayoutIdLst></p:sldMaster>";
    const std::string layout_part = decl + "<p:sldLayout " + ns_attributes() +
                                    " type=\"blank\"><p:cSld><p:spTree>" + std::string(kEmptyTree) +
                                    "</p:spTree></p:cSld></p:sldLayout>";

    zip::Zip z;
    z.add("[Content_Types].xml", types, true);
    z.add("_rels/.rels", package::package_rels("ppt/presentation.xml"), true);
    z.add("docProps/core.xml", package::core_properties(title), true);
    z.add("ppt/presentation.xml", presentation, true);
    z.add("ppt/_rels/presentation.xml.rels", package::relationships(presentation_rels), true);
    z.add("ppt/slideMasters/slideMaster1.xml", master, true);
    // Targets are relative to the folder of the part that owns the relationships, hence the ../
    // here. rIdLayout1 must match the r:id in the master's layout list.
    z.add("ppt/slideMasters/_rels/slideMaster1.xml.rels",
          package::relationships(
              relationship("rIdLayout1", rel + "slideLayout", "../slideLayouts/slideLayout1.xml") +
              relationship("rIdTheme1", rel + "theme", "../theme/theme1.xml")),
          true);
    z.add("ppt/slideLayouts/slideLayout1.xml", layout_part, true);
    z.add("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
          package::relationships(
              relationship("rId1", rel + "slideMaster", "../slideMasters/slideMaster1.xml")),
          true);
    z.add("ppt/theme/theme1.xml", decl + std::string(kTheme), true);
    // Each slide goes into the archive as soon as it is written, so that only one is held as text.
    for (std::size_t n = 1; n <= count; ++n) {
        const Slide s = writer.slide(slides[n - 1]);
        const std::string name = std::to_string(n);
        z.add("ppt/slides/slide" + name + ".xml", s.xml, true);
        z.add("ppt/slides/_rels/slide" + name + ".xml.rels", s.rels, true);
    }
    // Runs after the slide loop, as only slide() fills the list. The image pointers lead into the
    // caller's pages, and data can't be null here because picture() returns before listing an
    // image without data.
    for (const Media& m : writer.media())
        z.add("ppt/media/" + m.name, *m.image->data, false);
    return std::move(z).finish();
}

} // namespace quorvant_export::pptx
