// Pinning and unpinning folders, and the background rescan of the pinned folders: one scan in
// flight at a time, at most every five seconds unless a pin asks for one at once, and only
// while the home screen is drawn.

#include "quorvant_ui/home/folders_ui.hpp"
#include "quorvant_ui/home/home.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/open_worker.hpp"
#include "quorvant_ui/platform/pickers.hpp"
#include "quorvant_ui/services/file_dialogs.hpp"
#include "quorvant_ui/services/jobs.hpp"
#include "quorvant_ui/services/notices.hpp"
#include "quorvant_ui/services/workbench.hpp"

#include <algorithm>

namespace quorvant_ui::home {
namespace {

namespace fu = home::folders_ui;

// The scan job: lists every folder in order, stores the whole result at once and wakes the
// window so that it shows without waiting for input.
void scan_folders(const std::vector<std::string>& paths, fu::ScanSlot& slot,
          const std::shared_ptr<platform::open_worker::RepaintLink>& repaint) {
    std::vector<fu::FolderListing> listings;
    listings.reserve(paths.size());
    for (const std::string& p : paths) listings.push_back(fu::list(p));
    slot.with_lock([&](auto& content) { content = std::move(listings); });
    if (repaint) repaint->request_repaint();
}

}  // namespace

void pin_folder_dialog(fu::PinnedFolders& folders, services::Workbench& bench) {
    platform::pickers::Ask ask;
    ask.kind = platform::pickers::AskKind::PickFolder;
    ask.title = std::string(i18n::t("Pin a folder to Home"));
    bench.file_dialogs.ask_one(std::move(ask), platform::pickers::DocGuard{},
                               [&folders](services::Workbench& later, const std::string& path) {
                                   pin_folder(folders, later.notices, path);
                               });
}

void pin_folder(fu::PinnedFolders& folders, services::Notices& notices, std::string_view path) {
    auto& pinned_folders = folders.pinned_folders;
    // 1.
    const std::optional<std::string> p = fu::clean(path);
    if (!p) {
        notices.notify_tr("Choose a folder on this computer to pin");
        return;
    }
    // 2.
    const std::string name = fu::folder_name(*p);
    // 3.
    if (std::find(pinned_folders.begin(), pinned_folders.end(), *p) != pinned_folders.end()) {
        notices.notify_fmt("The folder \u201c{folder}\u201d is already pinned to Home",
                           {{"folder", name}});
        return;
    }
    // 4.
    if (pinned_folders.size() >= fu::kMaxPinned) {
        notices.notify_fmt("You can pin up to {n} folders. Unpin one first.",
                   {{"n", std::to_string(fu::kMaxPinned)}});
        return;
    }
    // 5.
    pinned_folders.push_back(*p);
    folders.force_pinned_refresh = true;
    // The name is quoted and called a folder: "Pinned files to Home" reads as if files were
    // pinned.
    notices.notify_fmt("Pinned the folder \u201c{folder}\u201d to Home", {{"folder", name}});
}

void unpin_folder(fu::PinnedFolders& folders, std::string_view path) {
    std::erase(folders.pinned_folders, path);
    std::erase_if(folders.folder_listings,
                  [&](const fu::FolderListing& l) { return l.path == path; });
    std::erase(folders.expanded_folders, path);
}

void refresh_pinned(fu::PinnedFolders& folders, services::Jobs& jobs, double now) {
    // 1–2.
    poll_pinned(folders);
    if (folders.pinned_scan) return;
    // 3.
    if (folders.pinned_folders.empty()) {
        folders.folder_listings.clear();
        return;
    }
    // 4. A last scan later than now (a clock that went back) counts as due.
    const std::optional<double>& last = folders.last_pinned_scan;
    if (!folders.force_pinned_refresh && last && *last <= now &&
        now - *last < fu::kRescanSeconds) {
        return;
    }
    // 5.
    folders.force_pinned_refresh = false;
    folders.last_pinned_scan = now;
    // 6.
    auto slot = std::make_shared<fu::ScanSlot>();
    std::vector<std::string> paths = folders.pinned_folders;
    std::shared_ptr<platform::open_worker::RepaintLink> repaint = jobs.repaint_link();
    // 7. (Inline jobs run the scan here, before the slot is kept.)
    const bool started = jobs.start_background(
        [paths = std::move(paths), slot, repaint = std::move(repaint)] {
            scan_folders(paths, *slot, repaint);
        });
    if (!started) return;
    // 8.
    folders.pinned_scan = std::move(slot);
    poll_pinned(folders);
}

void poll_pinned(fu::PinnedFolders& folders) {
    auto& pinned_scan = folders.pinned_scan;
    const auto& pinned_folders = folders.pinned_folders;
    // 1.
    if (!pinned_scan) return;
    // 2.
    const auto take = [&pinned_scan] {
        return pinned_scan->with_lock(
            [](auto& content) { return std::exchange(content, std::nullopt); });
    };
    std::optional<std::vector<fu::FolderListing>> taken = take();
    // 3. Only this reference left and nothing stored: the thread ended without a result. (It
    // may have stored its result just after the first look, so look once more.)
    if (!taken && pinned_scan.use_count() == 1) taken = take();
    if (!taken) {
        if (pinned_scan.use_count() == 1) pinned_scan.reset();
        return;
    }
    // 4. A folder unpinned while the scan ran is dropped.
    pinned_scan.reset();
    std::erase_if(*taken, [&](const fu::FolderListing& l) {
        return std::find(pinned_folders.begin(), pinned_folders.end(), l.path) ==
               pinned_folders.end();
    });
    folders.folder_listings = std::move(*taken);
}

}  // namespace quorvant_ui::home
