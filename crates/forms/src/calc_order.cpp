/*
 * Works out and edits the order in which a form's calculated fields run, held in the AcroForm's
 * /CO array. run_order matches /CO with the fields and adds calculating fields it lacks;
 * calculation_order turns the names each one reads into a graph of positions, and draws from it
 * the issues and a corrected order. Positions in that graph index `calculated`, while the entries
 * of RunOrder index the `fields` span, so the two must not be mixed. Both editing functions build
 * a complete list and pass it to write_co, which stores it.
 */
#include "quorvant_forms/calc_order.hpp"

#include "quorvant_forms/af/calc.hpp"
#include "quorvant_forms/author/tree.hpp"
#include "quorvant_forms/read.hpp"

#include "read/objects.hpp"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_forms::calc_order {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;

// The most name matches one model takes, so that a crafted form of many similar names cannot
// make the panel's model quadratic.
constexpr std::size_t kMaxMatches = 1'048'576;
// Marks a node not yet visited or not yet in a component. Real values stay below the number of
// nodes, so they can't equal it.
constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();

// Joins the names the calculation declares with those found in its script. A script name is added
// only if it isn't there yet.
std::vector<std::string> reads_of(const Field& field) {
    std::vector<std::string> out = field.actions.calculate.reads();
    if (field.actions.calculate_script) {
        std::unordered_set<std::string> seen(out.begin(), out.end());
        for (auto& name : af::calc::calculation_reads(*field.actions.calculate_script))
            if (seen.insert(name).second) out.push_back(std::move(name));
    }
    return out;
}

// For each position, the positions whose fields it reads: a name reads the field of that name
// and every field below it ("total" reads "total.1"), sorted, each once.
std::vector<std::vector<std::size_t>> dependencies(const std::vector<CalculatedField>& calculated) {
    // Sorted by name and then position, so fields that match one name lie next to each other. The
    // views point into `calculated`, which must not change meanwhile.
    std::vector<std::pair<std::string_view, std::size_t>> index;
    index.reserve(calculated.size());
    for (std::size_t i = 0; i < calculated.size(); ++i)
        index.emplace_back(calculated[i].name, i);
    std::sort(index.begin(), index.end());
    std::vector<std::vector<std::size_t>> deps(calculated.size());
    // One budget for all fields together. Once it is spent, the remaining reads add no
    // dependencies.
    std::size_t budget = kMaxMatches;
    // Starts at the first name not less than `key` and takes entries while `keep` holds. Position
    // 0 in the search pair makes it land on the first of several equal names.
    const auto run_from = [&](std::string_view key, const auto& keep, std::vector<std::size_t>& out) {
        auto it = std::lower_bound(index.begin(), index.end(),
                                   std::pair<std::string_view, std::size_t>(key, 0));
        for (; it != index.end() && keep(it->first) && budget > 0; ++it, --budget)
            out.push_back(it->second);
    };
    for (std::size_t p = 0; p < calculated.size() && budget > 0; ++p) {
        auto& out = deps[p];
        for (const auto& r : calculated[p].reads) {
            if (budget == 0) break;
            run_from(r, [&r](std::string_view name) { return name == r; }, out);
            // Needs a search of its own, because other names can sort between a field and those
            // below it: "total", "total-x", "total.1".
            const std::string prefix = r + ".";
            run_from(prefix, [&prefix](std::string_view name) { return name.starts_with(prefix); },
                     out);
        }
        // Two reads can reach one field, as "a" and "a.b" both match "a.b". fixed_order_of counts
        // edges, so each may appear once only.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return deps;
}

// The strongly connected component of each position (Tarjan's algorithm with an explicit
// stack, so a long chain cannot exhaust the call stack).
std::vector<std::size_t> components(const std::vector<std::vector<std::size_t>>& deps) {
    const std::size_t n = deps.size();
    // `index` is the order of discovery; `low` is the lowest index known to be reachable within
    // the part still on the stack.
    std::vector<std::size_t> index(n, kUnset);
    std::vector<std::size_t> low(n, 0);
    std::vector<std::size_t> component(n, kUnset);
    std::vector<bool> on_stack(n, false);
    std::vector<std::size_t> stack;
    // Stands in for one recursive call: `edge` is the next dependency to look at, so a node
    // resumes where it stopped.
    struct Frame {
        std::size_t node;
        std::size_t edge;
    };
    std::vector<Frame> calls;
    std::size_t next_index = 0;
    std::size_t next_component = 0;
    const auto enter = [&](std::size_t v) {
        index[v] = low[v] = next_index++;
        stack.push_back(v);
        on_stack[v] = true;
        calls.push_back({v, 0});
    };
    for (std::size_t s = 0; s < n; ++s) {
        if (index[s] != kUnset) continue;
        enter(s);
        while (!calls.empty()) {
            // Copied rather than referenced, because `enter` pushes onto `calls` and can move its
            // contents.
            const std::size_t v = calls.back().node;
            if (calls.back().edge < deps[v].size()) {
                const std::size_t w = deps[v][calls.back().edge++];
                // A visited node that is off the stack belongs to a finished component and must
                // not lower `low`.
                if (index[w] == kUnset)
                    enter(w);
                else if (on_stack[w])
                    low[v] = std::min(low[v], index[w]);
                continue;
            }
            calls.pop_back();
            // Nothing earlier is reachable from v, so v and all nodes above it on the stack form
            // one component. If 0 and 1 read each other, low[1] becomes 0, node 1 stays on the
            // stack, and node 0 then takes both.
            if (low[v] == index[v]) {
                for (;;) {
                    const std::size_t w = stack.back();
                    stack.pop_back();
                    on_stack[w] = false;
                    component[w] = next_component;
                    if (w == v) break;
                }
                ++next_component;
            }
            // Does what a return from recursion would do: hands the finished node's `low` to the
            // node that entered it.
            if (!calls.empty()) low[calls.back().node] = std::min(low[calls.back().node], low[v]);
        }
    }
    return component;
}

// A topological order that keeps the current order wherever the dependencies allow: the
// smallest position whose dependencies outside its own loop are all placed goes next.
std::vector<std::size_t> fixed_order_of(const std::vector<std::vector<std::size_t>>& deps,
                                        const std::vector<std::size_t>& component) {
    const std::size_t n = deps.size();
    std::vector<std::size_t> incoming(n, 0);
    std::vector<std::vector<std::size_t>> dependants(n);
    for (std::size_t p = 0; p < n; ++p)
        for (const std::size_t q : deps[p])
            if (component[q] != component[p]) {
                // Edges inside a loop aren't counted; its members would otherwise wait for each
                // other and none would become ready.
                ++incoming[p];
                dependants[q].push_back(p);
            }
    // A min-heap, so the smallest ready position comes out first. If 0 reads 2 and 1 reads
    // nothing, the order is 1, 2, 0.
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
    for (std::size_t p = 0; p < n; ++p)
        if (incoming[p] == 0) ready.push(p);
    std::vector<std::size_t> order;
    order.reserve(n);
    std::vector<bool> placed(n, false);
    while (!ready.empty()) {
        const std::size_t p = ready.top();
        ready.pop();
        order.push_back(p);
        placed[p] = true;
        for (const std::size_t d : dependants[p])
            if (incoming[d] > 0 && --incoming[d] == 0) ready.push(d);
    }
    // Appends whatever was not placed, so that the result holds each position exactly once.
    for (std::size_t p = 0; p < n; ++p)
        if (!placed[p]) order.push_back(p);
    return order;
}

} // namespace

