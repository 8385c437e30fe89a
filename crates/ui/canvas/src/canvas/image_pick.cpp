/*
 * Names the image copies taken from a document and keeps the latest one in a folder. The name
 * builder and the name recogniser share one pattern, such as "Report p3 img2.png". The writer uses
 * the recogniser twice: to refuse any other name, and to find the earlier copies it deletes before
 * it creates the new file. Folder and file errors are returned as text for the caller.
 */
#include "quorvant_ui/canvas/image_pick.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace quorvant_ui::canvas::image_pick {

namespace {

constexpr std::string_view kNoFolder = "there is no folder for the copied file";
constexpr std::string_view kBadName = "the file name is not valid";
constexpr std::string_view kNotFolder = " is not a folder";
constexpr std::string_view kFallbackStem = "Quorvant";

std::string system_text(int err) { return std::generic_category().message(err); }

// The next code point of UTF-8 text and its length; an invalid byte reads as itself with
// length 1 and `valid` false.
struct CodePoint {
    char32_t cp = 0;
    std::size_t len = 1;
    bool valid = true;
};

// `i` must be below s.size(), since the first byte is read unchecked. The bytes E2 82 AC give
// 0x20AC with length 3.
CodePoint next_code_point(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) len = 2, cp = b0 & 0x1F;
    else if ((b0 & 0xF0) == 0xE0) len = 3, cp = b0 & 0x0F;
    else if ((b0 & 0xF8) == 0xF0) len = 4, cp = b0 & 0x07;
    else return {b0, 1, false};
    // A sequence cut off by the end of the text counts as one invalid byte, so a caller that
    // advances by `len` stays inside the text.
    if (i + len > s.size()) return {b0, 1, false};
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {b0, 1, false};
        cp = (cp << 6) | (b & 0x3F);
    }
    // Indexed by length: the smallest code point that needs that many bytes. C0 AF decodes to
    // 0x2F, below 0x80, so this overlong slash is refused.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {b0, 1, false};
    return {cp, len, true};
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const CodePoint c = next_code_point(s, i);
        if (!c.valid) return false;
        i += c.len;
    }
    return true;
}

bool is_white_space(char32_t c) {
    return c == U' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_reserved(char32_t c) {
    return c == U'/' || c == U'\\' || c == U':' || c == U'*' || c == U'?' || c == U'"' ||
           c == U'<' || c == U'>' || c == U'|';
}

// Trims white space at both ends (whole code points).
std::string_view trim_white(std::string_view s) {
    while (!s.empty()) {
        const CodePoint c = next_code_point(s, 0);
        if (!c.valid || !is_white_space(c.cp)) break;
        s.remove_prefix(c.len);
    }
    while (!s.empty()) {
        // Step back to the start of the last code point.
        std::size_t start = s.size() - 1;
        // A code point has at most three continuation bytes, so the step back ends after four
        // bytes even in broken text.
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 &&
               s.size() - start < 4)
            --start;
        const CodePoint c = next_code_point(s, start);
        // The decoded length must reach the end exactly; a space followed by a stray 0x80 byte is
        // therefore left alone.
        if (!c.valid || start + c.len != s.size() || !is_white_space(c.cp)) break;
        s.remove_suffix(c.len);
    }
    return s;
}

bool all_digits(std::string_view s) {
    // No digits is a failure, so a name ending in " img" without a number is not recognised.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string copied_image_stem(std::string_view document_name) {
    // Only the last extension goes: "a.tar.gz" gives "a.tar", and ".pdf" gives an empty base that
    // ends in the fallback stem.
    const auto dot = document_name.rfind('.');
    const std::string_view base =
        dot == std::string_view::npos ? document_name : document_name.substr(0, dot);
    std::string cleaned;
    cleaned.reserve(base.size());
    for (std::size_t i = 0; i < base.size();) {
        const CodePoint c = next_code_point(base, i);
        // A byte that is no UTF-8 is replaced too, so that the clean-up can recognise the file.
        if (!c.valid || is_control(c.cp) || is_reserved(c.cp))
            cleaned += '_';
        else
            cleaned.append(base.substr(i, c.len));
        i += c.len;
    }
    // Tabs and line breaks are control characters and have already become underscores, so only the
    // other white space is trimmed here.
    std::string_view s = trim_white(cleaned);
    while (!s.empty() && s.front() == '.') s.remove_prefix(1);
    while (!s.empty() && s.back() == '.') s.remove_suffix(1);
    if (s.empty()) return std::string(kFallbackStem);
    return std::string(s);
}

