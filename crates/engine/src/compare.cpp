// Comparing two open documents: their words, the comparison, the report PDF, the places where
// the rendered pages differ and the comments that mark each change.

#include "quorvant_engine/compare.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "quorvant_create/text_pdf.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/js.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/page_text.hpp"

namespace quorvant_engine::compare {

namespace {

namespace raster = quorvant_render::raster;
using quorvant_compare::ChangeKind;
using quorvant_compare::Comparison;

// Limits of the resolution visual() renders at. With 72 units to the inch they give scales from 18
// / 72 = 0.25 to 150 / 72, about 2.08.
constexpr float kLeastDpi = 18.0f;
constexpr float kMostDpi = 150.0f;
// Channel differences up to this are rendering noise, not a change.
constexpr std::uint8_t kVisualThreshold = 24;

// A one-off renderer over the source's bytes with default settings and its password.
raster::RenderConfig config_of(const Source& source) {
    raster::RenderConfig config;
    config.password = source.password;
    return config;
}

// A source without a page list counts as having no pages, which lets callers loop without a null
// check.
std::size_t page_count(const Source& source) { return source.pages ? source.pages->size() : 0; }

// Gathers what a comparison needs from an open document, so the later steps work without the
// document or session. The page list is copied once into shared storage, which copies of the
// Source then share. The copying permission is settled here and travels along as a flag.
Source source_of(const document::Document& doc) {
    Source s;
    s.bytes = doc.display_bytes;
    s.password = doc.render_config.password;
    s.pages = std::make_shared<const std::vector<quorvant_render::inspect::PageInfo>>(doc.info.pages);
    s.copying_allowed = queries::allows_copying(doc);
    s.name = doc.name;
    return s;
}

quorvant_core::Result<void, EditError> check_copying(const Source& source) {
    if (source.copying_allowed) return {};
    return std::unexpected(EditError::not_allowed("copying text and images"));
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The Latin ligatures U+FB00…U+FB06 (UTF-8 EF AC 80…86) as the letters they stand for: a word
// set with the single "ﬁ" glyph is the same word as one set with "f" and "i", and the report's
// standard font can write the letters where it has no ligature.
void spell_out_ligatures(std::string& text) {
    // Indexed by the third UTF-8 byte less 0x80: EF AC 83 gives index 3, "ffi". The last two code
    // points both spell "st".
    static constexpr std::string_view kLetters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    // Text without the two leading bytes is left as it is, with no rebuild.
    if (text.find("\xEF\xAC") == std::string::npos) return;
    std::string out;
    // Three bytes turn into two or three letters, so the result never outgrows the input and this
    // one reservation is enough.
    out.reserve(text.size() + 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed, and a negative value would never equal 0xEF.
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        // The length test comes first so that a sequence cut off at the end is not read past.
        // Other characters that begin with EF AC, such as EF AC 93, fail the range test and are
        // copied byte by byte.
        if (i + 2 < text.size() && b(i) == 0xEF && b(i + 1) == 0xAC && b(i + 2) >= 0x80 &&
            b(i + 2) <= 0x86) {
            out += kLetters[b(i + 2) - 0x80];
            // Together with the loop's own step this passes all three bytes.
            i += 2;
        } else {
            out += text[i];
        }
    }
    text = std::move(out);
}

}  // namespace

// Returns a Source built from the document as it is now, or an error when no open document has
// this id.
quorvant_core::Result<Source, EditError> source(const session::Session& session,
                                                doc_state::DocId id) {
    for (const auto& doc : session.documents)
        if (doc.id == id) return source_of(doc);
    return std::unexpected(EditError::no_such_document());
}

Writer writer(const session::Session& session) { return {session.services(), session.clock}; }

// Reads the words page by page, in page order. A source without bytes or pages gives an empty
// list, not an error.
std::vector<quorvant_compare::Word> words(const Source& source) {
    std::vector<quorvant_compare::Word> out;
    if (!source.bytes || !source.pages) return out;
    raster::PageRenderer renderer(source.bytes, config_of(source));
    const auto& pages = *source.pages;
    // Page indexes in a render request are 32 bits wide, so the count is capped before the cast
    // below could wrap.
    const std::size_t count = std::min<std::size_t>(pages.size(), 0xFFFFFFFFu);
    for (std::size_t p = 0; p < count; ++p) {
        raster::RenderRequest request;
        request.page_index = static_cast<std::uint32_t>(p);
        request.kind = raster::RequestKind::Text;
        request.scale = 1.0f;
        const auto rendered = renderer.render(request);
        // A page that fails to render, or has no text, adds no words and does not stop the rest.
        // Later words still carry their true page index, as p counts skipped pages too.
        if (rendered.error || !rendered.text) continue;
        for (auto& w : js::page_words(*rendered.text, pages[p])) {
            // Both documents' words pass through here, so ligatures are spelled out on both sides
            // before they are compared.
            spell_out_ligatures(w.text);
            out.push_back({std::move(w.text), p, w.rect});
        }
    }
    return out;
}

// Both permissions are checked before any text is read. When both documents forbid copying, the
// old one's error is returned.
quorvant_core::Result<Comparison, EditError> comparison(const Source& old_doc,
                                                        const Source& new_doc) {
    if (auto ok = check_copying(old_doc); !ok) return std::unexpected(ok.error());
    if (auto ok = check_copying(new_doc); !ok) return std::unexpected(ok.error());
    const auto old_words = words(old_doc);
    const auto new_words = words(new_doc);
    return quorvant_compare::compare(old_words, new_words);
}

// Lays out an existing comparison as a new PDF, so a caller that already has one need not read the
// words again. The sources supply only their names here. It checks no permission itself; in
// report() that has happened in comparison().
quorvant_core::Result<doc_state::Bytes, EditError> report_of(const Comparison& comparison,
                                                             const Source& old_doc,
                                                             const Source& new_doc,
                                                             const Writer& writer) {
    const auto text = quorvant_compare::report(comparison, old_doc.name, new_doc.name);
    auto made = quorvant_create::from_text_escaped("Compare Report", text, 612, 792, 11);
    if (!made) return std::unexpected(EditError(made.error()));
    return session::Session::write_new_with(writer.services, writer.clock, made->doc);
}

quorvant_core::Result<doc_state::Bytes, EditError> report(const Source& old_doc,
                                                          const Source& new_doc,
                                                          const Writer& writer) {
    auto compared = comparison(old_doc, new_doc);
    if (!compared) return std::unexpected(compared.error());
    return report_of(*compared, old_doc, new_doc, writer);
}

// Reads the words of both documents first, because the text comparison decides which pages are
// paired. A caller that already has a comparison can pass it to the other overload and save that
// work.
std::vector<VisualDifference> visual(const Source& old_doc, const Source& new_doc, float dpi) {
    return visual(old_doc, new_doc, dpi, quorvant_compare::compare(words(old_doc), words(new_doc)));
}

// Renders each new page beside its old counterpart and returns one box per differing region.
// Results follow the new document's page order, and boxes are in the new page's user space.
std::vector<VisualDifference> visual(const Source& old_doc, const Source& new_doc, float dpi,
                                     const quorvant_compare::Comparison& text) {
    std::vector<VisualDifference> out;
    // Only the bytes need a test here: a missing page list gives a count of zero, so the loop
    // never reaches the place where the new document's pages are dereferenced.
    if (!old_doc.bytes || !new_doc.bytes) return out;
    // A resolution that is no number renders as coarsely as allowed.
    const float clamped = std::isnan(dpi) ? kLeastDpi : std::clamp(dpi, kLeastDpi, kMostDpi);
    const float scale = clamped / 72.0f;
    raster::PageRenderer old_renderer(old_doc.bytes, config_of(old_doc));
    raster::PageRenderer new_renderer(new_doc.bytes, config_of(new_doc));
    const std::size_t old_count = std::min<std::size_t>(page_count(old_doc), 0xFFFFFFFFu);
    const std::size_t count = std::min<std::size_t>(page_count(new_doc), 0xFFFFFFFFu);
    // Maps each new page to its old page. An empty entry means there is nothing to compare with,
    // so that page is skipped, and old pages with no new counterpart are never visited.
    const auto old_of = quorvant_compare::old_page_of(text, old_count, count);
    for (std::size_t p = 0; p < count; ++p) {
        if (!old_of[p]) continue;
        // One request serves both sides, with only the page index changed, so kind and scale
        // cannot differ between the two images.
        raster::RenderRequest request;
        request.page_index = static_cast<std::uint32_t>(*old_of[p]);
        request.kind = raster::RequestKind::Page;
        request.scale = scale;
        const auto old_page = old_renderer.render(request);
        if (old_page.error) continue;
        request.page_index = static_cast<std::uint32_t>(p);
        const auto new_page = new_renderer.render(request);
        if (new_page.error) continue;
        // The new page goes first, and the regions found are converted below with the new page's
        // width and geometry.
        const quorvant_compare::ImageView a{new_page.pixels, new_page.width, new_page.height};
        const quorvant_compare::ImageView b{old_page.pixels, old_page.width, old_page.height};
        const auto regions = quorvant_compare::visual_regions(a, b, kVisualThreshold);
        if (regions.empty()) continue;
        const auto& info = (*new_doc.pages)[p];
        // The floor keeps a page of zero width from causing a division by zero.
        const double width = std::max(static_cast<double>(info.size.first), 0.001);
        // Pixels per page unit, measured from the image rather than taken from scale, because an
        // image has a whole number of pixels. A page 595 wide at scale 0.25 would need 148.75
        // pixels; if it came out as 149, s would be about 0.2504.
        const double s = static_cast<double>(new_page.width) / width;
        for (const auto& r : regions) {
            // Two opposite corners are converted on their own. The page's view may be flipped or
            // turned against user space, so either may end up lower or further left, and the box
            // is put in order below.
            const auto [ax, ay] = info.view_to_user(static_cast<float>(r.x0 / s),
                                                    static_cast<float>(r.y0 / s));
            const auto [bx, by] = info.view_to_user(static_cast<float>(r.x1 / s),
                                                    static_cast<float>(r.y1 / s));
            // fmin and fmax keep the first corner against a NaN of the second.
            VisualDifference d{p, *old_of[p], {ax, ay, ax, ay}};
            d.box = {std::fmin(d.box[0], bx), std::fmin(d.box[1], by), std::fmax(d.box[2], bx),
                     std::fmax(d.box[3], by)};
            out.push_back(d);
        }
    }
    return out;
}

// Turns each change into one annotation meant for the new document, deletions included. Changes
// with no place on the new side are left out, so the result can be shorter than the list of
// changes.
std::vector<quorvant_annot::NewAnnotation> marks(const Comparison& comparison) {
    namespace shape = quorvant_annot::types::shape;
    std::vector<quorvant_annot::NewAnnotation> out;
    for (const auto& c : comparison.changes) {
        quorvant_annot::NewAnnotation a;
        switch (c.kind) {
        case ChangeKind::Inserted:
            a.contents = "Inserted: " + quoted(c.new_side.text);
            a.color = {0.2, 0.75, 0.3};
            break;
        case ChangeKind::Deleted:
            a.contents = "Deleted: " + quoted(c.old_side.text);
            a.color = {0.9, 0.25, 0.25};
            break;
        case ChangeKind::Replaced:
            a.contents = "Replaced: " + quoted(c.old_side.text) + " with " + quoted(c.new_side.text);
            a.color = {0.2, 0.45, 0.95};
            break;
        }
        // Text present on the new side is highlighted where it stands. Without boxes, a note marks
        // the position instead, if there is one.
        if (!c.new_side.boxes.empty()) {
            shape::Markup markup;
            markup.kind = quorvant_annot::MarkupKind::Highlight;
            // Each box becomes one quad with its corners in the order upper left, upper right,
            // lower left, lower right. A box of 100, 700, 150, 712 gives 100, 712, 150, 712, 100,
            // 700, 150, 700.
            for (const auto& [x0, y0, x1, y1] : c.new_side.boxes)
                markup.quads.push_back({x0, y1, x1, y1, x0, y0, x1, y0});
            a.shape = std::move(markup);
        } else if (c.new_side.at) {
            // The note is anchored at the upper left corner of the box.
            const auto& box = *c.new_side.at;
            a.shape = shape::Note{quorvant_annot::types::NoteIcon::Note, {box[0], box[3]}};
        } else {
            continue;
        }
        // The page comes from the new side even for deleted text, since the mark goes into the new
        // document.
        a.page = c.new_side.page;
        a.fill.reset();
        a.opacity = 1;
        a.width = 1;
        a.author = "Compare";
        out.push_back(std::move(a));
    }
    return out;
}

quorvant_core::Result<std::size_t, EditError> apply_marks(
    session::Session& session, doc_state::DocId new_id,
    std::vector<quorvant_annot::NewAnnotation> annotations) {
    // With nothing to mark, the session is not touched and no empty batch is applied.
    if (annotations.empty()) return std::size_t{0};
    const std::size_t count = annotations.size();
    std::vector<edit::Edit> edits;
    edits.reserve(count);
    for (auto& a : annotations) edits.emplace_back(edit::AddAnnotation{std::move(a)});
    // All marks go in as one batch through a single apply call, not as one edit each. If it fails,
    // its error is returned in place of the count.
    auto applied = session.apply(new_id, edit::Edit(edit::Batch{"Mark differences", std::move(edits)}));
    if (!applied) return std::unexpected(applied.error());
    return count;
}

}  // namespace quorvant_engine::compare

namespace quorvant_engine::document {

// Goes through a Source like the comparison does, so these words match what a comparison sees,
// with ligatures spelled out.
std::vector<quorvant_compare::Word> Document::words() const {
    return compare::words(compare::source_of(*this));
}

}  // namespace quorvant_engine::document

namespace quorvant_engine::session {

namespace {

// Both sources, the old document looked up first.
quorvant_core::Result<std::pair<compare::Source, compare::Source>, EditError> sources(
    const Session& session, DocId old_id, DocId new_id) {
    auto old_doc = compare::source(session, old_id);
    if (!old_doc) return std::unexpected(old_doc.error());
    auto new_doc = compare::source(session, new_id);
    if (!new_doc) return std::unexpected(new_doc.error());
    return std::pair{std::move(*old_doc), std::move(*new_doc)};
}

}  // namespace

// Fails when either id is unknown or either document forbids copying; otherwise the result holds
// the word changes from old to new.
quorvant_core::Result<quorvant_compare::Comparison, EditError> Session::compare(DocId old_id,
                                                                                DocId new_id) {
    auto both = sources(*this, old_id, new_id);
    if (!both) return std::unexpected(both.error());
    return quorvant_engine::compare::comparison(both->first, both->second);
}

// Compares afresh on each call and writes the report with this session's services and clock. The
// report comes back as bytes, and neither document is changed.
quorvant_core::Result<doc_state::Bytes, EditError> Session::compare_report(DocId old_id,
                                                                           DocId new_id) {
    auto both = sources(*this, old_id, new_id);
    if (!both) return std::unexpected(both.error());
    return quorvant_engine::compare::report(both->first, both->second,
                                            quorvant_engine::compare::writer(*this));
}

// The only errors are unknown ids. A page that cannot be rendered is simply missing from the list,
// so an empty list does not prove that the pages look alike.
quorvant_core::Result<std::vector<quorvant_engine::compare::VisualDifference>, EditError>
Session::compare_visual(DocId old_id, DocId new_id, float dpi) {
    auto both = sources(*this, old_id, new_id);
    if (!both) return std::unexpected(both.error());
    return quorvant_engine::compare::visual(both->first, both->second, dpi);
}

// Adds the marks to the new document only. The comparison runs first, so its errors come back
// before anything is edited. On success the result is the number of marks added, which is zero
// when nothing could be marked.
quorvant_core::Result<std::size_t, EditError> Session::mark_differences(DocId old_id,
                                                                        DocId new_id) {
    auto compared = compare(old_id, new_id);
    if (!compared) return std::unexpected(compared.error());
    return quorvant_engine::compare::apply_marks(*this, new_id,
                                                 quorvant_engine::compare::marks(*compared));
}

}  // namespace quorvant_engine::session
