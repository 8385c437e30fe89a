// The pure rules of an applied edit (the refresh it needs, the selection after it, the text of
// its failure) and the defaults of the calls into unbuilt subsystems.

#include "move_texts.hpp"
#include "quorvant_engine/camera_page.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ui/editing/plans.hpp"
#include "quorvant_ui/tools/content_ui/content_ui.hpp"
#include "quorvant_ui/tools/fill_sign/ops.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <variant>

namespace quorvant_ui::editing {
namespace {

namespace e = quorvant_engine::edit;

// A new stamp is the one new comment that is not refreshed as a one-page edit: the whole view
// is redrawn after it.
bool is_stamp(const quorvant_annot::NewAnnotation& a) {
    // Stamp and Picture both count, so OnePage answers nothing for either and refresh_scope moves
    // on to its wider choices.
    return std::holds_alternative<quorvant_annot::shape::Stamp>(a.shape) ||
           std::holds_alternative<quorvant_annot::shape::Picture>(a.shape);
}

// Visitor behind one_page_of. Edits that carry a single page have their own overload and the
// template at the end takes the rest. An exact non-template match wins over the template, so an
// edit type added to the variant without an overload here still compiles and answers nothing,
// which costs a wider refresh rather than a wrong one.
struct OnePage {
    std::optional<std::uint64_t> operator()(const e::AddAnnotation& x) const {
        if (is_stamp(x.annotation)) return std::nullopt;
        return x.annotation.page;
    }
    std::optional<std::uint64_t> operator()(const e::DeleteComment& x) const { return x.target.page; }
    std::optional<std::uint64_t> operator()(const e::EditComment& x) const { return x.target.page; }
    std::optional<std::uint64_t> operator()(const e::Reply& x) const { return x.target.page; }
    std::optional<std::uint64_t> operator()(const e::SetReviewState& x) const {
        return x.target.page;
    }
    std::optional<std::uint64_t> operator()(const e::MoveComment& x) const { return x.target.page; }
    std::optional<std::uint64_t> operator()(const e::ReshapeComment& x) const {
        return x.target.page;
    }
    std::optional<std::uint64_t> operator()(const e::ResizeComment& x) const {
        return x.target.page;
    }
    std::optional<std::uint64_t> operator()(const e::SetCommentStyle& x) const {
        return x.target.page;
    }
    std::optional<std::uint64_t> operator()(const e::SetCommentFill& x) const {
        return x.target.page;
    }
    std::optional<std::uint64_t> operator()(const e::SetCommentFontSize& x) const {
        return x.target.page;
    }
    std::optional<std::uint64_t> operator()(const e::SetCommentInfo& x) const {
        return x.target.page;
    }
    // The first half of the line's pair is its page; the block of a RewriteParagraph is keyed the
    // same way.
    std::optional<std::uint64_t> operator()(const e::EditTextLine& x) const { return x.line.first; }
    std::optional<std::uint64_t> operator()(const e::RewriteParagraph& x) const {
        return x.block.first;
    }
    std::optional<std::uint64_t> operator()(const e::EditImage& x) const { return x.page; }
    std::optional<std::uint64_t> operator()(const e::MoveObjects& x) const { return x.page; }
    std::optional<std::uint64_t> operator()(const e::AddText& x) const { return x.page; }
    std::optional<std::uint64_t> operator()(const e::AddImage& x) const { return x.page; }
    std::optional<std::uint64_t> operator()(const e::UpdateAddedContent& x) const { return x.page; }
    std::optional<std::uint64_t> operator()(const e::DeleteAddedContent& x) const { return x.page; }
    std::optional<std::uint64_t> operator()(const e::ReplaceAddedImage& x) const { return x.page; }
    template <class T>
    std::optional<std::uint64_t> operator()(const T&) const {
        return std::nullopt;
    }
};

// The pages first, first + 1 and so on: n of them, but at most 2^20 (1,048,576). The cap applies
// to the reservation as well as to the loop, so a huge n cannot ask for a huge allocation.
std::vector<std::uint64_t> run_of(std::uint64_t first, std::uint64_t n) {
    std::vector<std::uint64_t> out;
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(n, 1u << 20)));
    for (std::uint64_t i = 0; i < n && out.size() < (1u << 20); ++i) out.push_back(first + i);
    return out;
}

