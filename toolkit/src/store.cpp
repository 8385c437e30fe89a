#include "quorvant_toolkit/store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "quorvant_core/log.hpp"
#include "quorvant_crypt/digest.hpp"

namespace quorvant_toolkit {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStoreLog = "quorvant_toolkit::store";
constexpr std::string_view kHeader = "quorvant-store 1\n";
// A value kept in a file of its own is written as this mark and the file's SHA-256 in hex.
// Escaping never writes a backslash before "f", so no stored text reads as the mark.
constexpr std::string_view kSideMark = "\\f";
constexpr std::size_t kDigestHex = 64;

std::atomic<std::uint64_t> temporaries{0};

void escape_into(std::string& out, std::string_view s) {
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

std::optional<std::string> unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size()) return std::nullopt;
        switch (s[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

void warn(const std::string& text) {
    quorvant_core::log::write(quorvant_core::log::Level::Warn, kStoreLog, text);
}

std::string hex_digest(std::string_view bytes) {
    const auto d = quorvant_crypt::sha256(
        {std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())});
    std::string out;
    out.reserve(d.size() * 2);
    for (std::size_t i = 0; i < d.size(); ++i) out += fmt::format("{:02x}", d[i]);
    return out;
}

bool is_digest(std::string_view s) {
    return s.size() == kDigestHex &&
           s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

fs::path side_dir(const fs::path& store) { return store.parent_path() / "app.kv.values"; }

std::optional<std::string> read_whole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(ss).str();
}

// The lines of a store's text: each key with its value as stored (escaped text, or the mark
// of a side file). `whole`: no line was left out.
struct Lines {
    std::map<std::string, std::string, std::less<>> raw;
    bool whole = true;
};

Lines read_lines(std::string_view text) {
    Lines out;
    if (text.starts_with(kHeader)) {
        text.remove_prefix(kHeader.size());
    } else {
        out.whole = false;  // the lines after a damaged header still count
    }
    while (!text.empty()) {
        const auto nl = text.find('\n');
        if (nl == std::string_view::npos) {  // a cut-off last line
            out.whole = false;
            break;
        }
        const std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl + 1);
        const auto tab = line.find('\t');
        auto key = tab == std::string_view::npos ? std::nullopt : unescape(line.substr(0, tab));
        const std::string_view value = tab == std::string_view::npos ? "" : line.substr(tab + 1);
        const bool side = value.starts_with(kSideMark) && is_digest(value.substr(kSideMark.size()));
        if (!key || (!side && !unescape(value))) {
            out.whole = false;
            continue;
        }
        out.raw[std::move(*key)] = std::string(value);
    }
    return out;
}

// A stored value's text; none when its side file is missing or does not match its digest.
std::optional<std::string> value_of(const fs::path& store, std::string_view raw) {
    if (!raw.starts_with(kSideMark)) return unescape(raw);
    const std::string digest(raw.substr(kSideMark.size()));
    auto bytes = read_whole(side_dir(store) / digest);
    if (!bytes || hex_digest(*bytes) != digest) return std::nullopt;
    return bytes;
}

// Closes on every path; a failing sync is reported, the descriptor closed all the same.
quorvant_core::Result<void, StoreError> write_file_synced(const fs::path& tmp, std::string_view text) {
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(StoreError{tmp.string() + ": " + std::strerror(errno)});
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            return std::unexpected(StoreError{tmp.string() + ": " + std::strerror(e)});
        }
        done += static_cast<std::size_t>(n);
    }
    const int synced = ::fsync(fd);
    const int sync_error = errno;
    const int closed = ::close(fd);
    const int close_error = errno;
    if (synced != 0 || closed != 0) {
        ::unlink(tmp.c_str());
        return std::unexpected(
            StoreError{tmp.string() + ": " + std::strerror(synced != 0 ? sync_error : close_error)});
    }
    return {};
}

fs::path temporary_beside(const fs::path& target) {
    fs::path tmp = target;
    tmp += fmt::format(".tmp-{}-{}", ::getpid(), temporaries.fetch_add(1));
    return tmp;
}

// Writes `text` to `target` through a temporary file of a unique name, then syncs the folder.
quorvant_core::Result<void, StoreError> replace_file(const fs::path& target, std::string_view text) {
    const fs::path tmp = temporary_beside(target);
    if (auto w = write_file_synced(tmp, text); !w) return w;
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        return std::unexpected(StoreError{target.string() + ": " + std::strerror(e)});
    }
    const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return {};
}

