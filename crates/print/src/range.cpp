/*
 * Turns page text such as "1-3,7", or a ready list of indices, into the ordered zero-based page
 * indices to print. select_pages cuts the text into pieces, resolves the ends through page_of,
 * where labels win over numbers, collects runs under one shared budget and expands them last.
 * select_listed only checks bounds. Both finish in filtered, which applies the subset before the
 * reversal, and both report an empty outcome as an error, so a successful list holds at least one
 * page.
 */
#include "quorvant_print/range.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace quorvant_print::range {

namespace {

using Res = quorvant_core::Result<std::uint64_t, PrintError>;

const std::uint8_t* bytes(std::string_view s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// The position of the first label equal to `token`, if any.
std::optional<std::uint64_t> label_of(std::string_view token, std::span<const std::string> labels) {
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == token) return i;
    return std::nullopt;
}

bool contains_dash(std::string_view s) { return s.find('-') != std::string_view::npos; }

// Appends start … end, both included, counting down when start > end.
void append_run(Pages& out, std::uint64_t start, std::uint64_t end) {
    if (start <= end) {
        for (std::uint64_t p = start;; ++p) {
            out.push_back(p);
            if (p == end) break;
        }
    } else {
        // The end is tested after the push, not in the loop header: with an unsigned index, a `p
        // >= 0` test would hold forever. A run from 2 to 0 gives 2, 1, 0.
        for (std::uint64_t p = start;; --p) {
            out.push_back(p);
            if (p == end) break;
        }
    }
}

// Both ends count, whatever the direction: 1 to 4 and 4 to 1 are four entries each, exactly what
// append_run appends.
std::uint64_t run_length(std::uint64_t a, std::uint64_t b) {
    return (a <= b ? b - a : a - b) + 1;  // indices are below the page count: no overflow
}

Pages filtered(Pages pages, Subset subset, bool reverse) {
    if (subset != Subset::All) {
        // Indices start at 0 and page numbers at 1, so odd pages have even indices: of 0, 1, 2, 3,
        // Odd keeps 0 and 2, which are pages 1 and 3. The place in the list plays no part.
        const std::uint64_t keep = subset == Subset::Odd ? 0 : 1;
        std::erase_if(pages, [keep](std::uint64_t p) { return (p & 1) != keep; });
    }
    if (reverse) std::reverse(pages.begin(), pages.end());
    return pages;
}

}  // namespace

// Strips Unicode white space by whole UTF-8 characters: a no-break space is the two bytes C2 A0
// and goes as one. The result is a view into `s`, valid only as long as its buffer.
std::string_view trim(std::string_view s) {
    const auto* p = bytes(s);
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(s.size(), INT32_MAX));
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(p, next, length, c);
        // U8_NEXT yields a negative value for ill-formed bytes; they count as text and end the
        // trimming.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        // Back to the lead byte of the last character, then read it forwards: it must end
        // exactly at `end` to count.
        std::int32_t prev = end - 1;
        while (prev > begin && end - prev < 4 && (p[prev] & 0xC0) == 0x80) --prev;
        std::int32_t next = prev;
        UChar32 c = 0;
        U8_NEXT(p, next, length, c);
        if (next != end || c < 0 || !u_isUWhiteSpace(c)) break;
        end = prev;
    }
    return s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// Resolves one end of a range to an index. Labels come first: with labels "i", "ii", "1", the
// token "1" gives index 2, while "+1" matches no label and gives index 0, the first page.
Res page_of(std::string_view token, std::uint64_t count, std::span<const std::string> labels) {
    const std::string_view t = trim(token);
    if (auto at = label_of(t, labels)) return *at;
    const std::string_view digits = t.starts_with('+') ? t.substr(1) : t;
    if (digits.empty()) return std::unexpected(PrintError::not_a_page(std::string(t)));
    std::uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::unexpected(PrintError::not_a_page(std::string(t)));
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Checked before the multiplication: v * 10 + d fits exactly when v is at most (UINT64_MAX
        // - d) / 10, so the value never wraps into a valid page number.
        if (v > (UINT64_MAX - d) / 10) return std::unexpected(PrintError::not_a_page(std::string(t)));
        v = v * 10 + d;
    }
    if (v == 0 || v > count) return std::unexpected(PrintError::out_of_range(v, count));
    return v - 1;
}

