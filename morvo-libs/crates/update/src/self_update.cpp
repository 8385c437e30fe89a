/*
 * Finds out what kind of installed copy is running and, for a standalone one, swaps in a newer
 * release and schedules a restart. current hands the running program's path to classify, and the
 * resulting Install is what update works from. update settles the asset, its version, address and
 * checksum before it downloads; replace_standalone then unpacks the archive and
 * relaunch_after_exit starts the waiting shell. Failures travel back as message text in a Result.
 * The libarchive calls come from one table shared by the whole process, and ArchiveLibrary::get
 * must have returned non-null before archives is used.
 */
#include "morvo_update/self_update.hpp"

#include "morvo_update/process.hpp"
#include "quorvant_core/loaded_library.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"

#include "text.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <system_error>

namespace morvo_update::self_update {

namespace {

namespace fs = std::filesystem;
using platform::AssetKind;

constexpr const char* kLog = "morvo_update::self_update";
// Any ancestor folder holding this file is a build tree of the development build tool.
constexpr std::string_view kBuildCache = "CMakeCache.txt";
// A package manager's file list is far smaller than this.
constexpr std::uintmax_t kListLimit = 64u << 20;
// Serves both as the block size libarchive reads the file with and as the size of the copy buffer.
constexpr std::size_t kChunk = 8192;

// Linux paths are plain bytes that need not be UTF-8, so this form is for messages only; files are
// opened through the path itself.
std::string shown(const fs::path& p) {
    return quorvant_core::utf8::lossy(p.native());
}

std::string os_text(int errnum) {
    return std::generic_category().message(errnum);
}

// The error_code overload turns a missing or unreachable path into false instead of an exception.
// Links are followed, so a link to a regular file counts.
bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// For /home/u/p/build/bin/app this looks in /home/u/p/build/bin, then /home/u/p/build, and so on
// up to the root.
bool in_build_tree(const fs::path& exe) {
    for (fs::path d = exe.parent_path(); !d.empty(); d = d.parent_path()) {
        if (is_regular(d / kBuildCache)) return true;
        // The parent of "/" is "/" itself, so the empty-path test alone would never end the loop
        // for an absolute path.
        if (d == d.parent_path()) break;
    }
    return false;
}

// Whether the package's file list names `exe`, as it is or through the links of its folders.
bool package_owns(const fs::path& list, const fs::path& exe) {
    std::error_code ec;
    const auto size = fs::file_size(list, ec);
    // A missing list lands here too, which is the normal case for a copy that no package
    // installed.
    if (ec || size > kListLimit) return false;
    std::ifstream in(list, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '/') continue;
        if (line == exe.native()) return true;
        // Resolving a path goes to the disk, so only lines with the same file name get that far.
        // Where /bin is a link to /usr/bin, the line /bin/app resolves to /usr/bin/app and matches
        // that program.
        if (fs::path(line).filename() != exe.filename()) continue;
        const auto resolved = fs::weakly_canonical(line, ec);
        if (!ec && resolved == exe) return true;
    }
    return false;
}

// libarchive, loaded with the first update unpacked rather than with the program: with the
// compression and XML libraries it brings it would be mapped and bound at every start.
struct ArchiveLibrary {
    // decltype takes only the type from the header and doesn't evaluate its operand, so these
    // members don't make the program link against libarchive.
    decltype(&archive_read_new) read_new = nullptr;
    decltype(&archive_read_free) read_free = nullptr;
    decltype(&archive_read_support_filter_gzip) read_support_filter_gzip = nullptr;
    decltype(&archive_read_support_format_tar) read_support_format_tar = nullptr;
    decltype(&archive_read_open_fd) read_open_fd = nullptr;
    decltype(&archive_read_next_header) read_next_header = nullptr;
    decltype(&archive_read_data) read_data = nullptr;
    decltype(&archive_error_string) error_string = nullptr;
    decltype(&archive_entry_filetype) entry_filetype = nullptr;
    decltype(&archive_entry_hardlink) entry_hardlink = nullptr;
    decltype(&archive_entry_pathname) entry_pathname = nullptr;

    // Loaded once per process; null when the library or one of its calls is missing.
    static const ArchiveLibrary* get() {
        // The initialiser runs once even with several threads calling. A null result is kept as
        // well, so a library installed later is seen only after a restart.
        static const ArchiveLibrary* const lib = load();
        return lib;
    }

