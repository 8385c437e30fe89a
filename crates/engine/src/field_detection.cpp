// Field detection over a document: which pages are drawn and which are scanned, their shapes
// and words, the detector's proposals, and the batch that adds them.

#include "quorvant_engine/field_detection.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "quorvant_edit/page_image.hpp"
#include "quorvant_engine/detect_frame.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/js.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_render/page_renderer.hpp"

namespace quorvant_engine::field_detection {

namespace {

namespace detect = quorvant_forms::detect;
namespace raster = quorvant_render::raster;
using quorvant_render::inspect::PageInfo;

// The analysis render: at most this many pixels on the longer side and this many per point.
constexpr double kMostRenderSide = 3000.0;
constexpr double kMostRenderScale = 2.0;
// Text boxes taller than this across the text take several lines.
constexpr double kMostSingleLineHeight = 30.0;
// Field flag Comb.
constexpr std::uint32_t kCombFlag = 1u << 24;

double width_of(const detect::Rect& r) { return r[2] - r[0]; }
double height_of(const detect::Rect& r) { return r[3] - r[1]; }

// Whether the page is mostly one or more pictures its own content draws: their boxes, clipped
// to the page box, cover at least half of it. Overlaps count twice, as a scan under a logo is
// still a scan.
bool scanned(const document::Document& doc, const Services& services, std::uint64_t page,
             const PageInfo& info) {
    const auto& b = info.visible_box;
    const double x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
    const double area = (x1 - x0) * (y1 - y0);
    // The negated test turns away NaN as well as empty or inverted boxes. With an area of 0 the
    // last line would compare 0 >= 0 and call a page without pictures scanned.
    if (!std::isfinite(area) || !(area > 0)) return false;
    double covered = 0;
    for (const auto& im : document::page_images(doc, services, page)) {
        if (im.is_form || im.width < 2 || im.height < 2) continue;
        const auto& box = im.visible ? *im.visible : im.bounds;
        const double w = std::min(box.x1, x1) - std::max(box.x0, x0);
        const double h = std::min(box.y1, y1) - std::max(box.y0, y0);
        // Each side is tested by itself, since a picture outside the page in both directions has
        // two negative extents whose product would count as covered area.
        if (!(w > 0) || !(h > 0)) continue;
        const double part = w * h;
        if (std::isfinite(part)) covered += part;
    }
    // On a 600 by 800 page the area is 480000, so a 600 by 400 picture gives exactly 240000 and is
    // enough.
    return covered >= 0.5 * area;
}

std::vector<detect::Word> words_of(std::vector<js::PageWord> found) {
    std::vector<detect::Word> out;
    out.reserve(found.size());
    for (auto& w : found) out.push_back({std::move(w.text), w.rect});
    return out;
}

// One detection run over a document. The renderer and the list of taken names last for the whole
// run, so pages must go through the same Detector for later ones to know the names proposed
// earlier. It holds references to the session, document and recognition, which must outlive it.
class Detector {
public:
    Detector(session::Session& session, doc_state::DocId id, document::Document& doc,
             const ocr::Recognition& recognition)
        : session_(session), id_(id), doc_(doc), recognition_(recognition) {
        raster::RenderConfig config;
        config.password = doc.render_config.password;
        renderer_.emplace(doc.display_bytes, config);
        if (doc.fields)
            for (const auto& f : *doc.fields) taken_.push_back(f.name);
    }