quorvant_core::Result<Pages, PrintError> select_pages(std::uint64_t count,
                                                      std::optional<std::string_view> text,
                                                      std::span<const std::string> labels,
                                                      Subset subset, bool reverse) {
    const std::string_view whole = text ? trim(*text) : std::string_view{};
    Pages pages;
    if (whole.empty()) {
        if (count == 0) return std::unexpected(PrintError::no_pages());
        // Every page: the filter and reversal below still apply. The budget is not charged: the
        // list is as long as the document.
        pages.reserve(static_cast<std::size_t>(count));
        for (std::uint64_t p = 0; p < count; ++p) pages.push_back(p);
    } else {
        const bool dashed_labels = std::any_of(labels.begin(), labels.end(),
                                               [](const std::string& l) { return contains_dash(l); });
        // Every piece is read and charged against the budget first, and only then expanded:
        // a text that passes the budget costs one entry per piece, never the pages it names.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
        std::uint64_t budget = kPageBudget;
        // Charges a run and records it. Comparing before subtracting keeps the unsigned budget
        // from wrapping, and the error carries the piece that went over.
        auto add = [&](std::string_view piece, std::uint64_t a, std::uint64_t b)
            -> quorvant_core::Result<void, PrintError> {
            const std::uint64_t n = run_length(a, b);
            if (n > budget) return std::unexpected(PrintError::not_a_page(std::string(piece)));
            budget -= n;
            runs.emplace_back(a, b);
            return {};
        };
        std::size_t start = 0;
        // `start` may equal the size after a trailing separator; the piece is then empty and
        // skipped. The last cut sets start to size + 1, which ends the loop.
        while (start <= whole.size()) {
            std::size_t cut = whole.find_first_of(",;", start);
            if (cut == std::string_view::npos) cut = whole.size();
            const std::string_view piece = trim(whole.substr(start, cut - start));
            start = cut + 1;
            if (piece.empty()) continue;

            // The whole piece is tried as a label before any "-" is read as a range, so a label
            // "A-1" names one page.
            if (auto at = label_of(piece, labels)) {
                QV_TRY(add(piece, *at, *at));
                continue;
            }
            // A range whose end is a label with a "-" of its own ("A-1-A-3"): each "-" is
            // tried in turn, and only where one side names such a label.
            bool done = false;
            if (dashed_labels && contains_dash(piece)) {
                for (std::size_t dash = piece.find('-'); dash != std::string_view::npos;
                     dash = piece.find('-', dash + 1)) {
                    const std::string_view left = trim(piece.substr(0, dash));
                    const std::string_view right = trim(piece.substr(dash + 1));
                    const bool named = std::any_of(labels.begin(), labels.end(),
                                                   [&](const std::string& l) {
                                                       return contains_dash(l) &&
                                                              (l == left || l == right);
                                                   });
                    // For "A-1-A-3" the first dash gives "A" and "1-A-3", neither a label, and is
                    // passed over; the second gives "A-1" and "A-3". With those labels at 0 and 2
                    // the run is 0 to 2.
                    if (!named) continue;
                    std::optional<std::uint64_t> a, b;
                    if (left.empty()) {
                        a = 0;
                    } else if (auto r = page_of(left, count, labels)) {
                        a = *r;
                    }
                    if (right.empty()) {
                        if (count > 0) b = count - 1;
                    } else if (auto r = page_of(right, count, labels)) {
                        b = *r;
                    }
                    // An end that does not resolve is no error here: the next dash is tried, and
                    // if none works the plain split below reports the failure.
                    if (!a || !b) continue;
                    QV_TRY(add(piece, *a, *b));
                    done = true;
                    break;
                }
            }
            if (done) continue;

            const std::size_t dash = piece.find('-');
            if (dash == std::string_view::npos) {
                const std::uint64_t p = QV_TRY(page_of(piece, count, labels));
                QV_TRY(add(piece, p, p));
                continue;
            }
            const std::string_view left = trim(piece.substr(0, dash));
            const std::string_view right = trim(piece.substr(dash + 1));
            // An open end reaches the document's edge: with 10 pages "-4" is 0 to 3, "8-" is 7 to
            // 9 and "-" is everything.
            const std::uint64_t a = left.empty() ? 0 : QV_TRY(page_of(left, count, labels));
            // Must come before `count - 1`, which would wrap to the largest index for a document
            // with no pages.
            if (right.empty() && count == 0) return std::unexpected(PrintError::no_pages());
            const std::uint64_t b = right.empty() ? count - 1 : QV_TRY(page_of(right, count, labels));
            QV_TRY(add(piece, a, b));
        }
        pages.reserve(static_cast<std::size_t>(kPageBudget - budget));
        for (const auto& [a, b] : runs) append_run(pages, a, b);
    }
    pages = filtered(std::move(pages), subset, reverse);
    if (pages.empty()) return std::unexpected(PrintError::no_pages());
    return pages;
}

// One index past the end fails the whole list. Order and duplicates are kept.
quorvant_core::Result<Pages, PrintError> select_listed(std::uint64_t count,
                                                       std::span<const std::uint64_t> indices,
                                                       Subset subset, bool reverse) {
    for (std::uint64_t i : indices) {
        if (i >= count) {
            // Errors speak in page numbers, one above the index; the largest index stays as it is
            // because adding 1 would wrap to 0.
            const std::uint64_t n = i == UINT64_MAX ? UINT64_MAX : i + 1;
            return std::unexpected(PrintError::out_of_range(n, count));
        }
    }
    Pages pages = filtered(Pages(indices.begin(), indices.end()), subset, reverse);
    if (pages.empty()) return std::unexpected(PrintError::no_pages());
    return pages;
}

}  // namespace quorvant_print::range