  private:
    static const ArchiveLibrary* load() {
        // Both objects are static because the pointer handed out, and the functions it leads to,
        // are used long after this call returns.
        static quorvant_core::LoadedLibrary so("libarchive.so.13");
        static ArchiveLibrary lib;
        so.bind(lib.read_new, "archive_read_new");
        so.bind(lib.read_free, "archive_read_free");
        so.bind(lib.read_support_filter_gzip, "archive_read_support_filter_gzip");
        so.bind(lib.read_support_format_tar, "archive_read_support_format_tar");
        so.bind(lib.read_open_fd, "archive_read_open_fd");
        so.bind(lib.read_next_header, "archive_read_next_header");
        so.bind(lib.read_data, "archive_read_data");
        so.bind(lib.error_string, "archive_error_string");
        so.bind(lib.entry_filetype, "archive_entry_filetype");
        so.bind(lib.entry_hardlink, "archive_entry_hardlink");
        so.bind(lib.entry_pathname, "archive_entry_pathname");
        // The table is given out only when complete, so callers needn't test single members for
        // null.
        return so.complete() ? &lib : nullptr;
    }
};

// The library, once the caller has found it.
const ArchiveLibrary& archives() { return *ArchiveLibrary::get(); }

// unique_ptr calls this for non-null handles only, and such a handle can exist only once the
// library was found, which is what archives relies on.
struct ArchiveCloser {
    void operator()(struct archive* a) const { archives().read_free(a); }
};

// Closes its descriptor at the end of the scope; -1 means there is nothing to close. Code that
// closes the descriptor itself must set fd back to -1.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Copies the data of the entry whose header was read last, so it has to run before the next
// read_next_header call. It doesn't remove a partly written file; extract_entry does that.
quorvant_core::Result<void, Error> copy_entry(struct archive* a, int out) {
    std::array<char, kChunk> buffer{};
    for (;;) {
        la_ssize_t got = archives().read_data(a, buffer.data(), buffer.size());
        if (got == 0) return {};
        if (got < 0) {
            if (got == ARCHIVE_WARN) continue;
            const char* e = archives().error_string(a);
            return std::unexpected(
                fmt::format("could not extract binary: {}", e ? e : "unreadable archive data"));
        }
        const char* p = buffer.data();
        // write may take fewer bytes than asked. With 8192 bytes read and 5000 written, p moves on
        // by 5000 and the next round writes the remaining 3192.
        while (got > 0) {
            const auto n = ::write(out, p, static_cast<std::size_t>(got));
            if (n < 0) {
                // A signal arrived before anything was written, so the same bytes are tried again.
                if (errno == EINTR) continue;
                return std::unexpected(fmt::format("could not extract binary: {}", os_text(errno)));
            }
            p += n;
            got -= n;
        }
    }
}

// The tag and file segments of a release-download address against the release and the file.
quorvant_core::Result<void, Error> check_address(const AppIdentity& app,
                                                 const release::Release& release,
                                                 const release::Asset& asset,
                                                 const std::string& mismatch) {
    constexpr std::string_view kMarker = "/releases/download/";
    const std::string_view url = asset.browser_download_url;
    const auto at = url.find(kMarker);
    // An address of another shape carries no tag to compare and is let through.
    if (at == std::string_view::npos) return {};
    std::string_view rest = url.substr(at + kMarker.size());
    // Keeps what precedes a second marker, or the whole text when there is none, as substr accepts
    // npos for its length. From "v1.2.0/app.tar.gz" the tag becomes "v1.2.0" and the file
    // "app.tar.gz".
    rest = rest.substr(0, rest.find(kMarker));
    const auto slash = rest.find('/');
    const auto tag = rest.substr(0, slash);
    bool tag_ok = !tag.empty() && tag == release.tag_name;
    // A tag spelt differently from tag_name still passes when it parses to a version equal to the
    // release's.
    if (!tag_ok && !tag.empty() && release.version) {
        const auto v = version::parse(tag);
        tag_ok = v && *v == *release.version;
    }
    if (!tag_ok) return std::unexpected(mismatch);
    if (slash != std::string_view::npos) {
        // Only the segment right after the tag is compared. An address that ends at the tag, with
        // or without a slash, has no file name to check.
        const auto file = rest.substr(slash + 1).substr(0, rest.substr(slash + 1).find('/'));
        if (!file.empty() && file != asset.name) {
            return std::unexpected(fmt::format(
                "{}'s download URL filename does not match selected asset {}.", app.name,
                asset.name));
        }
    }
    return {};
}

// The asset's own digest wins; otherwise the hash comes from the release's SHA256SUMS.txt. Finding
// neither is an error rather than an empty hash, so update stops before it downloads anything.
quorvant_core::Result<std::string, Error> expected_checksum(const release::Release& release,
                                                            const release::Asset& asset,
                                                            http::Http& client) {
    if (asset.digest) return *asset.digest;
    const auto none = fmt::format(
        "the release publishes no checksum for {}, so it can't be verified and wasn't installed. "
        "Try again later, or report it on GitHub.",
        asset.name);
    const auto sums = std::find_if(release.assets.begin(), release.assets.end(),
                                   [](const auto& a) { return a.name == "SHA256SUMS.txt"; });
    if (sums == release.assets.end()) return std::unexpected(none);
    auto text = client.get_text(sums->browser_download_url);
    if (!text) {
        return std::unexpected(
            fmt::format("couldn't fetch the release's checksums ({}). Try again", text.error()));
    }
    // Here the request itself went through but brought no text, which counts as no checksum
    // published; a failed request has its own message above.
    if (!*text) return std::unexpected(none);
    for (const auto& line : release::parse_sha256sums(**text)) {
        if (line.file_name == asset.name) return line.hash;
    }
    return std::unexpected(none);
}

// Two lines, the tag and the seconds since 1970, such as "v1.2.0" and "1700000000". A clock set
// before 1970 is recorded as 0 instead of a negative number.
std::string record_text(const release::Release& release) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return release.tag_name + "\n" + std::to_string(std::max<std::int64_t>(now, 0)) + "\n";
}

} // namespace

