// The outline (ISO 32000-1 §12.3.3): an iterative walk over First/Next chains with one cursor per
// open level, bounded in items and depth, that skips an item a reference has already led to; the
// tree is rebuilt from the flat visiting order afterwards.

#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorvant_render/inspect/inspector.hpp"

namespace quorvant_render::inspect {

namespace {

constexpr std::size_t kMaxItems = 10'000;
constexpr std::size_t kMaxLevels = 33;

// Black reads as no colour, as does anything but three numbers; components are held to 0..1.
std::optional<Rgb> item_color(const Inspector& ins, const InspDict& item) {
    const InspObject* c = item.get("C");
    if (!c) return std::nullopt;
    const auto* arr = ins.resolve(*c).as_array();
    if (!arr || arr->size() != 3) return std::nullopt;
    Rgb rgb{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto v = ins.resolve((*arr)[i]).number();
        if (!v) return std::nullopt;
        rgb[i] = *v < 0.0f ? 0.0f : *v > 1.0f ? 1.0f : *v;
    }
    if (rgb[0] == 0.0f && rgb[1] == 0.0f && rgb[2] == 0.0f) return std::nullopt;
    return rgb;
}

// Nests the flat (level, item) list: each item's children are the deeper items right after it.
std::vector<OutlineItem> build_tree(std::vector<std::pair<std::size_t, OutlineItem>> flat) {
    std::vector<OutlineItem> top;
    std::vector<std::pair<std::size_t, OutlineItem>> open;
    const auto close_last = [&] {
        OutlineItem done = std::move(open.back().second);
        open.pop_back();
        if (open.empty()) top.push_back(std::move(done));
        else open.back().second.children.push_back(std::move(done));
    };
    for (auto& [level, item] : flat) {
        while (!open.empty() && open.back().first >= level) close_last();
        open.emplace_back(level, std::move(item));
    }
    while (!open.empty()) close_last();
    return top;
}

}  // namespace

void Inspector::outline(DocInfo& info, const InspDict& catalog) const {
    const InspDict* root = dict(catalog.get("Outlines"));
    if (!root) return;
    const InspObject* first = root->get("First");
    if (!first) return;

    // The next item to visit at each open level; null once a level's chain has ended.
    std::vector<const InspObject*> cursors{first};
    std::unordered_set<ObjId, ObjIdHash> visited;
    std::vector<std::pair<std::size_t, OutlineItem>> flat;
    bool truncated = false;
    while (!cursors.empty()) {
        const InspObject* cursor = cursors.back();
        cursors.back() = nullptr;
        if (!cursor) {
            cursors.pop_back();
            continue;
        }
        const std::size_t level = cursors.size() - 1;
        if (const ObjId* r = cursor->as_ref(); r && !visited.insert(*r).second) continue;
        const InspDict* d = dict(*cursor);
        if (!d) continue;
        if (flat.size() >= kMaxItems) {
            truncated = true;
            break;
        }
        cursors.back() = d->get("Next");

        OutlineItem item;
        std::optional<std::pair<PageIndex, DestView>> target;
        if (const InspObject* to = d->get("Dest")) target = dest(*to, 0);
        if (!target) {
            if (const InspDict* action = dict(d->get("A")))
                if (const InspObject* to = action->get("D")) target = dest(*to, 0);
        }
        if (target) {
            item.page = target->first;
            item.view = std::move(target->second);
        }
        if (const InspObject* kids = d->get("First")) {
            if (cursors.size() >= kMaxLevels) truncated = true;
            else cursors.push_back(kids);
        }
        // The open state as written: a Count given by reference counts as closed.
        if (const InspObject* count = d->get("Count"))
            item.open = count->as_int() && *count->as_int() >= 1;
        item.title = text(*d, "Title").value_or(std::string());
        item.color = item_color(*this, *d);
        if (const InspObject* f = d->get("F")) {
            if (const std::int64_t* flags = resolve(*f).as_int()) {
                item.italic = (*flags & 1) != 0;
                item.bold = (*flags & 2) != 0;
            }
        }
        flat.emplace_back(level, std::move(item));
    }
    info.outline = build_tree(std::move(flat));
    info.outline_truncated = truncated;
}

}  // namespace quorvant_render::inspect
