// Name lookups, SOM resolution and the instance copies of the script host's node table.

#include <charconv>
#include <string>
#include <unordered_set>

#include "xfa/table.hpp"

namespace quorvant_js::xfa::nodes {

namespace {

using host::HNode;

// The counter is optional: a caller that passes null searches without counting.
void add(std::uint64_t* visited, std::uint64_t n) {
    if (visited != nullptr) *visited += n;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Collects live descendants of a name in document order. A match is not searched any further, so
// with a "b" inside another "b" only the outer one is found. A removed child hides everything
// below it.
void descend(const std::vector<HNode>& nodes, std::size_t node, std::string_view name,
             std::size_t depth, std::uint64_t* visited, std::vector<std::size_t>& out) {
    // The depth limit bounds the recursion whatever the child lists contain.
    if (depth > kMaxSearchDepth || node >= nodes.size()) return;
    for (std::size_t c : nodes[node].children) {
        add(visited, 1);
        if (!live(nodes, c)) continue;
        if (nodes[c].name == name) {
            out.push_back(c);
        } else {
            descend(nodes, c, name, depth + 1, visited, out);
        }
    }
}

// An index text: "*" for all (none), a decimal with an optional "+" for one position; anything
// else selects nothing (a position no list reaches).
struct Selector {
    bool all = false;
    bool valid = true;
    std::uint64_t at = 0;
};

// "+2" and "2" both give position 2, while an empty text, "-1" and "x" give an invalid selector
// that matches nothing.
Selector parse_index(std::string_view t) {
    Selector s;
    if (t == "*") {
        s.all = true;
        return s;
    }
    // from_chars does not accept a plus sign, so it is taken off first.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) {
        s.valid = false;
        return s;
    }
    for (char c : t) {
        if (c < '0' || c > '9') {
            s.valid = false;
            return s;
        }
    }
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), s.at);
    // Digits alone can still overflow 64 bits; from_chars then reports an error and the selector
    // becomes invalid.
    if (ec != std::errc() || p != t.data() + t.size()) s.valid = false;
    return s;
}

}  // namespace

// Removal is a flag on the entry, so an index needs both tests, range and flag, before it is used.
bool live(const std::vector<HNode>& nodes, std::size_t node) {
    return node < nodes.size() && !nodes[node].removed;
}

std::optional<std::size_t> child_named(const std::vector<HNode>& nodes, std::size_t node,
                                       std::string_view name, std::uint64_t* visited) {
    if (node >= nodes.size()) return std::nullopt;
    // Counts the children looked at up to and including the match, whereas instances() counts the
    // whole child list.
    std::uint64_t seen = 0;
    for (std::size_t c : nodes[node].children) {
        ++seen;
        if (live(nodes, c) && nodes[c].name == name) {
            add(visited, seen);
            return c;
        }
    }
    add(visited, seen);
    return std::nullopt;
}

// Returns matches in child order. A position in this list is not the entry's stored index: it
// counts live entries only, so once the first of three is removed, position 0 is the former
// second.
std::vector<std::size_t> instances(const std::vector<HNode>& nodes, std::size_t node,
                                   std::string_view name, std::uint64_t* visited) {
    std::vector<std::size_t> out;
    if (node >= nodes.size()) return out;
    add(visited, nodes[node].children.size());
    for (std::size_t c : nodes[node].children) {
        if (live(nodes, c) && nodes[c].name == name) out.push_back(c);
    }
    return out;
}

std::vector<std::size_t> descendants_named(const std::vector<HNode>& nodes, std::size_t node,
                                           std::string_view name, std::size_t depth,
                                           std::uint64_t* visited) {
    std::vector<std::size_t> out;
    descend(nodes, node, name, depth, visited, out);
    return out;
}