// std::visit needs an overload for each alternative of Install, so a new alternative without one
// here doesn't compile. A system package carries its own kind; the others map to a fixed one.
AssetKind kind_of(const Install& install) {
    struct Visitor {
        AssetKind operator()(const AppBundle&) const { return AssetKind::Dmg; }
        AssetKind operator()(const WindowsInstaller&) const { return AssetKind::Msi; }
        AssetKind operator()(const PortableZip&) const { return AssetKind::PortableZip; }
        AssetKind operator()(const AppImage&) const { return AssetKind::AppImage; }
        AssetKind operator()(const SystemPackage& p) const { return p.kind; }
        AssetKind operator()(const Flatpak&) const { return AssetKind::Flatpak; }
        AssetKind operator()(const Standalone&) const { return AssetKind::Tarball; }
    };
    return std::visit(Visitor{}, install);
}

std::optional<Install> current(const AppIdentity& app) {
    std::error_code ec;
    const auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return classify(app, exe, fs::path(kDpkgInfo));
}

// The order of the tests matters. Build trees are refused first. The package list comes before
// APPIMAGE because that variable is inherited by child processes, and a packaged program started
// from an AppImage must still count as packaged.
std::optional<Install> classify(const AppIdentity& app, const fs::path& exe_path,
                                const fs::path& dpkg_info) {
    std::error_code ec;
    fs::path exe = fs::canonical(exe_path, ec);
    // A path that can't be resolved is used as given, and the later tests decide what becomes of
    // it.
    if (ec) exe = exe_path;
    // The variable only has to exist, whatever its value, for a program in a build tree to be
    // classified like any other.
    if (!std::getenv("MORVO_UPDATE_DEV") && in_build_tree(exe)) return std::nullopt;
    if (package_owns(dpkg_info / (app.id + ".list"), exe)) {
        return SystemPackage{app.id, AssetKind::Deb};
    }
    if (const char* image = std::getenv("APPIMAGE")) return AppImage{fs::path(image)};
    if (is_regular(exe)) return Standalone{exe};
    return std::nullopt;
}

