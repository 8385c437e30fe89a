// What the page dialogs' OK does once the frame is over, and the page lists they show.

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/split.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/canvas/organize/grid_model.hpp"
#include "quorvant_ui/dialogs/page_dialogs.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <algorithm>
#include <utility>

namespace quorvant_ui {

namespace app {

// Turns the drafts left by the page dialogs into one edit of the active document. Both functions
// build a list of page indexes counted from zero, stop with a notice when the choices give no
// usable pages, and hand the edit to the commands service, whose answer is dropped. The rotation
// reads its draft and leaves it in place, while the replacement uses its draft up.
void QuorvantApp::rotate_with_draft() {
    if (!active || *active >= docs.size()) return;
    const auto* doc = tab_document(*active);
    if (!doc) return;
    const std::uint64_t count = doc->info.pages.size();
    const RotateDraft& d = rotate_draft;
    std::vector<std::uint64_t> list;
    switch (d.scope) {
    case 1: {
        const auto& v = docs[*active];
        if (v.selected_pages.empty()) list.push_back(v.page);
        else list.assign(v.selected_pages.begin(), v.selected_pages.end());
        break;
    }
    case 2: {
        // A range of 3 to 99 in a 5-page document gives 2, 3 and 4. A start of 0 counts as 1, and
        // a start past the end gives an empty list.
        const std::uint64_t end = std::min(d.to, count);
        for (std::uint64_t p = std::max<std::uint64_t>(d.from, 1); p <= end; ++p) {
            list.push_back(p - 1);
        }
        break;
    }
    default:
        for (std::uint64_t p = 0; p < count; ++p) list.push_back(p);
        break;
    }
    auto pages = quorvant_engine::page_filter::filter_pages(doc->info, list, d.parity,
                                                            d.orientation);
    if (pages.empty()) {
        notify_tr("No pages match those choices");
        return;
    }
    (void)services().commands.apply_edit(
        *this, quorvant_engine::edit::RotatePages{std::move(pages), d.degrees});
}

void QuorvantApp::replace_with_draft() {
    if (!replace_draft) return;
    // Taken out before the checks, so a refused replacement leaves no draft behind for a later
    // call.
    const ReplaceDraft d = std::move(*replace_draft);
    replace_draft.reset();
    const bool shown = active && *active < docs.size() && docs[*active].doc == d.doc;
    const auto* doc = shown ? tab_document(*active) : nullptr;
    if (!doc || (d.revision && doc->changes != *d.revision)) {
        notify_tr("The document changed while you were choosing a file, so nothing was changed.");
        return;
    }
    std::vector<std::uint64_t> pages;
    if (d.range_edited) {
        for (std::uint64_t p = std::max<std::uint64_t>(d.from, 1); p <= d.to; ++p) {
            pages.push_back(p - 1);
        }
    } else {
        pages = d.targets;
    }
    // The subtraction of unsigned counts is reached only once the file is known to have enough
    // pages. With 10 source pages and 3 to replace, first may be 1 to 8: 8 - 1 equals 10 - 3, and
    // 9 is refused.
    if (pages.empty() || d.source_page_count < pages.size() || d.first == 0 ||
        d.first - 1 > d.source_page_count - pages.size()) {
        notify_tr("The replacement file doesn't have that many pages.");
        return;
    }
    std::vector<std::uint64_t> source_pages;
    for (std::uint64_t i = 0; i < pages.size(); ++i) source_pages.push_back(d.first - 1 + i);
    (void)services().commands.apply_edit(
        *this, quorvant_engine::edit::ReplacePages{std::move(pages), d.name,
                                                   std::move(source_pages), d.source});
}

}  // namespace app
}  // namespace quorvant_ui
