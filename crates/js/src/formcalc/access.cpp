// What FormCalc values mean on the form: conversions of values to numbers, text and truth, and
// what identifiers, members, indices and assignments reach. Names resolve to variables only
// until the form-node lookups are wired in; a name that is no variable is unknown.

#include <cmath>
#include <unordered_set>

#include "quorvant_js/formcalc/interp.hpp"

namespace quorvant_js::formcalc {

using value::Null;

bool Interp::live(std::size_t node) const {
    return node < host_.nodes.size() && !host_.nodes[node].removed;
}

Val Interp::node_value(std::size_t node) const {
    if (!live(node)) return Null{};
    const auto& n = host_.nodes[node];
    if (n.value.empty()) return Null{};
    if (n.numeric) {
        if (auto v = value::parse_num(n.value)) return *v;
    }
    return Val::str(n.value);
}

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

double Interp::to_num(const Val& v) const {
    switch (v.kind()) {
    case Val::Kind::Num: return v.num();
    case Val::Kind::Str: return value::parse_num(v.text().view()).value_or(0);
    case Val::Kind::Node: return to_num(node_value(v.node()));
    case Val::Kind::List: return v.items().empty() ? 0 : to_num(v.items()[0]);
    default: return 0;
    }
}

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

bool Interp::is_null(const Val& v) const {
    switch (v.kind()) {
    case Val::Kind::Null: return true;
    case Val::Kind::Node: return !live(v.node()) || host_.nodes[v.node()].value.empty();
    case Val::Kind::List: return v.items().empty();
    default: return false;
    }
}

Result<Val> Interp::ident(std::string_view name) {
    if (auto v = lookup(name)) return std::move(*v);
    return std::unexpected("unknown name " + std::string(name));
}

Result<Val> Interp::member(const Val& base, std::string_view name) {
    switch (base.kind()) {
    case Val::Kind::Null: return std::unexpected("no object to take " + std::string(name) + " from");
    case Val::Kind::Num:
    case Val::Kind::Str:
        return std::unexpected(to_str(base) + " has no property " + std::string(name));
    case Val::Kind::List: {
        // The members of every element, flattened; a node is taken once.
        std::vector<Val> out;
        std::unordered_set<std::size_t> nodes;
        auto add = [&](Val v) -> Result<void> {
            if (v.is(Val::Kind::Node) && !nodes.insert(v.node()).second) return {};
            if (out.size() >= kMaxListItems) return std::unexpected(std::string(kListTooLong));
            out.push_back(std::move(v));
            return charge(1);
        };
        for (const Val& item : base.items().items()) {
            Val m = QV_TRY(member(item, name));
            if (m.is(Val::Kind::Null)) continue;
            if (m.is(Val::Kind::List)) {
                for (const Val& x : m.items().items()) QV_TRY(add(x));
            } else {
                QV_TRY(add(std::move(m)));
            }
        }
        if (out.empty()) return Val(Null{});
        if (out.size() == 1) return std::move(out.front());
        return Val::list(std::move(out));
    }
    default: return Val(Null{});
    }
}

std::vector<std::size_t> Interp::nodes_list(const Val& v) const {
    std::vector<std::size_t> out;
    std::unordered_set<std::size_t> seen;
    std::vector<const Val*> work{&v};
    while (!work.empty()) {
        const Val* x = work.back();
        work.pop_back();
        if (x->is(Val::Kind::Node)) {
            if (seen.insert(x->node()).second) out.push_back(x->node());
        } else if (x->is(Val::Kind::List)) {
            const auto items = x->items().items();
            for (auto it = items.rbegin(); it != items.rend(); ++it) work.push_back(&*it);
        }
    }
    return out;
}

Result<std::vector<std::size_t>> Interp::all_of(const ast::Expr& e) {
    Val v = QV_TRY(eval(e));
    std::vector<std::size_t> nodes = nodes_list(v);
    if (nodes.size() > kMaxListItems) return std::unexpected(std::string(kListTooLong));
    QV_TRY(charge(1));
    return nodes;
}

Result<Val> Interp::index(const ast::Expr& base, const ast::Idx& idx) {
    std::vector<std::size_t> nodes = QV_TRY(all_of(base));
    if (std::holds_alternative<ast::Idx::All>(idx.v)) {
        std::vector<Val> out;
        out.reserve(nodes.size());
        for (std::size_t n : nodes) out.emplace_back(value::Node{n});
        return Val::list(std::move(out));
    }
    if (const auto* at = std::get_if<ast::Idx::At>(&idx.v)) {
        const double n = to_num(QV_TRY(eval(*at->expr)));
        if (!std::isfinite(n) || n < 0) return Val(Null{});
        const double whole = std::trunc(n);
        if (whole >= static_cast<double>(nodes.size())) return Val(Null{});
        return Val(value::Node{nodes[static_cast<std::size_t>(whole)]});
    }
    const std::int64_t step = std::get<ast::Idx::Relative>(idx.v).n;
    // The reference is the first entry that is the current node or one of its near ancestors.
    std::size_t reference = 0;
    bool found = false;
    for (std::size_t k = 0; k < nodes.size() && !found; ++k) {
        std::optional<std::size_t> up = host_.current;
        for (int hops = 0; up && hops <= 63; ++hops) {
            if (*up == nodes[k]) {
                reference = k;
                found = true;
                break;
            }
            up = *up < host_.nodes.size() ? host_.nodes[*up].parent : std::nullopt;
        }
    }
    if (step < 0 && static_cast<std::uint64_t>(-(step + 1)) + 1 > reference) return Val(Null{});
    const std::size_t position = step < 0 ? reference - static_cast<std::size_t>(-step)
                                          : reference + static_cast<std::size_t>(step);
    if (position >= nodes.size()) return Val(Null{});
    return Val(value::Node{nodes[position]});
}

Result<Val> Interp::descendants(const Val&, std::string_view) {
    // No form node has named descendants until the node lookups are wired in.
    return Val(Null{});
}

Result<void> Interp::assign_to(const Val& target, std::string_view property, const Val& value) {
    if (target.is(Val::Kind::List)) {
        for (const Val& element : target.items().items()) {
            QV_TRY(charge(cost(value)));
            QV_TRY(assign_to(element, property, value));
        }
    }
    // Nodes and instance managers take assignments once the form-node access is wired in.
    return {};
}

}  // namespace quorvant_js::formcalc