// A version from the environment takes the place of the compiled one: first the variable named
// after the app's id, then the shared one. A value that is found but doesn't parse leads straight
// to the compiled version.
std::optional<version::Version> current_version(const AppIdentity& app,
                                                std::string_view compiled) {
    std::string name;
    // Dashes become underscores and a-z upper case, without regard to the locale; other characters
    // stay. The id "my-app" gives MY_APP_PRETEND_VERSION.
    for (char c : app.id) name += c == '-' ? '_' : (c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    name += "_PRETEND_VERSION";
    const char* value = std::getenv(name.c_str());
    if (value && !quorvant_core::utf8::is_valid(value)) value = nullptr;
    if (!value) value = std::getenv("DUNEMILL_LAUNCHER_PRETEND_VERSION");
    if (value) {
        if (auto v = version::parse(value)) return v;
    }
    return version::parse(compiled);
}

namespace {

// Writes the archive's current entry to `target`, a fresh file of mode 0755 on the disk when this
// returns; on a failure nothing is left at `target`.
quorvant_core::Result<void, Error> extract_entry(struct archive* a, const fs::path& target) {
    auto drop_target = [&] {
        std::error_code ec;
        fs::remove(target, ec);
    };
    // The new file is made fresh: a link planted at the target must not redirect or receive the
    // write. A plain file of one name only is what an earlier update left when it was cut short,
    // and goes.
    struct stat left {};
    // lstat looks at the name itself and not at what a link points to. Whatever isn't removed here
    // makes the O_EXCL open below fail.
    if (::lstat(target.c_str(), &left) == 0 && S_ISREG(left.st_mode) && left.st_nlink == 1)
        ::unlink(target.c_str());
    // The umask still cuts the mode down here, for instance 0666 to 0644 under 022. O_CLOEXEC
    // keeps the descriptor out of programs started meanwhile.
    Fd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)};
    if (out.fd < 0) {
        return std::unexpected(
            fmt::format("could not create {}: {}", shown(target), os_text(errno)));
    }
    if (auto copied = copy_entry(a, out.fd); !copied) {
        drop_target();
        return copied;
    }
    // fchmod isn't subject to the umask, so the mode is exactly 0755 for the program and its
    // companions alike.
    if (::fchmod(out.fd, 0755) != 0) {
        // Saved first, because removing the file can change errno.
        const int e = errno;
        drop_target();
        return std::unexpected(os_text(e));
    }
    // On the disk before it takes the old file's name: a crash after the rename must not leave an
    // empty or partial program there.
    if (::fsync(out.fd) != 0) {
        const int e = errno;
        drop_target();
        return std::unexpected(fmt::format("could not extract binary: {}", os_text(e)));
    }
    // Closed by hand because some file systems report a failed write only at close, and the
    // destructor would drop that result.
    if (::close(out.fd) != 0) {
        // Linux frees the descriptor even when close reports an error. A second close by the
        // destructor could hit a file another thread has just opened under the same number.
        out.fd = -1;
        const int e = errno;
        drop_target();
        return std::unexpected(fmt::format("could not extract binary: {}", os_text(e)));
    }
    out.fd = -1;
    return {};
}

}  // namespace

