/*
 * Reads, writes and adjusts the PageLabels number tree of a PDF, where each range gives its pages
 * a prefix, a style and a running number. Stored trees pass through a bounded reader and come back
 * as a list sorted by start with unique starts. The editing functions take such a list, build a
 * new one in ascending order, merge what merely continues, and hand it to one writer that checks
 * it and replaces the whole tree. Pages are counted from zero, and inserted pages must already be
 * in the page tree when their labels are adjusted.
 */
#include "quorvant_organize/labels.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/page_labels.hpp"
#include "quorvant_organize/pages.hpp"
#include "node.hpp"

namespace quorvant_organize::labels {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::ObjectPtr;
using Doc = quorvant_cos::document::Document;

namespace {

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kI64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
constexpr std::size_t kMaxRawPrefix = 2050;
constexpr std::size_t kPrefixBudget = 4u << 20;
// The root is read at depth 0, so nodes down to depth 32 are accepted.
constexpr std::size_t kMaxDepth = 32;
constexpr std::size_t kMaxChain = 32;

OrganizeError failure(std::string_view reason) {
    return OrganizeError::message_of("Page labels could not be processed: " + std::string(reason));
}

const char* const kLabelTooLong = "a label exceeds 1024 UTF-8 bytes";
const char* const kPrefixTooLong = "a prefix exceeds 1024 UTF-8 bytes";
const char* const kTooMany = "the number tree has too many entries";
const char* const kTooDeep = "the number tree is too deep";
const char* const kOverflows = "a page number overflows";

std::string decimal(std::uint64_t n) {
    // The largest 64-bit value has 20 digits, so to_chars cannot run out of room here. It writes
    // no terminator, which is why the string is built from the two pointers.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    (void)ec;
    return std::string(buf, end);
}

std::size_t digit_count(std::uint64_t n) {
    std::size_t count = 1;
    while (n >= 10) {
        n /= 10;
        ++count;
    }
    return count;
}

// The length of the roman numeral of n: a letter per thousand, then each digit's own length.
std::uint64_t roman_length(std::uint64_t n) {
    // Indexed by a decimal digit, whichever place it stands in. For 1994 the sum is 1 + 2 + 2 + 2
    // = 7, the length of MCMXCIV.
    static constexpr std::uint64_t kDigit[10] = {0, 1, 2, 3, 2, 1, 2, 3, 4, 2};
    return n / 1000 + kDigit[(n / 100) % 10] + kDigit[(n / 10) % 10] + kDigit[n % 10];
}

// Length does not grow steadily with the number (VIII is longer than X), so both ends cannot
// simply be compared. The partial thousands at each end are walked, at most 2000 numbers, and
// whole thousands between them are settled by arithmetic. For 950 to 3005 the ends give at most 10
// letters, while the whole block 2000 to 2999 gives 2 + 12 = 14, from 2888.
std::uint64_t longest_roman(std::uint64_t low, std::uint64_t high) {
    std::uint64_t best = 0;
    const auto walk = [&](std::uint64_t a, std::uint64_t b) {
        for (std::uint64_t n = a; n <= b; ++n) best = std::max(best, roman_length(n));
    };
    const std::uint64_t low_block = low / 1000;
    const std::uint64_t high_block = high / 1000;
    if (low_block == high_block) {
        walk(low, high);
        return best;
    }
    walk(low, low_block * 1000 + 999);
    walk(high_block * 1000, high);
    // 888 has the longest numeral below 1000: twelve letters after the thousands.
    if (high_block - low_block >= 2) best = std::max(best, (high_block - 1) + 12);
    return best;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// A finite real without fraction as a signed 64-bit integer, saturating; none otherwise.
std::optional<std::int64_t> whole(const Object& value) {
    if (auto i = std::get_if<std::int64_t>(&value.value)) return *i;
    const auto* d = std::get_if<double>(&value.value);
    if (!d || !std::isfinite(*d) || std::trunc(*d) != *d) return std::nullopt;
    // As a double this constant rounds up to 2^63, one past the largest signed value. Casting that
    // or anything above it would be undefined, so the limit is returned before the cast.
    if (*d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (*d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(*d);
}

std::optional<LabelStyle> style_of(std::string_view name) {
    if (name == "D") return LabelStyle::Decimal;
    if (name == "R") return LabelStyle::UpperRoman;
    if (name == "r") return LabelStyle::LowerRoman;
    if (name == "A") return LabelStyle::UpperLetters;
    if (name == "a") return LabelStyle::LowerLetters;
    return std::nullopt;
}

// Inverse of style_of. Null for None tells the writer to leave the S key out.
const char* name_of(LabelStyle style) {
    switch (style) {
    case LabelStyle::Decimal: return "D";
    case LabelStyle::UpperRoman: return "R";
    case LabelStyle::LowerRoman: return "r";
    case LabelStyle::UpperLetters: return "A";
    case LabelStyle::LowerLetters: return "a";
    case LabelStyle::None: return nullptr;
    }
    return nullptr;
}

// The tree reader: one read of one document's PageLabels, bounded by its budgets.
class Reader {
public:
    explicit Reader(const Doc& doc) : doc_(doc) {}

    // Depth-first read of one tree node: its own Nums entries first, then its Kids. The order
    // matters because checked_ranges lets the entry read last win. Anything that does not resolve
    // to a dictionary adds no ranges and is no error.
    Result<void> node(const Object& value, std::size_t depth) {
        if (units_ == 0) return std::unexpected(failure(kTooMany));
        --units_;
        if (depth > kMaxDepth) return std::unexpected(failure(kTooDeep));
        if (auto ref = value.as_ref()) {
            // References stay in the set for the whole read, so a node shared by two parents is
            // refused just like a true cycle.
            if (!visited_.insert(*ref).second)
                return std::unexpected(
                    failure("the number tree repeats a node or contains a cycle"));
        }
        auto resolved = chain(value);
        if (!resolved) return std::unexpected(resolved.error());
        const Dict* d = node::dict_of(**resolved);
        if (!d) return {};

        if (const Object* nums = d->get("Nums")) {
            auto list = chain(*nums);
            if (!list) return std::unexpected(list.error());
            if (const Array* items = (*list)->as_array()) {
                // Pairs are paid for before they are read, so an oversized array fails at once. An
                // array of 5 items costs 3 units although only its 2 complete pairs are read.
                if (auto paid = spend((items->size() + 1) / 2); !paid) return paid;
                for (std::size_t i = 0; i + 1 < items->size(); i += 2) {
                    auto key = whole((*items)[i]);
                    // A pair whose key is not a whole number of zero or more is skipped, and the
                    // rest of the array is still read.
                    if (!key || *key < 0) continue;
                    if (auto read = label(static_cast<std::uint64_t>(*key), (*items)[i + 1]);
                        !read)
                        return read;
                }
            }
        }
        if (const Object* kids = d->get("Kids")) {
            auto list = chain(*kids);
            if (!list) return std::unexpected(list.error());
            if (const Array* items = (*list)->as_array()) {
                // Paying for the list comes on top of the unit that each kid takes when node()
                // enters it.
                if (auto paid = spend(items->size()); !paid) return paid;
                if (!items->empty() && depth == kMaxDepth)
                    return std::unexpected(failure(kTooDeep));
                // The list is held by `list` while its kids are read.
                for (const Object& kid : *items)
                    if (auto read = node(kid, depth + 1); !read) return read;
            }
        }
        return {};
    }

    // Moves the ranges out in reading order, neither sorted nor free of duplicates, so it is
    // called once, after node() has succeeded.
    std::vector<LabelRange> take() { return std::move(out_); }

private:
    // Follows a chain of references to the object at its end.
    Result<ObjectPtr> chain(const Object& value) const {
        // A direct value is copied into a shared object so that callers hold the result the same
        // way in both cases, and it stays alive while they use pointers into it.
        if (!value.as_ref()) return std::make_shared<const Object>(value);
        std::set<ObjRef> seen;
        ObjectPtr current;
        const Object* at = &value;
        while (auto ref = at->as_ref()) {
            // Up to 32 references are followed. The set catches a loop such as 5 to 7 to 5 on its
            // third step, and the size test ends long chains without one.
            if (seen.size() >= kMaxChain || !seen.insert(*ref).second)
                return std::unexpected(
                    failure("a number tree reference is cyclic or too deeply nested"));
            current = doc_.get(ref->num);
            at = current.get();
        }
        return current;
    }

    Result<void> spend(std::size_t units) {
        if (units_ < units) return std::unexpected(failure(kTooMany));
        units_ -= units;
        return {};
    }

    // Turns one entry into a LabelRange. A value that is not a dictionary is passed over, while
    // broken references and exceeded limits fail the whole read.
    Result<void> label(std::uint64_t start, const Object& value) {
        auto resolved = chain(value);
        if (!resolved) return std::unexpected(resolved.error());
        const Dict* d = node::dict_of(**resolved);
        if (!d) return {};
        LabelRange range;
        range.start = start;
        if (const Object* p = d->get("P")) {
            auto text = chain(*p);
            if (!text) return std::unexpected(text.error());
            if (const auto* s = (*text)->as_string()) {
                // The raw size is tested before decoding, the decoded size after it, since the two
                // can differ.
                if (s->bytes.size() > kMaxRawPrefix)
                    return std::unexpected(failure("a raw prefix exceeds 2050 bytes"));
                range.prefix = s->to_text();
                if (range.prefix.size() > kMaxLabelBytes)
                    return std::unexpected(failure("a decoded prefix exceeds 1024 UTF-8 bytes"));
                if (prefix_bytes_ < range.prefix.size())
                    return std::unexpected(failure("decoded prefixes exceed 4 MiB in total"));
                // The budget is charged per entry, so many entries pointing at one label
                // dictionary pay for its prefix each time.
                prefix_bytes_ -= range.prefix.size();
            }
        }
        const auto s = d->name("S");
        // An absent or unknown style name means no number is shown, just the prefix.
        range.style = s ? style_of(*s).value_or(LabelStyle::None) : LabelStyle::None;
        std::uint64_t first = 1;
        if (const Object* st = d->get("St")) {
            // A missing, fractional, zero or negative St leaves the count starting at 1.
            if (auto n = whole(*st); n && *n >= 2) first = static_cast<std::uint64_t>(*n);
        }
        if (first > kU32Max) {
            // Without a style the number is not printed, so a huge value is clamped; with one,
            // clamping would alter visible labels, so the read fails.
            if (range.style != LabelStyle::None)
                return std::unexpected(
                    failure("a first number exceeds the supported integer range"));
            first = kU32Max;
        }
        range.first = static_cast<std::uint32_t>(first);
        out_.push_back(std::move(range));
        return {};
    }

    const Doc& doc_;
    std::size_t units_ = kMaxTreeUnits;
    std::size_t prefix_bytes_ = kPrefixBudget;
    std::set<ObjRef> visited_;
    std::vector<LabelRange> out_;
};

// Leaves out every range that only continues the one kept before it.
std::vector<LabelRange> without_continuations(std::vector<LabelRange> list) {
    std::vector<LabelRange> merged;
    for (LabelRange& r : list) {
        if (!merged.empty()) {
            const LabelRange& kept = merged.back();
            const std::uint64_t gap = r.start - kept.start;
            if (kept.style == r.style && kept.prefix == r.prefix && gap <= kU32Max &&
                kept.first + gap <= kU32Max && kept.first + gap == r.first)
                continue;
        }
        merged.push_back(std::move(r));
    }
    return merged;
}

}  // namespace

// Builds the number part of a label without its prefix. max_bytes is the room the caller has left,
// capped at kMaxLabelBytes. Style None gives empty text, and the upper-case styles share the code
// of the lower-case ones until the final step.
Result<std::string> format_checked(LabelStyle style, std::uint32_t n, std::size_t max_bytes) {
    const std::size_t limit = std::min(max_bytes, kMaxLabelBytes);
    std::string text;
    switch (style) {
    case LabelStyle::Decimal: text = decimal(n); break;
    case LabelStyle::UpperRoman:
    case LabelStyle::LowerRoman: {
        auto numeral = quorvant_cos::page_labels::roman(n, limit);
        if (!numeral) return std::unexpected(failure(kLabelTooLong));
        text = std::move(*numeral);
        break;
    }
    case LabelStyle::UpperLetters:
    case LabelStyle::LowerLetters: {
        const std::uint32_t k = n == 0 ? 0 : n - 1;
        // Tested before the text is built, because the largest 32-bit number would need about 165
        // million letters.
        if (k / 26 >= max_bytes) return std::unexpected(failure(kLabelTooLong));
        // Letters repeat rather than combine: 28 gives k = 27, hence 27 / 26 + 1 = 2 copies of the
        // letter at index 1, "bb". Zero is treated like 1 and gives "a".
        text.assign(k / 26 + 1, static_cast<char>('a' + k % 26));
        break;
    }
    case LabelStyle::None: break;
    }
    if (text.size() > limit) return std::unexpected(failure(kLabelTooLong));
    if (style == LabelStyle::UpperRoman || style == LabelStyle::UpperLetters)
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Cannot fail: a number too long in its style is shown in decimal, as with 26625 in letters, which
// would need 1025 of them.
std::string format(LabelStyle style, std::uint32_t n) {
    auto text = format_checked(style, n, kMaxLabelBytes);
    return text ? std::move(*text) : decimal(n);
}

// The number shown on a page: with start 10 and first 5, page 12 gets 7. Nothing here checks where
// the next range begins, so the caller must pick the range in force. Style None returns first
// unchanged.
Result<std::uint32_t> LabelRange::number(std::uint64_t page) const {
    if (style == LabelStyle::None) return first;
    // Keeps the unsigned subtraction from wrapping and the sum below well within 64 bits.
    if (page < start || page - start > kU32Max)
        return std::unexpected(failure("a page number is too large"));
    const std::uint64_t n = first + (page - start);
    if (n > kU32Max) return std::unexpected(failure(kOverflows));
    return static_cast<std::uint32_t>(n);
}

// Proves that every label on an existing page fits its limits without formatting them all. Ranges
// must be sorted, since each one ends just before the next start. Starts past the last page and
// ranges without a style are skipped.
Result<void> check_spans(std::span<const LabelRange> ranges, std::uint64_t page_count) {
    if (page_count == 0 || ranges.empty()) return {};
    const std::uint64_t last_page = page_count - 1;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const LabelRange& r = ranges[i];
        if (r.start > last_page || r.style == LabelStyle::None) continue;
        std::uint64_t end = last_page;
        if (i + 1 < ranges.size()) {
            const std::uint64_t next = ranges[i + 1].start;
            const std::uint64_t before = next == 0 ? 0 : next - 1;
            end = std::min(end, before);
        }
        if (r.prefix.size() > kMaxLabelBytes) return std::unexpected(failure(kPrefixTooLong));
        // With start 10, first 5 and the next range at 20, the last number is 5 + 9 = 14.
        const std::uint64_t last = end < r.start ? r.first : saturating_add(r.first, end - r.start);
        // Clamped so that the length can be judged even when the count overflows; the overflow
        // itself is reported further down.
        const std::uint64_t largest = std::min(last, kU32Max);
        std::uint64_t longest = 0;
        switch (r.style) {
        case LabelStyle::Decimal: longest = digit_count(largest); break;
        case LabelStyle::UpperLetters:
        case LabelStyle::LowerLetters: longest = (largest == 0 ? 0 : largest - 1) / 26 + 1; break;
        case LabelStyle::UpperRoman:
        // Decimal and letter labels are longest at the largest number, but roman ones are not, so
        // the whole interval is searched.
        case LabelStyle::LowerRoman: longest = longest_roman(r.first, largest); break;
        case LabelStyle::None: break;
        }
        if (r.prefix.size() + longest > kMaxLabelBytes)
            return std::unexpected(failure(kLabelTooLong));
        if (last > kU32Max) return std::unexpected(failure(kOverflows));
    }
    return {};
}

// Reads the stored ranges, sorted and with unique starts. A document without a root or a
// PageLabels entry gives an empty list, not an error.
Result<std::vector<LabelRange>> checked_ranges(const Doc& doc) {
    auto root = doc.root();
    if (!root) return std::vector<LabelRange>{};
    // Must outlive the read, because the tree pointer points into this object.
    ObjectPtr catalog = doc.get(root->num);
    const Dict* cat = node::dict_of(*catalog);
    const Object* tree = cat ? cat->get("PageLabels") : nullptr;
    if (!tree) return std::vector<LabelRange>{};

    Reader reader(doc);
    if (auto read = reader.node(*tree, 0); !read) return std::unexpected(read.error());
    auto list = reader.take();
    // Stability keeps entries with equal starts in reading order, which the loop below relies on.
    std::stable_sort(list.begin(), list.end(),
                     [](const LabelRange& a, const LabelRange& b) { return a.start < b.start; });
    // Of the entries sharing a start, the one read last stands.
    std::vector<LabelRange> out;
    out.reserve(list.size());
    for (auto& range : list) {
        if (!out.empty() && out.back().start == range.start) {
            out.back() = std::move(range);
        } else {
            out.push_back(std::move(range));
        }
    }
    return out;
}

// Replaces the whole tree with a single leaf, or removes the entry when the list is empty. Input
// may be unsorted, but duplicate starts are refused. All checks come before the first new object
// is added.
Result<void> set_page_label_ranges(Doc& doc, const std::vector<LabelRange>& ranges) {
    if (auto tree = pages::pages_root(doc); !tree) return std::unexpected(tree.error());
    auto root = doc.root();
    if (!root) return std::unexpected(OrganizeError::no_page_tree());
    if (ranges.empty()) {
        auto stored =
            doc.update_dict(root->num, root->generation, [](Dict& d) { d.remove("PageLabels"); });
        if (!stored) return std::unexpected(OrganizeError::no_page_tree());
        return {};
    }
    // Reading the leaf back costs one unit for the node and one per entry, so a list of exactly
    // kMaxTreeUnits could not be read again.
    if (ranges.size() >= kMaxTreeUnits) return std::unexpected(failure(kTooMany));
    for (const LabelRange& r : ranges) {
        if (r.first == 0 || r.start > kI64Max)
            return std::unexpected(failure(
                "range starts and first numbers must be valid positive PDF integers"));
        if (r.prefix.size() > kMaxLabelBytes) return std::unexpected(failure(kPrefixTooLong));
        // Formats the first label of every range, including those past the last page, which
        // check_spans skips.
        if (auto text = format_checked(r.style, r.first, kMaxLabelBytes - r.prefix.size());
            !text)
            return std::unexpected(text.error());
    }
    std::vector<LabelRange> sorted = ranges;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const LabelRange& a, const LabelRange& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].start == sorted[i - 1].start)
            return std::unexpected(failure("range start pages must be unique"));
    auto count = pages::page_count(doc);
    if (!count) return std::unexpected(count.error());
    if (auto spans = check_spans(sorted, *count); !spans) return spans;

    Array nums;
    nums.reserve(sorted.size() * 2);
    for (const LabelRange& r : sorted) {
        Dict label;
        if (const char* name = name_of(r.style)) label.set("S", Object::name(name));
        if (!r.prefix.empty())
            label.set("P", Object(quorvant_cos::PdfString::text(r.prefix)));
        // Left out for 1, which is what the reader assumes when St is missing.
        if (r.first != 1) label.set("St", Object::integer(r.first));
        nums.push_back(Object::integer(static_cast<std::int64_t>(r.start)));
        nums.push_back(Object(doc.add(Object(std::move(label)))));
    }
    Dict leaf;
    leaf.set("Nums", Object(std::move(nums)));
    const ObjRef tree = doc.add(Object(std::move(leaf)));
    auto stored = doc.update_dict(root->num, root->generation,
                                  [&](Dict& d) { d.set("PageLabels", Object(tree)); });
    if (!stored) return std::unexpected(OrganizeError::no_page_tree());
    return {};
}

// Relabels pages from through to, both included, and leaves other labels as they were. If one
// decimal range counts from 1 at page 0, giving pages 2 to 4 a new style adds a range at 2 and
// another at 5 that resumes with number 6.
Result<void> number_pages(Doc& doc, std::uint64_t from, std::uint64_t to, LabelStyle style,
                          const std::string& prefix, std::uint32_t first) {
    if (prefix.size() > kMaxLabelBytes) return std::unexpected(failure(kPrefixTooLong));
    auto count = pages::page_count(doc);
    if (!count) return std::unexpected(count.error());
    if (to >= *count) return std::unexpected(OrganizeError::no_such_page(to));
    if (from > to) return std::unexpected(OrganizeError::no_such_page(from));
    auto old = checked_ranges(doc);
    if (!old) return std::unexpected(old.error());
    if (old->empty() || old->front().start != 0) old->insert(old->begin(), default_range());

    std::vector<LabelRange> list;
    for (const LabelRange& r : *old)
        if (r.start < from) list.push_back(r);
    // Zero is raised to 1 because the writer refuses a first number of 0.
    list.push_back({prefix, from, std::max<std::uint32_t>(first, 1), style});
    if (to + 1 < *count) {
        const std::uint64_t after = to + 1;
        LabelRange in_force = default_range();
        // The last range starting at or before this page wins. One that starts exactly here is
        // reproduced by the push below, so the final loop takes later starts only.
        for (const LabelRange& r : *old)
            if (r.start <= after) in_force = r;
        auto n = in_force.number(after);
        if (!n) return std::unexpected(n.error());
        list.push_back({in_force.prefix, after, *n, in_force.style});
        for (const LabelRange& r : *old)
            if (r.start > after) list.push_back(r);
    }

    std::vector<LabelRange> merged = without_continuations(std::move(list));
    // A lone default range says nothing extra, and an empty list makes the writer remove the
    // entry.
    if (merged.size() == 1 && merged.front() == default_range()) merged.clear();
    return set_page_label_ranges(doc, merged);
}

// Computes the ranges after count pages are inserted at page at, without touching a document. With
// decimals from 1 at page 0, inserting 2 pages at 3 with a roman block gives ranges at 0, at 3 for
// the block, and at 5 resuming with number 4.
std::vector<LabelRange> inserted_label_ranges(const std::vector<LabelRange>& ranges,
                                              std::uint64_t at, std::uint64_t count,
                                              const std::vector<LabelRange>& block,
                                              bool pages_follow) {
    std::vector<LabelRange> list;
    LabelRange in_force = default_range();
    bool covered = false;
    for (const LabelRange& r : ranges) {
        if (r.start >= at) break;
        list.push_back(r);
        in_force = r;
        covered = true;
    }
    if (count == 0) return ranges;
    // A block that does not label its own first page starts with plain decimals from 1, so the
    // range before it does not run on into the new pages.
    if (block.empty() || block.front().start != 0) list.push_back({"", at, 1, LabelStyle::Decimal});
    for (const LabelRange& b : block) {
        // Block starts count from the block's first page; those past its end would otherwise label
        // the pages that follow.
        if (b.start >= count) break;
        list.push_back({b.prefix, at + b.start, b.first, b.style});
    }
    const std::uint64_t after = at + count;
    const bool next_starts_here =
        std::any_of(ranges.begin(), ranges.end(), [&](const LabelRange& r) { return r.start == at; });
    // No resuming range is needed when the block ends the document, or when a stored range began
    // at this page, as the last loop shifts that one.
    if (pages_follow && !next_starts_here) {
        // The page that was at `at` keeps its label: its range resumes after the block.
        const auto n = covered ? in_force.number(at) : Result<std::uint32_t>(static_cast<std::uint32_t>(
                                                           std::min<std::uint64_t>(at + 1, kU32Max)));
        list.push_back({in_force.prefix, after, n ? *n : in_force.first, in_force.style});
    }
    for (const LabelRange& r : ranges) {
        if (r.start < at) continue;
        LabelRange moved = r;
        moved.start = r.start + count;
        list.push_back(std::move(moved));
    }
    return without_continuations(std::move(list));
}

// Captures the labels of the chosen source pages, in the order given, as ranges counted from the
// block's start. Pages 4, 5 and 9 numbered from 1 give 5, 6 and 10; the second continues the first
// and is dropped, leaving starts 0 and 2. An unreadable tree gives an empty list.
std::vector<LabelRange> block_label_ranges(const Doc& source, std::span<const std::uint64_t> pages) {
    auto ranges = checked_ranges(source);
    if (!ranges) return {};
    if (ranges->empty() || ranges->front().start != 0) ranges->insert(ranges->begin(), default_range());
    std::vector<LabelRange> out;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::uint64_t p = pages[i];
        auto it = std::upper_bound(ranges->begin(), ranges->end(), p,
                                   [](std::uint64_t v, const LabelRange& r) { return v < r.start; });
        // Stepping back from the first later start finds the range in force. The default range put
        // in front ensures there is one to step back to.
        const LabelRange& r = *std::prev(it);
        const auto n = r.number(p);
        out.push_back({r.prefix, i, n ? *n : r.first, r.style});
    }
    return without_continuations(std::move(out));
}

// Call it once the pages are in the tree, since the page count is compared with at + count to see
// whether pages follow. Documents with no labels get none, and a label tree that cannot be read is
// left alone without an error.
Result<void> label_inserted_pages(Doc& doc, std::uint64_t at, std::uint64_t count,
                                  const std::vector<LabelRange>& block) {
    auto ranges = checked_ranges(doc);
    if (!ranges || ranges->empty() || count == 0) return {};
    auto pages = pages::page_count(doc);
    if (!pages) return std::unexpected(pages.error());
    auto list = inserted_label_ranges(*ranges, at, count, block, at + count < *pages);
    if (list == *ranges) return {};
    return set_page_label_ranges(doc, list);
}

}  // namespace quorvant_organize::labels
