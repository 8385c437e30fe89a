/*
 * Stores document snapshots as pairs of files, key.pdf and key.json, in one recovery folder, and
 * lists those whose writer no longer runs. A running copy is recognised by the flock it holds on a
 * lock file made by claim(), and the metadata names that file as its instance. list() pairs
 * snapshots with metadata, lets offered() and keep() drop those whose lock is held by another
 * copy, and then probes the lock files, which deletes stale ones. lock() returns null until
 * claim() has succeeded, so a store that should own snapshots has to claim first.
 */
#include "quorvant_ui/persist/recovery.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_platform/atomic_write.hpp"
#include "quorvant_platform/dirs.hpp"
#include "quorvant_ui/platform/portable.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include "quorvant_core/json.hpp"
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <type_traits>

namespace quorvant_ui::persist::recovery {
namespace {

constexpr const char* kTarget = "quorvant_ui::persist::recovery";
constexpr std::string_view kPrefix = "instance-";
constexpr std::string_view kSuffix = ".lock";

// Every claim attempt of the process, so that names stay unique when one process claims for
// several stores.
std::atomic<std::uint64_t> claims{0};
// The warning about a folder that can't be made owner-only is given once per process.
std::atomic<bool> warned_open_folder{false};

// The slash is not in the set, so a name made of these characters is a single path component.
// Underscores and non-ASCII bytes are refused too.
bool allowed(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.';
}

// A plain cast would turn -1 into 18446744073709551615, and offered() would then sort that
// snapshot as the newest.
std::uint64_t seconds_of(std::int64_t s) { return s < 0 ? 0 : static_cast<std::uint64_t>(s); }

// The modification time of a file in whole seconds since the epoch; 0 when unknown or earlier.
std::uint64_t modified_secs(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return seconds_of(st.st_mtim.tv_sec);
}

quorvant_core::Result<std::string, std::string> read_text(const std::filesystem::path& path) {
    // A meta is a few hundred bytes; anything far larger is not one of ours.
    constexpr std::uintmax_t kMostMeta = 1 << 20;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::unexpected(ec.message());
    // The size is checked before the buffer is allocated. A file of exactly 1048576 bytes is still
    // read.
    if (size > kMostMeta) return std::unexpected(std::string("the metadata file is too large"));
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(std::string(std::strerror(errno)));
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file that shrank after its size was taken gives a short count and is refused instead of
    // being parsed with trailing zero bytes.
    if (in.gcount() != static_cast<std::streamsize>(text.size()))
        return std::unexpected(std::string("the metadata file could not be read whole"));
    return text;
}

// The span borrows the text, which has to outlive its use; the callers keep the JSON in a local
// for that reason.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// The ordered JSON type keeps members in the order they are set here. A missing path or instance
// is written as null, which parse_meta reads back as absent, while a missing stamp leaves "file"
// out altogether.
std::string meta_json(const RecoveryMeta& meta) {
    nlohmann::ordered_json j;
    j["key"] = meta.key;
    j["name"] = meta.name;
    j["path"] = meta.path ? nlohmann::ordered_json(*meta.path) : nlohmann::ordered_json(nullptr);
    j["saved_at"] = meta.saved_at;
    j["encrypted"] = meta.encrypted;
    j["instance"] =
        meta.instance ? nlohmann::ordered_json(*meta.instance) : nlohmann::ordered_json(nullptr);
    if (meta.file) {
        const FileStamp& f = *meta.file;
        nlohmann::ordered_json file;
        file["device"] = f.device;
        file["inode"] = f.inode;
        file["changed_s"] = f.changed_s;
        file["changed_ns"] = f.changed_ns;
        file["size"] = f.size;
        file["modified_s"] = f.modified_s;
        file["modified_ns"] = f.modified_ns;
        j["file"] = std::move(file);
    }
    // Names that are not UTF-8 are written with replacement characters rather than refused.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// "key", "name", "saved_at" and "encrypted" are required and must have the right type. "path" and
// "instance" may be missing or null, but another type refuses the whole text. Members with other
// names are ignored unless repeated.
quorvant_core::Result<RecoveryMeta, std::string> parse_meta(std::string_view text) {
    // The parser keeps the last of two equal keys; a meta with two is refused instead, since
    // which of its values the writer meant is unknown.
    std::vector<std::set<std::string>> seen;
    std::optional<std::string> repeated;
    // The callback just watches the parse. seen holds one set of keys per open object, so
    // {"key":"a","file":{"key":"b"}} is accepted, while the same key twice within one object is
    // caught.
    auto callback = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using E = nlohmann::json::parse_event_t;
        if (event == E::object_start) {
            seen.emplace_back();
        } else if (event == E::object_end) {
            if (!seen.empty()) seen.pop_back();
        } else if (event == E::key && !seen.empty() && !repeated) {
            const auto& key = parsed.get_ref<const std::string&>();
            // insert reports false in second when the key was already there; the first repeated
            // key is kept for the message.
            if (!seen.back().insert(key).second) repeated = key;
        }
        (void)depth;
        return true;
    };
    const nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), callback, false);
    // Malformed text is reported before a repeated key, since the callback may have noted one in
    // text that later failed to parse.
    if (j.is_discarded()) return std::unexpected(std::string("the metadata is not JSON"));
    if (repeated) return std::unexpected(fmt::format("the key \"{}\" is repeated", *repeated));
    if (!j.is_object()) return std::unexpected(std::string("the metadata is not an object"));
    // The pointer leads into j and stays valid until parse_meta returns; null stands for both a
    // missing member and one of another type.
    auto text_of = [&](const char* key) -> const std::string* {
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    auto optional_text = [&](const char* key,
                             std::optional<std::string>& out) -> quorvant_core::Result<void, std::string> {
        auto it = j.find(key);
        // Missing and null both succeed and leave out empty.
        if (it == j.end() || it->is_null()) return {};
        if (!it->is_string()) return std::unexpected(fmt::format("\"{}\" is not a text", key));
        out = it->get<std::string>();
        return {};
    };
    RecoveryMeta m;
    const std::string* key = text_of("key");
    const std::string* name = text_of("name");
    if (!key) return std::unexpected(std::string("\"key\" is missing"));
    if (!name) return std::unexpected(std::string("\"name\" is missing"));
    m.key = *key;
    m.name = *name;
    auto saved = j.find("saved_at");
    // The parser stores non-negative integers as unsigned, so 5 passes while -5 and 5.0 are
    // refused.
    if (saved == j.end() || !saved->is_number_unsigned())
        return std::unexpected(std::string("\"saved_at\" is missing"));
    m.saved_at = saved->get<std::uint64_t>();
    auto enc = j.find("encrypted");
    if (enc == j.end() || !enc->is_boolean())
        return std::unexpected(std::string("\"encrypted\" is missing"));
    m.encrypted = enc->get<bool>();
    QV_TRY(optional_text("path", m.path));
    QV_TRY(optional_text("instance", m.instance));
    // A stamp that does not read whole is no stamp: the file then counts as changed.
    if (auto f = j.find("file"); f != j.end() && f->is_object()) {
        FileStamp stamp;
        bool whole = true;
        // The type of the field picks the check: -1 is accepted for a signed field, but makes the
        // stamp incomplete for an unsigned one. Fractions are refused for both. A failed field
        // does not stop the others from being read; whole is tested once at the end.
        auto number = [&](const char* field, auto& out) {
            auto it = f->find(field);
            using T = std::remove_reference_t<decltype(out)>;
            if (it == f->end() || !it->is_number_integer()) {
                whole = false;
                return;
            }
            if constexpr (std::is_signed_v<T>) {
                out = static_cast<T>(it->get<std::int64_t>());
            } else {
                if (it->is_number_unsigned()) out = static_cast<T>(it->get<std::uint64_t>());
                else whole = false;
            }
        };
        number("device", stamp.device);
        number("inode", stamp.inode);
        number("changed_s", stamp.changed_s);
        number("changed_ns", stamp.changed_ns);
        number("size", stamp.size);
        number("modified_s", stamp.modified_s);
        number("modified_ns", stamp.modified_ns);
        // An incomplete stamp does not refuse the metadata; m.file merely stays empty.
        if (whole) m.file = stamp;
    }
    return m;
}

// Takes over a descriptor that is already locked; from here on the object closes it and deletes
// the file at path.
InstanceLock::InstanceLock(std::string name, std::filesystem::path path, int fd)
    : name_(std::move(name)), path_(std::move(path)), fd_(fd) {}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : name_(std::move(other.name_)), path_(std::move(other.path_)), fd_(other.fd_) {
    // Without this the moved-from object's destructor would delete the lock file and close the
    // descriptor the new owner relies on.
    other.fd_ = -1;
}

InstanceLock::~InstanceLock() {
    // A moved-from lock owns nothing.
    if (fd_ < 0) return;
    // Deleted while still locked, so that no other copy can find it unlocked and take its
    // snapshots for orphans in between.
    ::unlink(path_.c_str());
    ::close(fd_);
}

// Probing has a side effect: if the lock can be taken, nobody holds it, and the file is deleted
// while this probe still has the lock. Missing stands for a failed open whatever its cause, Held
// for a lock in use, and Failed for other flock errors.
Probe probe_lock(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return Probe::Missing;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::unlink(file.c_str());
        ::close(fd);
        return Probe::Stale;
    }
    // Saved before close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? Probe::Held : Probe::Failed;
}