// Works in two passes: matching entries are unpacked to temporary files in the program's own
// folder, then renamed over the final names. Staying in one folder keeps each rename atomic, and
// the running process goes on using the old file it has open.
quorvant_core::Result<void, Error> replace_standalone(const AppIdentity& app, const fs::path& exe,
                                                      const fs::path& archive_path) {
    if (!exe.has_parent_path()) return std::unexpected(Error("executable isn't in a folder"));
    const fs::path folder = exe.parent_path();
    Fd in{::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) {
        return std::unexpected(
            fmt::format("could not open {}: {}", shown(archive_path), os_text(errno)));
    }
    std::string n = exe.filename().native();
    // Archive paths are compared as valid UTF-8 text, which a name that isn't valid could never
    // equal, so a fixed name stands in.
    if (n.empty() || !quorvant_core::utf8::is_valid(n)) n = "app";

    // Each file found is written beside its final name first; the renames come only once the
    // program itself was found, companions before it, so that a new program never starts beside
    // the modules of the old one where the archive has new ones.
    struct Staged {
        // final is a keyword only in certain places of a declaration and is an ordinary name here.
        fs::path temp, final;
    };
    std::vector<Staged> staged;
    bool have_exe = false;
    auto drop_staged = [&] {
        for (const auto& s : staged) {
            std::error_code ec;
            fs::remove(s.temp, ec);
        }
    };
    // The first entry for a companion wins. A second one would reuse the same temporary name and
    // be listed twice, and its second rename would find no file.
    auto is_staged = [&](const fs::path& final) {
        return std::any_of(staged.begin(), staged.end(),
                           [&](const Staged& s) { return s.final == final; });
    };

    if (ArchiveLibrary::get() == nullptr)
        return std::unexpected(Error("could not read archive entries: the archive library (libarchive.so.13) is not installed"));
    // Declared after in, so it is destroyed before it, and the archive is released while its
    // descriptor is still open.
    std::unique_ptr<struct archive, ArchiveCloser> a(archives().read_new());
    if (!a) return std::unexpected(Error("could not read archive entries: out of memory"));
    archives().read_support_filter_gzip(a.get());
    archives().read_support_format_tar(a.get());
    if (archives().read_open_fd(a.get(), in.fd, kChunk) != ARCHIVE_OK) {
        const char* e = archives().error_string(a.get());
        return std::unexpected(
            fmt::format("could not read archive entries: {}", e ? e : "unreadable archive"));
    }
    const std::string bin = "bin/" + n;
    const std::string ending = "/" + n;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int r = archives().read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        // After a warning the header can still be used, so only worse results end the update.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            const char* e = archives().error_string(a.get());
            drop_staged();
            return std::unexpected(
                fmt::format("archive entry error: {}", e ? e : "damaged archive"));
        }
        // Links, folders and devices are passed over. A hard link entry may look like a regular
        // file but refers to another entry for its contents.
        if (archives().entry_filetype(entry) != AE_IFREG || archives().entry_hardlink(entry)) continue;
        const char* raw = archives().entry_pathname(entry);
        if (!raw) continue;
        const std::string path = quorvant_core::utf8::lossy(raw);
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is taken.
        // Companion targets are built from this last segment, so the folders in an entry's path,
        // ".." included, have no effect on where it is written.
        const auto last = std::string_view(path).substr(path.rfind('/') + 1);
        fs::path final;
        std::string temp_name;
        // For a program called launcher, "bin/launcher" and "pkg-1.2/bin/launcher" both match. The
        // app's id is accepted as well, so a copy the user has renamed still finds its program.
        // The first match in archive order is taken.
        if (!have_exe && (path == bin || path.ends_with(ending) || last == app.id)) {
            final = exe;
            temp_name = "." + n + ".update";
            have_exe = true;
        } else if (std::find(app.companions.begin(), app.companions.end(), last) !=
                       app.companions.end() &&
                   !is_staged(folder / std::string(last))) {
            final = folder / std::string(last);
            temp_name = "." + std::string(last) + ".update";
        } else {
            continue;
        }
        const fs::path temp = folder / temp_name;
        if (auto written = extract_entry(a.get(), temp); !written) {
            drop_staged();
            return written;
        }
        // Companions go to the front and the program to the back, whatever the archive's order:
        // a.so, program, b.so ends up as b.so, a.so, program.
        if (final == exe) {
            staged.push_back({temp, final});
        } else {
            staged.insert(staged.begin(), Staged{temp, final});
        }
    }
    // An archive with companions alone changes nothing, since no rename has happened yet.
    if (!have_exe) {
        drop_staged();
        return std::unexpected(
            fmt::format("release archive did not contain binary for {}", app.id));
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
        if (::rename(staged[i].temp.c_str(), staged[i].final.c_str()) != 0) {
            const int e = errno;
            // Removes the temporary files from the failed one onward; those before i have already
            // taken their final names and stay.
            for (std::size_t j = i; j < staged.size(); ++j) {
                std::error_code ec;
                fs::remove(staged[j].temp, ec);
            }
            return std::unexpected(
                fmt::format("could not replace {}: {}", shown(staged[i].final), os_text(e)));
        }
    }
    // The renames themselves are kept only once the folder is on the disk too.
    if (Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)}; dir.fd >= 0)
        (void)::fsync(dir.fd);
    return {};
}

quorvant_core::Result<void, Error> relaunch_after_exit(std::uint32_t pid,
                                                       const std::vector<std::string>& command) {
    // After -c and the script, sh takes the next word as $0, so the script sees the process id as
    // $1 and the command from $2 on. As separate arguments, a path with spaces or quotes isn't
    // parsed as shell code.
    process::Command child{"/bin/sh", {"-c", std::string(kRelaunchScript), "sh",
                                       std::to_string(pid)}, {}};
    for (const auto& word : command) child.arg(word);
    process::clean_appimage_env(child);
    // Otherwise the restarted program would inherit the variable and current_version could go on
    // reporting the pretended version.
    child.remove_env("DUNEMILL_LAUNCHER_PRETEND_VERSION");
    if (auto started = process::spawn_detached(child); !started) {
        return std::unexpected(fmt::format("couldn't schedule the restart ({})", started.error()));
    }
    return {};
}