    // Appends the proposals for page p to out. The caller must have checked that p is below the
    // page count and that the document has an editor, as both are used here without a test.
    void page(std::uint64_t p, std::vector<Proposal>& out) {
        const PageInfo& info = doc_.info.pages[p];
        raster::RenderRequest text_request;
        text_request.page_index = static_cast<std::uint32_t>(p);
        text_request.kind = raster::RequestKind::Text;
        const auto text = renderer_->render(text_request);
        std::vector<js::PageWord> page_words;
        // A failed text render is not fatal: the words stay empty, and detection goes on with the
        // shapes or, on a scan, with recognised words.
        if (!text.error && text.text) page_words = js::page_words(*text.text, info);

        const auto shapes = detect::page_shapes(doc_.editor->doc, p);
        std::vector<detect::Rect> occupied;
        if (doc_.fields)
            for (const auto& f : *doc_.fields)
                for (const auto& w : f.widgets)
                    if (w.page == p) occupied.push_back(w.rect);

        const bool has_shapes = !shapes.boxes.empty() || !shapes.lines.empty();
        std::vector<detect::Candidate> found;
        std::int64_t rotation = 0;
        // A single drawn box or line is enough to treat the page as drawn, even under a large
        // picture; the picture coverage is measured only when there are none. This branch may move
        // page_words away because the other one, which still reads them, is not taken.
        if (has_shapes || !scanned(doc_, session_.services(), p, info)) {
            const auto words = words_of(std::move(page_words));
            found = detect::detect(words, shapes, occupied, taken_);
        } else {
            // Only scanned pages carry a turn; for drawn pages it stays 0 and batch_of adds no
            // rotation. The remainder keeps its sign: 450 becomes 90, and -90 stays -90.
            rotation = info.rotation % 360;
            found = scanned_page(p, info, page_words, occupied);
        }
        for (auto& c : found) {
            // The name is copied before the next line moves the candidate out. Once in taken_, it
            // is handed to detect for the pages that follow.
            taken_.push_back(c.name);
            out.push_back({std::move(c), p, rotation});
        }
    }

private:
    // Reads a scanned page in its upright frame and hands back proposals in user space.
    std::vector<detect::Candidate> scanned_page(std::uint64_t p, const PageInfo& info,
                                                const std::vector<js::PageWord>& text_words,
                                                const std::vector<detect::Rect>& occupied) {
        const double w = info.size.first, h = info.size.second;
        // A 612 by 792 page would allow 3000 / 792, about 3.79, and is held to 2; a 1000 by 2000
        // page gets 1.5, making its longer side 3000 pixels. The 1.0 keeps a page of no size from
        // dividing by zero.
        const double s = std::min(kMostRenderScale, kMostRenderSide / std::max({w, h, 1.0}));
        raster::RenderRequest request;
        request.page_index = static_cast<std::uint32_t>(p);
        request.kind = raster::RequestKind::Page;
        request.scale = static_cast<float>(s);
        const auto image = renderer_->render(request);
        if (image.error || image.width == 0 || image.height == 0) return {};
        // Measured from the width the image really has rather than taken from s, so that shapes
        // are scaled by the pixels actually drawn.
        const double per_point = image.width / std::max(w, 0.001);
        const auto shapes = detect::raster::shapes(image.pixels, image.width, image.height, per_point);
        // Leaving here also spares the page from text recognition, which is started only once
        // there are shapes to go with the words.
        if (shapes.boxes.empty() && shapes.lines.empty()) return {};

        std::vector<detect::Word> words;
        for (const auto& word : text_words)
            if (auto r = detect_frame::user_to_upright(info, word.rect)) words.push_back({word.text, *r});
        // A scan that already has usable text words keeps them; recognition runs only when none
        // are left after mapping to the upright frame.
        if (words.empty()) words = recognised(p, info);

        std::vector<detect::Rect> upright_occupied;
        for (const auto& r : occupied)
            if (auto u = detect_frame::user_to_upright(info, r)) upright_occupied.push_back(*u);

        // Words, shapes and occupied rectangles must all be in the upright frame here. The results
        // are turned back to user space just below, the frame that the drawn branch of page() also
        // delivers.
        auto found = detect::detect(words, shapes, upright_occupied, taken_);
        for (auto& c : found) c.rect = detect_frame::upright_to_user(info, c.rect);
        return found;
    }

    // The page's words from text recognition: one job of this page with the default settings.
    // None when the models are missing, the recognizer cannot be loaded, the job cannot be made
    // or recognition fails.
    std::vector<detect::Word> recognised(std::uint64_t p, const PageInfo& info) {
        const auto models = recognition_.find_models ? recognition_.find_models() : std::nullopt;
        if (!models || !recognition_.load_engine || !recognition_.make_job || !recognition_.run_job) return {};
        auto engine = recognition_.load_engine();
        if (!engine || !*engine) return {};
        auto job = recognition_.make_job(session_, id_, {p}, ocr::OcrSettings{});
        if (!job) return {};
        const auto pages = recognition_.run_job(**engine, *job);
        std::vector<detect::Word> out;
        for (const auto& page : pages) {
            if (page.page != p) continue;
            for (auto& w : ocr::recognized_words(page, info)) out.push_back({std::move(w.text), w.rect});
        }
        return out;
    }