// n pages starting at min(at, count − n), within the document.
std::vector<std::uint64_t> placed_run(std::uint64_t at, std::uint64_t n, std::uint64_t count) {
    if (n == 0 || count == 0) return {};
    // Clamping n first keeps count - n from wrapping, since both are unsigned. With at = 9, n = 3
    // and count = 10 the run starts at min(9, 7) = 7 and gives 7, 8, 9.
    n = std::min(n, count);
    return run_of(std::min(at, count - n), n);
}

}  // namespace

// The page to draw again when the edit concerns just one. No value means that the edit can't be
// pinned to one page, not that nothing changed.
std::optional<std::uint64_t> one_page_of(const Edit& edit) {
    return std::visit(OnePage{}, edit.value);
}

// Names the edits for which refresh_scope may answer FormPages. A form edit left off this list
// still refreshes correctly, only with the whole view.
bool is_form_edit(const Edit& edit) {
    const auto& v = edit.value;
    return std::holds_alternative<e::FillIn>(v) || std::holds_alternative<e::ClearForm>(v) ||
           std::holds_alternative<e::AddField>(v) ||
           std::holds_alternative<e::ChangeFieldProperties>(v) ||
           std::holds_alternative<e::SetButtonImage>(v) ||
           std::holds_alternative<e::DuplicateField>(v) ||
           std::holds_alternative<e::DeleteField>(v) ||
           std::holds_alternative<e::SetFieldScript>(v) ||
           std::holds_alternative<e::RunJavaScript>(v) ||
           std::holds_alternative<e::SetCalculationOrder>(v);
}

namespace {

// The (field name, page) pairs whose widgets show a new value, when they cover every page the
// change touches; none otherwise.
std::optional<WidgetPages> changed_widget_pages(const Fields& before, const Fields& after) {
    // The keys are views into the names held by `before`, so that list must stay unchanged while
    // the map is in use. If two fields share a name, emplace keeps the first.
    std::map<std::string_view, const quorvant_forms::Field*> old;
    for (const auto& f : before) old.emplace(f.name, &f);
    // The distinct pages a field's widgets sit on. Widgets without a page are skipped, as there is
    // nothing to draw for them.
    auto pages_of = [](const quorvant_forms::Field& f) {
        std::set<std::uint64_t> out;
        for (const auto& w : f.widgets)
            if (w.page) out.insert(*w.page);
        return out;
    };
    WidgetPages pairs;
    // Pages to draw again that no pair covers: the caller refreshes them only with the whole
    // view, so such a change answers none.
    bool uncovered = false;
    std::set<std::string_view> seen;
    for (const auto& f : after) {
        seen.insert(f.name);
        const auto it = old.find(f.name);
        const std::set<std::uint64_t> now = pages_of(f);
        // A field that is new in `after` has no old appearance to erase, so its present pages are
        // enough.
        if (it == old.end()) {
            for (const std::uint64_t p : now) pairs.emplace_back(f.name, p);
            continue;
        }
        if (*it->second == f) continue;
        std::set<std::uint64_t> all = pages_of(*it->second);
        all.insert(now.begin(), now.end());
        // A changed value is drawn on the pages where the field is now. A page it has left needs
        // drawing too but gets no pair: a field that was on pages 2 and 5 and is now on 2 alone
        // yields the pair for 2, and page 5 sets `uncovered`.
        if (it->second->value != f.value) {
            for (const std::uint64_t p : now) pairs.emplace_back(f.name, p);
            for (const std::uint64_t p : all) uncovered = uncovered || !now.contains(p);
        } else if (!all.empty()) {
            // The value is the same but something else about the field differs. Pairs stand for
            // new values only, so this change can't be expressed as one.
            uncovered = true;
        }
    }
    // Fields that vanished: their widgets must disappear from the pages they were on, and no pair
    // can say so. A vanished field without placed widgets changes nothing visible.
    for (const auto& f : before)
        if (!seen.contains(f.name) && !pages_of(f).empty()) uncovered = true;
    if (uncovered) return std::nullopt;
    return pairs;
}

}  // namespace

