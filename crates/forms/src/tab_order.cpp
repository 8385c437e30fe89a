/*
 * Works out the order in which the Tab key visits form widgets, and edits that order. rank_tabs
 * reads each page's Tabs entry and numbers the widgets by rows, by columns or by their place in
 * the positions index, leaving the result in tab_index. set_tab_order writes or removes Tabs.
 * move_in_tab_order starts from tab_index, swaps a field with its neighbour, rewrites the page's
 * annotation list to match and drops Tabs, so that ranking by position then follows the list.
 */
#include "quorvant_forms/tab_order.hpp"

#include "quorvant_cos/document/document.hpp"

#include "read/objects.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>

namespace quorvant_forms::tab_order {

namespace {

// One widget on one page. Sorting moves entries around, so field and widget keep the indexes that
// lead back to the caller's list.
struct Entry {
    std::size_t field = 0;
    std::size_t widget = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    double top = 0;
    // The largest value by default, so a widget missing from the positions index sorts last.
    std::uint64_t position = std::numeric_limits<std::uint64_t>::max();
};

// Lower bound for the tolerance, so very flat or narrow widgets still share a line when their
// edges differ slightly.
constexpr double kLeastTolerance = 2.0;

// Total order, so that NaN cannot break the sort's strict weak ordering.
bool before(double a, double b) { return std::strong_order(a, b) < 0; }

// Cuts `entries` (already sorted along the main axis) into lines, each measured from its first
// entry, sorts each line along the cross axis and appends the lines to `out`.
template <class Along, class Extent, class Cross>
void lines(std::vector<Entry>& entries, Along along, Extent extent, Cross cross_before,
           std::vector<Entry>& out) {
    std::size_t start = 0;
    while (start < entries.size()) {
        const Entry& first = entries[start];
        // In row order, a first widget 20 high with its top at 700 gives a tolerance of 10: tops
        // at 695 and 691 join its line, 690 starts the next. fmax picks the lower bound if the
        // extent is NaN.
        const double tolerance = std::fmax(extent(first) / 2.0, kLeastTolerance);
        std::size_t end = start + 1;
        // Measuring from the first entry keeps a gently descending staircase of widgets from
        // merging into one line. A NaN distance fails the test and ends the line.
        while (end < entries.size() && tolerance > std::fabs(along(first) - along(entries[end])))
            ++end;
        // first refers to a slot in this range, so it must not be read once the sort has moved
        // entries.
        std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(start),
                         entries.begin() + static_cast<std::ptrdiff_t>(end), cross_before);
        out.insert(out.end(), entries.begin() + static_cast<std::ptrdiff_t>(start),
                   entries.begin() + static_cast<std::ptrdiff_t>(end));
        start = end;
    }
}

} // namespace

void rank_tabs(const read::Doc& doc, std::span<const quorvant_cos::ObjRef> pages,
               std::vector<Field>& fields, const read::AnnotIndex& positions) {
    std::vector<std::vector<Entry>> by_page(pages.size());
    for (std::size_t f = 0; f < fields.size(); ++f) {
        for (std::size_t w = 0; w < fields[f].widgets.size(); ++w) {
            Widget& widget = fields[f].widgets[w];
            // Set before the page check, so a widget without a valid page ends with the largest
            // value and not with an old rank.
            widget.tab_index = std::numeric_limits<std::size_t>::max();
            if (!widget.page || *widget.page >= pages.size()) continue;
            Entry e{f, w, widget.rect[0], widget.rect[1], widget.rect[2], widget.rect[3]};
            if (const auto it = positions.find(widget.reference); it != positions.end())
                e.position = it->second;
            by_page[*widget.page].push_back(e);
        }
    }
    // Not reset between pages, so widgets on a later page rank after those on earlier ones.
    std::size_t next = 0;
    std::vector<Entry> order;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        auto& entries = by_page[p];
        if (entries.empty()) continue;
        const auto object = doc.get(pages[p].num);
        const quorvant_cos::Dict* page = read_detail::dict_of(*object);
        // A page object that isn't a dictionary gives nullopt and so falls through to the order by
        // position.
        const auto tabs = page != nullptr ? page->name("Tabs") : std::nullopt;
        order.clear();
        // The arguments are swapped to sort from high to low: y grows upwards on a page, and the
        // top row comes first.
        const auto higher = [](const Entry& a, const Entry& b) { return before(b.top, a.top); };
        const auto lefter = [](const Entry& a, const Entry& b) { return before(a.left, b.left); };
        if (tabs == "R") {
            std::stable_sort(entries.begin(), entries.end(), higher);
            lines(
                entries, [](const Entry& e) { return e.top; },
                [](const Entry& e) { return e.top - e.bottom; }, lefter, order);
        } else if (tabs == "C") {
            std::stable_sort(entries.begin(), entries.end(), lefter);
            lines(
                entries, [](const Entry& e) { return e.left; },
                [](const Entry& e) { return e.right - e.left; }, higher, order);
        } else {
            // Structure order and a missing Tabs both land here. The sort is stable, so widgets
            // without a position keep their field order at the end.
            std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
                return a.position < b.position;
            });
            order = entries;
        }
        for (const Entry& e : order)
            fields[e.field].widgets[e.widget].tab_index = next++;
    }
}

