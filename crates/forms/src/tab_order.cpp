#include "quorvant_forms/tab_order.hpp"

#include "read/objects.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace quorvant_forms::tab_order {

namespace {

struct Entry {
    std::size_t field = 0;
    std::size_t widget = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    double top = 0;
    std::uint64_t position = std::numeric_limits<std::uint64_t>::max();
};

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
        const double tolerance = std::fmax(extent(first) / 2.0, kLeastTolerance);
        std::size_t end = start + 1;
        while (end < entries.size() && tolerance > std::fabs(along(first) - along(entries[end])))
            ++end;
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
            widget.tab_index = std::numeric_limits<std::size_t>::max();
            if (!widget.page || *widget.page >= pages.size()) continue;
            Entry e{f, w, widget.rect[0], widget.rect[1], widget.rect[2], widget.rect[3]};
            if (const auto it = positions.find(widget.reference); it != positions.end())
                e.position = it->second;
            by_page[*widget.page].push_back(e);
        }
    }
    std::size_t next = 0;
    std::vector<Entry> order;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        auto& entries = by_page[p];
        if (entries.empty()) continue;
        const auto object = doc.get(pages[p].num);
        const quorvant_cos::Dict* page = read_detail::dict_of(*object);
        const auto tabs = page != nullptr ? page->name("Tabs") : std::nullopt;
        order.clear();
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
            std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
                return a.position < b.position;
            });
            order = entries;
        }
        for (const Entry& e : order)
            fields[e.field].widgets[e.widget].tab_index = next++;
    }
}

} // namespace quorvant_forms::tab_order
