/*
 * Changes how an open document is viewed and reads data out of it. The setters for comments and
 * layers return true only on a real change, and release the pictures already shown only then. The
 * search for web addresses draws each page as text, flattens it to one character sequence and maps
 * each match back through its glyphs to boxes on the page. Export works on a copy of the edited
 * document, or on one opened from the displayed bytes, and picks the form service by format.
 */
#include "quorvant_engine/view_settings.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "quorvant_annot/service.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/open.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_xfa/service.hpp"
#include "quorvant_xfdf/service.hpp"
#include "utf8.hpp"

namespace quorvant_engine::layers {

void use_layer_choices(document::Document& doc) {
    // A new list replaces the old one instead of being changed in place, so whatever still holds
    // the old pointer keeps a consistent set of choices. It names every layer, not just the
    // changed one.
    auto choices = std::make_shared<std::vector<quorvant_render::raster::LayerChoice>>();
    for (const auto& layer : doc.info.layers)
        choices->push_back({static_cast<std::int32_t>(layer.id.num),
                            static_cast<std::int32_t>(layer.id.gen), layer.visible});
    doc.render_config.layers = std::move(choices);
    // A new pool: no picture drawn with the old choices arrives after this. The document's
    // revision stays: a layer is a way of viewing it, not a change to it, and the revision is
    // what a save in flight and an open file dialog hold the document to.
    session::Session::show_released(doc);
}

}  // namespace quorvant_engine::layers

namespace quorvant_engine::session {

namespace {

using quorvant_render::inspect::LayerOp;
using quorvant_render::inspect::ObjId;
using StoreDoc = quorvant_cos::document::Document;

document::Document* find_doc(Session& session, doc_state::DocId id) {
    auto found = session.find(id);
    return found ? *found : nullptr;
}

// Unicode White_Space.
bool white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// A page's text as one character sequence, with the glyph each character came from (none for
// the spaces put between words and lines).
struct Flattened {
    // Both sequences have the same length and share their index; matches found in chars are looked
    // up in glyph_of, so one must never grow without the other.
    std::u32string chars;
    std::vector<std::optional<std::size_t>> glyph_of;
};

Flattened flatten(const quorvant_render::text::PageText& text) {
    Flattened out;
    const auto& glyphs = text.glyphs();
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        // A space belongs where the text marks a gap or where the line changes. The test for g > 0
        // protects the look back at the previous glyph.
        const bool breaks = g > 0 && (text.space_before()[g] ||
                                      text.line_numbers()[g] != text.line_numbers()[g - 1]);
        // No space is put at the very start or after another one.
        if (breaks && !out.chars.empty() && out.chars.back() != U' ') {
            out.chars.push_back(U' ');
            out.glyph_of.emplace_back();
        }
        // One glyph can stand for several characters, as a ligature does; each of them points back
        // to the same glyph.
        for (char32_t c : utf8::decode(glyphs[g].text)) {
            // All white space becomes a plain space, so the search and the check above need to
            // know only one kind.
            out.chars.push_back(white_space(c) ? U' ' : c);
            out.glyph_of.emplace_back(g);
        }
    }
    return out;
}

// Strict overlap: each box reaches past the other's opposite edge on both axes.
bool overlaps(const std::array<double, 4>& a, const std::array<double, 4>& b) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

// Puts the smaller coordinates first, which overlaps depends on; a rectangle given from its upper
// right corner would otherwise seem to overlap nothing.
std::array<double, 4> normalised(const std::array<double, 4>& r) {
    return {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]),
            std::max(r[1], r[3])};
}

}  // namespace

// An unknown document or an unchanged setting returns false before anything is released.
bool set_hide_comments(Session& session, doc_state::DocId id, bool hide) {
    auto* doc = find_doc(session, id);
    if (!doc || doc->render_config.hide_comments == hide) return false;
    doc->render_config.hide_comments = hide;
    Session::show_released(*doc);
    doc->changes += 1;
    return true;
}

bool hides_comments(Session& session, doc_state::DocId id) {
    auto* doc = find_doc(session, id);
    return doc && doc->render_config.hide_comments;
}

bool set_layer_visible(Session& session, doc_state::DocId id, std::size_t index, bool visible) {
    auto* doc = find_doc(session, id);
    if (!doc || index >= doc->info.layers.size() || doc->info.layers[index].visible == visible)
        return false;
    // The flag must be set before the choices are rebuilt, since they are read from these layers.
    doc->info.layers[index].visible = visible;
    layers::use_layer_choices(*doc);
    return true;
}