// A script counts by being there, whatever it contains.
bool calculates(const Field& field) {
    return !std::holds_alternative<af::Calculate::None>(field.actions.calculate) ||
           field.actions.calculate_script.has_value();
}

// Turns positions into names and skips those outside `calculated`. A name shared by several fields
// appears once for each, which set_calculation_order accepts.
std::vector<std::string> CalculationOrder::fixed() const {
    std::vector<std::string> out;
    out.reserve(fixed_order.size());
    for (const std::size_t i : fixed_order)
        if (i < calculated.size()) out.push_back(calculated[i].name);
    return out;
}

// The raw entries, not checked against the fields. No form, no /CO or a value that isn't an array
// gives an empty list.
std::vector<Object> co_entries(const Document& doc) {
    const auto form = read::acroform(doc);
    if (!form) return {};
    const Object* co = form->get("CO");
    if (co == nullptr) return {};
    const read_detail::Resolved resolved(doc, *co);
    if (const auto* items = resolved->as_array()) return *items;
    return {};
}

// Fields listed in /CO come first, in its order, followed by calculating fields it lacks, in field
// order and marked false. Entries that can't be used go to `stale`. With /CO [A B A], where B has
// no calculation and C calculates but isn't listed, the entries are A and C, and `stale` holds B
// and A.
RunOrder run_order(const Document& doc, std::span<const Field> fields) {
    std::unordered_map<ObjRef, std::size_t> by_ref;
    // If two fields share a reference, the first one keeps it.
    for (std::size_t i = 0; i < fields.size(); ++i)
        by_ref.try_emplace(fields[i].reference, i);
    RunOrder out;
    std::vector<bool> placed(fields.size(), false);
    for (const auto& entry : co_entries(doc)) {
        const auto ref = entry.as_ref();
        if (!ref) {
            out.stale.emplace_back("not a reference");
            continue;
        }
        const auto it = by_ref.find(*ref);
        if (it == by_ref.end()) {
            out.stale.push_back(ref->to_string());
            continue;
        }
        const std::size_t i = it->second;
        // Covers a field without a calculation and a second entry for a field already placed.
        if (!calculates(fields[i]) || placed[i]) {
            out.stale.push_back(fields[i].name);
            continue;
        }
        placed[i] = true;
        out.entries.emplace_back(i, true);
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!placed[i] && calculates(fields[i])) out.entries.emplace_back(i, false);
    return out;
}