// Decides whether a name read from metadata or from the folder may be made into a path and probed,
// which can delete the file. "instance-412-0.lock" passes; "instance-../a.lock" fails on both the
// slash and the two dots. The shortest name accepted is "instance-.lock", as the prefix and the
// suffix cannot overlap.
bool plausible_lock_name(std::string_view name) {
    return name.size() >= 9 && name.starts_with(kPrefix) && name.ends_with(kSuffix) &&
           name.find("..") == std::string_view::npos && std::all_of(name.begin(), name.end(), allowed);
}

RecoveryStore::RecoveryStore(std::filesystem::path dir, ProbeLock probe)
    : dir_(std::move(dir)), cell_(std::make_shared<Cell>()), probe_(std::move(probe)) {
    // keep() can then call probe_ without testing it for a target.
    if (!probe_) probe_ = probe_lock;
}

std::optional<std::filesystem::path> RecoveryStore::default_dir() {
    return default_dir_for(platform::portable::current().data);
}

std::optional<std::filesystem::path> RecoveryStore::default_dir_for(
    const std::optional<std::filesystem::path>& portable_data) {
    // Portable data wins over the per-user folder, which is then not even looked up.
    if (portable_data) return *portable_data / "Recovery";
    auto base = quorvant_platform::dirs::app_data_dir("Quorvant");
    if (!base) return std::nullopt;
    return *base / "Recovery";
}

