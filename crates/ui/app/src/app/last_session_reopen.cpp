// Reopening the files of the last session at start-up.

#include "quorvant_ui/persist/last_session.hpp"

#include "quorvant_core/utf8.hpp"
#include "quorvant_platform/dirs.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include <sys/stat.h>

#include <algorithm>

namespace quorvant_ui::persist::last_session {

std::string absolute(std::string_view path) {
    if (path.empty()) return {};
    const auto made = quorvant_platform::dirs::lexical_absolute(std::filesystem::path(path));
    return made ? made->native() : std::string(path);
}

bool recordable(std::string_view path) { return quorvant_core::utf8::is_valid(path); }

}  // namespace quorvant_ui::persist::last_session

namespace quorvant_ui::app {
namespace {

namespace ls = quorvant_ui::persist::last_session;

bool regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void QuorvantApp::reopen_last_files(const std::vector<std::string>& files) {
    // 1. Used once; with the preference off it is simply dropped.
    const auto stored = std::exchange(last_session, {});
    if (!reopen_last_session) return;
    // 3. Neither a file named on the command line nor one on offer for recovery opens here.
    std::vector<std::string> skip;
    for (const auto& f : files) skip.push_back(ls::absolute(f));
    for (const auto& m : recovery_offers) {
        if (m.path) skip.push_back(ls::absolute(*m.path));
    }
    // 4. Only one password prompt can wait: the first one wins.
    auto kept = std::exchange(password_prompt, std::nullopt);
    std::optional<std::size_t> active_tab;
    for (const auto& entry : stored.files) {
        const std::string path = ls::absolute(entry.path);
        if (std::find(skip.begin(), skip.end(), path) != skip.end()) continue;
        if (!regular_file(entry.path)) continue;
        bool shown = false;
        for (std::size_t i = 0; i < docs.size() && !shown; ++i) {
            const auto* d = tab_document(i);
            shown = d && d->path && ls::absolute(*d->path) == path;
        }
        if (shown) continue;
        const std::size_t before = docs.size();
        open_path(entry.path);
        if (auto raised = std::exchange(password_prompt, std::nullopt); raised && !kept) {
            kept = std::move(raised);
        }
        if (docs.size() > before) {
            const auto* d = tab_document(docs.size() - 1);
            const std::uint64_t pages = d ? d->info.pages.size() : 0;
            auto& view = docs.back();
            // The zoom the tab had, before its page: where the page lies depends on it. Every
            // tab open at the exit left its view among the remembered ones, zoom included,
            // whether or not files open at their last view.
            const auto remembered = std::find_if(last_views.begin(), last_views.end(),
                                                 [&](const auto& lv) { return lv.path == path; });
            if (remembered != last_views.end()) {
                if (auto z = view_defaults.with_zoom(remembered->zoom)) {
                    if (z->fit == canvas::Fit::None) {
                        view.set_zoom(z->zoom);
                    } else {
                        view.fit = z->fit;
                        view.layout_dirty = true;
                    }
                }
            }
            view.go_to_page(pages == 0 ? 0 : std::min<std::uint64_t>(entry.page, pages - 1));
            if (stored.active && *stored.active == entry.path) active_tab = docs.size() - 1;
        }
    }
    // 6, 7.
    password_prompt = std::move(kept);
    if (active_tab) active = *active_tab;
}

}  // namespace quorvant_ui::app
