// The installed fonts list: one search per run, on a thread of its own, into a shared slot.

#include "quorvant_ui/workflows/installed_fonts.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>
#include <utility>

namespace quorvant_ui::workflows::files {
namespace {

std::mutex& override_mutex() {
    static std::mutex m;
    return m;
}
SharedFontSlot& override_slot() {
    static SharedFontSlot slot;
    return slot;
}

}  // namespace

// Returns at once with a slot whose list stays unset until the search ends. The thread holds its
// own share of the slot, so it may outlive the caller's.
SharedFontSlot start_font_discovery(std::function<std::vector<FontFile>()> find,
                                    const ThreadStarter& start) {
    auto slot = std::make_shared<FontSlot>();
    try {
        start([slot, find = std::move(find)] {
            // The search runs before the lock is taken, so readers do not wait for it.
            std::vector<FontFile> found = find ? find() : std::vector<FontFile>{};
            const std::lock_guard lock(slot->mutex);
            slot->list = std::move(found);
        });
    } catch (const std::system_error&) {
        // No thread could start: an empty list marks the search as over instead of leaving the
        // slot unset for good.
        const std::lock_guard lock(slot->mutex);
        slot->list.emplace();
    }
    return slot;
}

// The name is cut to "document-font-d". Nothing joins the thread, so `body` must own what it uses.
void start_named_thread(std::function<void()> body) {
    std::thread worker([body = std::move(body)] {
        // Linux keeps 15 bytes of a thread's name.
        pthread_setname_np(pthread_self(), std::string("document-font-discovery").substr(0, 15).c_str());
        body();
    });
    worker.detach();
}

SharedFontSlot installed_font_files() {
    {
        const std::lock_guard lock(override_mutex());
        if (override_slot()) return override_slot();
    }
    // Built once, on the first call that finds no override, even with several threads calling; a
    // replacement set before then keeps the search from starting.
    static const SharedFontSlot slot = start_font_discovery(
        [] {
            namespace tf = quorvant_engine::text_fonts;
            return tf::discover(tf::installed_directories());
        },
        start_named_thread);
    return slot;
}

// A null slot brings back the real list.
void replace_installed_font_files(SharedFontSlot slot) {
    const std::lock_guard lock(override_mutex());
    override_slot() = std::move(slot);
}

std::string font_file_label(const FontFile& file) {
    if (!file.postscript_name.empty()) return file.postscript_name;
    if (!file.family.empty()) return file.family;
    return file.path.filename().string();
}

}  // namespace quorvant_ui::workflows::files
