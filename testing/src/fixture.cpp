/*
 * Turns PDF templates with {{...}} placeholders into bytes whose stream lengths, cross-reference
 * tables and offsets are computed from the text itself. build_pdf first replaces {{len}} through
 * expand_lengths, then runs render twice: the first pass records where object headers land in a
 * Layout, the second prints those positions for {{off:N}}. This holds only while both passes write
 * text of equal length. to_crlf and crlf_to_lf stand apart and rewrite line ends.
 */
#include "quorvant_testkit/fixture.hpp"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <map>
#include <stdexcept>
#include <vector>

namespace quorvant_testkit {
namespace {

// Fills {{len}} first: it depends only on the stream's own bytes.
std::string expand_lengths(std::string_view t) {
    std::string out;
    size_t pos = 0;
    while (true) {
        auto at = t.find("{{len}}", pos);
        if (at == std::string_view::npos) break;
        auto st = t.find("stream", at);
        if (st == std::string_view::npos) throw std::logic_error("{{len}} without stream");
        // The line ends after "stream" and before "endstream" are not data: for
        // "stream\r\nabc\r\nendstream" data moves on two bytes, stop moves back two, and the count
        // is 3. The stop > data tests keep an empty stream at 0 when both keywords share one line
        // end.
        size_t data = st + 6;
        if (data < t.size() && t[data] == '\r') ++data;
        if (data < t.size() && t[data] == '\n') ++data;
        auto end = t.find("endstream", data);
        if (end == std::string_view::npos) throw std::logic_error("{{len}} without endstream");
        size_t stop = end;
        if (stop > data && t[stop - 1] == '\n') --stop;
        if (stop > data && t[stop - 1] == '\r') --stop;
        out.append(t.substr(pos, at - pos));
        out.append(std::to_string(stop - data));
        pos = at + 7;
    }
    out.append(t.substr(pos));
    return out;
}

struct Layout {
    std::map<long, size_t> offsets;  // newest header of each object
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Looks for "N G obj" whose first digit is at i and begins a line (or the file).
bool object_header_at(std::string_view s, size_t i, long& num) {
    // Without this test the tail of a longer number would match too: "12 0 obj" would also
    // register an object 2.
    if (i > 0 && s[i - 1] != '\n' && s[i - 1] != '\r' && s[i - 1] != ' ') return false;
    size_t j = i;
    while (j < s.size() && is_digit(s[j])) ++j;
    if (j == i || j >= s.size() || s[j] != ' ') return false;
    size_t k = j + 1;
    size_t g = k;
    while (k < s.size() && is_digit(s[k])) ++k;
    if (k == g || s.substr(k, 4) != " obj") return false;
    std::from_chars(s.data() + i, s.data() + j, num);
    return true;
}

std::string render(std::string_view t, const Layout& previous, Layout& now) {
    std::string out;
    std::vector<std::pair<long, size_t>> since_xref;
    std::vector<size_t> xrefs;
    long max_obj = -1;
    size_t i = 0;
    while (i < t.size()) {
        // Any "{{" opens a placeholder, so literal data must not contain it. The text written in
        // its place is not scanned for object headers, because i jumps past the closing braces.
        if (t.substr(i, 2) == "{{") {
            auto close = t.find("}}", i);
            if (close == std::string_view::npos) throw std::logic_error("unclosed placeholder");
            auto name = t.substr(i + 2, close - i - 2);
            i = close + 2;
            if (name == "xref") {
                xrefs.push_back(out.size());
                out += "xref\n";
                bool first = xrefs.size() == 1;
                // Only objects seen since the last table are listed, as an incremental update
                // needs; the map puts them in ascending order for the run search below.
                std::map<long, size_t> rows(since_xref.begin(), since_xref.end());
                if (first) rows.emplace(0, 0);
                // One subsection per run of consecutive numbers.
                auto it = rows.begin();
                while (it != rows.end()) {
                    auto run_end = it;
                    long n = it->first;
                    while (std::next(run_end) != rows.end() && std::next(run_end)->first == n + 1) {
                        ++run_end;
                        ++n;
                    }
                    // Numbers 0, 1, 2 and 5 give two runs: "0 3" (2 - 0 + 1) and then "5 1".
                    out += fmt::format("{} {}\n", it->first, n - it->first + 1);
                    for (auto r = it;; ++r) {
                        if (r->first == 0 && first) {
                            out += "0000000000 65535 f\r\n";
                        } else {
                            // A row must take exactly 20 bytes, since PDF readers may seek to it
                            // by number: 10 digits, space, 5 digits, space, letter, and a two-byte
                            // line end.
                            out += fmt::format("{:010} 00000 n\r\n", r->second);
                        }
                        if (r == run_end) break;
                    }
                    it = std::next(run_end);
                }
                since_xref.clear();
            } else if (name == "startxref") {
                if (xrefs.empty()) throw std::logic_error("{{startxref}} before {{xref}}");
                out += std::to_string(xrefs.back());
            } else if (name == "prev") {
                if (xrefs.size() < 2) throw std::logic_error("{{prev}} needs two {{xref}}");
                out += std::to_string(xrefs[xrefs.size() - 2]);
            } else if (name == "size") {
                // max_obj is not reset at a table, so a later section still covers the objects of
                // earlier ones. Its start of -1 makes this 0 when no object came before.
                out += std::to_string(max_obj + 1);
            } else if (name.starts_with("off:")) {
                long n = 0;
                auto digits = name.substr(4);
                std::from_chars(digits.data(), digits.data() + digits.size(), n);
                auto found = previous.offsets.find(n);
                // The first pass finds nothing and writes ten zeros, the second writes the
                // position padded to ten digits. The fixed width keeps everything behind it in
                // place between the passes.
                out += fmt::format("{:010}", found == previous.offsets.end() ? 0 : found->second);
            } else {
                throw std::logic_error("unknown placeholder {{" + std::string(name) + "}}");
            }
            continue;
        }
        long num = 0;
        // Positions come from out.size(), not i, because replaced placeholders shift the output
        // against the template.
        if (is_digit(t[i]) && object_header_at(t, i, num)) {
            // A header inside stream data would be counted too; tests that need such data
            // write it after the last placeholder or escape it.
            now.offsets[num] = out.size();
            since_xref.emplace_back(num, out.size());
            if (num > max_obj) max_obj = num;
        }
        out.push_back(t[i]);
        ++i;
    }
    return out;
}

}  // namespace

std::string build_pdf(std::string_view tmpl) {
    auto t = expand_lengths(tmpl);
    Layout first, second;
    // Only the positions of this pass are kept, which lets {{off:N}} name an object that comes
    // later in the template.
    render(t, Layout{}, first);
    return render(t, first, second);
}

// Existing "\r\n" pairs stay as they are, so a second call changes nothing. Convert a template
// before build_pdf, not its result: the added bytes would shift the offsets already written.
std::string to_crlf(std::string_view bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out.push_back('\r');
        out.push_back(bytes[i]);
    }
    return out;
}

// Drops a '\r' only directly before '\n'; a lone one stays, and "\r\r\n" becomes "\r\n".
std::string crlf_to_lf(std::string_view bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        out.push_back(bytes[i]);
    }
    return out;
}

}  // namespace quorvant_testkit