// The stored text of a value: escaped, or, above the limit, the mark of a side file written now
// (unless a file of that digest is there already).
quorvant_core::Result<std::string, StoreError> raw_of(const fs::path& store, std::string_view value) {
    if (value.size() <= Store::kSideFileLimit) {
        std::string out;
        escape_into(out, value);
        return out;
    }
    const std::string digest = hex_digest(value);
    const fs::path dir = side_dir(store);
    const fs::path file = dir / digest;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(StoreError{dir.string() + ": " + ec.message()});
    const auto present = read_whole(file);
    if (!present || *present != value) {
        if (auto w = replace_file(file, value); !w) return std::unexpected(w.error());
    }
    return std::string(kSideMark) + digest;
}

// The folder's advisory lock, held while a save reads, merges and writes.
class FolderLock {
public:
    explicit FolderLock(const fs::path& store) {
        fs::path p = store;
        p += ".lock";
        fd_ = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = p.string() + ": " + std::strerror(errno);
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            error_ = p.string() + ": " + std::strerror(errno);
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    const std::optional<std::string>& error() const { return error_; }

private:
    int fd_ = -1;
    std::optional<std::string> error_;
};

struct Change {
    std::string key;
    std::optional<std::string> value;  // none: removed
    // The value this copy started from, and how to merge another copy's change into this one.
    std::optional<std::string> base;
    Store::Merge merge;
};

// Merges `changes` into the store file as it is now, under the folder's lock.
quorvant_core::Result<void, StoreError> write_changes(const fs::path& path,
                                                      const std::vector<Change>& changes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(StoreError{path.parent_path().string() + ": " + ec.message()});
    FolderLock lock(path);
    if (lock.error()) return std::unexpected(StoreError{*lock.error()});

    const auto before = read_whole(path);
    Lines lines = before ? read_lines(*before) : Lines{};
    // A line naming a value file that is gone holds nothing: it is dropped, and the file counts
    // as damaged.
    for (auto it = lines.raw.begin(); it != lines.raw.end();) {
        std::error_code missing;
        if (it->second.starts_with(kSideMark) &&
            !fs::is_regular_file(side_dir(path) / it->second.substr(kSideMark.size()), missing)) {
            lines.whole = false;
            it = lines.raw.erase(it);
        } else {
            ++it;
        }
    }
    for (const Change& c : changes) {
        if (!c.value) {
            lines.raw.erase(c.key);
            continue;
        }
        std::string value = *c.value;
        if (c.merge && c.base) {
            // Another copy saved this key since: its changes are merged with ours.
            if (auto on_disk = lines.raw.find(c.key); on_disk != lines.raw.end()) {
                if (auto theirs = value_of(path, on_disk->second); theirs && *theirs != *c.base) {
                    value = c.merge(*c.base, *c.value, *theirs);
                }
            }
        }
        auto raw = raw_of(path, value);
        if (!raw) return std::unexpected(raw.error());
        lines.raw[c.key] = std::move(*raw);
    }
    std::string text(kHeader);
    for (const auto& [k, v] : lines.raw) {
        escape_into(text, k);
        text += '\t';
        text += v;
        text += '\n';
    }
    // A file that did not read whole is kept aside before it is replaced: what it held beyond
    // the lines read may still be wanted by hand.
    if (before && !lines.whole) {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        fs::path aside = path;
        aside += fmt::format(".damaged-{}", now);
        for (int n = 1; fs::exists(aside, ec) && n < 100; ++n) {
            aside = path;
            aside += fmt::format(".damaged-{}-{}", now, n);
        }
        if (auto w = replace_file(aside, *before); !w) return std::unexpected(w.error());
        warn("the settings store " + path.string() + " had damaged lines; it was kept as " +
             aside.string());
    }
    if (auto w = replace_file(path, text); !w) return w;

    // Side files no line names any more go.
    std::set<std::string, std::less<>> named;
    for (const auto& [k, v] : lines.raw) {
        if (v.starts_with(kSideMark)) named.insert(v.substr(kSideMark.size()));
    }
    for (fs::directory_iterator it(side_dir(path), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (is_digest(name) && !named.contains(name)) fs::remove(it->path(), ec);
    }
    return {};
}

}  // namespace

struct Store::Background {
    std::mutex mutex;
    std::thread thread;
    std::vector<std::string> failed;  // keys of a save that failed, under `mutex`

    // Waits for the running save and hands back the keys it failed to save.
    std::vector<std::string> finish() {
        if (thread.joinable()) thread.join();
        std::lock_guard lock(mutex);
        return std::exchange(failed, {});
    }
};

std::string Store::encode(const std::map<std::string, std::string, std::less<>>& entries) {
    std::string out(kHeader);
    for (const auto& [k, v] : entries) {
        escape_into(out, k);
        out += '\t';
        escape_into(out, v);
        out += '\n';
    }
    return out;
}

std::optional<std::map<std::string, std::string, std::less<>>> Store::decode(std::string_view text) {
    if (!text.starts_with(kHeader)) return std::nullopt;
    text.remove_prefix(kHeader.size());
    std::map<std::string, std::string, std::less<>> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        if (nl == std::string_view::npos) return std::nullopt;  // a cut-off last line
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl + 1);
        auto tab = line.find('\t');
        if (tab == std::string_view::npos) return std::nullopt;
        auto k = unescape(line.substr(0, tab));
        auto v = unescape(line.substr(tab + 1));
        if (!k || !v) return std::nullopt;
        out[std::move(*k)] = std::move(*v);
    }
    return out;
}

