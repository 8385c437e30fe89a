#include "quorvant_xfa/data/path.hpp"

#include "quorvant_xfa/lib.hpp"

#include "../text.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <unordered_map>
#include <vector>

namespace quorvant_xfa::data::path {

namespace xml = quorvant_platform::xml;
using model::Node;

namespace {

// Texts up to this size are measured for depth from their tree instead of scanned first.
constexpr std::size_t kMeasureAfterBytes = std::size_t{1} << 20;

// The deepest element of a parsed text, the root element at 1: for a text the reader accepts,
// the depth `xml_nesting_depth` finds in it. A walk over the nodes in document order that
// recurses nowhere.
std::uint64_t element_depth(const xml::Tree& tree) {
    std::uint64_t depth = 1, deepest = 0;
    xml::Index at = tree.size() == 0 ? xml::kNone : tree.first_child(0);
    while (at != xml::kNone) {
        if (tree.kind(at) == xml::Kind::Element) {
            deepest = std::max(deepest, depth);
            if (const xml::Index child = tree.first_child(at); child != xml::kNone) {
                at = child;
                ++depth;
                continue;
            }
        }
        // Up to the nearest ancestor with a later sibling; the document node ends the walk.
        while (at != xml::kNone && tree.next_sibling(at) == xml::kNone) {
            at = tree.parent(at);
            if (at == 0) at = xml::kNone;
            --depth;
        }
        if (at != xml::kNone) at = tree.next_sibling(at);
    }
    return deepest;
}

} // namespace

std::optional<DataNode> parse_datasets(std::string_view text) {
    // The reader itself recurses nowhere, so a text of modest size is read first and refused
    // for its depth from the tree, which saves a second pass over the text; a large one is
    // scanned first, so a deep hostile text is refused before the reader builds it.
    const bool measure_after = text.size() <= kMeasureAfterBytes;
    if (!measure_after && xml_nesting_depth(text) > kMaxXmlDepth) return std::nullopt;
    const xml::Limits limits{kMaxDatasetsNodes, true};
    auto tree = xml::parse(text, limits);
    if (!tree) {
        // Hand-written data often holds a bare "&"; such a text is read once more with each
        // one escaped rather than losing all of its values.
        const auto repaired = escape_bare_ampersands(text);
        if (!repaired) return std::nullopt;
        tree = xml::parse(*repaired, limits);
        if (!tree) return std::nullopt;
    }
    if (measure_after && element_depth(*tree) > kMaxXmlDepth) return std::nullopt;
    // Nodes are stored in document order, so the first match by index is the first in the text.
    xml::Index datasets = xml::kNone;
    for (std::size_t i = 0; i < tree->size(); ++i) {
        const auto at = static_cast<xml::Index>(i);
        if (tree->kind(at) == xml::Kind::Element && tree->name(at) == "datasets") {
            datasets = at;
            break;
        }
    }
    if (datasets == xml::kNone) return std::nullopt;
    for (xml::Index c = tree->first_child(datasets); c != xml::kNone; c = tree->next_sibling(c)) {
        if (tree->kind(c) == xml::Kind::Element && tree->name(c) == "data")
            return to_node(*tree, c, 0);
    }
    return std::nullopt;
}

namespace {

void fill(DataNode& node, const xml::Tree& tree, xml::Index element, std::uint64_t depth) {
    node.name = std::string(tree.name(element));
    if (depth < kMaxTreeDepth) {
        // Sized once: a data group holds hundreds of rows, each moved on every growth.
        std::size_t elements = 0;
        for (xml::Index c = tree.first_child(element); c != xml::kNone; c = tree.next_sibling(c))
            if (tree.kind(c) == xml::Kind::Element) ++elements;
        node.children.reserve(elements);
    }
    for (xml::Index c = tree.first_child(element); c != xml::kNone; c = tree.next_sibling(c)) {
        switch (tree.kind(c)) {
        case xml::Kind::Text:
        case xml::Kind::Comment:
            node.value.append(tree.text(c));
            break;
        case xml::Kind::Element: {
            const xml::Index first = tree.first_child(c);
            if (first != xml::kNone && tree.kind(first) == xml::Kind::Text)
                node.value.append(tree.text(first));
            // Built where it is kept: the children were sized above, so the place stays put.
            if (depth < kMaxTreeDepth) fill(node.children.emplace_back(), tree, c, depth + 1);
            break;
        }
        default:
            break;
        }
    }
}

} // namespace

DataNode to_node(const xml::Tree& tree, xml::Index element, std::uint64_t depth) {
    DataNode node;
    fill(node, tree, element, depth);
    return node;
}

namespace {

// An index text read leniently: an optional "+" and digits; anything else, or too large for 64
// bits, is 0.
std::uint64_t read_index(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return 0;
    std::uint64_t n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return 0;
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return 0;
        n = n * 10 + d;
    }
    return std::min(n, kMaxSomIndex);
}

std::optional<std::string_view> name_of(const Node& node) {
    const auto& name = node.common().name;
    if (!name) return std::nullopt;
    return std::string_view(*name);
}

bool is_container(const Node& node) {
    return node.kind() == Node::Kind::Subform || node.kind() == Node::Kind::Area;
}

std::span<const Node> children_of(const Node& node) {
    if (const auto* s = node.subform()) return s->children;
    if (const auto* a = node.area()) return a->children;
    return {};
}

// A list of children this long is looked up through an index of its names: a form of many
// named fields asks for each field's path, and a scan per step made that quadratic.
constexpr std::size_t kIndexFrom = 64;
// Indexes kept per thread, the latest last; older ones are dropped.
constexpr std::size_t kKeptIndexes = 4;

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The first position of each name in one list of children. The list is known by its place and
// length, and by the names it began and ended with: a list freed and another built in its place
// is indexed again. The names are copies, so a freed list leaves nothing dangling here.
struct NameIndex {
    const Node* data = nullptr;
    std::size_t size = 0;
    std::string first_name, last_name;
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> first;
};

std::string name_text(const Node& node) {
    const auto name = name_of(node);
    return name ? std::string(*name) : std::string("\x01");
}

bool same_list(const NameIndex& index, std::span<const Node> nodes) {
    return index.data == nodes.data() && index.size == nodes.size() &&
           index.first_name == name_text(nodes.front()) && index.last_name == name_text(nodes.back());
}

const NameIndex& index_of(std::span<const Node> nodes) {
    thread_local std::vector<NameIndex> kept;
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (same_list(*it, nodes)) {
            if (it + 1 != kept.end()) std::rotate(it, it + 1, kept.end());
            return kept.back();
        }
    if (kept.size() >= kKeptIndexes) kept.erase(kept.begin());
    NameIndex index;
    index.data = nodes.data();
    index.size = nodes.size();
    index.first_name = name_text(nodes.front());
    index.last_name = name_text(nodes.back());
    index.first.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (const auto name = name_of(nodes[i])) index.first.try_emplace(std::string(*name), i);
    kept.push_back(std::move(index));
    return kept.back();
}

// The first of `nodes` named `name`, none when no node is.
const Node* first_named(std::span<const Node> nodes, std::string_view name) {
    if (nodes.size() >= kIndexFrom) {
        const NameIndex& index = index_of(nodes);
        if (const auto found = index.first.find(name); found != index.first.end()) {
            const std::size_t at = found->second;
            if (at < nodes.size() && name_of(nodes[at]) == name) return &nodes[at];
        }
        // Not among them by the index: the scan below has the last word.
    }
    for (const auto& node : nodes)
        if (name_of(node) == name) return &node;
    return nullptr;
}

} // namespace

