#pragma once
// The key/value store: key → text, one file in a folder the caller names. Several running
// copies of the program may share the folder: a save merges, under an advisory lock, only the
// keys this copy changed into what the file holds by then, so one copy never undoes another's
// settings. A damaged line costs that line, not the file; values above a size limit live in
// files of their own beside the store, the store holding their digests.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "quorvant_core/result.hpp"

namespace quorvant_toolkit {

struct StoreError {
    std::string detail;
    std::string message() const { return "couldn't save settings: " + detail; }
};

class Store {
public:
    // Values longer than this (in bytes) are kept in a file of their own.
    static constexpr std::size_t kSideFileLimit = 64 * 1024;

    // Reads `folder`/"app.kv" when it exists, line by line: a damaged line (or a value whose
    // file is missing or does not match its digest) is left out and logged, the rest is kept.
    explicit Store(std::filesystem::path folder);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // How a key's value is merged when another copy saved it since this copy last read or
    // saved it: from the value this copy started from, its own and the one in the file, the
    // value to write. Without one, this copy's value replaces the other's.
    using Merge = std::function<std::string(std::string_view base, std::string_view mine,
                                            std::string_view theirs)>;
    void set_merge(std::string key, Merge merge);

    // Counts the key's present value (or its absence) as the one this copy read: a later save
    // writes the key only when it changed from that, and merges another copy's change against
    // it. For a value the program writes in a form of its own (its keys normalised, missing
    // ones filled in), so that what it merely read back is never taken for a change of its own.
    void count_as_read(std::string_view key);

    std::optional<std::string> get(std::string_view key) const;
    void set(std::string key, std::string value);
    void remove(std::string_view key);
    const std::map<std::string, std::string, std::less<>>& entries() const { return entries_; }
    // Whether a key was set to a new value or removed since the store was read or last saved.
    bool changed() const;
    // Saves the keys changed since the store was read or last saved: under the folder's lock,
    // the file is read again, those keys are replaced (or removed) in it and the result is
    // written to a temporary file of a unique name, synced and renamed over the old one; the
    // folder is synced after. Nothing is written when nothing changed. A file that did not read
    // whole is kept as "app.kv.damaged-<time>" before it is replaced. Waits for a save still
    // running in the background first. On failure the changes stay to be saved next time.
    quorvant_core::Result<void, StoreError> flush();
    // The same on a worker thread: the changes are taken now, the file is written meanwhile
    // (one save at a time; a failure is logged and its changes are saved with the next).
    void flush_in_background();
    const std::filesystem::path& path() const { return path_; }

    static std::string encode(const std::map<std::string, std::string, std::less<>>& entries);
    // The whole text or nothing (a damaged line fails it).
    static std::optional<std::map<std::string, std::string, std::less<>>> decode(std::string_view text);

    struct Background;

private:
    std::filesystem::path path_;
    std::map<std::string, std::string, std::less<>> entries_;
    // The entries as this copy last read or saved them: what differs from them is its change.
    std::map<std::string, std::string, std::less<>> base_;
    // Keys whose save failed: saved again next time even when unchanged since.
    std::set<std::string, std::less<>> retry_;
    std::map<std::string, Merge, std::less<>> merges_;
    std::unique_ptr<Background> background_;
};

}  // namespace quorvant_toolkit