// The key "a1" gives a1.pdf and a1.json. list() goes the other way and takes the key from the stem
// of the .pdf file.
std::filesystem::path RecoveryStore::file(const std::string& key, std::string_view ext) const {
    return dir_ / fmt::format("{}.{}", key, ext);
}

quorvant_core::Result<void, std::error_code> RecoveryStore::create_dir() const {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) return std::unexpected(ec);
    struct stat st {};
    // 077 selects the permissions of group and others. Mode 0755 leaves 055 and is tightened to
    // 0700; mode 0700 leaves 0 and is not touched. A folder that cannot be tightened is still
    // used, so this does not fail the call.
    if (::stat(dir_.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        if (::chmod(dir_.c_str(), 0700) != 0) {
            const int err = errno;
            // exchange returns the earlier value, so one thread alone sees false and logs.
            if (!warned_open_folder.exchange(true)) {
                QV_LOG_WARN(kTarget, "recovery folder {} can't be made owner-only: {}",
                            dir_.string(), std::strerror(err));
            }
        }
    }
    return {};
}

// Runs the claim once per cell and remembers a failure as well: later calls return null again
// without another attempt. Callers that arrive while the first is working wait in call_once.
const InstanceLock* RecoveryStore::claim() const {
    std::call_once(cell_->once, [this] {
        const auto claimed = [this]() -> std::optional<InstanceLock> {
            if (auto made = create_dir(); !made) {
                QV_LOG_WARN(kTarget, "recovery folder {} can't be made: {}", dir_.string(),
                            made.error().message());
                return std::nullopt;
            }
            // In process 4120 the first claim gets instance-4120-0.lock and the next one
            // instance-4120-1.lock. A failed attempt uses up its number too.
            const std::uint64_t n = claims.fetch_add(1);
            std::string name = fmt::format("instance-{}-{}.lock", ::getpid(), n);
            std::filesystem::path path = dir_ / name;
            // Not inherited by child processes (a dialog program, a helper): one that outlived
            // a crash would keep the lock and hide this copy's snapshots for good.
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0) {
                const int err = errno;
                ::unlink(path.c_str());
                QV_LOG_WARN(kTarget, "recovery folder {} can't be claimed: {}", dir_.string(),
                            std::strerror(err));
                return std::nullopt;
            }
            // Does not wait for the lock: a file already locked by someone else ends the claim at
            // once.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int err = errno;
                ::close(fd);
                // A file another running copy holds is that copy's, and stays.
                if (err != EWOULDBLOCK) ::unlink(path.c_str());
                QV_LOG_WARN(kTarget, "recovery folder {} can't be claimed: {}", dir_.string(),
                            err == EWOULDBLOCK ? "held by another instance" : std::strerror(err));
                return std::nullopt;
            }
            return InstanceLock(std::move(name), std::move(path), fd);
        };
        if (auto got = claimed()) cell_->lock.emplace(std::move(*got));
        // Set after the lock is in place, and also after a failed claim. The release pairs with
        // the acquire in lock(), so a thread that sees done also sees the finished lock.
        cell_->done.store(true, std::memory_order_release);
    });
    return lock();
}

