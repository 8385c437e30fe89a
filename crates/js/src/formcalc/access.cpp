// What FormCalc values mean on the form: conversions of values to numbers, text and truth, and
// what identifiers, members, indices, descendant steps and assignments reach on form nodes and
// host objects. Every lookup's walk is charged to the run's steps.

#include <cmath>
#include <unordered_set>

#include "quorvant_js/formcalc/interp.hpp"

#include "formcalc/lookup.hpp"

namespace quorvant_js::formcalc {

using value::Null;

// Gives FormCalc values their meaning against the form's node table. Nodes are held as indices
// into that table, so their values are read when a conversion or lookup needs them, and a removed
// node reads as Null. Names are resolved to variables, built-in objects or nodes; members and
// indices then work on the resulting value or node set, and assignments go back through the host.
// Lookups that can fail return a Result, and an error from a step charge or an inner evaluation
// ends the whole operation.
bool Interp::live(std::size_t node) const {
    return node < host_.nodes.size() && !host_.nodes[node].removed;
}

// A numeric node whose text does not parse as a number still yields that text, so callers must not
// assume a Num from it.
Val Interp::node_value(std::size_t node) const {
    if (!live(node)) return Null{};
    const auto& n = host_.nodes[node];
    if (n.value.empty()) return Null{};
    if (n.numeric) {
        if (auto v = value::parse_num(n.value)) return *v;
    }
    return Val::str(n.value);
}

// Replaces nodes by their values at any depth of nested lists. Elements that turn out Null stay in
// place, so the list keeps its length.
Val Interp::deref(const Val& v) const {
    switch (v.kind()) {
    case Val::Kind::Node: return node_value(v.node());
    case Val::Kind::List: {
        const auto items = v.items().items();
        std::size_t k = 0;
        while (k < items.size() && !items[k].is(Val::Kind::Node) && !items[k].is(Val::Kind::List))
            ++k;
        // A list without nodes or inner lists is its own value: shared, not copied.
        if (k == items.size()) return v;
        std::vector<Val> out;
        out.reserve(items.size());
        for (const Val& item : items) out.push_back(deref(item));
        return Val::list(std::move(out));
    }
    default: return v;
    }
}

// Text that does not parse counts as 0, as do Null and the host objects. A list counts as its
// first element, so [3, 4] gives 3 and an empty list 0.
double Interp::to_num(const Val& v) const {
    switch (v.kind()) {
    case Val::Kind::Num: return v.num();
    case Val::Kind::Str: return value::parse_num(v.text().view()).value_or(0);
    case Val::Kind::Node: return to_num(node_value(v.node()));
    case Val::Kind::List: return v.items().empty() ? 0 : to_num(v.items()[0]);
    default: return 0;
    }
}

// A list gives the text of its first element only, and Null gives empty text. The host objects
// have fixed words instead of a value.
std::string Interp::to_str(const Val& v) const {
    switch (v.kind()) {
    case Val::Kind::Num: return value::num_text(v.num());
    case Val::Kind::Str: return v.text().str();
    case Val::Kind::Node: return to_str(node_value(v.node()));
    case Val::Kind::List: return v.items().empty() ? std::string() : to_str(v.items()[0]);
    case Val::Kind::Host: return "host";
    case Val::Kind::Layout: return "layout";
    case Val::Kind::Event: return "event";
    case Val::Kind::Xfa: return "xfa";
    case Val::Kind::InstanceManager: return "instanceManager";
    default: return {};
    }
}

// Text is true only when it parses to a number other than 0: "2" is true, "0" and "abc" are false.
// A list is judged by being non-empty, so [0] is true although its number is 0.
bool Interp::truthy(const Val& v) const {
    switch (v.kind()) {
    case Val::Kind::Null: return false;
    case Val::Kind::Num: return v.num() != 0 && !std::isnan(v.num());
    case Val::Kind::Str: {
        auto n = value::parse_num(v.text().view());
        return n && *n != 0;
    }
    case Val::Kind::Node: return truthy(node_value(v.node()));
    case Val::Kind::List: return !v.items().empty();
    default: return true;
    }
}

// Agrees with node_value: a node with an empty value is null. A text value is not null even when
// empty, and neither is a list that holds only Null.
bool Interp::is_null(const Val& v) const {
    switch (v.kind()) {
    case Val::Kind::Null: return true;
    case Val::Kind::Node: return !live(v.node()) || host_.nodes[v.node()].value.empty();
    case Val::Kind::List: return v.items().empty();
    default: return false;
    }
}

namespace access_detail {
namespace {

// Folds ASCII letters only. Other bytes pass unchanged, so multi-byte characters stay whole but
// are compared with their case.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// A unique node list as it grows: first appearance kept, at most 100,000 entries.
struct Gathered {
    std::vector<std::size_t> nodes;
    std::unordered_set<std::size_t> seen;
    // Appends the indices not held yet, then charges one step for the batch.
    Result<void> gather(Interp& in, std::span<const std::size_t> batch) {
        for (std::size_t n : batch) {
            if (seen.contains(n)) continue;
            // Tested after the duplicate check, so a full list still accepts indices it already
            // holds and fails only on a new one.
            if (nodes.size() >= kMaxListItems) return std::unexpected(std::string(kListTooLong));
            seen.insert(n);
            nodes.push_back(n);
        }
        return in.charge(1);
    }
};

Val node_list(std::span<const std::size_t> nodes) {
    std::vector<Val> out;
    out.reserve(nodes.size());
    for (std::size_t n : nodes) out.emplace_back(value::Node{n});
    return Val::list(std::move(out));
}

// None gives Null, one its node, several a list (a list always when `plural`).
Val set_val(std::span<const std::size_t> nodes, bool plural) {
    if (!plural && nodes.empty()) return Null{};
    if (!plural && nodes.size() == 1) return Val(value::Node{nodes.front()});
    return node_list(nodes);
}

// Kinds without a case of their own are reported as "subform".
const char* kind_name(std::uint8_t kind) {
    switch (static_cast<xfa::model::NodeKind>(kind)) {
    case xfa::model::NodeKind::form: return "form";
    case xfa::model::NodeKind::field: return "field";
    case xfa::model::NodeKind::excl_group: return "exclGroup";
    case xfa::model::NodeKind::draw: return "draw";
    case xfa::model::NodeKind::area: return "area";
    default: return "subform";
    }
}

// For these names node_member answers Undefined before it looks for children, so a child with such
// a name is not found through plain member access. The match is case-sensitive.
bool unmodelled(std::string_view name) {
    static const std::unordered_set<std::string_view> names = {
        "h", "w", "x", "y", "ui", "font", "para", "bind", "keep", "minH", "maxH", "minW", "maxW",
        "desc", "items", "model", "event", "border", "margin", "assist", "format", "layout",
        "locale", "extras", "caption", "colSpan", "validate", "relevant", "dataNode",
        "fillColor", "fontColor", "editValue", "calculate", "traversal", "oneOfChild",
        "borderColor", "defaultValue", "selectedIndex"};
    return names.contains(name);
}

// Node 1 stands for the record while it exists and is not removed; otherwise node 0 does.
Val record_node(const xfa::host::XHost& h) {
    return Val(value::Node{h.nodes.size() > 1 && !h.nodes[1].removed ? 1u : 0u});
}

}  // namespace
}  // namespace access_detail

using access_detail::Gathered;

Result<Val> Interp::ident(std::string_view name) {
    // Variables come first and are matched as written, so a script variable hides a built-in name
    // or a form node. The built-in names below ignore ASCII case.
    if (auto v = lookup(name)) return std::move(*v);
    const std::string folded = access_detail::lower(name);
    if (folded == "$" || folded == "this") return Val(value::Node{host_.current});
    if (folded == "xfa" || folded == "$xfa" || folded == "$template") return Val(value::Xfa{});
    if (folded == "$host") return Val(value::Host{});
    if (folded == "$layout") return Val(value::Layout{});
    if (folded == "$event") return Val(value::Event{});
    if (folded == "$form" || folded == "$data" || folded == "$dataset" || folded == "$datasets")
        return Val(value::Node{0});
    if (folded == "$record") return access_detail::record_node(host_);
    std::uint64_t visited = 0;
    // An instance manager is held as parent index and name, not as a list of nodes, so later uses
    // look its instances up again. Here at least one live instance with a parent must exist, or
    // the name is an error.
    if (!name.empty() && name.front() == '_') {
        const std::string_view rest = name.substr(1);
        auto found = lookup::resolve_som(host_.nodes, host_.current, rest, visited);
        // The walk reports how many nodes it visited, so the charge can only follow it; the result
        // is not used until the charge has passed.
        QV_TRY(charge_visits(visited));
        if (!found.empty() && live(found.front()) && host_.nodes[found.front()].parent)
            return Val(value::InstanceManager{value::Text(rest), *host_.nodes[found.front()].parent});
        return std::unexpected("unknown instance manager _" + std::string(rest));
    }
    auto found = lookup::resolve_som(host_.nodes, host_.current, name, visited);
    QV_TRY(charge_visits(visited));
    if (found.empty()) return std::unexpected("unknown name " + std::string(name));
    return access_detail::set_val(found, false);
}

namespace access_detail {
namespace {

// The order decides what a name means: fixed properties first, then the unmodelled names, then "_"
// managers, and children last. A child called "name" is therefore hidden by the property. Names
// are case-sensitive here.
Result<Val> node_member(Interp& in, std::size_t node, std::string_view name) {
    const auto& h = in.script_host();
    if (!lookup::live(h.nodes, node)) return Val(Null{});
    const auto& n = h.nodes[node];
    if (name == "value" || name == "rawValue") return in.node_value(node);
    if (name == "formattedValue") {
        // Without a formatted text the plain value stands in, which may be a number or Null and
        // not a text.
        if (n.formatted) return Val::str(*n.formatted);
        return in.node_value(node);
    }
    if (name == "name") return Val::str(n.name);
    if (name == "somExpression") return Val::str(n.som);
    if (name == "presence") return Val::str(n.presence);
    if (name == "access") return Val::str(n.access);
    if (name == "index" || name == "instanceIndex") return Val(static_cast<double>(n.index));
    if (name == "className") return Val::str(kind_name(n.kind));
    if (name == "mandatory") return Val::str("disabled");
    if (name == "isNull") return Val(n.value.empty() ? 1.0 : 0.0);
    if (name == "parent") {
        if (!n.parent) return Val(Null{});
        return Val(value::Node{*n.parent});
    }
    std::uint64_t visited = 0;
    if (name == "all") {
        // A node without a parent has no siblings to search and is its own only instance. "all"
        // gives a list even for one node, unlike a plain child name.
        if (!n.parent) return Val(value::Node{node});
        auto all = lookup::instances(h.nodes, *n.parent, n.name, visited);
        QV_TRY(in.charge_visits(visited));
        return node_list(all);
    }
    if (name == "nodes") {
        std::vector<std::size_t> kids;
        for (std::size_t k : n.children) {
            if (lookup::live(h.nodes, k)) kids.push_back(k);
        }
        // Charges every child, removed ones included, since the loop above walks them all.
        QV_TRY(in.charge_visits(n.children.size()));
        return node_list(kids);
    }
    if (name == "instanceManager") {
        if (!n.parent) return Val(Null{});
        return Val(value::InstanceManager{value::Text(n.name), *n.parent});
    }
    if (unmodelled(name)) return Val(value::Undefined{});
    if (!name.empty() && name.front() == '_') {
        const std::string_view rest = name.substr(1);
        auto kids = lookup::instances(h.nodes, node, rest, visited);
        QV_TRY(in.charge_visits(visited));
        // Null here, where the same "_" name as a bare identifier is an error.
        if (kids.empty()) return Val(Null{});
        return Val(value::InstanceManager{value::Text(rest), node});
    }
    auto kids = lookup::instances(h.nodes, node, name, visited);
    QV_TRY(in.charge_visits(visited));
    return set_val(kids, false);
}

// Unlike node members, these names ignore ASCII case, so "numPages" and "NUMPAGES" are the same.
// An unknown name gives Undefined and not an error.
Val host_member(const Interp& in, const Val& base, std::string_view written) {
    if (written.empty()) return Val(value::Undefined{});
    const auto& h = in.script_host();
    const std::string name = lower(written);
    switch (base.kind()) {
    case Val::Kind::Host:
        if (name == "name") return Val::str("Acrobat");
        if (name == "title") return Val::str(h.title);
        if (name == "apptype") return Val::str("Exchange-Pro");
        if (name == "version") return Val::str("11");
        if (name == "numpages") return Val(static_cast<double>(h.page_count));
        if (name == "currentpage") return Val(static_cast<double>(h.page));
        if (name == "language") return Val::str("en");
        // As the document JavaScript's app object reports it.
        if (name == "platform") return Val::str("UNIX");
        if (name == "variation") return Val::str("Full");
        if (name == "validationsenabled" || name == "calculationsenabled") return Val(1.0);
        return Val(value::Undefined{});
    case Val::Kind::Event: {
        const auto& e = in.event();
        if (name == "name") return Val::str(e.activity);
        if (name == "newtext" || name == "fulltext") return Val::str(e.new_text);
        if (name == "prevtext") return Val::str(e.prev_text);
        if (name == "change") return Val::str("");
        if (name == "target") return Val(value::Node{h.current});
        if (name == "shift" || name == "selend" || name == "selstart" || name == "reenter" ||
            name == "keydown" || name == "modifier" || name == "commitkey" ||
            name == "cancelaction")
            return Val(0.0);
        return Val(value::Undefined{});
    }
    case Val::Kind::Xfa:
        if (name == "form" || name == "data" || name == "datasets") return Val(value::Node{0});
        if (name == "host") return Val(value::Host{});
        if (name == "event") return Val(value::Event{});
        if (name == "layout") return Val(value::Layout{});
        if (name == "record") return record_node(h);
        return Val(value::Undefined{});
    case Val::Kind::InstanceManager: {
        const auto m = base.manager();
        std::uint64_t visited = 0;
        // Looked up anew at each access, so "count" follows instances as they are added or
        // removed.
        auto live = lookup::instances(h.nodes, m.parent, m.name.view(), visited);
        if (name == "count") return Val(static_cast<double>(live.size()));
        if (name == "classname") return Val::str("instanceManager");
        if (name == "min")
            return Val(live.empty() ? 0.0 : static_cast<double>(h.nodes[live[0]].min_occur));
        // -1 stands both for no instance to read the limit from and for a limit that is not set.
        if (name == "max") {
            if (live.empty() || !h.nodes[live[0]].max_occur) return Val(-1.0);
            return Val(static_cast<double>(*h.nodes[live[0]].max_occur));
        }
        return Val(value::Undefined{});
    }
    default: return Val(value::Undefined{});
    }
}

}  // namespace
}  // namespace access_detail

// Plain values and Null have no members and give an error. A list asks each element in turn, so
// one element that fails makes the whole access fail.
Result<Val> Interp::member(const Val& base, std::string_view name) {
    switch (base.kind()) {
    case Val::Kind::Null: return std::unexpected("no object to take " + std::string(name) + " from");
    case Val::Kind::Num:
    case Val::Kind::Str:
        return std::unexpected(to_str(base) + " has no property " + std::string(name));
    case Val::Kind::Node: return access_detail::node_member(*this, base.node(), name);
    case Val::Kind::List: {
        // The members of every element, flattened; a node is taken once.
        std::vector<Val> out;
        std::unordered_set<std::size_t> nodes;
        auto add = [&](Val v) -> Result<void> {
            // Only nodes are deduplicated. Two rows that both hold 5 give [5, 5], so sums and
            // counts over the list stay right.
            if (v.is(Val::Kind::Node) && !nodes.insert(v.node()).second) return {};
            if (out.size() >= kMaxListItems) return std::unexpected(std::string(kListTooLong));
            out.push_back(std::move(v));
            return charge(1);
        };
        for (const Val& item : base.items().items()) {
            Val m = QV_TRY(member(item, name));
            // Elements without a result leave no gap, so positions in the result need not match
            // those in the base list. Undefined is not Null and is kept.
            if (m.is(Val::Kind::Null)) continue;
            if (m.is(Val::Kind::List)) {
                // Opens one level only: the entries of an inner list are added as they are.
                for (const Val& x : m.items().items()) QV_TRY(add(x));
            } else {
                QV_TRY(add(std::move(m)));
            }
        }
        if (out.empty()) return Val(Null{});
        // A single result is unwrapped, so the caller gets a value or node and not a list of one.
        if (out.size() == 1) return std::move(out.front());
        return Val::list(std::move(out));
    }
    default: return access_detail::host_member(*this, base, name);
    }
}

// Collects the nodes of a value in reading order, each once, and ignores everything else: [a, [b,
// a], 7, c] gives a, b, c.
std::vector<std::size_t> Interp::nodes_list(const Val& v) const {
    std::vector<std::size_t> out;
    std::unordered_set<std::size_t> seen;
    // An explicit stack replaces recursion, so deep nesting costs heap and not call stack. The
    // pointers refer into `v`, which does not change during the walk.
    std::vector<const Val*> work{&v};
    while (!work.empty()) {
        const Val* x = work.back();
        work.pop_back();
        if (x->is(Val::Kind::Node)) {
            if (seen.insert(x->node()).second) out.push_back(x->node());
        } else if (x->is(Val::Kind::List)) {
            const auto items = x->items().items();
            // Pushed back to front, because the last one pushed is the first one taken.
            for (auto it = items.rbegin(); it != items.rend(); ++it) work.push_back(&*it);
        }
    }
    return out;
}

// Finds the set an index chooses from, which can be wider than the expression's own value. An
// identifier may resolve to one Row, but Row[2] must choose among all siblings of that name.
Result<std::vector<std::size_t>> Interp::all_of(const ast::Expr& e) {
    using ast::Expr;
    Gathered g;
    std::uint64_t visited = 0;
    if (const auto* id = std::get_if<Expr::Ident>(&e.v)) {
        // Variables, "$" names and "xfa" are not searched for on the form; they fall through to
        // the ordinary evaluation at the end.
        const bool evaluated = lookup(id->name) || (!id->name.empty() && id->name[0] == '$') ||
                               access_detail::lower(id->name) == "xfa";
        if (!evaluated) {
            auto found = lookup::resolve_som(host_.nodes, host_.current, id->name, visited);
            QV_TRY(charge_visits(visited));
            for (std::size_t n : found) {
                // Each found node is widened to all instances of its name under its parent.
                // Several found nodes may be siblings and bring the same instances, which the
                // gatherer drops.
                if (live(n) && host_.nodes[n].parent) {
                    visited = 0;
                    auto same = lookup::instances(host_.nodes, *host_.nodes[n].parent,
                                                  host_.nodes[n].name, visited);
                    QV_TRY(charge_visits(visited));
                    QV_TRY(g.gather(*this, same));
                } else {
                    // A node without a parent has no siblings to widen to, so it is added alone.
                    const std::size_t one[] = {n};
                    QV_TRY(g.gather(*this, one));
                }
            }
            return std::move(g.nodes);
        }
    } else if (const auto* m = std::get_if<Expr::Member>(&e.v)) {
        Val base = QV_TRY(eval(*m->base));
        for (std::size_t n : nodes_list(base)) {
            // Reset for each walk, so a charge covers that walk only and not the earlier ones
            // again.
            visited = 0;
            auto kids = lookup::instances(host_.nodes, n, m->name, visited);
            QV_TRY(charge_visits(visited));
            QV_TRY(g.gather(*this, kids));
        }
        // Children are tried before properties, the reverse of node_member. Only when no base node
        // has such a child is the name read as a member, which lets results such as "nodes" or
        // "all" be indexed.
        if (g.nodes.empty()) {
            Val v = QV_TRY(member(base, m->name));
            QV_TRY(g.gather(*this, nodes_list(v)));
        }
        return std::move(g.nodes);
    } else if (const auto* d = std::get_if<Expr::Descendants>(&e.v)) {
        Val base = QV_TRY(eval(*d->base));
        for (std::size_t n : nodes_list(base)) {
            visited = 0;
            auto found = lookup::descendants_named(host_.nodes, n, d->name, visited);
            QV_TRY(charge_visits(visited));
            QV_TRY(g.gather(*this, found));
        }
        return std::move(g.nodes);
    }
    // Any other expression is evaluated as usual, and only the nodes in its value can be indexed.
    Val v = QV_TRY(eval(e));
    QV_TRY(g.gather(*this, nodes_list(v)));
    return std::move(g.nodes);
}

// Positions count from 0, and a position outside the set gives Null, not an error. The base set is
// found before the index expression is evaluated.
Result<Val> Interp::index(const ast::Expr& base, const ast::Idx& idx) {
    std::vector<std::size_t> nodes = QV_TRY(all_of(base));
    // Gives a list for any number of nodes, so an empty set is an empty list here and not Null.
    if (std::holds_alternative<ast::Idx::All>(idx.v)) {
        std::vector<Val> out;
        out.reserve(nodes.size());
        for (std::size_t n : nodes) out.emplace_back(value::Node{n});
        return Val::list(std::move(out));
    }
    if (const auto* at = std::get_if<ast::Idx::At>(&idx.v)) {
        const double n = to_num(QV_TRY(eval(*at->expr)));
        // Rejects NaN, infinities and negatives before the cast below, which is undefined for
        // values that do not fit. The fraction is cut, so 1.9 selects entry 1.
        if (!std::isfinite(n) || n < 0) return Val(Null{});
        const double whole = std::trunc(n);
        if (whole >= static_cast<double>(nodes.size())) return Val(Null{});
        return Val(value::Node{nodes[static_cast<std::size_t>(whole)]});
    }
    const std::int64_t step = std::get<ast::Idx::Relative>(idx.v).n;
    // The reference is the first entry that is the current node or one of its near ancestors.
    std::size_t reference = 0;
    // If no entry matches, the reference stays 0, so a step of +1 then selects entry 1.
    bool found = false;
    for (std::size_t k = 0; k < nodes.size() && !found; ++k) {
        std::optional<std::size_t> up = host_.current;
        // Looks at no more than 64 nodes, the current one included, which also ends the walk
        // should the parent links form a loop.
        for (int hops = 0; up && hops <= 63; ++hops) {
            if (*up == nodes[k]) {
                reference = k;
                found = true;
                break;
            }
            up = *up < host_.nodes.size() ? host_.nodes[*up].parent : std::nullopt;
        }
    }
    // Adding 1 before negating keeps the smallest int64 from overflowing. With step -2 and
    // reference 1 the magnitude is 1 + 1 = 2, more than 1, so the result is Null; step -1 would
    // reach entry 0.
    if (step < 0 && static_cast<std::uint64_t>(-(step + 1)) + 1 > reference) return Val(Null{});
    const std::size_t position = step < 0 ? reference - static_cast<std::size_t>(-step)
                                          : reference + static_cast<std::size_t>(step);
    if (position >= nodes.size()) return Val(Null{});
    return Val(value::Node{nodes[position]});
}

// Base nodes may lie inside one another, so their subtrees can yield the same node twice; the
// gatherer keeps the first. The result is Null, a node or a list, depending on how many were
// found.
Result<Val> Interp::descendants(const Val& base, std::string_view name) {
    Gathered g;
    for (std::size_t n : nodes_list(base)) {
        std::uint64_t visited = 0;
        auto found = lookup::descendants_named(host_.nodes, n, name, visited);
        QV_TRY(charge_visits(visited));
        QV_TRY(g.gather(*this, found));
    }
    return access_detail::set_val(g.nodes, false);
}

// Writes through nodes, lists and managers by calling itself until a property of one node or a
// count is reached. Other targets, Null included, are ignored without an error.
Result<void> Interp::assign_to(const Val& target, std::string_view property, const Val& value) {
    switch (target.kind()) {
    case Val::Kind::List:
        for (const Val& element : target.items().items()) {
            // Charged per element by the value's cost, because the value is used again for each
            // one. If a later element fails, the earlier ones keep what was assigned.
            QV_TRY(charge(cost(value)));
            QV_TRY(assign_to(element, property, value));
        }
        return {};
    case Val::Kind::Node: {
        const std::size_t node = target.node();
        // Assigning to a removed node does nothing and is not an error.
        if (!live(node)) return {};
        const auto& n = host_.nodes[node];
        const std::string shown = n.som.empty() ? std::string("the form") : n.som;
        if (property == "value" || property == "rawValue" || property == "formattedValue") {
            if (!host_.set_value(node, to_str(value)))
                return std::unexpected(shown + " is not a field");
            return {};
        }
        if (property == "presence") {
            const std::string text = to_str(value);
            // Only these exact words have an effect; any other text is dropped without an error
            // and leaves the state as it was.
            if (text == "hidden" || text == "visible" || text == "inactive" || text == "invisible")
                host_.set_state(node, xfa::model::effect::SetPresence{n.som, text});
            return {};
        }
        if (property == "access") {
            const std::string text = to_str(value);
            // Case matters: "readOnly" is applied while "readonly" is ignored.
            if (text == "open" || text == "readOnly" || text == "protected" ||
                text == "nonInteractive")
                host_.set_state(node, xfa::model::effect::SetAccess{n.som, text});
            return {};
        }
        std::uint64_t visited = 0;
        if (!property.empty() && property.front() == '_') {
            const std::string_view rest = property.substr(1);
            auto kids = lookup::instances(host_.nodes, node, rest, visited);
            QV_TRY(charge_visits(visited));
            if (kids.empty()) return {};
            // Assigning to "_Row" sets the number of Row instances, as if its "count" had been
            // written. It takes effect only while at least one instance exists.
            return assign_to(Val(value::InstanceManager{value::Text(rest), node}), "count", value);
        }
        auto kids = lookup::instances(host_.nodes, node, property, visited);
        QV_TRY(charge_visits(visited));
        if (kids.empty())
            return std::unexpected(shown + " has no " + std::string(property) + " to assign to");
        // Writes the value into every child of that name, not just the first. A child that takes
        // no value fails with its own message and stops the loop.
        for (std::size_t k : kids) {
            QV_TRY(charge(cost(value)));
            QV_TRY(assign_to(Val(value::Node{k}), "rawValue", value));
        }
        return {};
    }
    case Val::Kind::InstanceManager: {
        // "count" is the one property of a manager that can be written, in any ASCII case; others
        // are ignored.
        if (access_detail::lower(property) != "count") return {};
        const double n = to_num(value);
        // Written as a negated comparison so that NaN is turned away together with negative
        // numbers.
        if (!(n >= 0) || !std::isfinite(n)) return {};
        const auto m = target.manager();
        // The limit lies just below 2^64, about 1.8447e19, so the cast stays within a 64-bit size.
        // A fraction is cut: 2.7 asks for 2 instances.
        host_.set_instances(m.parent, m.name.view(),
                            n >= 1.8e19 ? SIZE_MAX : static_cast<std::size_t>(n));
        return {};
    }
    default: return {};
    }
}

}  // namespace quorvant_js::formcalc
