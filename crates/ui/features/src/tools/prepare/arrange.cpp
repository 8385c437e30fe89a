// Align, distribute and size for the Prepare-a-form tool.

#include "quorvant_ui/tools/prepare/arrange.hpp"

#include "quorvant_forms/types.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace quorvant_ui::tools::prepare {
namespace {

using Rect4 = std::array<double, 4>;

// The fields by name (the first of a repeated name, as a walk in document order finds it), so
// that a long selection is looked up in linear time.
class FieldIndex {
  public:
    // The keys are views of the fields' own names and the values point into the span, so the index
    // must not outlive the fields or a change to them. emplace leaves an existing key alone, which
    // is what keeps the first field of a repeated name.
    explicit FieldIndex(std::span<const quorvant_forms::Field> fields) {
        by_name_.reserve(fields.size());
        for (const auto& f : fields) by_name_.emplace(f.name, &f);
    }
    const Rect4* rect_of(const canvas::WidgetRef& w) const {
        const auto it = by_name_.find(w.first);
        if (it == by_name_.end()) return nullptr;
        const auto& widgets = it->second->widgets;
        // An index past the field's last widget gives null just as an unknown name does, so
        // callers handle both as a widget that is gone.
        return w.second < widgets.size() ? &widgets[w.second].rect : nullptr;
    }

  private:
    std::unordered_map<std::string_view, const quorvant_forms::Field*> by_name_;
};

// A total order on doubles (NaN sorts after every number, like std::strong_order would place
// it among equals), so a stable sort stays well defined.
bool before(double a, double b) {
    // Testing a first makes two NaNs equivalent, as neither sorts before the other, which the
    // strict ordering of the sort needs.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

}  // namespace

std::string_view arrange_label(ArrangeOp op) {
    switch (op) {
    case ArrangeOp::DistributeHorizontally:
    case ArrangeOp::DistributeVertically: return "Distribute fields";
    case ArrangeOp::SameWidth:
    case ArrangeOp::SameHeight:
    case ArrangeOp::SameSize: return "Match field sizes";
    default: return "Align fields";
    }
}

std::vector<Arranged> arranged(std::span<const quorvant_forms::Field> fields,
                               const std::optional<canvas::WidgetRef>& current,
                               std::span<const canvas::WidgetRef> selection, ArrangeOp op) {
    if (!current) return {};
    const FieldIndex index(fields);
    const Rect4* reference = index.rect_of(*current);
    if (!reference) return {};
    // Rectangles run left, bottom, right, top, with the vertical axis pointing up. Index 3 is
    // therefore the upper edge, and a height is [3] minus [1].
    const Rect4 R = *reference;
    const double rw = R[2] - R[0], rh = R[3] - R[1];
    std::vector<Arranged> items;
    for (const auto& w : selection) {
        if (const Rect4* r = index.rect_of(w)) items.push_back({w.first, w.second, *r});
    }
    if (items.empty()) return {};

    using O = ArrangeOp;
    if (op == O::DistributeHorizontally || op == O::DistributeVertically) {
        // Distribution treats the current widget as one more item that may move, while the other
        // operations only use it as the reference and leave it where it is.
        items.push_back({current->first, current->second, R});
        // With two items there is nothing between the ends to spread. The check also keeps the n -
        // 1 divisor below at 2 or more.
        if (items.size() < 3) return {};
        const bool across = op == O::DistributeHorizontally;
        std::stable_sort(items.begin(), items.end(), [&](const Arranged& a, const Arranged& b) {
            // Across, items go by left edge from left to right. Down, the arguments are swapped so
            // that the highest top edge comes first.
            return across ? before(a.rect[0], b.rect[0]) : before(b.rect[3], a.rect[3]);
        });
        const double n = static_cast<double>(items.size());
        double total = 0;
        for (const auto& it : items) total += across ? it.rect[2] - it.rect[0] : it.rect[3] - it.rect[1];
        if (across) {
            const double first = items.front().rect[0], last = items.back().rect[2];
            // The free space is shared equally between neighbours. Widths 10, 20 and 10 between 0
            // and 100 leave 60, so the gap is 30 and the left edges become 0, 40 and 90. The gap
            // turns negative when the items are wider than the span, and they then overlap evenly.
            const double gap = (last - first - total) / (n - 1);
            double p = first;
            for (auto& it : items) {
                const double w = it.rect[2] - it.rect[0];
                it.rect[0] = p;
                it.rect[2] = p + w;
                p = it.rect[2] + gap;
            }
        } else {
            const double top = items.front().rect[3], bottom = items.back().rect[1];
            const double gap = (top - bottom - total) / (n - 1);
            double p = top;
            for (auto& it : items) {
                const double h = it.rect[3] - it.rect[1];
                it.rect[3] = p;
                // The walk goes downwards from the top edge, so heights and gaps are subtracted
                // where the horizontal case adds them.
                it.rect[1] = p - h;
                p = it.rect[1] - gap;
            }
        }
    } else {
        for (auto& it : items) {
            auto& r = it.rect;
            const double w = r[2] - r[0], h = r[3] - r[1];
            switch (op) {
            case O::AlignLeft: r[0] = R[0]; r[2] = R[0] + w; break;
            case O::AlignRight: r[2] = R[2]; r[0] = R[2] - w; break;
            case O::AlignTop: r[3] = R[3]; r[1] = R[3] - h; break;
            case O::AlignBottom: r[1] = R[1]; r[3] = R[1] + h; break;
            case O::CenterHorizontally: {
                const double cx = (R[0] + R[2]) * 0.5;
                r[0] = cx - w * 0.5;
                r[2] = cx + w * 0.5;
                break;
            }
            case O::CenterVertically: {
                const double cy = (R[1] + R[3]) * 0.5;
                r[1] = cy - h * 0.5;
                r[3] = cy + h * 0.5;
                break;
            }
            // A new width grows from the left edge and a new height from the top edge, so the
            // top-left corner stays in place in all three size operations.
            case O::SameWidth: r[2] = r[0] + rw; break;
            case O::SameHeight: r[1] = r[3] - rh; break;
            case O::SameSize:
                r[2] = r[0] + rw;
                r[1] = r[3] - rh;
                break;
            default: break;
            }
        }
    }
    // Only what moves; a widget gone in the meantime gives nothing.
    std::vector<Arranged> moved;
    for (auto& it : items) {
        const Rect4* now = index.rect_of({it.field, it.widget});
        if (!now) continue;
        bool differs = false;
        // The comparison is negated so that a NaN difference counts as a move; differences up to
        // 1e-6 count as rounding.
        for (std::size_t i = 0; i < 4; ++i) differs = differs || !(std::abs(it.rect[i] - (*now)[i]) <= 1e-6);
        if (differs) moved.push_back(std::move(it));
    }
    return moved;
}

}  // namespace quorvant_ui::tools::prepare
