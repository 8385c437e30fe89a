// The end of every frame for the Combine tab's thumbnails: which pages the tab shows at all, and
// whether its page preview stays open, handed to the thumbnail cache.

#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/workflows/combine_grid/page_lists.hpp"
#include "quorvant_ui/workflows/combine_grid/thumbs.hpp"

#include <algorithm>
#include <cstdint>

namespace quorvant_ui::app {

namespace thumbs = workflows::combine_grid::thumbs;

void QuorvantApp::combine_thumbs_frame(quorvant_toolkit::Context& c) {
    thumbs::ShownPages shown;
    shown.reserve(combine_files.size());
    for (auto& file : combine_files) {
        const auto range = file.checked_range();
        if (!range) continue;
        auto [it, made] = shown.try_emplace(file.source);
        if (made) {
            // The first entry of a source names its identity; later ones only add pages.
            it->second.bytes_addr = reinterpret_cast<std::uintptr_t>(file.bytes.get());
            it->second.auth = file.auth;
        }
        it->second.pages.push_back(static_cast<std::size_t>(range->second));
        if (combine_tab.expanded.contains(file.id)) {
            if (auto list = workflows::combine_grid::pages_shown(combine_tab.page_lists, file))
                it->second.pages.insert(it->second.pages.end(), list->taken->begin(),
                                        list->taken->end());
        }
    }
    for (auto& [source, s] : shown) {
        std::sort(s.pages.begin(), s.pages.end());
        s.pages.erase(std::unique(s.pages.begin(), s.pages.end()), s.pages.end());
    }

    std::optional<thumbs::PreviewTarget> target;
    const bool document_current = active && *active < docs.size();
    if (!document_current && combine_tab.open && combine_tab.active) {
        if (const auto& p = combine_tab.preview; p && p->page) {
            const auto file = std::find_if(combine_files.begin(), combine_files.end(),
                                           [&](const auto& f) { return f.id == p->file; });
            if (file != combine_files.end())
                target = thumbs::PreviewTarget{
                    reinterpret_cast<std::uintptr_t>(file->bytes.get()), file->auth,
                    static_cast<std::size_t>(*p->page)};
        }
    } else {
        // Leaving the tab closes its preview, so the preview's image goes in this same frame.
        combine_tab.preview.reset();
    }
    combine_thumbs.finish(c, shown, target);
}

}  // namespace quorvant_ui::app
