// Pinning and unpinning folders, and the background rescan of the pinned folders: one scan in
// flight at a time, at most every five seconds unless a pin asks for one at once, and only
// while the home screen is drawn.

#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/home/folders_ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/open_worker.hpp"
#include "quorvant_ui/platform/pickers.hpp"

#include <algorithm>

namespace quorvant_ui::app {
namespace {

namespace fu = home::folders_ui;

// The scan job: lists every folder in order, stores the whole result at once and wakes the
// window so that it shows without waiting for input.
void scan(const std::vector<std::string>& paths, fu::ScanSlot& slot,
          const std::shared_ptr<platform::open_worker::RepaintLink>& repaint) {
    std::vector<fu::FolderListing> listings;
    listings.reserve(paths.size());
    for (const std::string& p : paths) listings.push_back(fu::list(p));
    slot.with_lock([&](auto& content) { content = std::move(listings); });
    if (repaint) repaint->request_repaint();
}

}  // namespace

void QuorvantApp::pin_folder_dialog() {
    platform::pickers::Ask ask;
    ask.kind = platform::pickers::AskKind::PickFolder;
    ask.title = std::string(i18n::t("Pin a folder to Home"));
    ask_one(std::move(ask), platform::pickers::DocGuard{},
            [](QuorvantApp& app, const std::string& path) { app.pin_folder(path); });
}

void QuorvantApp::pin_folder(std::string_view path) {
    // 1.
    const std::optional<std::string> p = fu::clean(path);
    if (!p) {
        notify_tr("Choose a folder on this computer to pin");
        return;
    }
    // 2.
    const std::string name = fu::folder_name(*p);
    // 3.
    if (std::find(pinned_folders.begin(), pinned_folders.end(), *p) != pinned_folders.end()) {
        notify_fmt("The folder \u201c{folder}\u201d is already pinned to Home", {{"folder", name}});
        return;
    }
    // 4.
    if (pinned_folders.size() >= fu::kMaxPinned) {
        notify_fmt("You can pin up to {n} folders. Unpin one first.",
                   {{"n", std::to_string(fu::kMaxPinned)}});
        return;
    }
    // 5.
    pinned_folders.push_back(*p);
    force_pinned_refresh = true;
    // The name is quoted and called a folder: "Pinned files to Home" reads as if files were
    // pinned.
    notify_fmt("Pinned the folder \u201c{folder}\u201d to Home", {{"folder", name}});
}

void QuorvantApp::unpin_folder(std::string_view path) {
    std::erase(pinned_folders, path);
    std::erase_if(folder_listings, [&](const fu::FolderListing& l) { return l.path == path; });
    std::erase(expanded_folders, path);
}

void QuorvantApp::refresh_pinned(double now) {
    // 1–2.
    poll_pinned();
    if (pinned_scan) return;
    // 3.
    if (pinned_folders.empty()) {
        folder_listings.clear();
        return;
    }
    // 4. A last scan later than now (a clock that went back) counts as due.
    if (!force_pinned_refresh && last_pinned_scan && *last_pinned_scan <= now &&
        now - *last_pinned_scan < fu::kRescanSeconds) {
        return;
    }
    // 5.
    force_pinned_refresh = false;
    last_pinned_scan = now;
    // 6.
    auto slot = std::make_shared<fu::ScanSlot>();
    std::vector<std::string> paths = pinned_folders;
    std::shared_ptr<platform::open_worker::RepaintLink> repaint = repaint_link;
    // 7.
    if (inline_jobs) {
        scan(paths, *slot, repaint);
    } else {
        const bool started = start_folder_scan(
            [paths = std::move(paths), slot, repaint = std::move(repaint)] {
                scan(paths, *slot, repaint);
            });
        if (!started) return;
    }
    // 8.
    pinned_scan = std::move(slot);
    poll_pinned();
}

void QuorvantApp::poll_pinned() {
    // 1.
    if (!pinned_scan) return;
    // 2.
    const auto take = [this] {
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
    folder_listings = std::move(*taken);
}

}  // namespace quorvant_ui::app