// Picks the narrowest refresh the facts allow, in order: one page, the pages of form fields, else
// the default Refresh, which plan_refresh treats as the whole view. The one-page test comes first
// because it needs no facts about the document.
Refresh refresh_scope(const Edit& edit, const RefreshFacts& facts) {
    if (auto page = one_page_of(edit)) return {Refresh::Kind::Page, *page};
    // Without the state from before the edit there is nothing to compare the fields with, so the
    // form branch below can't be used.
    if (!facts.known_before) return {};
    // Comparing fields page by page makes sense only while page numbers mean the same before and
    // after, hence the equal page counts. A document with XFA on either side is also kept out.
    if (facts.pages_before == facts.pages_after && !facts.xfa_before && !facts.xfa_after &&
        is_form_edit(edit)) {
        return {Refresh::Kind::FormPages, 0};
    }
    return {};
}

// Turns the scope into the pages and widgets to draw again. `out` starts as a whole-view refresh
// and is narrowed only once the exact pages are known, so an empty `form_edit_pages` or one that
// answers nothing leaves the wide refresh in place.
ViewRefresh plan_refresh(
    const Edit& edit, const RefreshFacts& facts, const Fields& before, const Fields& after,
    const std::function<std::optional<WidgetPages>(const Fields&, const Fields&)>& form_edit_pages) {
    ViewRefresh out;
    const Refresh scope = refresh_scope(edit, facts);
    if (scope.kind == Refresh::Kind::Page) {
        out.whole = false;
        out.pages.insert(scope.page);
    } else if (scope.kind == Refresh::Kind::FormPages && form_edit_pages) {
        if (auto pairs = form_edit_pages(before, after)) {
            out.whole = false;
            // The page numbers must be read before the pairs are moved into `widgets` on the next
            // step. Several fields on one page add that page once.
            for (const auto& p : *pairs) out.pages.insert(p.second);
            out.widgets = std::move(*pairs);
        }
    }
    return out;
}

// The pages to select once the edit is applied. `page_count` is the count after the edit. An empty
// list means select nothing, while no value means that the edit has no say in the selection;
// callers must keep the two apart.
std::optional<std::vector<std::uint64_t>> selection_after(const Edit& edit,
                                                          std::uint64_t page_count) {
    const auto& v = edit.value;
    if (std::holds_alternative<e::DeletePages>(v)) return std::vector<std::uint64_t>{};
    if (const auto* m = std::get_if<e::MovePages>(&v)) {
        // The set drops repeated pages, so a page listed twice in the move is counted once in the
        // length of the new run.
        std::set<std::uint64_t> moved(m->pages.begin(), m->pages.end());
        return placed_run(m->to, moved.size(), page_count);
    }
    if (const auto* b = std::get_if<e::InsertBlankPage>(&v)) {
        // An empty document has no page to select, and page_count - 1 would wrap around to a huge
        // number.
        if (page_count == 0) return std::vector<std::uint64_t>{};
        return std::vector<std::uint64_t>{std::min(b->at, page_count - 1)};
    }
    if (const auto* d = std::get_if<e::DuplicatePages>(&v)) {
        // Without a target position the copies' place isn't known here, so no selection is
        // offered.
        if (!d->at) return std::nullopt;
        return placed_run(*d->at, d->pages.size(), page_count);
    }
    return std::nullopt;
}

// Just after the highest selected page, or after the current one when nothing is selected. The set
// is ordered, so rbegin is the maximum: {2, 5} gives 6 whatever `current` is.
std::uint64_t paste_position(const std::set<std::uint64_t>& selected, std::uint64_t current) {
    return (selected.empty() ? current : *selected.rbegin()) + 1;
}

// Pasting back into the source document is allowed even when `allows_copying` is false; that flag
// matters only for other documents.
bool may_paste_into(const PageClipboard& clip, DocId target) {
    return target == clip.source || clip.allows_copying;
}