Store::Store(std::filesystem::path folder)
    : path_(std::move(folder) / "app.kv"), background_(std::make_unique<Background>()) {
    const auto text = read_whole(path_);
    if (!text) return;
    const Lines lines = read_lines(*text);
    bool whole = lines.whole;
    for (const auto& [k, raw] : lines.raw) {
        if (auto v = value_of(path_, raw)) {
            entries_.emplace(k, std::move(*v));
        } else {
            whole = false;
            warn("the setting " + k + " in " + path_.string() +
                 " names a value file that is missing or damaged; it was left out");
        }
    }
    if (!whole) {
        warn("the settings store " + path_.string() +
             " is damaged; the settings that read whole are kept");
    }
    base_ = entries_;
}

Store::~Store() {
    if (background_) (void)background_->finish();
}

std::optional<std::string> Store::get(std::string_view key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

void Store::set(std::string key, std::string value) { entries_[std::move(key)] = std::move(value); }

void Store::set_merge(std::string key, Merge merge) { merges_[std::move(key)] = std::move(merge); }

void Store::count_as_read(std::string_view key) {
    if (auto e = entries_.find(key); e != entries_.end()) {
        base_.insert_or_assign(e->first, e->second);
    } else if (auto b = base_.find(key); b != base_.end()) {
        base_.erase(b);
    }
}

void Store::remove(std::string_view key) {
    auto it = entries_.find(key);
    if (it != entries_.end()) entries_.erase(it);
}

bool Store::changed() const { return !retry_.empty() || entries_ != base_; }

namespace {

// What differs between the entries and their base, with the keys to save again; the base then
// holds the entries.
std::vector<Change> take_changes(std::map<std::string, std::string, std::less<>>& base,
                                 const std::map<std::string, std::string, std::less<>>& entries,
                                 std::set<std::string, std::less<>>& retry,
                                 const std::map<std::string, Store::Merge, std::less<>>& merges) {
    std::vector<Change> out;
    auto e = entries.begin();
    auto b = base.begin();
    while (e != entries.end() || b != base.end()) {
        if (b == base.end() || (e != entries.end() && e->first < b->first)) {
            out.push_back({e->first, e->second, std::nullopt, {}});
            ++e;
        } else if (e == entries.end() || b->first < e->first) {
            out.push_back({b->first, std::nullopt, std::nullopt, {}});
            ++b;
        } else {
            if (e->second != b->second || retry.contains(e->first)) {
                Change c{e->first, e->second, b->second, {}};
                // After a failed save the base has moved past what the file holds, so this
                // copy's value is written whole, as without a merge.
                if (retry.contains(e->first)) c.base.reset();
                if (auto m = merges.find(e->first); m != merges.end()) c.merge = m->second;
                out.push_back(std::move(c));
            }
            ++e;
            ++b;
        }
    }
    // A key saved in vain and removed since on both sides still goes from the file.
    for (const auto& k : retry) {
        if (!entries.contains(k) && !base.contains(k)) out.push_back({k, std::nullopt, std::nullopt, {}});
    }
    retry.clear();
    base = entries;
    return out;
}

}  // namespace

quorvant_core::Result<void, StoreError> Store::flush() {
    for (auto& k : background_->finish()) retry_.insert(std::move(k));
    if (!changed()) return {};
    auto changes = take_changes(base_, entries_, retry_, merges_);
    auto written = write_changes(path_, changes);
    if (!written) {
        for (auto& c : changes) retry_.insert(std::move(c.key));
    }
    return written;
}

void Store::flush_in_background() {
    for (auto& k : background_->finish()) retry_.insert(std::move(k));
    if (!changed()) return;
    auto changes = take_changes(base_, entries_, retry_, merges_);
    Background* bg = background_.get();
    auto work = [bg, path = path_](std::vector<Change> taken) {
        if (auto w = write_changes(path, taken); !w) {
            warn(w.error().message());
            std::lock_guard lock(bg->mutex);
            for (auto& c : taken) bg->failed.push_back(std::move(c.key));
        }
    };
    try {
        background_->thread = std::thread(work, changes);
    } catch (const std::system_error& e) {
        // No thread to be had: the save is made here instead.
        warn(std::string("the settings are saved on the window's thread: ") + e.what());
        work(std::move(changes));
    }
}

}  // namespace quorvant_toolkit
