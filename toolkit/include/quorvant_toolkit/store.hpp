#pragma once
// The key/value store: key → text, one file in a folder the caller names, written atomically.

#include <filesystem>
#include <map>
#include <optional>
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
    // Reads `folder`/"app.kv" when it exists; a damaged file starts empty (and is replaced at
    // the next flush).
    explicit Store(std::filesystem::path folder);
    std::optional<std::string> get(std::string_view key) const;
    void set(std::string key, std::string value);
    void remove(std::string_view key);
    const std::map<std::string, std::string, std::less<>>& entries() const { return entries_; }
    // Writes a temporary file beside the store, syncs it and renames it over the old one.
    quorvant_core::Result<void, StoreError> flush();
    const std::filesystem::path& path() const { return path_; }

    static std::string encode(const std::map<std::string, std::string, std::less<>>& entries);
    static std::optional<std::map<std::string, std::string, std::less<>>> decode(std::string_view text);

private:
    std::filesystem::path path_;
    std::map<std::string, std::string, std::less<>> entries_;
};

}  // namespace quorvant_toolkit