DataPath som_to_path(std::string_view som) {
    DataPath path;
    std::size_t start = 0;
    while (start <= som.size()) {
        std::size_t dot = som.find('.', start);
        if (dot == std::string_view::npos) dot = som.size();
        const auto piece = text::trim_unicode(som.substr(start, dot - start));
        start = dot + 1;
        if (piece.empty() || piece.front() == '#' || piece.front() == '$') continue;
        const auto bracket = piece.find('[');
        if (bracket == std::string_view::npos) {
            path.push_back({std::string(piece), 0});
            continue;
        }
        auto index = piece.substr(bracket + 1);
        while (!index.empty() && index.back() == ']')
            index.remove_suffix(1);
        path.push_back({std::string(piece.substr(0, bracket)), read_index(index)});
    }
    return path;
}

const Node* named(std::span<const Node> nodes, std::string_view name, std::uint64_t depth) {
    for (const auto& node : nodes) {
        if (!is_container(node) || name_of(node)) continue;
        if (depth + 1 > kMaxSearchDepth) continue;
        const auto kids = children_of(node);
        for (const auto& kid : kids)
            if (name_of(kid) == name) return &kid;
        if (const auto* found = named(kids, name, depth + 1)) return found;
    }
    return nullptr;
}

DataPath data_path(const model::Template& form, std::string_view som) {
    const DataPath steps = som_to_path(som);
    DataPath out;
    std::optional<std::span<const Node>> context;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const auto& step = steps[k];
        if (k == 0 && form.root.common.name && *form.root.common.name == step.name) {
            out.push_back(step);
            context = std::span<const Node>(form.root.children);
            continue;
        }
        if (!context) {
            out.push_back(step);
            continue;
        }
        const Node* found = first_named(*context, step.name);
        if (!found) found = named(*context, step.name, 0);
        if (!found) {
            out.push_back(step);
            context.reset();
            continue;
        }
        switch (found->kind()) {
        case Node::Kind::Area:
            context = children_of(*found);
            break;
        case Node::Kind::Subform:
            // A subform bound with match "none" holds no data level, as an area does not.
            if (!found->subform()->data_less) out.push_back(step);
            context = children_of(*found);
            break;
        default:
            out.push_back(step);
            context.reset();
            break;
        }
    }
    return out;
}

const Node* named_at(std::span<const Node> nodes, std::string_view name, std::uint64_t index,
                     std::uint64_t depth) {
    if (depth > kMaxSearchDepth) return nullptr;
    const auto indices = model::SomIndices::of(nodes);
    const Node* candidate = nullptr;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& node = nodes[i];
        if (name_of(node) != name) continue;
        if (indices[i] == index) return &node;
        if (const auto* s = node.subform(); s && indices[i] < index && s->occur.max != 1u)
            candidate = &node;
    }
    if (candidate) return candidate;
    for (const auto& node : nodes) {
        if (!is_container(node) || name_of(node)) continue;
        if (const auto* found = named_at(children_of(node), name, index, depth + 1)) return found;
    }
    return nullptr;
}

const model::Field* template_field(const model::Template& form, std::string_view som) {
    const DataPath steps = som_to_path(som);
    if (steps.size() < 2 || !form.root.common.name || *form.root.common.name != steps[0].name)
        return nullptr;
    std::span<const Node> list = form.root.children;
    for (std::size_t k = 1; k + 1 < steps.size(); ++k) {
        const Node* found = named_at(list, steps[k].name, steps[k].index, 0);
        if (!found || !is_container(*found)) return nullptr;
        list = children_of(*found);
    }
    const Node* last = named_at(list, steps.back().name, steps.back().index, 0);
    return last ? last->field() : nullptr;
}

} // namespace quorvant_xfa::data::path
