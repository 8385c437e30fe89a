/*
 * Provides a clipboard in two forms: one runs xclip for each operation, the other keeps its
 * content in memory behind a mutex. In the first, every call goes through a readiness check and
 * then run_child, whose result is turned into bytes or a ClipboardError. Files travel in both as a
 * list of file URIs, encoded when set and parsed back into paths when read, with the same helpers
 * on either side.
 */
#include "quorvant_toolkit/clipboard.hpp"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "child.hpp"

namespace quorvant_toolkit {

// The detail appears only for Failed. Empty may carry the requested type there, which this text
// leaves out. The last return serves a kind outside the listed values.
std::string ClipboardError::message() const {
    switch (kind) {
    case Kind::NoDisplay: return "the clipboard needs a display (DISPLAY is not set)";
    case Kind::ToolMissing: return "the clipboard needs the program xclip, which isn't installed";
    case Kind::Failed: return "the clipboard couldn't be used" + (detail.empty() ? "" : ": " + detail);
    case Kind::Empty: return "the clipboard holds nothing of that kind";
    }
    return detail;
}

namespace {

// Seconds allowed for one xclip run. A run that is killed for exceeding it has exit code -1, so a
// read reports Empty and a write reports Failed.
constexpr double kTimeout = 5;

std::string percent_encode_path(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    // Unsigned, so that bytes above 0x7F give a shift result from 8 to 15 and not a negative index
    // into the digits.
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> path_of_uri(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (uri.size() < kScheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(uri[i])) != kScheme[i]) return std::nullopt;
    uri.remove_prefix(kScheme.size());
    // Only this machine's files: no host, or "localhost".
    if (uri.starts_with("localhost/")) uri.remove_prefix(9);
    if (!uri.starts_with('/')) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            out += uri[i];
            continue;
        }
        // The bounds test covers both digits, and a failed first digit stops the second from being
        // read, so a trailing "%4" is refused without reading past the end. For "%41" the digits 4
        // and 1 give 4 * 16 + 1 = 65, the letter A.
        const int hi = i + 2 < uri.size() ? hex_digit(uri[i + 1]) : -1;
        const int lo = hi >= 0 ? hex_digit(uri[i + 2]) : -1;
        if (lo < 0) return std::nullopt;
        const char c = static_cast<char>(hi * 16 + lo);
        // A zero byte would cut the path short wherever it is passed on as a C string.
        if (c == '\0') return std::nullopt;
        out += c;
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
    }
    return out;
}

class XclipClipboard final : public Clipboard {
public:
    quorvant_core::Result<std::string, ClipboardError> text() override {
        auto r = read("text/plain;charset=utf-8");
        if (!r) {
            // Older owners offer only UTF8_STRING.
            auto r2 = read("UTF8_STRING");
            // Reports the first attempt's error, so the detail names the preferred type and not
            // the fallback.
            if (!r2) return std::unexpected(r.error());
            return std::string(r2->begin(), r2->end());
        }
        return std::string(r->begin(), r->end());
    }
    quorvant_core::Result<void, ClipboardError> set_text(const std::string& text) override {
        // Offers the type that text() tries second.
        return write("UTF8_STRING", std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    quorvant_core::Result<std::vector<std::uint8_t>, ClipboardError> png() override {
        return read("image/png");
    }
    quorvant_core::Result<void, ClipboardError> set_png(std::vector<std::uint8_t> png) override {
        return write("image/png", png);
    }
    quorvant_core::Result<void, ClipboardError> set_files(const std::vector<std::string>& paths) override {
        std::string list;
        // Each entry ends in CRLF, the last one included, as the uri-list format has it.
        for (const auto& p : paths) list += percent_encode_path(p) + "\r\n";
        return write("text/uri-list", std::vector<std::uint8_t>(list.begin(), list.end()));
    }
    quorvant_core::Result<std::vector<std::string>, ClipboardError> files() override {
        auto r = read("text/uri-list");
        if (!r) return std::unexpected(r.error());
        return paths_of_uri_list(std::string_view(reinterpret_cast<const char*>(r->data()), r->size()));
    }

private:
    // Returns the obstacle, or nothing when xclip can be run. It is checked on each read and
    // write, so a change to DISPLAY or PATH within the process takes effect on the next call. The
    // display comes first: without one, installing xclip would not help.
    static std::optional<ClipboardError> ready() {
        const char* d = std::getenv("DISPLAY");
        if (!d || !*d) return ClipboardError{ClipboardError::Kind::NoDisplay, {}};
        if (!program_on_path("xclip")) return ClipboardError{ClipboardError::Kind::ToolMissing, {}};
        return std::nullopt;
    }
    quorvant_core::Result<std::vector<std::uint8_t>, ClipboardError> read(const std::string& type) {
        if (auto e = ready()) return std::unexpected(*e);
        ChildResult r = run_child({"xclip", "-selection", "clipboard", "-o", "-t", type}, {}, true, kTimeout);
        if (!r.started) return std::unexpected(ClipboardError{ClipboardError::Kind::ToolMissing, {}});
        // Any exit code but 0 is taken to mean that the clipboard has nothing of this type.
        if (r.exit_code != 0) return std::unexpected(ClipboardError{ClipboardError::Kind::Empty, type});
        return std::move(r.out);
    }
    quorvant_core::Result<void, ClipboardError> write(const std::string& type, const std::vector<std::uint8_t>& bytes) {
        if (auto e = ready()) return std::unexpected(*e);
        // xclip stays behind to serve the selection; its output goes to /dev/null so it does
        // not hold our pipe.
        ChildResult r = run_child({"xclip", "-selection", "clipboard", "-i", "-t", type}, bytes, false, kTimeout);
        if (!r.started) return std::unexpected(ClipboardError{ClipboardError::Kind::ToolMissing, {}});
        if (r.exit_code != 0) {
            // xclip's own words say what went wrong; its exit status alone when it said nothing.
            std::string said = r.err;
            // Trailing line ends go, because the text is appended to a sentence in message().
            while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' '))
                said.pop_back();
            return std::unexpected(ClipboardError{
                ClipboardError::Kind::Failed,
                said.empty() ? "xclip exited with " + std::to_string(r.exit_code) : said});
        }
        return {};
    }
};

