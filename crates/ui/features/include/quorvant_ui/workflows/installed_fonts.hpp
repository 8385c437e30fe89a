#pragma once
// The font files installed on the machine that text editing may embed, found once per run on a
// background thread so that no frame waits for the font folders to be read.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_engine/font_scan.hpp"

namespace quorvant_ui::workflows::files {

using quorvant_engine::text_fonts::FontFile;

// The shared result: no list while the search runs, then the list found (possibly empty). It
// goes from no list to a list once and is never changed after that.
struct FontSlot {
    std::mutex mutex;
    std::optional<std::vector<FontFile>> list;
};
using SharedFontSlot = std::shared_ptr<FontSlot>;

// The process-wide slot. The first call starts the search on a detached thread named
// "document-font-discovery" over the installed font folders; every call returns the same slot
// at once. The search never touches the interface: readers that show the waiting text poll.
SharedFontSlot installed_font_files();

// Runs `body` on a thread of its own that nobody joins; throws std::system_error when no
// thread can be started.
using ThreadStarter = std::function<void(std::function<void()> body)>;
// A new slot filled by `find` on a thread `start` starts, or filled with an empty list at once
// when no thread can be started, so that readers never wait for a search that never runs.
SharedFontSlot start_font_discovery(std::function<std::vector<FontFile>()> find,
                                    const ThreadStarter& start);
// The starter installed_font_files uses: a detached std::thread named as above.
void start_named_thread(std::function<void()> body);

// The slot installed_font_files hands out from now on; for tests, which cannot wait for the
// machine's folders. None puts the process-wide slot back.
void replace_installed_font_files(SharedFontSlot slot);

// What a font menu shows for a file: its PostScript name, else its family, else the file name.
std::string font_file_label(const FontFile& file);

}  // namespace quorvant_ui::workflows::files
