// The live form scripts see, built from the template and its data, and one field's value
// refreshed in it after the data behind the field changed.
#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/script.hpp"

#include <fmt/format.h>

namespace quorvant_xfa::script {

// A read error and a document without packets both end as nullopt, so the caller cannot tell them
// apart here.
std::optional<data::DataNode> data_of(const Doc& doc) {
    auto read = packets::read_packets(doc);
    if (!read || !*read) return std::nullopt;
    return data::path::parse_datasets((*read)->text);
}

// One walker serves the root and then each page area, so scripts and the truncation mark gather
// across all of them.
LiveForm form_tree(const model::Template& form, const data::DataNode* data,
                   const Overrides& overrides) {
    Walker walker;
    walker.form = &form;
    walker.overrides = overrides;
    walker.data = data;
    const std::vector<model::Node> top{model::Node(form.root)};
    auto nodes = walker.children(top, {}, 0);
    LiveForm out;
    if (nodes.empty()) {
        // The page areas below are still added under a root marked this way.
        out.root.kind = 255;
    } else {
        out.root = std::move(nodes.back());
    }
    if (form.root.page_set) {
        const auto& areas = form.root.page_set->areas;
        for (std::size_t n = 0; n < areas.size(); ++n) {
            const auto& area = areas[n];
            // An unnamed area is numbered by its place among all areas, named ones included: an
            // area "A" followed by an unnamed one gives "A[0]" and "#pageArea[1]".
            std::string prefix = area.name ? fmt::format("{}[0]", *area.name)
                                           : fmt::format("#pageArea[{}]", n);
            auto content = walker.children(area.nodes, prefix, 1);
            if (content.empty()) continue;
            FormNode page;
            page.name = area.name.value_or("#pageArea");
            // Moved only now, since the children were built with it as their prefix.
            page.som = std::move(prefix);
            page.presence = "visible";
            page.access = "open";
            page.kind = 4;
            page.children = std::move(content);
            out.root.children.push_back(std::move(page));
        }
    }
    // Taken after the last call on the walker, or the page areas' scripts would be missing.
    out.scripts = std::move(walker.events);
    out.truncated = walker.truncated;
    return out;
}

namespace {

// `changed` records whether a value differed, while the result of `descend` says whether the walk
// could finish; the two are independent.
struct Refresh {
    const model::Template& form;
    const data::DataNode* data;
    const data::DataPath& steps;
    bool changed = false;

    // Areas and unnamed subforms add no data step: the same step goes on inside them.
    static bool transparent(const FormNode& n) {
        // Page nodes from `form_tree` have kind 4, so they are passed through too.
        return n.kind == 4 || (n.kind == 0 && n.name.starts_with('#'));
    }

    // Visits every matching child, not just the first, since fields inside different transparent
    // containers can share one data path. With steps form, a, b, the call on the root starts at
    // step 1, goes into a, and refreshes b at step 2, the last. False ends the whole walk; finding
    // no match is not a failure.
    bool descend(FormNode& node, std::size_t step, std::uint64_t depth) {
        if (depth > kMaxWalkDepth || node.children.empty()) return true;
        for (FormNode& child : node.children) {
            if (transparent(child)) {
                if (!descend(child, step, depth + 1)) return false;
                continue;
            }
            if (child.name != steps[step].name || child.index != steps[step].index) continue;
            if (step + 1 < steps.size()) {
                if (!descend(child, step + 1, depth + 1)) return false;
                continue;
            }
            const model::Field* f =
                child.kind == 1 ? data::path::template_field(form, child.som) : nullptr;
            // The path ended on something other than a field the template knows, so the value
            // cannot be refreshed in place.
            if (!f) return false;
            auto value = Walker::field_value(*f, &form, data, child.som);
            if (value != child.value) {
                child.value = std::move(value);
                changed = true;
            }
        }
        return true;
    }
};

} // namespace

// Nullopt means the value could not be refreshed here, false that nothing differed or the path
// starts at another root, true that a value was replaced.
std::optional<bool> refresh_value(FormNode& root, const model::Template& form,
                                  const data::DataNode* data, std::string_view som) {
    if (!data::path::template_field(form, som)) return std::nullopt;
    const auto steps = data::path::data_path(form, som);
    if (steps.empty()) return std::nullopt;
    // The root is checked here because `descend` compares only children, which is also why it
    // starts at step 1.
    if (steps.front().name != root.name || steps.front().index != root.index) return false;
    if (steps.size() == 1) return std::nullopt;
    Refresh walk{form, data, steps};
    // Nodes refreshed before the walk gave up keep their new values.
    if (!walk.descend(root, 1, 0)) return std::nullopt;
    return walk.changed;
}

} // namespace quorvant_xfa::script