// Null means either that no claim has finished yet or that it failed. The pointer leads into the
// shared cell and is valid as long as the cell lives.
const InstanceLock* RecoveryStore::lock() const {
    if (!cell_->done.load(std::memory_order_acquire) || !cell_->lock) return nullptr;
    return &*cell_->lock;
}

// True means the snapshot may be offered. One with no instance has no writer to ask about, and
// doubt counts in favour of offering: Missing and Failed are treated like Stale.
bool RecoveryStore::keep(const RecoveryMeta& meta) const {
    if (!meta.instance) return true;
    // Answered by name, because flock through a second open would report this copy's own lock as
    // held and hide its snapshots.
    if (const InstanceLock* own = lock(); own && *meta.instance == own->name()) return true;
    // A name that could step out of the folder is never made into a path.
    if (!plausible_lock_name(*meta.instance)) return true;
    // Two snapshots of one dead copy get different answers: the first probe returns Stale and
    // deletes the lock file, the second finds it Missing. Neither is Held, so both are offered.
    return probe_(dir_ / *meta.instance) != Probe::Held;
}

std::vector<RecoveryMeta> RecoveryStore::offered(std::vector<RecoveryMeta> found) const {
    std::erase_if(found, [this](const RecoveryMeta& m) { return !keep(m); });
    // Newest first; snapshots saved in the same second keep the order in which the folder listed
    // them.
    std::stable_sort(found.begin(), found.end(), [](const RecoveryMeta& a, const RecoveryMeta& b) {
        return a.saved_at > b.saved_at;
    });
    return found;
}

// Returns an empty list when the folder cannot be opened. An error while moving through it ends
// the scan, and what was found so far is still offered.
std::vector<RecoveryMeta> RecoveryStore::list() const {
    std::vector<RecoveryMeta> found;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir_, ec), end;
    if (ec) return {};
    std::vector<std::filesystem::path> locks;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const auto& entry = *it;
        const auto& p = entry.path();
        if (p.extension().native() == ".lock") {
            const std::string name = p.filename().native();
            const InstanceLock* own = lock();
            // Lock files are just collected during the scan. This copy's own is left out, as are
            // names that fail the check, so neither is probed or deleted.
            if (plausible_lock_name(name) && !(own && own->name() == name)) locks.push_back(p);
            continue;
        }
        if (p.extension().native() != ".pdf") continue;
        std::error_code type_ec;
        // The status follows symbolic links, so a link to a regular file counts, while a folder
        // named x.pdf is passed over.
        if (!std::filesystem::is_regular_file(entry.status(type_ec)) || type_ec) continue;
        const std::string stem = p.stem().native();
        // The stem becomes the key, and meta_json writes invalid UTF-8 as replacement characters;
        // such a key would no longer match its file.
        if (stem.empty() || !quorvant_core::utf8::is_valid(stem)) continue;
        auto parsed = [&]() -> quorvant_core::Result<RecoveryMeta, std::string> {
            auto text = read_text(file(stem, "json"));
            if (!text) return std::unexpected(text.error());
            auto meta = parse_meta(*text);
            if (!meta) return std::unexpected(meta.error());
            // read() and remove() build paths from the key, so metadata copied from another
            // snapshot would lead them to the wrong file.
            if (meta->key != stem) return std::unexpected(std::string("snapshot key mismatch"));
            return meta;
        }();
        if (parsed) {
            found.push_back(std::move(*parsed));
            continue;
        }
        QV_LOG_WARN(kTarget, "recovering snapshot without metadata: {}: {}", p.string(),
                    parsed.error());
        // With bad or missing metadata the snapshot is still offered, under its stem and the
        // file's modification time. It has no instance, so keep() lets it through.
        RecoveryMeta m;
        m.key = stem;
        m.name = fmt::format("{}.pdf", stem);
        m.saved_at = modified_secs(p);
        found.push_back(std::move(m));
    }
    auto offers = offered(std::move(found));
    // After the offers were chosen, so that a snapshot whose writer's lock is deleted here
    // was judged by the lock itself. A held lock is left alone.
    for (const auto& l : locks) (void)probe_lock(l);
    return offers;
}

