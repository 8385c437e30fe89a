// The Edit panel's context block: the object selection's count, then the format of the open
// paragraph editor, else a selected added image, else a selected added text box, else the
// add-text tool's hint and the style of its next box. Changes go out at once.

#include <algorithm>
#include <functional>
#include <variant>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/step_join.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/edit_panel.hpp"
#include "quorvant_ui/panels/format_text_ui.hpp"
#include "quorvant_ui/platform/pickers.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/services/tool_pane.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/content_ui/content_ui.hpp"
#include "quorvant_ui/tools/content_ui/page.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/page_fonts.hpp"
#include "quorvant_ui/tools/object_ui/object_ui.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::panels::edit {

namespace qt = quorvant_toolkit;
namespace ftu = format_text_ui;
namespace ed = quorvant_engine::edit;
using quorvant_ui::tools::edit_text_ui::LineEditor;
using Kind = state::ActiveTool::Kind;

namespace {

// The function-local static is built on the first call. `set_object_count` writes through this
// reference and `selected_objects` reads through it, so one installed count holds for the whole
// process. Until one is set the source is empty, and `selected_objects` tests for that.
ObjectCount& object_count_source() {
    static ObjectCount source;
    return source;
}

qt::LabelFont body_font(float size) {
    qt::LabelFont f;
    f.size = size;
    return f;
}

// The selected added item of the view as (page, index on the page, item); none when the
// document or the item cannot be found.
struct Selected {
    // `index` counts within `page`, not through the document, so the two travel together into the
    // edits built from this struct. `content` is held by value and stays usable after the scan
    // that produced it is gone.
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    quorvant_edit::added::Content content;
};
// Reads the selection from the view but takes the content from a fresh marker scan, so a selection
// whose item has vanished gives none instead of stale values. `tab` must be a valid view index,
// which `context_block` checks first.
std::optional<Selected> selected_item(services::Tabs& tabs, std::size_t tab) {
    const canvas::DocView& view = tabs.views()[tab];
    if (!view.content.selected) return std::nullopt;
    const auto [page, index] = *view.content.selected;
    const quorvant_engine::document::Document* doc = tabs.document(tab);
    if (!doc) return std::nullopt;
    const auto scan = doc->markers(tabs.session().services());
    if (!scan) return std::nullopt;
    const auto here = quorvant_ui::tools::content_ui::on_page(scan->items, page);
    for (const auto& [i, item] : here) {
        // The entry's item is tested as well as its index, because a matching entry without an
        // item has no content to show.
        if (i == index && item) return Selected{page, index, item->content};
    }
    return std::nullopt;
}

// A drag of one of the panel's number fields applies its value every frame, so that the page
// follows it, and still ends as one undo step: each change after the drag's first continues
// the step that one made. The drag's step is known by its document and the document's change
// count after it, so an undo or any other edit in between starts a new step, and a frame that
// changed nothing (and so made no step) never takes over an older one.
struct DragStep {
    canvas::DocId doc;
    std::uint64_t changes = 0;
};

// A change may outlive the view reference it started from, so `apply_format` is handed the
// document's id and not a tab index or a pointer.
canvas::DocId doc_id_of(services::Tabs& tabs, std::size_t tab) { return tabs.views()[tab].doc; }

// The key is derived from the `Ui`, so `apply_format` and `end_drag_step` must be given the same
// one; with another `Ui` the second would miss the step stored by the first.
qt::Id drag_step_id(const qt::Ui& ui) { return ui.id().with("format-drag-step"); }

// Null stands for both an unknown id and a document without an editor. In either case
// `apply_format` still runs the change but keeps no drag step for it.
quorvant_engine::document::Document* document_of(services::Tabs& tabs, canvas::DocId id) {
    const auto found = tabs.session().find(id);
    return found && *found && (*found)->editor ? &**found : nullptr;
}

// Runs `apply` (true when it applied) as a frame of a drag or as a step of its own.
bool apply_format(qt::Ui& ui, services::Tabs& tabs, canvas::DocId doc, bool dragging,
                  const std::function<bool()>& apply) {
    qt::Memory& memory = ui.ctx().memory();
    const qt::Id key = drag_step_id(ui);
    // Say a drag starts at change count 10. The first frame finds no stored step, applies, and
    // stores 11. The next frame sees 11 on both sides, holds that newest step, applies, and
    // rejoins the two. Had another edit moved the count to 12 in between, nothing would be held
    // and a new step would begin.
    std::optional<quorvant_engine::history::HeldStep> held;
    const auto* before = document_of(tabs, doc);
    const std::uint64_t changes_before = before ? before->changes : 0;
    if (const DragStep* open = memory.get_temp<DragStep>(key); dragging && open && open->doc == doc) {
        if (auto* d = document_of(tabs, doc); d && d->changes == open->changes)
            held = quorvant_engine::history::hold_newest(*d->editor);
    }
    // The hold has to come before this call, while the drag's earlier step is still the newest
    // one. The document is looked up again afterwards, and from then on `before` is tested for
    // null but no longer read through.
    const bool ok = apply();
    auto* d = document_of(tabs, doc);
    // This does not depend on `ok`: a step taken out by the hold is handed back even when the
    // change was refused.
    if (held && d) quorvant_engine::history::rejoin(*d->editor, std::move(*held));
    // The count must have moved as well as `apply` succeeding. A drag frame that changed nothing
    // leaves the stored step as it was, so the next frame can still continue it.
    const bool made_step = ok && d && before && d->changes != changes_before;
    if (dragging && made_step) memory.insert_temp(key, DragStep{doc, d->changes});
    else if (!dragging) memory.remove(key);
    return ok;
}

// A frame without a held field ends the drag's step.
void end_drag_step(qt::Ui& ui, const ftu::PanelResult& result) {
    // Needed besides the removal in `apply_format`, which does not run on a frame without a
    // change, such as the one where the field is merely let go.
    if (!result.dragging) ui.ctx().memory().remove(drag_step_id(ui));
}

void object_hint(qt::Ui& ui, const theme::Tokens& t, std::size_t n) {
    ui.label_sized(quorvant_ui::tools::object_ui::count_text(n), 13, t.text.color());
    widgets::wrapped_text(ui, quorvant_ui::tools::object_ui::help_text(), body_font(12), t.text_secondary.color(), false);
    ui.add_space(6);
}

void text_format_block(qt::Ui& ui, services::Workbench& bench, const theme::Tokens& t, std::size_t tab) {
    services::Tabs& tabs = bench.tabs;
    canvas::DocView& view = tabs.views()[tab];
    // 1. The tab keeps its own editor until the host applies the copy.
    LineEditor copy = *view.edit_text->open;
    // 2.
    std::vector<ftu::DocumentFontEntry> entries;
    // Without a document the list stays empty, and the label then falls back to the family or
    // source font name. The label is worked out before the entries are moved into the panel's
    // list.
    if (const quorvant_engine::document::Document* doc = tabs.document(tab)) {
        const auto fonts = quorvant_ui::tools::edit_text_ui::page_fonts(&ui.ctx(), *doc, tabs.session().services(), copy.page);
        entries.reserve(fonts->size());
        for (const auto& f : *fonts) entries.push_back({f.resource, f.base_name});
    }
    // 3.
    std::string label = editor_font_label(copy, entries);
    // 4.
    const ftu::PanelResult result =
        ftu::panel(ui, t, copy.format, &copy.paragraph, ftu::FontList{std::move(label), std::move(entries)});
    // Two things can call for applying: a changed format field, seen here, and a font choice,
    // handled below. Either one is enough.
    bool apply = result.changed;
    if (result.outcome) {
        const std::uint64_t page = copy.page;
        const canvas::DocId doc_id = view.doc;
        std::visit(
            [&](const auto& o) {
                using O = std::decay_t<decltype(o)>;
                // Clearing the key, restoring the base family and dropping `family_chosen` belong
                // together: if one were left, `editor_font_label` would go on naming the earlier
                // choice.
                if constexpr (std::is_same_v<O, ftu::KeepSourceFonts>) {
                    copy.font.reset();
                    copy.format.family = copy.base_format.family;
                    copy.family_chosen = false;
                    apply = true;
                } else if constexpr (std::is_same_v<O, ftu::DocumentFont>) {
                    // The family is left alone, since the label looks at the font key before it
                    // looks at the family.
                    copy.font = o.key;
                    apply = true;
                } else if constexpr (std::is_same_v<O, ftu::StandardFamily>) {
                    copy.font.reset();
                    // The number is capped before the cast, so 1 stays 1 while 7 becomes 2, and
                    // the cast gets nothing above 2.
                    copy.format.family = static_cast<quorvant_edit::added::Family>(std::min<std::uint8_t>(o.family, 2));
                    // Records an explicit choice. Without it, picking the family that the text
                    // already had would look the same as picking none.
                    copy.family_chosen = true;
                    apply = true;
                } else if constexpr (std::is_same_v<O, ftu::LoadFontFile>) {
                    platform::pickers::Ask ask;
                    ask.kind = platform::pickers::AskKind::PickFile;
                    ask.filters = {{std::string(i18n::t("TrueType / OpenType font")), {"ttf", "otf"}}};
                    // Asking for a file does not set `apply`. The document id and page go along
                    // with the question, so the answer can be matched to them whatever tab is
                    // active by then.
                    bench.tool_pane.ask_source_font(std::move(ask), doc_id, page);
                } else {
                    bench.tool_pane.use_source_font(page, o.path);
                }
            },
            *result.outcome);
    }
    // 5.
    if (apply) {
        // A font choice is a step of its own, even if a number field reports a drag in the same
        // frame.
        const bool dragging = result.dragging && !result.outcome;
        (void)apply_format(ui, tabs, doc_id_of(tabs, tab), dragging, [&] {
            // `copy` is given away here, so nothing after this point may read it.
            return bench.tool_pane.apply_line_format(tab, std::move(copy), &ui.ctx());
        });
    }
    end_drag_step(ui, result);
}

void image_block(qt::Ui& ui, services::Workbench& bench, std::size_t tab, const Selected& item) {
    // The content must be an image, which `context_block` has tested before calling.
    const quorvant_edit::added::types::ImageContent copy = *item.content.image();
    quorvant_ui::tools::content_ui::ImagePanelOut out =
        quorvant_ui::tools::content_ui::image_panel(ui, bench.tabs.views()[tab].content, item.page, item.index, copy);
    // At most one of the two goes out in a frame, and a replacement takes precedence over an edit.
    if (out.replace) bench.tool_pane.replace_image(item.page, item.index);
    else if (out.edit) (void)bench.tabs.apply_edit(std::move(*out.edit));
    ui.add_space(6);
    ui.separator();
}

void text_box_block(qt::Ui& ui, services::Workbench& bench, const theme::Tokens& t, std::size_t tab,
                    const Selected& item) {
    const ftu::FormatValues stored = *item.content.text();
    ftu::FormatValues copy = stored;
    const ftu::PanelResult result = added_text_format(ui, t, copy);
    end_drag_step(ui, result);
    // Compares the values themselves, which also catches a family set by `added_text_format` after
    // the panel was drawn. An unchanged frame makes no edit and no undo step.
    if (!ftu::differs(copy, stored)) return;
    const bool applied = apply_format(ui, bench.tabs, doc_id_of(bench.tabs, tab), result.dragging, [&] {
        // The edit gets its own copy of the values, because `copy` is used again below as the
        // style of the next box.
        return bench.tabs.apply_edit(ed::Edit{ed::UpdateAddedContent{quorvant_edit::added::Content(copy), item.page, item.index}});
    });
    // A refused change must not become the default style.
    if (!applied) return;
    // The next box starts in the style just given to this one.
    copy.text.clear();
    // Text and position belong to the edited box; with both cleared, just the style carries over.
    copy.rect = {};
    bench.tool_pane.text_style() = std::move(copy);
}

void add_text_block(qt::Ui& ui, services::ToolPane& pane, const theme::Tokens& t) {
    widgets::wrapped_text(ui,
                          i18n::t("Click on the page to add text; each click starts a new box, and ✓ finishes. "
                                  "Drag items to move them, drag a corner to resize, double-click text to edit it."),
                          body_font(12), t.text_muted.color(), false);
    ui.add_space(4);
    (void)added_text_format(ui, t, pane.text_style());
}

}  // namespace

