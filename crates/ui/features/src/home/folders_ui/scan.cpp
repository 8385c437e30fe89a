// The folder-path check, folder names and the bounded scan of one pinned folder.

#include "quorvant_ui/home/folders_ui.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_render/render_pool.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

namespace quorvant_ui::home::folders_ui {
namespace {

constexpr const char* kTarget = "quorvant_ui::home::folders_ui";

// The code point starting at `at` and its length in bytes; a byte that starts no well-formed
// sequence is taken alone as a character that is no white space.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t at) {
    const auto b0 = static_cast<unsigned char>(s[at]);
    if (b0 < 0x80) return {b0, 1};
    // The lead byte gives the length; 0 marks a continuation byte standing where a character
    // should start. The bounds test must come before the validity check, so that a sequence cut
    // off at the end isn't read.
    std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (len == 0 || at + len > s.size() || !quorvant_core::utf8::is_valid(s.substr(at, len))) {
        return {0xFFFD, 1};
    }
    // The shift masks off the length bits of the lead byte. E2 80 A6 starts as 0x02, becomes 0x80
    // and then 0x2026.
    char32_t c = b0 & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) c = (c << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
    return {c, len};
}

// The Unicode white-space characters, not just the ASCII ones, so a no-break space (0xA0) pasted
// around a path is trimmed too.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The characters of `s` as (start, length) pairs.
std::vector<std::pair<std::size_t, std::size_t>> characters(std::string_view s) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    // Ends on malformed input as well, because decode_at gives a length of at least 1.
    for (std::size_t at = 0; at < s.size();) {
        const auto [c, len] = decode_at(s, at);
        (void)c;
        out.emplace_back(at, len);
        at += len;
    }
    return out;
}

// Trims whole characters at both ends and returns a view into `s`; text that is all white space
// gives an empty view.
std::string_view trim_white_space(std::string_view s) {
    const auto chars = characters(s);
    std::size_t first = 0, last = chars.size();
    while (first < last && is_white_space(decode_at(s, chars[first].first).first)) ++first;
    while (last > first && is_white_space(decode_at(s, chars[last - 1].first).first)) --last;
    if (first == last) return {};
    const std::size_t begin = chars[first].first;
    const std::size_t end = chars[last - 1].first + chars[last - 1].second;
    return s.substr(begin, end - begin);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_pdf_name(std::string_view name) {
    // At least one character must precede the extension, so a file named just ".pdf" doesn't
    // count.
    if (name.size() < 5) return false;
    const std::string_view ext = name.substr(name.size() - 4);
    // Setting bit 0x20 lower-cases an ASCII letter: 'P' is 0x50 and becomes 0x70, 'p'.
    return ext[0] == '.' && (ext[1] | 0x20) == 'p' && (ext[2] | 0x20) == 'd' &&
           (ext[3] | 0x20) == 'f';
}

// Timed files first, newest first (seconds, then nanoseconds); then by name bytes.
bool newer_first(const FolderFile& a, const FolderFile& b) {
    if (a.modified.has_value() != b.modified.has_value()) return a.modified.has_value();
    if (a.modified && *a.modified != *b.modified) return *a.modified > *b.modified;
    return a.name < b.name;
}

std::string path_in_folder(std::string_view folder, std::string_view name) {
    std::string out(folder);
    // Avoids a doubled slash for a folder that already ends in one, such as "/".
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

}  // namespace

// Checks and normalises a typed folder path without touching the disk. No value means that the
// text can't be used: it is blank, holds a NUL, is too long or isn't absolute.
std::optional<std::string> clean(std::string_view text) {
    // 1.
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) return std::nullopt;
    // 2.
    if (trimmed.find('\0') != std::string_view::npos) return std::nullopt;
    // The limit counts characters, not bytes, and applies after trimming but before trailing
    // separators are removed.
    if (characters(trimmed).size() > kMaxPathChars) return std::nullopt;
    // 3. Separators are ASCII, so walking back byte by byte stays on character boundaries.
    std::size_t end = trimmed.size();
    while (end > 0 && is_separator(trimmed[end - 1])) --end;
    std::string out;
    // Text made only of separators would become empty, so it is kept whole: "/" stays "/", while
    // "/docs//" becomes "/docs". `out` is therefore never empty when its first character is tested
    // below.
    if (end == 0 || trimmed[end - 1] == ':') {
        out = std::string(trimmed);
    } else {
        out = std::string(trimmed.substr(0, end));
    }
    // 4.
    if (out.front() != '/') return std::nullopt;
    return out;
}