    session::Session& session_;
    doc_state::DocId id_;
    document::Document& doc_;
    const ocr::Recognition& recognition_;
    std::optional<raster::PageRenderer> renderer_;
    std::vector<std::string> taken_;
};

}  // namespace

std::vector<Proposal> detect_fields_turned(session::Session& session, doc_state::DocId id,
                                           const std::vector<std::uint64_t>& pages,
                                           const ocr::Recognition& recognition) {
    auto found = session.find(id);
    if (!found || !(*found)->editor) return {};
    auto& doc = **found;
    const std::uint64_t count = doc.info.pages.size();
    // An empty list stands for the whole document: with three pages it becomes 0, 1, 2. Indexes
    // past the end are skipped in the loop below, so {1, 5} handles page 1 alone.
    std::vector<std::uint64_t> chosen = pages;
    if (chosen.empty())
        for (std::uint64_t p = 0; p < count; ++p) chosen.push_back(p);
    Detector detector(session, id, doc, recognition);
    std::vector<Proposal> out;
    for (const auto p : chosen)
        if (p < count) detector.page(p, out);
    return out;
}

// Makes two edits for each proposal, so 5 proposals give 10. The add comes first because the
// property change refers to the new field by name.
edit::Edit batch_of(std::span<const Proposal> proposals) {
    using quorvant_forms::FieldProps;
    using quorvant_forms::NewField;
    using Kind = detect::CandidateKind::Kind;
    edit::Batch batch{std::string(kBatchLabel), {}};
    batch.edits.reserve(proposals.size() * 2);
    for (const auto& p : proposals) {
        const auto& c = p.candidate;
        NewField field = NewField::Text{};
        FieldProps props;
        switch (c.kind.kind) {
        case Kind::Text: {
            // On a quarter turn the lines of text stack along the user-space x axis, so the width
            // is the measure. A box 20 wide and 200 high is single-line at rotation 90 but
            // multiline at rotation 0.
            const double across = p.rotation % 180 == 0 ? height_of(c.rect) : width_of(c.rect);
            field = NewField::Text{across > kMostSingleLineHeight};
            break;
        }
        case Kind::CheckBox: field = NewField::CheckBox{}; break;
        case Kind::Comb:
            // A comb remains a text field; its cell count becomes the maximum length, which the
            // Comb flag needs to divide the box. Eight cells give a max_len of 8.
            props.max_len = std::optional<std::uint64_t>(c.kind.cells);
            props.flag_changes.emplace_back(kCombFlag, true);
            break;
        }
        if (p.rotation != 0) {
            // Given again with the turn, so that turning the widget keeps the detected
            // rectangle instead of turning it about its centre.
            props.rect = std::pair<std::uint64_t, std::array<double, 4>>{0, c.rect};
            props.rotation = std::pair<std::uint64_t, std::int64_t>{0, p.rotation};
        }
        batch.edits.emplace_back(edit::AddField{c.name, std::move(field), p.page, c.rect});
        batch.edits.emplace_back(edit::ChangeFieldProperties{c.name, std::move(props)});
    }
    return batch;
}

quorvant_core::Result<std::vector<std::string>, EditError> auto_detect_fields(
    session::Session& session, doc_state::DocId id, const std::vector<std::uint64_t>& pages,
    const ocr::Recognition& recognition) {
    const auto proposals = detect_fields_turned(session, id, pages, recognition);
    // An unknown document, one without an editor and one where nothing was detected all end here
    // as an empty success, and no edit is applied.
    if (proposals.empty()) return std::vector<std::string>{};
    // All proposals go in through one apply call. If it fails, its error is returned and no names
    // are; otherwise the names come back in proposal order.
    auto applied = session.apply(id, batch_of(proposals));
    if (!applied) return std::unexpected(applied.error());
    std::vector<std::string> names;
    names.reserve(proposals.size());
    for (const auto& p : proposals) names.push_back(p.candidate.name);
    return names;
}

}  // namespace quorvant_engine::field_detection
