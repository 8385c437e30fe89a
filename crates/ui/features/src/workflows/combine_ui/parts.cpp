// Parts and page items of the staged list, range texts from page lists, natural order, ages and
// the folder walk.

#include "quorvant_ui/workflows/combine_ui/parts.hpp"

#include "quorvant_core/utf8.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fmt/format.h>
#include <set>
#include <system_error>
#include <utility>

namespace quorvant_ui::workflows::combine_ui::parts {
namespace {

namespace fs = std::filesystem;

// The next scalar value of `s` from `i` (advanced); invalid bytes read as U+FFFD.
char32_t next_char(std::string_view s, std::size_t& i) {
    // ICU's macro works on signed 32-bit offsets, hence the casts and the cap on the length. The
    // caller must pass `i` below the size. The macro moves past at least one byte even when the
    // sequence is broken, so a loop over the text makes progress, and it reports such a sequence
    // as a negative value.
    UChar32 c = 0;
    auto at = static_cast<std::int32_t>(i);
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(s.size(), INT32_MAX));
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), at, n, c);
    i = static_cast<std::size_t>(at);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The lower-case form of one character as up to three code points (ICU's full mapping from
// U+00C0 on; ASCII letters directly; anything else unchanged).
struct Lowered {
    std::array<char32_t, 4> cps{};
    std::size_t n = 0;
    friend std::strong_ordering operator<=>(const Lowered& a, const Lowered& b) {
        // Just the first `n` slots take part; the zeros behind them are filler. When one form is
        // the beginning of the other, the shorter one sorts first.
        return std::lexicographical_compare_three_way(a.cps.begin(), a.cps.begin() + a.n,
                                                      b.cps.begin(), b.cps.begin() + b.n);
    }
};

Lowered lowered(char32_t c) {
    Lowered out;
    if (c >= U'A' && c <= U'Z') {
        out.cps[0] = c + 32;
        out.n = 1;
        return out;
    }
    // Between 'Z' and U+00C0 no character has a different lower-case form, so the ICU call is
    // spared for them.
    if (c < 0xC0) {
        out.cps[0] = c;
        out.n = 1;
        return out;
    }
    UChar src[2];
    std::int32_t len = 0;
    UBool err = false;
    // A character above U+FFFF takes two UTF-16 units, which is why `src` has room for two.
    U16_APPEND(src, len, 2, static_cast<UChar32>(c), err);
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t m = u_strToLower(dst, 8, src, len, "", &status);
    // Whatever goes wrong, the character stands for itself, so a comparison still has something to
    // work with. A length above 8 would mean that the result did not fit in `dst`.
    if (err || U_FAILURE(status) || m <= 0 || m > 8) {
        out.cps[0] = c;
        out.n = 1;
        return out;
    }
    // U16_NEXT moves `k` by one or two units itself, so the loop has no step of its own.
    for (std::int32_t k = 0; k < m && out.n < out.cps.size();) {
        UChar32 cp = 0;
        U16_NEXT(dst, k, m, cp);
        out.cps[out.n++] = static_cast<char32_t>(cp);
    }
    return out;
}

}  // namespace

// Flattens the parts into one list in which single pages can be moved about; parts_of folds such a
// list back. A part without a page list stays one item. A part whose page list is empty gives no
// item, so it is gone after the round trip.
std::vector<Item> items_of(const std::vector<Part>& parts) {
    std::vector<Item> out;
    for (const Part& p : parts) {
        if (!p.pages) {
            out.emplace_back(WholeItem{p.id});
            continue;
        }
        for (std::size_t k = 0; k < p.pages->size(); ++k) {
            out.emplace_back(PageItem{p.source, p.id, k, (*p.pages)[k]});
        }
    }
    return out;
}