std::string folder_name(std::string_view path) {
    std::string_view last;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t next = path.find('/', at);
        if (next == std::string_view::npos) next = path.size();
        const std::string_view part = path.substr(at, next - at);
        if (!part.empty() && part != "." && part != "..") last = part;
        at = next + 1;
    }
    // With no usable part, as for "/", the whole path serves as the name.
    return quorvant_core::utf8::lossy(last.empty() ? path : last);
}

// Reads one folder, without going into subfolders, and returns its PDF files newest first. The
// work is bounded twice: by the entries read and by the files kept.
FolderListing list(std::string_view path) {
    FolderListing out;
    out.path = std::string(path);
    const std::string folder(path);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        // Sets a folder that can't be opened apart from one that has no PDF files, which is
        // returned with an empty list.
        out.unavailable = true;
        return out;
    }
    // The descriptor belongs to `dir` and is closed with it, so it must not be closed separately.
    const int fd = ::dirfd(dir);
    std::size_t read = 0;
    while (read < kMaxEntriesRead) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;  // the end, or an entry the system could not read
        const std::string_view raw(entry->d_name);
        if (raw == "." || raw == "..") continue;
        // Counted before the name filter, so a folder full of other files also stops at
        // kMaxEntriesRead.
        ++read;
        if (raw.front() == '.' || !is_pdf_name(raw)) continue;
        struct stat st {};
        // Resolved against the open folder. Flag 0 follows symbolic links, so a link to a regular
        // file is listed, while a directory named "x.pdf" or a dangling link is skipped.
        if (::fstatat(fd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        FolderFile f;
        f.name = quorvant_core::utf8::lossy(raw);
        // Built from the raw bytes, not from the display name, whose invalid bytes may have been
        // replaced and would no longer lead to the file.
        f.path = path_in_folder(path, raw);
        f.modified = FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                              static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
        f.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        out.files.push_back(std::move(f));
    }
    ::closedir(dir);
    // Taken before the list is cut, so folder_rows can see from total > files.size() that some
    // were dropped.
    out.total = out.files.size();
    // Stable: two names that read the same once made valid keep the order the folder gave.
    std::stable_sort(out.files.begin(), out.files.end(), newer_first);
    // Must follow the sort, so that the newest files are the ones kept.
    if (out.files.size() > kMaxFilesKept) out.files.resize(kMaxFilesKept);
    return out;
}

// True means that the thread was started, not that the job succeeded. The thread is detached and
// can't be waited for, so the job must own or share whatever it uses.
bool start_scan_thread(std::function<void()> job) {
    try {
        // The job moves into the thread's own closure, because this function returns while it may
        // still be running.
        std::thread worker([job = std::move(job)] {
            try {
                quorvant_core::log::set_thread_name(std::string(kScanThreadName));
                const std::string kernel =
                    quorvant_render::raster::pool::kernel_thread_name(kScanThreadName);
                ::pthread_setname_np(::pthread_self(), kernel.c_str());
                job();
            } catch (const std::exception& e) {
                // Nothing may leave the thread: an escaping exception would end the process.
                QV_LOG_WARN(kTarget, "scanning the pinned folders: {}", e.what());
            } catch (...) {
                QV_LOG_WARN(kTarget, "scanning the pinned folders failed");
            }
        });
        worker.detach();
        return true;
    } catch (const std::system_error& e) {
        // std::thread throws when the system can't give another thread; the job hasn't run then,
        // and the caller learns it from the result.
        QV_LOG_WARN(kTarget, "the pinned-folder scan's thread didn't start: {}", e.what());
        return false;
    }
}

}  // namespace quorvant_ui::home::folders_ui