// An installed count takes the place of the built-in one; the two are not added together.
std::size_t selected_objects(const canvas::DocView& view) {
    const ObjectCount& source = object_count_source();
    return source ? source(view) : quorvant_ui::tools::object_ui::selected_count(view);
}

// Passing an empty count brings back the built-in one.
void set_object_count(ObjectCount count) { object_count_source() = std::move(count); }

// The order decides: a chosen document font, then a changed or chosen family, then the source
// block's font, then the general text. A font key that is missing from `fonts` does not stop the
// search; it falls through to the next test.
std::string editor_font_label(const LineEditor& editor, const std::vector<ftu::DocumentFontEntry>& fonts) {
    if (editor.font) {
        for (const auto& f : fonts)
            if (f.key == *editor.font) return f.name;
    }
    if (editor.format.family != editor.base_format.family || editor.family_chosen)
        return std::string(ftu::family_name(editor.format.family));
    if (editor.block) {
        std::string name = ftu::without_subset_tag(editor.block->first.font_name);
        if (!name.empty()) return name;
    }
    return std::string(i18n::t("Keep source fonts"));
}

// The null paragraph and absent font list mark an added box, which has neither. The family is
// written into `format` after the panel has drawn, so its new name shows on the next drawing.
// Outcomes other than a standard family change nothing here but are still returned.
ftu::PanelResult added_text_format(qt::Ui& ui, const theme::Tokens& t, ftu::FormatValues& format) {
    const ftu::PanelResult r =
        ftu::panel(ui, t, format, nullptr, ftu::FontList{std::string(ftu::family_name(format.family)), std::nullopt});
    if (r.outcome) {
        if (const auto* f = std::get_if<ftu::StandardFamily>(&*r.outcome))
            format.family = static_cast<quorvant_edit::added::Family>(std::min<std::uint8_t>(f->family, 2));
    }
    return r;
}