// Rebuilds parts from the item list: neighbouring pages of one source become one part, and a whole
// item is looked up in `old` by its id. Pages that came from different parts of the same source
// merge once they are adjacent.
std::vector<Part> parts_of(const std::vector<Item>& items, const std::vector<Part>& old,
                           const std::function<std::uint64_t()>& fresh_id) {
    std::vector<Part> out;
    std::set<std::uint64_t> used;
    std::vector<const PageItem*> run;
    // Turns the collected run into a part and empties it; an empty run does nothing, so it may be
    // called at any boundary. The pointers in `run` point into `items`, which must not change
    // meanwhile.
    auto close = [&] {
        if (run.empty()) return;
        Part p;
        p.source = run.front()->source;
        std::vector<std::uint64_t> pages;
        pages.reserve(run.size());
        std::optional<std::uint64_t> id;
        for (const PageItem* it : run) {
            pages.push_back(it->page);
            // The part keeps the first id among its pages that no earlier part has taken. If part
            // 7 is split in two by something placed in its middle, the front half stays 7 and the
            // back half gets a fresh id, unless one of its pages brings another free id.
            if (!id && !used.contains(it->id)) id = it->id;
        }
        p.id = id ? *id : fresh_id();
        used.insert(p.id);
        p.pages = std::move(pages);
        out.push_back(std::move(p));
        run.clear();
    };
    for (const Item& item : items) {
        if (const auto* page = std::get_if<PageItem>(&item)) {
            if (!run.empty() && run.back()->source != page->source) close();
            run.push_back(page);
            continue;
        }
        // A whole item ends the run before it is looked up, so pages on either side of it stay
        // apart even when its id is not in `old` and it is dropped.
        close();
        const std::uint64_t id = std::get<WholeItem>(item).id;
        auto found = std::find_if(old.begin(), old.end(), [&](const Part& p) { return p.id == id; });
        if (found == old.end()) continue;
        out.push_back(*found);
        used.insert(id);
    }
    // The last run has no item after it to end it.
    close();
    return out;
}

// Writes zero-based pages as one-based text that keeps their order: 0, 1, 2, 5 gives "1-3, 6" and
// 4, 3, 2 gives "5-3". A run has one direction, so 0, 1, 0 gives "1-2, 1". The checks against 0
// and UINT64_MAX keep a wrapped sum from passing for a neighbour.
std::string range_of(const std::vector<std::uint64_t>& pages) {
    std::string out;
    std::size_t i = 0;
    while (i < pages.size()) {
        // A run goes on while each page is one above (or one below) the page before it.
        std::size_t j = i;
        if (j + 1 < pages.size() && pages[j] != UINT64_MAX && pages[j + 1] == pages[j] + 1) {
            while (j + 1 < pages.size() && pages[j] != UINT64_MAX && pages[j + 1] == pages[j] + 1) ++j;
        } else if (j + 1 < pages.size() && pages[j] != 0 && pages[j + 1] + 1 == pages[j]) {
            while (j + 1 < pages.size() && pages[j] != 0 && pages[j + 1] + 1 == pages[j]) ++j;
        }
        if (!out.empty()) out += ", ";
        out += std::to_string(pages[i] + 1);
        if (j > i) out += "-" + std::to_string(pages[j] + 1);
        i = j + 1;
    }
    return out;
}

// Gives an empty text when the list is the whole file in its own order. The length alone is not
// enough: pages 1, 0 of a two-page file are as many as the file has, yet must read "2-1".
std::string range_of(const std::vector<std::uint64_t>& pages, std::uint64_t page_count) {
    if (pages.size() == page_count) {
        bool every = true;
        for (std::size_t k = 0; k < pages.size() && every; ++k) every = pages[k] == k;
        if (every) return {};
    }
    return range_of(pages);
}