quorvant_core::Result<void, Error> update(const UpdateArgs& args) {
    const auto& app = args.app;
    const auto& release = args.release;
    // The check is skipped when the caller gives no running version, and it refuses only if both
    // versions are known. An equal version is refused too.
    if (args.running_version) {
        const auto running = current_version(app, *args.running_version);
        if (running && release.version && !version::newer(*release.version, *running)) {
            return std::unexpected(
                fmt::format("{} {} is not newer than currently running version {}", app.name,
                            release.version->text(), running->text()));
        }
    }
    // Only these copies replace themselves; the others are never downloaded for.
    const auto* standalone = std::get_if<Standalone>(&args.install);
    if (!standalone) {
        return std::unexpected(fmt::format(
            "this copy of {} can't update itself; download the new version instead", app.name));
    }

    const std::array<std::string, 1> ids{app.id};
    const std::array<AssetKind, 1> kinds{kind_of(args.install)};
    const auto picked = platform::pick_asset(release, ids, args.platform, kinds);
    if (!picked) {
        return std::unexpected(fmt::format("{} {} has no {} for {}", app.name, release.label(),
                                           platform::label(kinds[0]),
                                           platform::display_name(args.platform)));
    }
    const release::Asset& asset = *picked->first;

    const auto mismatch = fmt::format("{}'s download does not match the advertised version {}.",
                                      app.name, release.label());
    if (release.version) {
        std::vector<std::string> all_ids{app.id};
        all_ids.insert(all_ids.end(), app.former_ids.begin(), app.former_ids.end());
        // A name that can't be taken apart is let through here; one that can must carry the
        // release's version. Former ids count, so files published under an older name are read
        // too.
        if (const auto name = platform::parse_asset_name(asset.name, all_ids)) {
            const auto v = version::parse(name->version);
            if (!v || *v != *release.version) return std::unexpected(mismatch);
        }
    }
    QV_TRY(check_address(app, release, asset, mismatch));
    // Must come before the name is joined to the cache path, because joining an absolute path
    // would replace the folder altogether.
    if (!release::valid_file_name(asset.name)) {
        return std::unexpected(Error("the release has an unexpected file name"));
    }
    const auto sha256 = QV_TRY(expected_checksum(release, asset, args.client));

    const fs::path download = args.paths.cache / "downloads" / asset.name;
    auto on_phase = [&](protocol::JobPhase phase) {
        // The callback is optional, and calling an empty std::function would throw.
        if (args.on_phase) args.on_phase(phase);
    };
    QV_TRY(args.client.download(asset.browser_download_url, download, asset.size, sha256,
                                args.control, [&](const http::Transfer& t) {
                                    on_phase({t.phase == http::Transfer::Phase::Receiving
                                                  ? protocol::JobPhase::Kind::Receiving
                                                  : protocol::JobPhase::Kind::Waiting,
                                              t.done, t.total});
                                }));
    on_phase({protocol::JobPhase::Kind::Downloaded});
    // The caller's last chance to stop: an error here returns before the record is written or a
    // program file is touched, and leaves the download in the cache.
    if (args.before_install) QV_TRY(args.before_install());
    on_phase({protocol::JobPhase::Kind::Installing});

    const fs::path record = args.paths.data / kRecordName;
    // Written before the swap so that it is already there when the new program starts. Failing to
    // write it is only logged and doesn't stop the update.
    if (auto written = paths::write_atomic(record, record_text(release)); !written) {
        QV_LOG_WARN(kLog, "couldn't record the self-update: {}", written.error());
    }
    const auto pid = static_cast<std::uint32_t>(::getpid());
    // Called on the spot, so that QV_TRY leaves only this lambda and both failures reach the one
    // clean-up below.
    auto finished = [&]() -> quorvant_core::Result<void, Error> {
        auto installed = replace_standalone(app, standalone->path, download);
        std::error_code ec;
        // The archive goes whether or not the swap worked, so its result is looked at only
        // afterwards.
        fs::remove(download, ec);
        QV_TRY(installed);
        return relaunch_after_exit(pid, {standalone->path.native()});
    }();
    // Takes the record back after a failed swap, and also when only the restart couldn't be
    // scheduled.
    if (!finished) {
        std::error_code ec;
        fs::remove(record, ec);
    }
    return finished;
}

} // namespace morvo_update::self_update