std::optional<TabOrder> tab_order_of(std::uint8_t byte) {
    switch (byte) {
    case 0: return TabOrder::Rows;
    case 1: return TabOrder::Columns;
    case 2: return TabOrder::Structure;
    case 3: return TabOrder::Unspecified;
    default: return std::nullopt;
    }
}

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

Result<void> lift(quorvant_core::Result<void, quorvant_cos::CosError> r) {
    if (!r) return std::unexpected(FormError::from_cos(r.error()));
    return {};
}

} // namespace

Result<void> set_tab_order(read::Doc& doc, std::span<const std::uint64_t> pages, TabOrder order) {
    if (pages.empty()) return {};
    const auto refs = read::page_refs(doc);
    for (const std::uint64_t index : pages) {
        // Indexes start at 0 but the message counts from 1: index 9 reads "page 10 does not
        // exist". Pages listed before it have been written by then.
        if (index >= refs.size())
            return std::unexpected(FormError::message_of(fmt::format("page {} does not exist", index + 1)));
        const ObjRef page = refs[index];
        auto written = lift(doc.update_dict(page.num, page.generation, [&](Dict& d) {
            switch (order) {
            case TabOrder::Rows: d.set("Tabs", Object::name("R")); break;
            case TabOrder::Columns: d.set("Tabs", Object::name("C")); break;
            case TabOrder::Structure: d.set("Tabs", Object::name("S")); break;
            case TabOrder::Unspecified: d.remove("Tabs"); break;
            }
        }));
        if (!written) return written;
    }
    return {};
}

Result<void> move_in_tab_order(read::Doc& doc, std::string_view name, bool earlier) {
    const auto fields = read::fields_with_adopted(doc).fields;
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
    if (found == fields.end()) return std::unexpected(FormError::no_such_field(std::string(name)));
    std::optional<std::uint64_t> page;
    // A field may have widgets on several pages; the lowest page is used, so 4 and 2 give 2.
    for (const auto& w : found->widgets)
        if (w.page && (!page || *w.page < *page)) page = w.page;
    if (!page) return std::unexpected(FormError::message_of(fmt::format("{} is not on a page", name)));

    struct Ranked {
        std::size_t rank;
        // A view into fields, which therefore has to outlive ranked.
        std::string_view name;
    };
    std::vector<Ranked> ranked;
    std::unordered_set<ObjRef> on_page;
    for (const auto& f : fields) {
        std::optional<std::size_t> rank;
        for (const auto& w : f.widgets) {
            if (w.page != page) continue;
            on_page.insert(w.reference);
            // A field takes part once per page, at its earliest widget: ranks 7 and 3 give 3.
            rank = rank ? std::min(*rank, w.tab_index) : w.tab_index;
        }
        if (rank) ranked.push_back({*rank, f.name});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.name < b.name;
    });
    const auto at = std::find_if(ranked.begin(), ranked.end(), [&](const Ranked& r) { return r.name == name; });
    const auto place = static_cast<std::size_t>(at - ranked.begin());
    // A field already at the end it should move towards counts as success, and the document stays
    // unchanged.
    if (earlier ? place == 0 : place + 1 >= ranked.size()) return {};
    std::swap(ranked[place], ranked[earlier ? place - 1 : place + 1]);

    std::vector<ObjRef> order;
    for (const auto& r : ranked) {
        const auto first = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == r.name; });
        for (const auto& w : first->widgets)
            if (w.page == page) order.push_back(w.reference);
    }

    const auto refs = read::page_refs(doc);
    if (*page >= refs.size()) return std::unexpected(FormError::message_of("no such page"));
    const ObjRef page_ref = refs[*page];
    quorvant_cos::Array annots;
    std::optional<ObjRef> held_in;  // the array object /Annots refers to, when it is one
    {
        // These pointers lead into the page object, so they stay inside this block, and annots is
        // a copy taken before anything is written.
        const auto object = doc.get(page_ref.num);
        const Dict* page_dict = read_detail::dict_of(*object);
        const Object* entry = page_dict != nullptr ? page_dict->get("Annots") : nullptr;
        if (entry == nullptr) return std::unexpected(FormError::message_of("the page has no annotations"));
        const read_detail::Resolved resolved(doc, *entry);
        if (const auto* a = resolved->as_array()) {
            annots = *a;
            if (const auto ref = entry->as_ref()) held_in = *ref;
        }
    }
    std::size_t next = 0;
    for (auto& entry : annots) {
        const auto ref = entry.as_ref();
        // Only slots holding this page's widgets are refilled; other annotations keep their place.
        // Slots A, link, B with the new order B, A become B, link, A.
        if (!ref || !on_page.contains(*ref)) continue;
        if (next < order.size()) entry = Object(order[next++]);
    }
    // A reference to something other than an array is left alone for whoever else uses it;
    // the page gets the rebuilt list as its own.
    if (held_in) doc.set(held_in->num, held_in->generation, Object(std::move(annots)));
    // Tabs has to go too: with R or C left in place, rank_tabs would sort by geometry and ignore
    // the rewritten list. held_in decides which of the two places takes annots, so it is moved
    // only once.
    return lift(doc.update_dict(page_ref.num, page_ref.generation, [&](Dict& d) {
        if (!held_in) d.set("Annots", Object(std::move(annots)));
        d.remove("Tabs");
    }));
}

} // namespace quorvant_forms::tab_order
