#include "quorvant_toolkit/store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "quorvant_core/log.hpp"

namespace quorvant_toolkit {

namespace {

constexpr std::string_view kHeader = "quorvant-store 1\n";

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

}  // namespace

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

Store::Store(std::filesystem::path folder) : path_(std::move(folder) / "app.kv") {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    std::ostringstream ss;
    ss << in.rdbuf();
    auto decoded = decode(ss.str());
    if (decoded) {
        entries_ = std::move(*decoded);
    } else {
        quorvant_core::log::write(quorvant_core::log::Level::Warn, "quorvant_toolkit::store",
                                  "the settings store " + path_.string() +
                                      " is damaged; starting with empty settings");
    }
}

std::optional<std::string> Store::get(std::string_view key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

void Store::set(std::string key, std::string value) { entries_[std::move(key)] = std::move(value); }

void Store::remove(std::string_view key) {
    auto it = entries_.find(key);
    if (it != entries_.end()) entries_.erase(it);
}

quorvant_core::Result<void, StoreError> Store::flush() {
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec) return std::unexpected(StoreError{path_.parent_path().string() + ": " + ec.message()});
    std::string text = encode(entries_);
    std::filesystem::path tmp = path_;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(StoreError{tmp.string() + ": " + std::strerror(errno)});
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            return std::unexpected(StoreError{tmp.string() + ": " + std::strerror(e)});
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        return std::unexpected(StoreError{tmp.string() + ": " + std::strerror(e)});
    }
    if (::rename(tmp.c_str(), path_.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        return std::unexpected(StoreError{path_.string() + ": " + std::strerror(e)});
    }
    return {};
}

}  // namespace quorvant_toolkit
