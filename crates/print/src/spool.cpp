/*
 * Hands finished PDFs to the print system and finds out which options a printer offers. The
 * options come from two sources: the queue's PPD file gives the list with its labels, and the
 * output of the given command adds the current defaults or, when the file could not be read, the
 * list itself. A destination name is checked before it becomes part of a path or an argument.
 * translate then replaces the visible texts with those the PPD carries for the user's language,
 * and leaves keys and values alone.
 */
#include "quorvant_print/spool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#include "quorvant_core/utf8.hpp"

namespace quorvant_print::spool {

namespace mp = morvo_print;

// Only the error changes on the way through: it is wrapped as a PrintError, while a successful
// string is moved out as it came.
quorvant_core::Result<std::string, PrintError> submit_with_progress(
    std::span<const std::uint8_t> pdf, const mp::Job& job, const std::atomic<bool>* stop) {
    auto sent = mp::submit_with_progress(pdf, job, stop);
    if (!sent) return std::unexpected(PrintError::spool(std::move(sent).error()));
    return std::move(*sent);
}

quorvant_core::Result<std::string, std::string> output_within(const mp::Command& command,
                                                              std::chrono::milliseconds limit) {
    return mp::output_within(command, limit);
}

namespace {

// One half of a destination: 1 to 64 printable ASCII characters without spaces. Slashes and the
// names "." and ".." are refused because the queue part becomes a file name in
// printer_options_via_within.
bool is_name_part(std::string_view part) {
    if (part.empty() || part.size() > 64 || part == "." || part == "..") return false;
    return std::all_of(part.begin(), part.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x21 && c <= 0x7E && c != '"' && c != '/' && c != ':' && c != '=' &&
               c != '\\';
    });
}

// Drops the instance: "office/draft" gives "office". Without a slash, find returns npos and substr
// keeps the whole name.
std::string_view queue_of(std::string_view name) { return name.substr(0, name.find('/')); }

// Up to the first 16 MiB of the file; nothing when it cannot be opened or a read fails.
std::optional<std::string> read_ppd(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of a program that another thread may start meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buf[65536];
    while (bytes.size() < kMaxPpdBytes) {
        // The last read is cut to the room left, so the string never passes kMaxPpdBytes.
        const std::size_t want = std::min(sizeof buf, kMaxPpdBytes - bytes.size());
        const ssize_t n = ::read(fd, buf, want);
        // A signal interrupted the read before any data arrived: try again instead of giving up on
        // the file.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // An empty file returns an empty string, not nullopt, so the caller still treats the PPD as
    // present.
    return bytes;
}

// The pieces of `text` between line feeds; the last one counts without a line feed.
template <class F>
void each_raw_line(std::string_view text, F&& f) {
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        f(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

// The file's language prefixes to try for a language tag, the most specific first.
std::vector<std::string> language_candidates(std::string_view tag) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char ch : tag) {
        if (ch == '_' || ch == '-') {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // A moved-from string has no specified content, so it is cleared before the next piece
            // is built.
            piece.clear();
        } else {
            piece += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (pieces.empty()) return {};
    const std::string& base = pieces[0];
    std::vector<std::string> out;
    if (pieces.size() >= 2) {
        const std::string& second = pieces[1];
        if (base == "zh" && second == "hans") {
            out.emplace_back("zh_CN");
        } else if (base == "zh" && second == "hant") {
            out.emplace_back("zh_TW");
        } else if (second.size() == 2) {
            std::string upper = second;
            for (char& c : upper) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            }
            out.push_back(base + "_" + upper);
        }
    }
    out.push_back(base);
    return out;
}

}  // namespace

// Accepts "queue" or "queue/instance". A second slash ends up in the right half, where
// is_name_part refuses it.
bool is_destination_name(std::string_view name) {
    const std::size_t slash = name.find('/');
    if (slash == std::string_view::npos) return is_name_part(name);
    return is_name_part(name.substr(0, slash)) && is_name_part(name.substr(slash + 1));
}

std::string ppd_folder() {
    const char* root = std::getenv("CUPS_SERVERROOT");
    if (root && *root) return std::string(root) + "/ppd";
    return "/etc/cups/ppd";
}

// Works in two passes over the raw PPD: the first picks the language, the second collects its
// texts, which are then applied to `options`. Entries without a translation keep the text they
// had.
void translate(std::vector<mp::PrinterOption>& options, std::string_view ppd,
               std::string_view language) {
    std::string prefix;
    // The first candidate with at least one line wins outright; texts missing under "pt_BR" are
    // not filled in from "pt".
    for (const auto& c : language_candidates(language)) {
        const std::string p = "*" + c + ".";
        bool found = false;
        each_raw_line(ppd, [&](std::string_view line) { found = found || line.starts_with(p); });
        if (found) {
            // When plain English is the best match, the options keep the texts already parsed.
            if (c == "en") return;
            prefix = p;
            break;
        }
    }
    if (prefix.empty()) return;

    std::map<std::string, std::string, std::less<>> group_names;  // group label → group name
    std::map<std::string, std::string, std::less<>> names;        // option or group → text
    std::map<std::pair<std::string, std::string>, std::string> choices;
    each_raw_line(ppd, [&](std::string_view line) {
        // `ppd` holds the bytes as read from disk, so a line in another encoding is skipped and no
        // invalid text reaches a label.
        if (!quorvant_core::utf8::is_valid(line)) return;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() >= 11 && line.starts_with("*OpenGroup:")) {
            const auto rest = mp::trim(line.substr(11));
            const std::size_t slash = rest.find('/');
            if (slash != std::string_view::npos) {
                // Keyed by label because that is what an option's group holds: "*OpenGroup:
                // Extra/Extra Parts" stores "Extra Parts" with the name "Extra".
                group_names[std::string(mp::trim(rest.substr(slash + 1)))] =
                    std::string(mp::trim(rest.substr(0, slash)));
            }
            return;
        }
        if (!line.starts_with(prefix)) return;
        auto rest = line.substr(prefix.size());
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return;
        // Everything from the first colon on is dropped. "*de.PageSize A4/Blatt A4:" leaves
        // "PageSize A4/Blatt A4", which splits into the keyword PageSize, the target A4 and the
        // text "Blatt A4".
        rest = rest.substr(0, colon);
        const std::size_t space = rest.find(' ');
        if (space == std::string_view::npos) return;
        const auto keyword = rest.substr(0, space);
        const auto spec = rest.substr(space + 1);
        const std::size_t slash = spec.find('/');
        if (slash == std::string_view::npos) return;
        const auto text = mp::trim(spec.substr(slash + 1));
        if (text.empty()) return;
        const auto target = mp::trim(spec.substr(0, slash));
        // A Translation line names an option or a group; any other keyword is itself the option
        // whose choice is being translated.
        if (keyword == "Translation") {
            names[std::string(target)] = std::string(text);
        } else {
            choices[{std::string(keyword), std::string(target)}] = std::string(text);
        }
    });

    for (auto& o : options) {
        if (auto it = names.find(o.key); it != names.end()) o.label = it->second;
        // Two steps: from the group's label to its name, then from the name to the translated
        // text. If either is missing, the group stays as it was.
        if (auto g = group_names.find(o.group); g != group_names.end()) {
            if (auto it = names.find(g->second); it != names.end()) o.group = it->second;
        }
        for (auto& [value, label] : o.choices) {
            if (auto it = choices.find({o.key, value}); it != choices.end()) label = it->second;
        }
    }
}

// Builds the list from the command output alone, one option per line, for use when the PPD could
// not be read. The words serve as both value and label, since this path has no other text for
// them.
std::vector<mp::PrinterOption> options_from_lpoptions(std::string_view text) {
    std::vector<mp::PrinterOption> list;
    for (auto line : mp::lines(text)) {
        if (list.size() >= mp::kMaxOptions) break;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const auto [key, label] = mp::name_label(line.substr(0, colon));
        if (!mp::is_option_word(key) || mp::is_reserved(key)) continue;
        mp::PrinterOption o{std::string(key), std::string(mp::cut_chars(label, mp::kMaxLabelChars)),
                            {}, {}, {}};
        std::string starred;
        for (auto word : mp::words(line.substr(colon + 1))) {
            const bool is_current = word.starts_with('*');
            // The star marks the current value and is not part of it, so it goes before the word
            // is checked and compared.
            if (is_current) word.remove_prefix(1);
            if (!mp::is_option_word(word) || o.choices.size() >= mp::kMaxChoices) continue;
            const bool dup = std::any_of(o.choices.begin(), o.choices.end(),
                                         [&](const auto& c) { return c.first == word; });
            if (dup) continue;
            if (is_current && starred.empty()) starred = std::string(word);
            o.choices.emplace_back(std::string(word), std::string(word));
        }
        // An option needs at least one choice, and the next line relies on it when no star was
        // accepted and the first choice becomes the default.
        if (o.choices.empty()) continue;
        o.default_value = starred.empty() ? o.choices.front().first : starred;
        list.push_back(std::move(o));
    }
    return list;
}

std::vector<mp::PrinterOption> printer_options_via_within(std::string_view name,
                                                          mp::Command command,
                                                          std::string_view language) {
    return printer_options_via_within(name, std::move(command), language, kLpoptionsLimit);
}

// Sources fail one at a time: without the PPD the command's list is used, and without the command
// the PPD's options stand. An empty list comes back when the name is refused or neither source
// yields anything.
std::vector<mp::PrinterOption> printer_options_via_within(std::string_view name,
                                                          mp::Command command,
                                                          std::string_view language,
                                                          std::chrono::milliseconds limit) {
    if (!is_destination_name(name)) return {};
    const auto ppd = read_ppd(ppd_folder() + "/" + std::string(queue_of(name)) + ".ppd");
    std::vector<mp::PrinterOption> options;
    if (ppd) {
        options = mp::parse_ppd(mp::ppd_text(*ppd));
        translate(options, *ppd, language);
    }

    // The command gets the full name, instance included, while the PPD above is looked up by queue
    // only.
    command.arg("-p").arg(std::string(name)).arg("-l");
    // Qualified on purpose: the mp::Command argument would otherwise bring mp::output_within into
    // the lookup as well and make the call ambiguous.
    auto listed = spool::output_within(command, limit);
    if (!listed) return options;
    const std::string text = quorvant_core::utf8::lossy(*listed);
    if (!ppd) return options_from_lpoptions(text);
    for (const auto& [key, value] : mp::parse_lpoptions(text)) {
        auto o = std::find_if(options.begin(), options.end(),
                              [&](const auto& x) { return x.key == key; });
        if (o == options.end()) continue;
        const bool known = std::any_of(o->choices.begin(), o->choices.end(),
                                       [&](const auto& c) { return c.first == value; });
        // A value the PPD does not list is ignored, so the option keeps the default it was parsed
        // with.
        if (known) o->default_value = value;
    }
    return options;
}

}  // namespace quorvant_print::spool