void context_block(qt::Ui& ui, services::Workbench& bench, const theme::Tokens& t) {
    services::Tabs& tabs = bench.tabs;
    services::ToolPane& pane = bench.tool_pane;
    const std::optional<std::size_t> active = tabs.active();
    const bool tab = active && *active < tabs.views().size();
    // 1.
    if (tab && pane.tool().kind == Kind::EditText) {
        // There is no return after the hint, so it can stand above one of the blocks below.
        if (const std::size_t n = selected_objects(tabs.views()[*active]); n >= 1) object_hint(ui, t, n);
    }
    // 2.
    if (tab) {
        const std::size_t i = *active;
        // An open editor wins over a selected item, so the two formats are never offered together.
        if (tabs.views()[i].edit_text->open) {
            text_format_block(ui, bench, t, i);
            return;
        }
        if (const std::optional<Selected> item = selected_item(tabs, i)) {
            if (item->content.is_image()) {
                image_block(ui, bench, i, *item);
                return;
            }
            if (item->content.is_text()) {
                text_box_block(ui, bench, t, i, *item);
                return;
            }
        }
    }
    // Reached without a tab too, and also when the selected item is neither image nor text, so the
    // next box's style can be set before a document is open.
    if (pane.tool().kind == Kind::AddText) add_text_block(ui, pane, t);
}

}  // namespace quorvant_ui::panels::edit