// Applies the operations in order, so a later one can undo an earlier one. References to unknown
// layers are skipped.
bool set_layer_state(Session& session, doc_state::DocId id,
                     const std::vector<std::pair<LayerOp, ObjId>>& ops,
                     bool preserve_radio_groups) {
    auto* doc = find_doc(session, id);
    if (!doc) return false;
    auto& all = doc->info.layers;
    // The comparison at the end is with this state, so toggling a layer twice counts as no change
    // and leaves the shown pictures alone.
    std::vector<bool> before;
    for (const auto& layer : all) before.push_back(layer.visible);
    std::map<ObjId, std::size_t> by_ref;
    for (std::size_t i = 0; i < all.size(); ++i) by_ref[all[i].id] = i;
    // Turns off the other members of every group that holds the layer. In a group of three with
    // the first one visible, turning on the second hides the first and the third. Turning a layer
    // off calls no such step, so a group may end with none visible.
    const auto hide_group_mates = [&](ObjId ref) {
        for (const auto& group : doc->info.layer_groups) {
            if (std::find(group.begin(), group.end(), ref) == group.end()) continue;
            for (const auto& member : group) {
                if (member == ref) continue;
                if (auto it = by_ref.find(member); it != by_ref.end()) all[it->second].visible = false;
            }
        }
    };
    for (const auto& [op, ref] : ops) {
        auto it = by_ref.find(ref);
        if (it == by_ref.end()) continue;
        auto& layer = all[it->second];
        switch (op) {
        case LayerOp::On:
            layer.visible = true;
            if (preserve_radio_groups) hide_group_mates(ref);
            break;
        case LayerOp::Off: layer.visible = false; break;
        case LayerOp::Toggle:
            layer.visible = !layer.visible;
            if (layer.visible && preserve_radio_groups) hide_group_mates(ref);
            break;
        }
    }
    bool changed = false;
    for (std::size_t i = 0; i < all.size(); ++i) changed = changed || all[i].visible != before[i];
    if (changed) layers::use_layer_choices(*doc);
    return changed;
}

// Works only when the index is marked stale, and takes just the fonts from the new inspection.
void refresh_fonts(Session& session, doc_state::DocId id) {
    auto* doc = find_doc(session, id);
    if (!doc || !doc->index_stale) return;
    std::optional<std::string> password;
    if (doc->password) password = std::string(doc->password->text());
    auto fresh = doc_state::guard(
        [&] { return quorvant_render::inspect::core::inspect(doc->display_bytes, password); });
    if (fresh && *fresh) doc->info.fonts = std::move((*fresh)->fonts);
    // Cleared even when the inspection failed: the old fonts then stay, and the next call doesn't
    // repeat the attempt.
    doc->index_stale = false;
}

std::vector<LinkProposal> find_urls(Session& session, doc_state::DocId id) {
    return find_urls(session, id, [](std::size_t, std::size_t) { return true; });
}

// Calls step before each page with its index and the page count. A false answer stops the search
// and returns an empty list, dropping what was already found.
std::vector<LinkProposal> find_urls(Session& session, doc_state::DocId id,
                                    const std::function<bool(std::size_t, std::size_t)>& step) {
    auto* doc = find_doc(session, id);
    if (!doc) return {};
    // Only the password is carried over, not the user's choices about comments and layers.
    quorvant_render::raster::RenderConfig config;
    config.password = doc->render_config.password;
    quorvant_render::raster::PageRenderer renderer(doc->display_bytes, config);
    const auto links = doc->links(session.services());
    auto& annot = *session.services().annot;
    std::vector<LinkProposal> out;
    const std::size_t pages = doc->info.pages.size();
    for (std::size_t page = 0; page < pages; ++page) {
        if (!step(page, pages)) return {};
        quorvant_render::raster::RenderRequest request;
        request.page_index = static_cast<std::uint32_t>(page);
        request.kind = quorvant_render::raster::RequestKind::Text;
        auto rendered = renderer.render(request);
        // A page that can't be drawn or has no text is passed over, and the search goes on.
        if (rendered.error || !rendered.text || rendered.text->empty()) continue;
        const auto& text = *rendered.text;
        const Flattened flat = flatten(text);
        const auto& info = doc->info.pages[page];
        for (const auto& match : annot.find_urls(flat.chars)) {
            const std::size_t end = std::min(match.end, flat.chars.size());
            if (match.start >= end) continue;
            // The glyphs of the first and last characters that came from one.
            std::optional<std::size_t> first, last;
            // Inserted spaces have no glyph, so the search moves inward from both ends until it
            // meets a character that has one.
            for (std::size_t c = match.start; c < end && !first; ++c) first = flat.glyph_of[c];
            for (std::size_t c = end; c > match.start && !last; --c) last = flat.glyph_of[c - 1];
            if (!first || !last || *last < *first) continue;
            LinkProposal proposal{page, {}, match.url};
            // An address that runs over several lines gets one box for each rectangle of its glyph
            // range; the range is given with an end one past the last glyph.
            for (const auto& r : text.line_rects(*first, *last + 1)) {
                const auto q = info.view_rect_to_quad(r.x0, r.y0, r.x1, r.y1);
                // The quad holds four corners as x and y pairs. Taking the extremes gives an
                // upright box whichever corner comes first, as on a turned page.
                std::array<double, 4> box{q[0], q[1], q[0], q[1]};
                for (std::size_t k = 0; k < 8; k += 2) {
                    box[0] = std::min(box[0], q[k]);
                    box[1] = std::min(box[1], q[k + 1]);
                    box[2] = std::max(box[2], q[k]);
                    box[3] = std::max(box[3], q[k + 1]);
                }
                // A box that overlaps a link already on this page is left out, while one that only
                // touches its edge stays. An address covered on one line can still be proposed for
                // the others, and one covered throughout gives no proposal.
                const bool covered = std::any_of(links->begin(), links->end(), [&](const auto& l) {
                    return l.page == page && overlaps(box, normalised(l.rect));
                });
                if (!covered) proposal.boxes.push_back(box);
            }
            if (!proposal.boxes.empty()) out.push_back(std::move(proposal));
        }
    }
    return out;
}

