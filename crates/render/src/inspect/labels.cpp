// Page labels: the catalog's PageLabels number tree (ISO 32000-1 §12.4.2) read under fixed limits
// onto the labels of the page list. A tree that breaks a limit is abandoned whole, so every page
// keeps its physical number; lesser problems become notes while the labels still apply. The
// ranges alone, read from the store the same way, give one page its label ahead of the rest.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/page_labels.hpp"
#include "quorvant_render/inspect/inspector.hpp"
#include "quorvant_render/inspect/outline_read.hpp"

namespace quorvant_render::inspect {

namespace {

// Units for one walk over the tree. A node costs one when visited, a Nums array costs one for each
// pair, and a Kids array costs one for each entry on top of what the kid costs later. A root with
// three kids and no ranges at all therefore spends 1 + 3 + 3 = 7.
constexpr std::uint64_t kWorkAllowance = 200'000;
constexpr std::uint64_t kMaxPending = 200'000;
constexpr std::uint64_t kMaxLabelTreeDepth = 32;
// Tested on the bytes as stored, before they are decoded, so an oversized string fails without the
// work of converting it.
constexpr std::size_t kMaxRawPrefix = 2050;
constexpr std::size_t kMaxPrefix = 1024;
// Must not be smaller than kMaxPrefix: label_in subtracts the prefix size from it in unsigned
// arithmetic, and a longer prefix would wrap to a huge remainder.
constexpr std::uint64_t kMaxLabel = 1024;
constexpr std::uint64_t kMaxTotal = std::uint64_t{4} << 20;

// These messages are placed in the middle of a note by Inspector::page_labels, so they start in
// lower case and carry no full stop. As views of literals they stay valid after the run that
// returned them is gone.
constexpr std::string_view kTooMany = "the number tree has too many entries";
constexpr std::string_view kTooManyPending = "the number tree has too many pending nodes";
constexpr std::string_view kTooDeep = "the number tree is too deep";
constexpr std::string_view kRepeated = "the number tree repeats a node or contains a cycle";
constexpr std::string_view kBroken = "a number tree reference is missing or cyclic";
constexpr std::string_view kRawPrefix = "a raw prefix exceeds 2050 bytes";
constexpr std::string_view kPrefix = "a decoded prefix exceeds 1024 UTF-8 bytes";
constexpr std::string_view kPrefixTotal = "decoded prefixes exceed 4 MiB in total";
constexpr std::string_view kOverflow = "a page number overflows";
constexpr std::string_view kLabelTotal = "custom labels exceed 4 MiB in total";

// Sums that would wrap stick at UINT64_MAX instead, so a running total compared with a limit
// afterwards can't slip back under it.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Trims NULs at both ends only and keeps those in the middle. For a string of nothing but NULs, b
// reaches the end, e can't go below b, and the result is empty.
std::string without_nuls(std::string s) {
    std::size_t b = 0;
    while (b < s.size() && s[b] == '\0') ++b;
    std::size_t e = s.size();
    while (e > b && s[e - 1] == '\0') --e;
    return s.substr(b, e - b);
}

using Range = core::LabelsRead::Range;

// Why a range gives a page no label of its own.
enum class Unlabelled : std::uint8_t { TooLong, Overflow };

// The label `r` gives page `i` (not before its start): empty when its style gives no number and
// it has no prefix.
quorvant_core::Result<std::string, Unlabelled> label_in(const Range& r, std::uint64_t i) {
    std::string number;
    // A missing style, or a name that isn't exactly one byte long, becomes NUL, matches no
    // numbering style, and leaves the label as the bare prefix.
    const char style = r.style && r.style->size() == 1 ? (*r.style)[0] : '\0';
    if (style == 'D' || style == 'R' || style == 'r' || style == 'A' || style == 'a') {
        const std::uint64_t offset = i - r.start;
        // The sum is tested by subtraction because offset + r.first could itself wrap. With a
        // range starting at index 4, a first number of 10 and page index 6, the offset is 2 and n
        // is 12; style D and prefix "A-" then give "A-12".
        if (offset > UINT64_MAX - r.first) return std::unexpected(Unlabelled::Overflow);
        const std::uint64_t n = offset + r.first;
        // Bytes left for the number. It can't wrap, as read_ranges refuses prefixes over 1024
        // bytes. A prefix of exactly 1024 leaves 0, and every decimal number is then too long.
        const std::uint64_t room = kMaxLabel - r.prefix.size();
        std::optional<std::string> text;
        if (style == 'D') {
            // The largest 64-bit value has 20 decimal digits, so to_chars always fits and its
            // error code needs no test.
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
            text.emplace(digits, end);
        } else if (style == 'A' || style == 'a') {
            text = quorvant_cos::page_labels::alpha(n, room);
        } else {
            text = quorvant_cos::page_labels::roman(n, room);
        }
        // An empty result from alpha or roman counts as too long. The size test is what bounds
        // decimal numbers, which were written without regard to room.
        if (!text || text->size() > room) return std::unexpected(Unlabelled::TooLong);
        number = std::move(*text);
        // Upper case is applied to the number before it joins the prefix, so the prefix keeps its
        // own case.
        if (style == 'A' || style == 'R')
            for (char& c : number)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return r.prefix + number;
}

// One run of the step; `failure` names why it was abandoned.
class LabelRun {
public:
    LabelRun(Structure& structure, std::size_t pages) : structure_(structure), pages_(pages) {}

    // The labels in page order, or the failure message.
    std::optional<std::string_view> run(const InspDict& root) {
        // A failure can leave labels partly filled, since label_pages stores each label as it
        // goes. Callers must drop the members of a failed run.
        if (auto f = read(root)) return f;
        return label_pages();
    }

    // The ranges alone, or the failure message.
    std::optional<std::string_view> read(const InspDict& root) {
        // The walk has to finish first: it collects the label dictionaries in starts_, and
        // read_ranges turns them into ranges.
        if (auto f = walk(root)) return f;
        return read_ranges();
    }

    // Clauses without a closing full stop; Inspector::page_labels adds the opening words and the
    // stop.
    std::vector<std::string> warnings;
    // Zero-based page index and label. Pages whose label is empty or too long have no entry.
    std::vector<std::pair<std::size_t, std::string>> labels;
    // Keyed by the range's first page index, so iteration runs in page order, which label_pages
    // and labels_of both depend on.
    std::map<std::uint64_t, Range> ranges;

private:
    // The value `v` leads to, or nothing when a reference cannot be followed.
    const InspObject* deref(const InspObject& v) const {
        auto d = structure_.dereference(v);
        return d ? d->value : nullptr;
    }
    // The value references lead to, or the value itself when they lead nowhere.
    const InspObject& resolve(const InspObject& v) const {
        const InspObject* d = deref(v);
        return d ? *d : v;
    }

    // Depth first with an explicit stack, so a deep tree can't exhaust the call stack. Kids are
    // popped last to first, which decides duplicates: if Kids is [A B] and both define a range at
    // 0, B is read first and A's label replaces it. Within one Nums array the later pair wins.
    std::optional<std::string_view> walk(const InspDict& root) {
        std::vector<std::pair<const InspDict*, std::uint64_t>> pending{{&root, 0}};
        std::unordered_set<const InspDict*> visited;
        std::uint64_t allowance = kWorkAllowance;
        while (!pending.empty()) {
            const auto [node, depth] = pending.back();
            pending.pop_back();
            // Tested before the decrement below, which would otherwise wrap an allowance of zero
            // to a huge one.
            if (allowance == 0) return kTooMany;
            if (depth > kMaxLabelTreeDepth) return kTooDeep;
            // Nodes are told apart by address. A node reachable by two paths is refused just like
            // a true cycle.
            if (!visited.insert(node).second) return kRepeated;
            --allowance;
            if (const InspObject* nums = node->get("Nums")) {
                const InspObject* v = deref(*nums);
                if (!v) return kBroken;
                if (const auto* arr = v->as_array()) {
                    // Rounded up, so a trailing key without a value is still charged: five
                    // elements cost three units, while the loop reads two pairs.
                    const std::uint64_t pairs = (arr->size() + 1) / 2;
                    // The whole array is paid for before an element is followed, so an overlong
                    // one fails at once.
                    if (allowance < pairs) return kTooMany;
                    allowance -= pairs;
                    for (std::size_t i = 0; i + 1 < arr->size(); i += 2) {
                        const InspObject* key = deref((*arr)[i]);
                        const InspObject* value = deref((*arr)[i + 1]);
                        if (!key || !value) return kBroken;
                        const std::int64_t* start = key->as_int();
                        const InspDict* label = value->dict_or_stream();
                        // A pair of the wrong type or with a negative start is dropped alone,
                        // unlike an unresolvable reference, which abandons the tree.
                        if (!start || *start < 0 || !label) continue;
                        const auto at = static_cast<std::uint64_t>(*start);
                        const auto [it, fresh] = starts_.insert_or_assign(at, label);
                        if (!fresh)
                            warnings.push_back("a range starts on page " + std::to_string(at + 1) +
                                               " twice; the later one is used");
                    }
                }
            }
            if (const InspObject* kids = node->get("Kids")) {
                const InspObject* v = deref(*kids);
                if (!v) return kBroken;
                if (const auto* arr = v->as_array()) {
                    const std::uint64_t k = arr->size();
                    if (allowance < k) return kTooMany;
                    allowance -= k;
                    // Room on the stack for this node's kids, held at zero so that the subtraction
                    // can't wrap.
                    const std::uint64_t room =
                        pending.size() < kMaxPending ? kMaxPending - pending.size() : 0;
                    if (k > room) return kTooManyPending;
                    // A node at depth 32 may hold ranges and even an empty Kids array, but a
                    // single entry in Kids ends the walk, whatever that entry is.
                    if (depth == kMaxLabelTreeDepth && k != 0) return kTooDeep;
                    for (const InspObject& kid : *arr) {
                        const InspObject* child = deref(kid);
                        if (!child) return kBroken;
                        if (const InspDict* d = child->dict_or_stream())
                            pending.emplace_back(d, depth + 1);
                    }
                }
            }
        }
        return std::nullopt;
    }

    std::optional<std::string_view> read_ranges() {
        std::uint64_t prefix_total = 0;
        for (const auto& [start, label] : starts_) {
            Range r;
            r.start = start;
            if (const InspObject* st = label->get("St")) {
                // An St that is unresolvable, not an integer or below 2 leaves r.first at its
                // default rather than failing the tree.
                if (const InspObject* v = deref(*st))
                    if (const std::int64_t* n = v->as_int(); n && *n >= 2)
                        r.first = static_cast<std::uint64_t>(*n);
            }
            if (const InspObject* p = label->get("P")) {
                const InspObject& v = resolve(*p);
                if (const auto* s = v.as_string()) {
                    if (s->bytes.size() > kMaxRawPrefix) return kRawPrefix;
                    r.prefix = without_nuls(text_string(s->bytes));
                } else if (const auto* n = v.as_name()) {
                    if (n->bytes.size() > kMaxRawPrefix) return kRawPrefix;
                    r.prefix = without_nuls(quorvant_core::utf8::lossy(n->bytes));
                }
            }
            // Measured again after decoding and trimming, because text within the raw limit can
            // grow when turned into UTF-8.
            if (r.prefix.size() > kMaxPrefix) return kPrefix;
            // Bounds the sum over all ranges, as many prefixes can each be within their own limit.
            prefix_total = add_saturating(prefix_total, r.prefix.size());
            if (prefix_total > kMaxTotal) return kPrefixTotal;
            // The name is kept whatever it says; label_in decides later whether it stands for a
            // numbering style.
            if (const InspObject* s = label->get("S"))
                if (const auto* n = resolve(*s).as_name()) r.style = n->bytes;
            ranges.emplace(start, std::move(r));
        }
        return std::nullopt;
    }

    std::optional<std::string_view> label_pages() {
        std::uint64_t label_total = 0;
        // The range of the page, found by walking the ranges alongside the pages.
        auto next = ranges.begin();
        // Stays null until the first range begins, and pages before that get no label. It points
        // into the map, whose elements don't move.
        const Range* current = nullptr;
        bool warned = false;
        for (std::size_t i = 0; i < pages_; ++i) {
            // With five pages and ranges at 0, 3 and 9, pages 0 to 2 use the first range, 3 and 4
            // the second, and the third is never reached.
            while (next != ranges.end() && next->first <= i) {
                current = &next->second;
                warned = false;
                ++next;
            }
            if (!current) continue;
            auto label = label_in(*current, i);
            // Overflow abandons the labels of the whole document, while a label that is too long
            // costs just its own page.
            if (!label && label.error() == Unlabelled::Overflow) return kOverflow;
            if (!label) {
                // One warning for each range, however many of its pages are affected; the flag is
                // cleared when the next range takes over.
                if (!warned) {
                    warnings.push_back("labels from page " + std::to_string(current->start + 1) +
                                       " exceed 1024 UTF-8 bytes; those pages show their "
                                       "physical page numbers");
                    warned = true;
                }
                continue;
            }
            if (label->empty()) continue;
            label_total = add_saturating(label_total, label->size());
            if (label_total > kMaxTotal) return kLabelTotal;
            labels.emplace_back(i, std::move(*label));
        }
        return std::nullopt;
    }

    Structure& structure_;
    std::size_t pages_;
    std::map<std::uint64_t, const InspDict*> starts_;
};

}  // namespace

// Labels are written to the pages only after the entire run has succeeded, so a failure leaves
// them all untouched and adds one note. A missing entry, or one that isn't a dictionary or stream,
// is passed over without a note. The page list must already be filled, since its size bounds the
// run.
void Inspector::page_labels(DocInfo& info, const InspDict& catalog) const {
    const InspObject* entry = catalog.get("PageLabels");
    if (!entry) return;
    const auto skipped = [&](std::string_view why) {
        info.notes.push_back("Page labels were skipped: " + std::string(why) +
                             "; using physical page numbers.");
    };
    auto root = structure_.dereference(*entry);
    if (!root) return skipped(kBroken);
    const InspDict* tree = root->value->dict_or_stream();
    if (!tree) return;
    LabelRun run(structure_, info.pages.size());
    if (const auto failure = run.run(*tree)) return skipped(*failure);
    for (auto& [page, label] : run.labels) info.pages[page].label = std::move(label);
    for (const std::string& w : run.warnings) info.notes.push_back("Page labels: " + w + ".");
}

namespace core {

// Binary search for the last range starting at or before the page, which needs the ranges sorted
// by start. With starts 0, 4 and 10, page 6 finds 10 as the first later start and steps back to 4.
// Pages before the first range, and labels that are empty, too long or overflowing, all give
// nothing.
std::optional<std::string> LabelsRead::label(std::uint64_t page, std::uint64_t pages) const {
    if (page >= pages) return std::nullopt;
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), page,
                                        [](std::uint64_t p, const Range& r) { return p < r.start; });
    if (after == ranges.begin()) return std::nullopt;
    auto label = label_in(*std::prev(after), page);
    if (!label || label->empty()) return std::nullopt;
    return std::move(*label);
}

std::optional<LabelsRead> labels_of(const quorvant_cos::document::Document& store) {
    // A document with any repair notes gets no early labels.
    if (!store.repair_notes().empty()) return std::nullopt;
    try {
        auto structure = LazyStructure::build(store);
        if (!structure) return std::nullopt;
        auto cat = (*structure)->catalog();
        if (!cat) return std::nullopt;
        const InspObject* entry = (*cat)->get("PageLabels");
        if (!entry) return std::nullopt;
        auto root = (*structure)->dereference(*entry);
        if (!root) return std::nullopt;
        const InspDict* tree = root->value->dict_or_stream();
        if (!tree) return std::nullopt;
        // The page count only bounds the labelling of pages, which this read leaves out.
        LabelRun run(**structure, 0);
        // The structure is asked about failure only after the read, once the tree's references
        // have been followed.
        if (run.read(*tree) || (*structure)->failed()) return std::nullopt;
        LabelsRead out;
        out.ranges.reserve(run.ranges.size());
        // Moving out in map order gives the ascending starts that LabelsRead::label searches.
        for (auto& [start, range] : run.ranges) out.ranges.push_back(std::move(range));
        return out;
    } catch (const std::exception&) {
        // Standard exceptions, such as running out of memory, count as having no ranges.
        return std::nullopt;
    }
}

}  // namespace core

}  // namespace quorvant_render::inspect