// The loop runs until read returns 0 and does not depend on the size from fstat, which serves just
// to reserve memory up front.
quorvant_core::Result<std::vector<std::uint8_t>, std::string> RecoveryStore::read(
    const std::string& key) const {
    const auto path = file(key, "pdf");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    std::vector<std::uint8_t> out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        // A size too large to reserve is turned into an error result, after closing the descriptor
        // that nothing else would close.
        try {
            out.reserve(static_cast<std::size_t>(st.st_size));
        } catch (const std::exception&) {
            ::close(fd);
            return std::unexpected(std::string("the snapshot is too large to read"));
        }
    }
    std::uint8_t chunk[65536];
    while (true) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            // A signal interrupted the read before data arrived; trying again loses nothing.
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return std::unexpected(std::string(std::strerror(err)));
        }
        if (n == 0) break;
        out.insert(out.end(), chunk, chunk + n);
    }
    ::close(fd);
    return out;
}

quorvant_core::Result<void, std::string> RecoveryStore::write(
    const RecoveryMeta& meta, std::span<const std::uint8_t> bytes) const {
    if (auto made = create_dir(); !made) return std::unexpected(made.error().message());
    // The metadata goes first: a copy stopped between the two writes leaves a metadata file
    // that is never listed, where the other order left a snapshot offered without its
    // document's name and path.
    const std::string json = meta_json(meta);
    // A failure here returns before the pdf is written.
    if (auto w = quorvant_platform::staging::write_atomically(file(meta.key, "json"),
                                                              as_bytes(json));
        !w)
        return std::unexpected(w.error().message());
    if (auto w = quorvant_platform::staging::write_atomically(file(meta.key, "pdf"), bytes); !w)
        return std::unexpected(w.error().message());
    return {};
}

quorvant_core::Result<void, std::error_code> RecoveryStore::remove(const std::string& key) const {
    // The snapshot before its metadata, for the same reason as in write(); one that can't be
    // removed keeps its metadata, so that it is still offered under its own name.
    std::error_code ec;
    // remove gives false without an error when the file did not exist. In that case the leftover
    // metadata is still deleted, and the caller is told that there was no such file.
    const bool removed = std::filesystem::remove(file(key, "pdf"), ec);
    if (ec) return std::unexpected(ec);
    // The snapshot is gone by now, and metadata without one is not listed, so a failure here is
    // not reported.
    std::error_code ignored;
    std::filesystem::remove(file(key, "json"), ignored);
    if (!removed)
        return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    return {};
}

// Puts this copy's lock name into the metadata, so that other copies find the lock held and stop
// offering the snapshot. The argument is a copy because its instance is overwritten. A failed
// write is logged and not returned.
void RecoveryStore::claim_meta(RecoveryMeta meta) const {
    const InstanceLock* own = lock();
    if (!own) {
        // Without a lock there is no name to claim with, so the metadata is just made readable.
        repair_meta(meta);
        return;
    }
    meta.instance = own->name();
    const auto path = file(meta.key, "json");
    const std::string json = meta_json(meta);
    if (auto w = quorvant_platform::staging::write_atomically(path, as_bytes(json)); !w) {
        QV_LOG_WARN(kTarget, "couldn't claim recovery snapshot {}: {}", path.string(),
                    w.error().message());
    }
}

// Leaves metadata alone if it parses and carries the right key. Otherwise it writes the given one,
// such as the entry list() builds from the stem and the file time, so the next scan finds a
// readable pair.
void RecoveryStore::repair_meta(const RecoveryMeta& meta) const {
    const auto path = file(meta.key, "json");
    if (auto text = read_text(path)) {
        if (auto parsed = parse_meta(*text); parsed && parsed->key == meta.key) return;
    }
    const std::string json = meta_json(meta);
    if (auto w = quorvant_platform::staging::write_atomically(path, as_bytes(json)); !w) {
        QV_LOG_WARN(kTarget, "couldn't replace recovery metadata {}: {}", path.string(),
                    w.error().message());
    }
}

}  // namespace quorvant_ui::persist::recovery