quorvant_core::Result<std::vector<std::uint8_t>, EditError> export_data(
    Session& session, doc_state::DocId id, quorvant_xfdf::Format format, bool comments,
    bool fields) {
    auto found = session.find(id);
    if (!found) return std::unexpected(found.error());
    const document::Document& doc = **found;
    std::optional<StoreDoc> source;
    if (doc.editor) {
        // Cloning the working copy lets the export include edits that haven't been saved and keeps
        // the editor's document out of the export.
        source = doc.editor->doc.clone();
    } else {
        quorvant_cos::document::Credentials credentials;
        if (doc.password) credentials.password = std::string(doc.password->text());
        // As the guard wraps the reader's own result, a caught fault and a reported error are
        // tested one after the other, and both end as a failed write.
        auto opened = doc_state::guard([&] {
            return StoreDoc::open_as(doc.display_bytes, credentials, open::kOpenDecodeLimit);
        });
        if (!opened) return std::unexpected(EditError::write_failed(opened.error()));
        if (!*opened) return std::unexpected(EditError::write_failed(opened->error().message()));
        source = std::move(**opened);
    }
    const auto& services = session.services();
    using quorvant_xfdf::Format;
    // The inspection may not have been taken in yet (a window defers it past the first page):
    // the document's own /XFA entry answers then.
    bool xfa = doc.info.xfa_dynamic.has_value();
    // The packets are read only for the two formats whose handling depends on the answer.
    if (!xfa && (format == Format::Xdp || format == Format::Xml)) {
        const auto packets = services.xfa->read_packets(*source);
        // A failed read counts as XFA, so the export goes on to the XFA service instead of
        // claiming that the document has no such form.
        xfa = !packets || packets->has_value();
    }
    if (format == Format::Xdp && !xfa)
        return std::unexpected(EditError::other(
            "XDP holds XFA form data; this document is not an XFA form (use .xml, .csv or .txt)"));
    if (format == Format::Xfdf) {
        auto bytes = services.xfdf->export_xfdf(*source, comments, fields, doc.name);
        if (!bytes) return std::unexpected(EditError(bytes.error()));
        return std::move(*bytes);
    }
    if (format == Format::Fdf) {
        auto bytes = services.xfdf->export_fdf(*source, comments, fields, doc.name);
        if (!bytes) return std::unexpected(EditError(bytes.error()));
        return std::move(*bytes);
    }
    // XML has two meanings here: an XFA document gives its XFA data, any other falls through to
    // the plain field export below.
    if (format == Format::Xdp || (format == Format::Xml && xfa)) {
        auto bytes = services.xfa->export_data(*source, format == Format::Xdp, doc.name);
        if (!bytes) return std::unexpected(EditError::write_failed(bytes.error().message()));
        return std::move(*bytes);
    }
    auto bytes = services.xfdf->export_data(*source, format);
    if (!bytes) return std::unexpected(EditError(bytes.error()));
    return std::move(*bytes);
}

}  // namespace quorvant_engine::session