// Holds either text or an image, never both: setting one drops the other, much as a new copy
// replaces the whole selection. Each method takes the mutex, directly or through set_text, so the
// object can be shared between threads.
class FakeClipboard final : public Clipboard {
public:
    quorvant_core::Result<std::string, ClipboardError> text() override {
        std::lock_guard lock(m_);
        if (!text_) return std::unexpected(ClipboardError{ClipboardError::Kind::Empty, {}});
        return *text_;
    }
    quorvant_core::Result<void, ClipboardError> set_text(const std::string& t) override {
        std::lock_guard lock(m_);
        text_ = t;
        png_.reset();
        return {};
    }
    quorvant_core::Result<std::vector<std::uint8_t>, ClipboardError> png() override {
        std::lock_guard lock(m_);
        if (!png_) return std::unexpected(ClipboardError{ClipboardError::Kind::Empty, {}});
        return *png_;
    }
    quorvant_core::Result<void, ClipboardError> set_png(std::vector<std::uint8_t> p) override {
        std::lock_guard lock(m_);
        png_ = std::move(p);
        text_.reset();
        return {};
    }
    // Stores the URI list as plain text, so text() returns that list afterwards. It must not take
    // the lock itself: set_text does, and a std::mutex cannot be locked twice by one thread.
    quorvant_core::Result<void, ClipboardError> set_files(const std::vector<std::string>& paths) override {
        std::string list;
        for (const auto& p : paths) list += percent_encode_path(p) + "\r\n";
        return set_text(list);
    }
    quorvant_core::Result<std::vector<std::string>, ClipboardError> files() override {
        std::lock_guard lock(m_);
        if (!text_) return std::unexpected(ClipboardError{ClipboardError::Kind::Empty, {}});
        // Any held text is parsed, so text without file URIs gives an empty list and not an error.
        return paths_of_uri_list(*text_);
    }

private:
    std::mutex m_;
    std::optional<std::string> text_;
    std::optional<std::vector<std::uint8_t>> png_;
};

}  // namespace

std::vector<std::string> paths_of_uri_list(std::string_view list) {
    std::vector<std::string> out;
    while (!list.empty()) {
        const auto nl = list.find('\n');
        // With no newline left, the count is npos and substr takes the rest, so a last line
        // without a line end still counts.
        std::string_view line = list.substr(0, nl);
        list = nl == std::string_view::npos ? std::string_view{} : list.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (auto path = path_of_uri(line)) out.push_back(std::move(*path));
    }
    return out;
}

std::shared_ptr<Clipboard> make_xclip_clipboard() { return std::make_shared<XclipClipboard>(); }
// Each call makes a clipboard with its own content, so code that is to see the same data must
// share the pointer. The xclip objects hold no state and all reach the one selection.
std::shared_ptr<Clipboard> make_fake_clipboard() { return std::make_shared<FakeClipboard>(); }

}  // namespace quorvant_toolkit
