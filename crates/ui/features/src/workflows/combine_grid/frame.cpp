// The end of every frame for the Combine tab's thumbnails: which pages the tab shows at all, and
// whether its page preview stays open, handed to the thumbnail cache.

#include "quorvant_ui/workflows/combine_grid/frame.hpp"
#include "quorvant_ui/workflows/combine_grid/page_lists.hpp"
#include "quorvant_ui/workflows/combine_grid/thumbs.hpp"
#include "quorvant_ui/workflows/combine_ui/files.hpp"
#include "quorvant_ui/workflows/combine_ui/state.hpp"

#include <algorithm>
#include <cstdint>

namespace quorvant_ui::workflows::combine_grid {

void finish_thumbs(quorvant_toolkit::Context& c, std::vector<combine_ui::files::CombineFile>& files,
                   combine_ui::CombineTab& tab, thumbs::Thumbs& cache, bool document_current) {
    thumbs::ShownPages shown;
    shown.reserve(files.size());
    for (auto& file : files) {
        const auto range = file.checked_range();
        if (!range) continue;
        auto [it, made] = shown.try_emplace(file.source);
        if (made) {
            // The first entry of a source names its identity; later ones only add pages.
            it->second.bytes_addr = reinterpret_cast<std::uintptr_t>(file.bytes.get());
            it->second.auth = file.auth;
        }
        it->second.pages.push_back(static_cast<std::size_t>(range->second));
        if (tab.expanded.contains(file.id)) {
            if (auto list = pages_shown(tab.page_lists, file))
                it->second.pages.insert(it->second.pages.end(), list->taken->begin(),
                                        list->taken->end());
        }
    }
    for (auto& [source, s] : shown) {
        std::sort(s.pages.begin(), s.pages.end());
        s.pages.erase(std::unique(s.pages.begin(), s.pages.end()), s.pages.end());
    }

    std::optional<thumbs::PreviewTarget> target;
    if (!document_current && tab.open && tab.active) {
        if (const auto& p = tab.preview; p && p->page) {
            const auto file = std::find_if(files.begin(), files.end(),
                                           [&](const auto& f) { return f.id == p->file; });
            if (file != files.end())
                target = thumbs::PreviewTarget{
                    reinterpret_cast<std::uintptr_t>(file->bytes.get()), file->auth,
                    static_cast<std::size_t>(*p->page)};
        }
    } else {
        // Leaving the tab closes its preview, so the preview's image goes in this same frame.
        tab.preview.reset();
    }
    cache.finish(c, shown, target);
}

}  // namespace quorvant_ui::workflows::combine_grid