// Expresses a paste as an insert from a file whose content is the clipboard's bytes. It doesn't
// check permission itself: may_paste_into is the separate test for that.
e::InsertPagesFromFile paste_edit(const PageClipboard& clip, DocId target, std::uint64_t at) {
    e::InsertPagesFromFile insert;
    insert.source_name = clip.name;
    insert.pages = clip.pages;
    insert.source = clip.bytes;
    insert.at = at;
    // Field names are kept only when the pages go back into the document they came from.
    insert.keep_field_names = target == clip.source;
    insert.password = clip.password;
    return insert;
}

// Only failed object moves are reworded; other edits pass the engine's text through. The
// comparisons need the engine's exact wording, so if a message changes there it falls to the
// general kMoveOther text instead of its own.
std::string failure_text(const Edit& edit, std::string_view engine_text) {
    if (!std::holds_alternative<e::MoveObjects>(edit.value)) return std::string(engine_text);
    if (engine_text == "text used as a clipping path cannot be moved in a group") {
        return std::string(texts::kMoveClipText);
    }
    if (engine_text == "vertical text cannot be moved in a group") {
        return std::string(texts::kMoveVerticalText);
    }
    return std::string(texts::kMoveOther);
}

// At least four hexadecimal digits, padded with zeros: 0x41 gives U+0041 and 0x1F600 gives
// U+1F600. The cast makes fmt format a number.
std::string code_point(char32_t c) {
    return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
}

// Encodes one code point by hand: the lead byte carries the length and the top bits, and each
// following byte carries six more bits under 0x80.
std::string utf8(char32_t c) {
    std::string out;
    const auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        // For U+20AC: 0xE0 | 0x2 = E2, 0x80 | 0x02 = 82 and 0x80 | 0x2C = AC.
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x110000) {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        // Above 0x10FFFF there is no UTF-8 form, so the replacement character U+FFFD is returned.
        out = "\xEF\xBF\xBD";
    }
    return out;
}

// Fills the replaceable calls with the real implementations. A caller can take this set and swap
// single members, so rules such as plan_refresh can run against a different form_edit_pages.
Seams Seams::defaults() {
    Seams s;
    s.form_draft_edit = [](const tools::forms_ui::Focus& focus, const Fields& fields) {
        return tools::forms_ui::draft_edit(focus, fields);
    };
    s.form_stored_focus = [](const tools::forms_ui::Focus& focus, const Fields& fields) {
        return tools::forms_ui::stored_focus(focus, fields);
    };
    s.form_edit_pages = [](const Fields& before, const Fields& after) {
        return changed_widget_pages(before, after);
    };
    s.undrawable = [](const tools::content_ui::ContentView& view) -> std::optional<char32_t> {
        // Without an open draft there is no text to check, and the dereference below would be
        // invalid.
        if (!view.draft) return std::nullopt;
        return tools::content_ui::undrawable(*view.draft, view);
    };
    s.finish_text = [](tools::content_ui::ContentView& view,
                       const quorvant_engine::document::Document& doc,
                       const quorvant_engine::Services& services) -> std::optional<Edit> {
        // `scan` owns the items the span points into, so it must live until finish_draft returns.
        // When the markers can't be had, the draft is finished against an empty list.
        const auto scan = doc.markers(services);
        return view.finish_draft(scan ? std::span<const quorvant_edit::added::Added>(scan->items)
                                      : std::span<const quorvant_edit::added::Added>());
    };
    // The same mark a click elsewhere commits on the page.
    s.fill_sign_typed = [](const canvas::FillText& box, std::string_view trimmed, int rotation,
                           std::string_view author) -> std::optional<Edit> {
        // The text arrives already trimmed; nothing is trimmed here. An empty one makes no mark.
        if (trimmed.empty()) return std::nullopt;
        return tools::fill_sign::typed(box.page, {box.at.first, box.at.second}, std::string(trimmed),
                                       static_cast<std::uint16_t>(rotation), box.size, author);
    };
    s.enhance_camera_page_at = [](quorvant_engine::session::Session& session, DocId id,
                                  std::uint64_t page, const Corners& corners, std::uint8_t mode,
                                  std::uint8_t level) {
        return quorvant_engine::camera::enhance_camera_page_at(session, id, page, corners, mode,
                                                               level);
    };
    s.camera_in_background = true;
    return s;
}

}  // namespace quorvant_ui::editing