// Walks both texts together, digit runs by value and other characters by their lower-case form.
// Equal does not mean identical: "File 07" and "file 7" compare equal. A text that ends first
// sorts first.
std::strong_ordering natural(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    for (;;) {
        if (i >= a.size() || j >= b.size()) {
            if (i >= a.size() && j >= b.size()) return std::strong_ordering::equal;
            return i >= a.size() ? std::strong_ordering::less : std::strong_ordering::greater;
        }
        if (is_digit(a[i]) && is_digit(b[j])) {
            // Digit runs by value, as strings: no number is too long to compare.
            std::size_t ie = i, je = j;
            while (ie < a.size() && is_digit(a[ie])) ++ie;
            while (je < b.size() && is_digit(b[je])) ++je;
            std::string_view x = a.substr(i, ie - i), y = b.substr(j, je - j);
            while (!x.empty() && x.front() == '0') x.remove_prefix(1);
            while (!y.empty() && y.front() == '0') y.remove_prefix(1);
            // With the leading zeros gone, more digits means a larger number, so "9" comes before
            // "10". Runs of equal length can be compared as plain text. A run of zeros is empty
            // here and sorts below the others.
            if (x.size() != y.size()) {
                return x.size() < y.size() ? std::strong_ordering::less
                                           : std::strong_ordering::greater;
            }
            if (const int c = x.compare(y); c != 0) {
                return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
            }
            i = ie;
            j = je;
            continue;
        }
        const char32_t ca = next_char(a, i), cb = next_char(b, j);
        if (ca == cb) continue;
        if (const auto c = lowered(ca) <=> lowered(cb); c != 0) return c;
    }
}

// Takes the extension without its dot. Just the argument is folded to lower case, so new entries
// in the table must be lower case, and the array size must grow with them.
bool combinable(std::string_view extension) {
    static constexpr std::array<std::string_view, 13> kAccepted{
        "pdf", "png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "jp2", "j2k", "jpx", "txt", "text"};
    return std::any_of(kAccepted.begin(), kAccepted.end(), [&](std::string_view e) {
        return e.size() == extension.size() &&
               std::equal(e.begin(), e.end(), extension.begin(), [](char x, char y) {
                   return x == (y >= 'A' && y <= 'Z' ? static_cast<char>(y + 32) : y);
               });
    });
}

FolderFiles combinable_in(const fs::path& folder, bool recursive) {
    FolderFiles out;
    // Folders still to be listed, with their depth; the chosen folder is 0. An explicit stack
    // keeps deep trees off the call stack.
    std::vector<std::pair<fs::path, unsigned>> stack{{folder, 0}};
    while (!stack.empty() && !out.truncated) {
        auto [dir, depth] = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec) continue;  // a folder that cannot be listed is skipped
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            const fs::directory_entry& entry = *it;
            std::error_code tec;
            // The entry's own type, not that of a link's target: a link to a folder is not a
            // directory here and is never walked into, so links cannot make the walk go round in
            // circles.
            const fs::file_status type = entry.symlink_status(tec);
            if (tec) continue;
            const std::string name = entry.path().filename().native();
            if (fs::is_directory(type)) {
                if (recursive && !name.starts_with('.') && depth < kMaxFolderDepth) {
                    stack.emplace_back(entry.path(), depth + 1);
                }
                continue;
            }
            const std::size_t dot = name.rfind('.');
            // A name whose last dot comes first, such as ".pdf", is a hidden file without an
            // extension.
            if (dot == std::string::npos || dot == 0) continue;
            if (!combinable(std::string_view(name).substr(dot + 1))) continue;
            // Through links: only regular files (a FIFO or device would block or never end).
            std::error_code sec;
            const fs::file_status kept = fs::status(entry.path(), sec);
            if (sec || !fs::is_regular_file(kept)) continue;
            // Checked when one more file turns up, so a folder with exactly the maximum is not
            // marked as truncated. What is kept then depends on the order of listing, since
            // sorting comes later.
            if (out.paths.size() >= kMaxFolderFiles) {
                out.truncated = true;
                break;
            }
            out.paths.push_back(entry.path());
        }
    }
    // Sorted by the path as it reads; the paths keep their own bytes.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(out.paths.size());
    for (std::size_t k = 0; k < out.paths.size(); ++k) {
        keys.emplace_back(quorvant_core::utf8::lossy(out.paths[k].native()), k);
    }
    // Stable because natural finds some different names equal; those stay in the order in which
    // they were found.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& x, const auto& y) {
        return natural(x.first, y.first) < 0;
    });
    std::vector<fs::path> sorted;
    sorted.reserve(keys.size());
    // Each index occurs once in `keys`, so no path is moved from twice.
    for (const auto& [text, k] : keys) sorted.push_back(std::move(out.paths[k]));
    out.paths = std::move(sorted);
    return out;
}

}  // namespace quorvant_ui::workflows::combine_ui::parts