// Page and image count from zero: page 2 and image 0 of "Report.pdf" with "png" give "Report p3
// img1.png".
std::string copied_image_name(std::string_view document_name, std::uint64_t page,
                              std::uint64_t image, std::string_view ext) {
    return copied_image_stem(document_name) + " p" + std::to_string(page + 1) + " img" +
           std::to_string(image + 1) + "." + std::string(ext);
}

// Works from the right, so the stem may itself contain " p" or " img". In "Report p3 img2.png" it
// finds "2", then "3"; a name with nothing before " p" is refused.
bool is_copied_image_name(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view ext = name.substr(dot + 1);
    if (ext != "jpg" && ext != "png") return false;
    const std::string_view head = name.substr(0, dot);
    const auto img = head.rfind(" img");
    if (img == std::string_view::npos || !all_digits(head.substr(img + 4))) return false;
    const std::string_view before = head.substr(0, img);
    const auto p = before.rfind(" p");
    if (p == std::string_view::npos || p == 0) return false;
    return all_digits(before.substr(p + 2));
}

quorvant_core::Result<std::filesystem::path, std::string> write_copied_image(
    const std::optional<std::filesystem::path>& folder, std::string_view name,
    std::span<const std::uint8_t> bytes) {
    namespace fs = std::filesystem;
    using Fail = std::unexpected<std::string>;
    if (!folder) return Fail(std::string(kNoFolder));
    // The recogniser accepts any stem, so separators are refused here; otherwise "../x p1
    // img1.png" would lead out of the folder.
    if (!is_copied_image_name(name) || name.find('/') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos)
        return Fail(std::string(kBadName));

    // Created with the default mode (0777 less the umask), narrowed to the user below.
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec) return Fail(ec.message());
    struct stat st{};
    // lstat does not follow a final link, so a symbolic link to a folder is refused as well.
    if (::lstat(folder->c_str(), &st) != 0) return Fail(system_text(errno));
    if (!S_ISDIR(st.st_mode)) return Fail(folder->string() + std::string(kNotFolder));

    // Everything below goes through one descriptor of the folder opened without following a
    // link, so that a link swapped in after the check cannot redirect the writes.
    const int dir = ::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return Fail(folder->string() + std::string(kNotFolder));
        return Fail(system_text(errno));
    }
    // Closes the folder's descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{dir};
    if (::fchmod(dir, 0700) != 0) return Fail(folder->string() + ": " + system_text(errno));

    // Earlier copies go; a listing error skips the clean-up, deletion errors are ignored.
    if (const int list_fd = ::dup(dir); list_fd >= 0) {
        // On success the stream owns its descriptor and closedir closes it, hence the duplicate;
        // `dir` must stay open for the calls below.
        if (DIR* d = ::fdopendir(list_fd)) {
            // Names are collected first and deleted after the listing ends, so the folder does not
            // change under readdir.
            std::vector<std::string> doomed;
            while (const dirent* e = ::readdir(d)) {
                const std::string_view entry = e->d_name;
                if (!valid_utf8(entry) || !is_copied_image_name(entry)) continue;
                struct stat es{};
                if (::fstatat(dir, e->d_name, &es, AT_SYMLINK_NOFOLLOW) != 0) continue;
                // Folders and links whose names match the pattern are kept.
                if (S_ISREG(es.st_mode)) doomed.emplace_back(entry);
            }
            ::closedir(d);
            for (const auto& n : doomed) (void)::unlinkat(dir, n.c_str(), 0);
        } else {
            ::close(list_fd);
        }
    }

    const std::string file_name(name);
    // O_EXCL makes an entry that still has this name an error instead of overwriting it.
    const int fd = ::openat(dir, file_name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return Fail(system_text(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked, so the loop goes on from `done`. Empty input
        // skips the loop and leaves an empty file.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The error is saved before close and unlinkat can change errno; a write of zero bytes
            // sets none, so EIO stands in.
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            (void)::unlinkat(dir, file_name.c_str(), 0);
            return Fail(system_text(err));
        }
        done += static_cast<std::size_t>(n);
    }
    // close can report a delayed write error, so the file is removed in that case too.
    if (::close(fd) != 0) {
        const int err = errno;
        (void)::unlinkat(dir, file_name.c_str(), 0);
        return Fail(system_text(err));
    }
    return *folder / file_name;
}

}  // namespace quorvant_ui::canvas::image_pick
