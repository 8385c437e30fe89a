// The editor page's font list, kept per document state, and the editor's side of a font file
// loaded into the document.

#include "quorvant_ui/tools/edit_text_ui/page_fonts.hpp"

#include <algorithm>
#include <optional>

#include "quorvant_edit/service.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/layout.hpp"

namespace quorvant_ui::tools::edit_text_ui {

namespace tk = quorvant_toolkit;

namespace {

constexpr std::string_view kApprovedPrefix = "QVApproved";

// The one list kept: what it was read for and what it holds.
struct KeptFonts {
    const void* editor = nullptr;  // the document state's identity
    std::uint64_t changes = 0;
    std::uint64_t page = 0;
    std::shared_ptr<const EditorFonts> fonts;
};

tk::Id kept_id() { return tk::Id::root().with("edit-text-page-fonts"); }

std::shared_ptr<const EditorFonts> read_fonts(const quorvant_engine::document::Document& doc,
                                              const quorvant_engine::Services& services, std::uint64_t page) {
    auto out = std::make_shared<EditorFonts>();
    if (doc.editor && services.edit) {
        if (auto listed = services.edit->text_editor_fonts(doc.editor->doc, page)) *out = std::move(*listed);
    }
    return out;
}

}  // namespace

std::shared_ptr<const EditorFonts> page_fonts(tk::Context* ctx, const quorvant_engine::document::Document& doc,
                                              const quorvant_engine::Services& services, std::uint64_t page) {
    if (!ctx) return read_fonts(doc, services, page);
    tk::Memory& memory = ctx->memory();
    const void* editor = doc.editor ? static_cast<const void*>(&*doc.editor) : nullptr;
    const std::uint64_t changes = doc.changes;
    if (const KeptFonts* kept = memory.get_temp<KeptFonts>(kept_id());
        kept && kept->editor == editor && kept->changes == changes && kept->page == page && kept->fonts)
        return kept->fonts;
    KeptFonts fresh{editor, changes, page, read_fonts(doc, services, page)};
    auto fonts = fresh.fonts;
    memory.insert_temp(kept_id(), std::move(fresh));
    return fonts;
}

void source_font_loaded(services::Tabs& tabs, quorvant_toolkit::Context* ctx, std::uint64_t page,
                        const quorvant_engine::doc_state::Bytes& font) {
    const std::optional<std::size_t> active = tabs.active();
    if (!active || *active >= tabs.views().size()) return;
    const std::size_t tab = *active;
    auto& state = *tabs.views()[tab].edit_text;
    if (!state.open || state.open->page != page) return;
    const quorvant_engine::document::Document* doc = tabs.document(tab);
    if (!doc) return;
    const quorvant_engine::Services& services = tabs.session().services();
    const auto fonts = page_fonts(ctx, *doc, services, page);
    const auto match = std::find_if(fonts->begin(), fonts->end(), [&](const auto& f) {
        return !f.resource.starts_with(kApprovedPrefix) && font && f.program == *font;
    });
    if (match != fonts->end()) {
        LineEditor copy = *state.open;
        copy.font = match->resource;
        (void)apply_line_format(tabs, tab, std::move(copy), ctx);
        return;
    }
    // The font is in the document under a name the listing does not give: the editor at least
    // draws with the page's fonts as they are now.
    if (ctx) state.open->source_fonts = layout::install_source_fonts(*ctx, doc, &services, page);
}

}  // namespace quorvant_ui::tools::edit_text_ui