// Builds the model without changing the document. `calculated` follows run.entries one to one, so
// position p means the same in both.
CalculationOrder calculation_order(const Document& doc, std::span<const Field> fields) {
    RunOrder run = run_order(doc, fields);
    CalculationOrder model;
    model.stale = std::move(run.stale);
    model.calculated.reserve(run.entries.size());
    for (const auto& [index, listed] : run.entries) {
        CalculatedField f;
        f.name = fields[index].name;
        f.reads = reads_of(fields[index]);
        f.listed = listed;
        model.calculated.push_back(std::move(f));
    }
    const auto deps = dependencies(model.calculated);
    const auto component = components(deps);
    for (std::size_t p = 0; p < model.calculated.size(); ++p) {
        auto& issues = model.calculated[p].issues;
        // A larger position runs later, so p would read a value not yet recalculated. Within one
        // loop no order helps, so that case is reported as a loop instead.
        for (const std::size_t q : deps[p])
            if (q > p && component[q] != component[p])
                issues.emplace_back(CalculationIssue::TooEarly{model.calculated[q].name});
        CalculationIssue::Loop loop;
        // Names only the loop members that p reads directly, not the whole loop. A field that
        // reads itself is included.
        for (const std::size_t q : deps[p])
            if (component[q] == component[p]) loop.names.push_back(model.calculated[q].name);
        if (!loop.names.empty()) issues.emplace_back(std::move(loop));
        if (!model.calculated[p].listed) issues.emplace_back(CalculationIssue::NotListed{});
    }
    model.fixed_order = fixed_order_of(deps, component);
    return model;
}

// Puts the named fields first; calculating fields left out follow in their present order. With A,
// B, C running now, the names {C} give C, A, B. An error in the names returns before anything is
// written.
Result<void> set_calculation_order(Document& doc, std::span<const std::string> names) {
    const auto fields = read::fields_with_adopted(doc).fields;
    const RunOrder run = run_order(doc, fields);
    // Several fields can share a name, so each mention takes the next one in run order. The keys
    // are views into `fields`.
    std::unordered_map<std::string_view, std::deque<std::size_t>> queues;
    for (const auto& [index, listed] : run.entries)
        queues[fields[index].name].push_back(index);
    std::vector<bool> used(fields.size(), false);
    std::vector<Object> entries;
    for (const auto& name : names) {
        const auto it = queues.find(name);
        if (it == queues.end()) {
            const bool exists = std::any_of(fields.begin(), fields.end(),
                                            [&name](const Field& f) { return f.name == name; });
            if (exists) return std::unexpected(FormError::message_of(name + " has no calculation"));
            return std::unexpected(FormError::no_such_field(name));
        }
        // The name was known but all its fields are used up, so it was given more often than there
        // are fields.
        if (it->second.empty())
            return std::unexpected(FormError::message_of(name + " is in the order twice"));
        const std::size_t index = it->second.front();
        it->second.pop_front();
        used[index] = true;
        entries.emplace_back(fields[index].reference);
    }
    // The list is built from run.entries alone, so stale /CO entries drop out here.
    for (const auto& [index, listed] : run.entries)
        if (!used[index]) entries.emplace_back(fields[index].reference);
    return write_co(doc, std::move(entries));
}

// Replaces /CO as a whole, creating the form first if there is none.
Result<void> write_co(Document& doc, std::vector<Object> entries) {
    auto form_ref = author::tree::ensure_form(doc);
    if (!form_ref) return std::unexpected(std::move(form_ref.error()));
    const auto stored = doc.get(form_ref->num);
    // Edits a copy and stores the full object, so a form held in a stream keeps its data.
    Object form = *stored;
    Dict* dict = form.as_dict_mut();
    if (dict == nullptr)
        if (auto* stream = form.as_stream_mut()) dict = &stream->dict;
    if (dict == nullptr)
        return std::unexpected(FormError::from_cos(quorvant_cos::CosError::not_dictionary(*form_ref)));
    // An empty order removes the key instead of storing an empty array.
    if (entries.empty())
        dict->remove("CO");
    else
        dict->set("CO", quorvant_cos::Array(std::move(entries)));
    doc.set(form_ref->num, form_ref->generation, std::move(form));
    return {};
}

// Makes the field's presence in /CO match `listed`. Other entries, stale ones included, keep their
// order; a newly listed field runs last.
Result<void> keep_listed(Document& doc, ObjRef field, bool listed) {
    auto entries = co_entries(doc);
    const auto is_field = [field](const Object& o) { return o.as_ref() == field; };
    const bool present = std::any_of(entries.begin(), entries.end(), is_field);
    // Returning here also avoids write_co, which would otherwise create a form just to record that
    // nothing is listed.
    if (present == listed) return {};
    // Adding appends one entry; removing takes out every entry for the field, repeated ones too.
    if (listed)
        entries.emplace_back(field);
    else
        entries.erase(std::remove_if(entries.begin(), entries.end(), is_field), entries.end());
    return write_co(doc, std::move(entries));
}

} // namespace quorvant_forms::calc_order