// Resolves a path by turning a set of nodes into the next set, step by step. "$form.a.b[1]" starts
// at entry 0, moves to its first live "a", then to the second live "b" in there. A step without a
// match ends the search with an empty result.
std::vector<std::size_t> resolve_som(const std::vector<HNode>& nodes, std::size_t start,
                                     std::string_view text, std::uint64_t* visited) {
    std::string_view rest = trim(text);
    if (rest.empty()) return {start};

    std::vector<std::size_t> current{start};
    static constexpr std::pair<std::string_view, bool> kRoots[] = {
        {"$form", true},  {"xfa.form", true}, {"$record", true}, {"xfa.datasets.data", true},
        {"xfa.record", true}, {"$", false},   {"this", false},
    };
    for (const auto& [root, form] : kRoots) {
        if (!rest.starts_with(root)) continue;
        // A root counts only as a whole word. Without this test "$" would match the start of
        // "$form", and "this" the start of "thisField".
        if (rest.size() > root.size() && rest[root.size()] != '.' && rest[root.size()] != '[')
            continue;
        // The form and data roots all stand for entry 0; "$" and "this" stand for the start node.
        current = {form ? std::size_t{0} : start};
        rest.remove_prefix(root.size());
        if (rest.empty()) return current;
        break;
    }

    for (std::size_t step = 0; step < kMaxSteps; ++step) {
        // Two dots ask for a search at any depth. This must be noted before the next line strips
        // the dots.
        const bool deep = rest.size() >= 2 && rest.starts_with("..");
        while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
        const std::size_t name_end = rest.find_first_of(".[");
        const std::string_view name = trim(rest.substr(0, name_end));
        rest = name_end == std::string_view::npos ? std::string_view{} : rest.substr(name_end);

        bool has_index = false;
        std::string_view index_text;
        if (!rest.empty() && rest.front() == '[') {
            has_index = true;
            const std::size_t close = rest.find(']', 1);
            // An index without its closing bracket runs to the end of the text, so "a[2" is read
            // as "a[2]".
            if (close == std::string_view::npos) {
                index_text = rest.substr(1);
                rest = {};
            } else {
                index_text = rest.substr(1, close - 1);
                rest.remove_prefix(close + 1);
            }
            index_text = trim(index_text);
        }
        const Selector sel = parse_index(index_text);

        std::vector<std::size_t> next;
        std::unordered_set<std::size_t> seen;
        // Two nodes of the current set can lead to the same entry, as in "a[*].parent"; it is kept
        // once, at its first place.
        auto take = [&](std::size_t n) {
            if (seen.insert(n).second) next.push_back(n);
        };
        for (std::size_t n : current) {
            // A step without a name selects nothing, so "a." with its final dot gives an empty
            // result.
            if (name.empty()) continue;
            // This word moves up and does not look for a child, whatever index follows. An entry
            // without a parent drops out of the set.
            if (name == "parent") {
                if (n < nodes.size() && nodes[n].parent) take(*nodes[n].parent);
                continue;
            }
            std::vector<std::size_t> cands;
            if (deep) {
                cands = descendants_named(nodes, n, name, 0, visited);
            } else {
                cands = instances(nodes, n, name, visited);
                // Only the first step looks outwards: if the node has no such child, the children
                // of its parent are tried, then those of the next ancestor, and the nearest match
                // wins. Later steps stay below what was found.
                if (cands.empty() && step == 0) {
                    std::optional<std::size_t> up =
                        n < nodes.size() ? nodes[n].parent : std::nullopt;
                    for (std::size_t k = 0; k < kMaxAncestors && up; ++k) {
                        cands = instances(nodes, *up, name, visited);
                        if (!cands.empty()) break;
                        up = *up < nodes.size() ? nodes[*up].parent : std::nullopt;
                    }
                }
            }
            if (cands.empty()) continue;
            // A plain name takes the first match. The selector was parsed from an empty text in
            // that case and is invalid, so it must not be consulted.
            if (!has_index) {
                take(cands.front());
            } else if (sel.all) {
                for (std::size_t c : cands) take(c);
            } else if (sel.valid && sel.at < cands.size()) {
                take(cands[static_cast<std::size_t>(sel.at)]);
            }
        }
        current = std::move(next);
        if (current.empty() || rest.empty()) return current;
    }
    return current;
}

}  // namespace quorvant_js::xfa::nodes

namespace quorvant_js::xfa::instances {

// Appends a copy of an entry and its subtree to the table and returns the index of the copy. The
// caller links that index into the new parent's children. The value and the path are not copied;
// renumber sets the path.
std::optional<std::size_t> clone_subtree(std::vector<host::HNode>& nodes, std::size_t source,
                                         std::size_t new_parent, std::size_t depth) {
    // The last copy allowed brings the table to exactly kMaxNodes entries. A refusal comes before
    // anything is appended.
    if (depth > kMaxCopyDepth || nodes.size() > host::kMaxNodes - 1 || source >= nodes.size())
        return std::nullopt;
    const std::size_t at = nodes.size();
    {
        host::HNode copy;
        // This reference must not outlive the block, because push_back may move the whole table.
        const host::HNode& s = nodes[source];
        copy.name = s.name;
        copy.kind = s.kind;
        copy.numeric = s.numeric;
        copy.repeatable = s.repeatable;
        copy.presence = s.presence;
        copy.access = s.access;
        copy.max_occur = s.max_occur;
        copy.min_occur = s.min_occur;
        copy.index = s.index;
        copy.parent = new_parent;
        nodes.push_back(std::move(copy));
    }
    // The table may move while children are copied: the source's child list is read by index.
    const std::vector<std::size_t> children = nodes[source].children;
    for (std::size_t c : children) {
        if (c >= nodes.size() || nodes[c].removed) continue;
        // Of a repeatable child only the instance with index 0 is copied, so a new copy does not
        // inherit extra rows.
        if (nodes[c].repeatable && nodes[c].index != 0) continue;
        // The copy is made before nodes[at] is looked up, as the table may move meanwhile. A child
        // refused by a limit is left out and the rest of the copy stays.
        if (auto copy = clone_subtree(nodes, c, at, depth + 1)) nodes[at].children.push_back(*copy);
    }
    return at;
}

// Rebuilds the paths of a subtree from the top down, since each child's path is built from the new
// path of its parent. The entry's own index and parent must be set beforehand.
void renumber(std::vector<host::HNode>& nodes, std::size_t entry, std::size_t depth) {
    if (depth > kMaxCopyDepth || entry >= nodes.size()) return;
    const auto parent = nodes[entry].parent;
    std::string parent_som =
        parent && *parent < nodes.size() ? nodes[*parent].som : std::string();
    nodes[entry].som = child_som(parent_som, nodes[entry].name, nodes[entry].index);
    const std::vector<std::size_t> children = nodes[entry].children;
    for (std::size_t c : children) renumber(nodes, c, depth + 1);
}

std::string child_som(std::string_view parent_som, std::string_view name, std::size_t index) {
    // An entry without a name, or with one that starts with '#', adds no step, so its children
    // continue the parent's path.
    if (name.empty() || name.front() == '#') return std::string(parent_som);
    std::string out;
    if (!parent_som.empty()) {
        out.append(parent_som);
        out.push_back('.');
    }
    // With parent "f[0]", name "a" and index 2 the path is "f[0].a[2]"; with an empty parent it is
    // "a[2]".
    out.append(name);
    out.push_back('[');
    out.append(std::to_string(index));
    out.push_back(']');
    return out;
}

}  // namespace quorvant_js::xfa::instances
