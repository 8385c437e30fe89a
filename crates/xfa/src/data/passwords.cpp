/*
 * Finds password-field values held in the XFA datasets and sets them back to each field's default.
 * Candidates come from two walks, first over the template's nodes and then over the AcroForm field
 * tree. Both add to one `taken` set of data paths, so a path met twice keeps its first candidate
 * and that candidate's default. Each candidate is then looked up in the parsed datasets, and a
 * nonempty value that differs from the default becomes a Want. Clearing writes those Wants and
 * runs the same search again to confirm that nothing is left.
 */
#include "quorvant_xfa/data/passwords.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/data/import.hpp"
#include "quorvant_xfa/data/merge.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/data/write.hpp"
#include "quorvant_xfa/script.hpp"

#include "dict_of.hpp"
#include "text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace quorvant_xfa::data::passwords {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using objects::dict_of;

namespace {

// The Password flag of a text field (ISO 32000-1, table 228, bit 14).
constexpr std::uint64_t kPasswordFlag = 0x2000;

// The flags written directly as an integer or as a finite whole real; none otherwise.
std::optional<std::uint64_t> direct_flags(const Object* ff) {
    if (!ff) return std::nullopt;
    // The cast keeps the two's-complement bits, so a negative integer such as -1 reads as having
    // every flag set.
    if (const auto* i = std::get_if<std::int64_t>(&ff->value)) return static_cast<std::uint64_t>(*i);
    if (const auto* d = std::get_if<double>(&ff->value)) {
        // A real of 8192.0 counts as the integer 8192. 8192.5, NaN and the infinities give none,
        // and the caller then keeps the inherited flags.
        if (!std::isfinite(*d) || std::trunc(*d) != *d) return std::nullopt;
        // Saturating at the 64-bit limits, as integers read from files do.
        constexpr double kMax = 9223372036854775807.0;
        // As a double, kMax rounds up to 2^63. Both limits must be handled before the cast below,
        // since converting a double outside the 64-bit range is undefined behaviour.
        if (*d >= kMax) return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (*d <= -kMax) return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min());
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(*d));
    }
    return std::nullopt;
}

// A password field's default: its template text (rich text flattened), trimmed, as stored.
std::string default_of(const model::Field& f) {
    // A field whose value is neither plain nor rich text has an empty default, so any nonempty
    // datum for it counts as a value to clear.
    std::string text;
    if (const auto* t = f.value.get<model::Value::Text>()) text = t->text;
    else if (const auto* r = f.value.get<model::Value::Rich>()) text = r->text.plain();
    else return {};
    return f.saved_value(quorvant_xfa::text::trim(text));
}

// Tells a level of child fields from a field's own widgets: one kid with a /T is enough. Kids that
// are not references are passed over here, just as AcroWalk::walk passes them over.
bool has_titled_kid(const Doc& doc, const quorvant_cos::Array& kids) {
    for (const Object& kid : kids) {
        const auto r = kid.as_ref();
        if (!r) continue;
        const auto object = doc.get(r->num);
        const Dict* d = dict_of(object.get());
        if (d && d->get("T")) return true;
    }
    return false;
}

// Finds nodes by path through an index of each visited node's children by name, so that
// looking up every row of a form whose data holds many thousands of rows stays linear.
class Lookup {
  public:
    explicit Lookup(const DataNode& root) : root_(root) {}

    // Follows the path one step at a time, each index counting only children of the same name:
    // among children a, b, a the step a[1] reaches the third. An empty path gives the root, and a
    // step the data lacks gives null.
    const DataNode* at(const DataPath& path) {
        const DataNode* node = &root_;
        for (const auto& step : path) {
            const auto& same = children(*node, step.name);
            if (step.index >= same.size()) return nullptr;
            node = same[step.index];
        }
        return node;
    }

  private:
    // Indexes a node's children on the first request for them. The lists point into the tree, so
    // the tree must stay alive and unchanged as long as the Lookup. The returned reference stays
    // good across later calls because std::map does not move its entries.
    const std::vector<const DataNode*>& children(const DataNode& node, const std::string& name) {
        auto& by_name = index_[&node];
        // An index is empty only before its first use or for a childless node, so each node's
        // children are gone through once.
        if (by_name.empty() && !node.children.empty()) {
            for (const auto& child : node.children) by_name[child.name].push_back(&child);
        }
        // One shared empty list lets an unknown name be answered by reference without adding an
        // entry to the index.
        static const std::vector<const DataNode*> none;
        const auto it = by_name.find(name);
        return it == by_name.end() ? none : it->second;
    }

    const DataNode& root_;
    std::map<const DataNode*, std::map<std::string, std::vector<const DataNode*>, std::less<>>>
        index_;
};

} // namespace

// Compares step by step, by name and then by index as a number, so row[2] sorts before row[10],
// and a path sorts before any longer one that it begins.
bool PathLess::operator()(const DataPath& a, const DataPath& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](const DataStep& x, const DataStep& y) {
            return x.name != y.name ? x.name < y.name : x.index < y.index;
        });
}

// An unnamed container adds no step: prefix "form[0]" with name "row" and index 2 gives
// "form[0].row[2]", and without a name it stays "form[0]".
std::string Walk::child_som(std::string_view prefix, const std::optional<std::string>& name,
                            std::uint64_t index) {
    if (!name) return std::string(prefix);
    if (prefix.empty()) return fmt::format("{}[{}]", *name, index);
    return fmt::format("{}.{}[{}]", prefix, *name, index);
}

// Goes through a list of nodes depth first, handing subforms to subform(), which calls back here
// for their content. `form` must be set. `visits` is shared by the whole walk, because nested
// repeats multiply: 100 rows of 100 rows each already make 10,000 instances.
void Walk::walk(std::span<const model::Node> nodes, const std::string& prefix,
                std::uint64_t depth) {
    if (depth > kMaxDepth || visits >= kMaxVisits) return;
    const auto indices = model::SomIndices::of(nodes);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (visits >= kMaxVisits) return;
        ++visits;
        const model::Node& node = nodes[i];
        const std::uint64_t s = indices[i];
        if (const auto* sub = node.subform()) {
            subform(*sub, s, prefix, depth);
        } else if (const auto* area = node.area()) {
            walk(area->children, child_som(prefix, area->common.name, s), depth + 1);
        } else if (const auto* f = node.field(); f && f->ui == model::UiKind::PasswordEdit) {
            // An unnamed field takes the step "field"; without one, child_som would return the
            // path of its container.
            const std::string som = child_som(prefix, f->common.name.value_or("field"), s);
            DataPath p = path::data_path(*form, som);
            if (p.empty() || !taken.insert(p).second) continue;
            candidates.push_back({som, std::move(p), default_of(*f)});
        }
    }
}

// Walks the content once per instance, numbering on from the subform's own index: with `s` 0 and
// three rows in the data, the prefixes end in [0], [1] and [2].
void Walk::subform(const model::Subform& sub, std::uint64_t s, const std::string& prefix,
                   std::uint64_t depth) {
    const auto& name = sub.common.name;
    std::uint64_t instances = sub.occur.initial;
    std::uint64_t data_count = 0;
    // Only a named subform that may repeat takes its count from the data. An absent `max` means no
    // limit, so it counts as repeating.
    if (name && sub.occur.max != std::optional<std::uint64_t>(1)) {
        data_count = data ? data->count(path::data_path(*form, prefix), *name) : 0;
        if (data_count > 0) instances = data_count;
    }
    if (sub.occur.max && *sub.occur.max < instances) instances = *sub.occur.max;
    // At least one instance is walked even where the initial count is 0.
    instances = std::clamp<std::uint64_t>(instances, 1, kMaxInstances);
    // Every instance the data holds is looked at, past what a layout would show.
    instances = std::max(instances, data_count);
    for (std::uint64_t k = 0; k < instances; ++k) {
        // The first instance was already counted when its node was met, so only the later ones add
        // to `visits`.
        if (k > 0) {
            if (visits >= kMaxVisits) break;
            ++visits;
        }
        walk(sub.children, child_som(prefix, name, s + k), depth + 1);
    }
}

// Carries the type, flags, default and full name down the field tree; a field's own entry replaces
// what it inherited. Password fields are collected in `found`.
void AcroWalk::walk(std::span<const Object> objects, const std::string& parent,
                    const std::optional<std::string>& type, std::uint64_t flags,
                    const std::optional<std::string>& default_value, std::uint64_t depth) {
    if (depth > kMaxAcroDepth || objects.empty()) return;
    for (const Object& element : objects) {
        const auto ref = element.as_ref();
        // An object is entered once in the whole walk, so a /Kids loop that leads back to an
        // ancestor ends here.
        if (!ref || !visited.insert(*ref).second) continue;
        const auto object = doc->get(ref->num);
        const Dict* dict = dict_of(object.get());
        if (!dict) continue;
        std::optional<std::string> own_type = type;
        if (const auto ft = dict->name("FT")) own_type = std::string(*ft);
        // An own /Ff of 0 still overrides the inherited flags; they are kept only when the entry
        // is absent or direct_flags cannot read it.
        const std::uint64_t own_flags = direct_flags(dict->get("Ff")).value_or(flags);
        std::optional<std::string> own_default = default_value;
        if (auto dv = values::text_of(*doc, *dict, "DV")) own_default = std::move(dv);
        std::string full = parent;
        if (auto t = values::text_of(*doc, *dict, "T"))
            full = parent.empty() ? std::move(*t) : fmt::format("{}.{}", parent, *t);
        // Holds the resolved array alive, since `kids` only points into it and is used through the
        // recursion below.
        quorvant_cos::document::ObjectPtr kids_object;
        const quorvant_cos::Array* kids = nullptr;
        if (const Object* k = dict->get("Kids")) {
            kids_object = doc->resolve(*k);
            kids = kids_object->as_array();
        }
        // A field with titled kids is an inner level of the tree: it passes its attributes down
        // but is not itself reported.
        if (kids && has_titled_kid(*doc, *kids)) {
            walk(*kids, full, own_type, own_flags, own_default, depth + 1);
            continue;
        }
        if (own_type == "Tx" && (own_flags & kPasswordFlag) != 0) {
            std::string som = values::text_of(*doc, *dict, "QVSom").value_or(full);
            if (!som.empty()) found.emplace_back(std::move(som), own_default.value_or(""));
        }
        // Untitled kids may still carry a type, flags or SOM name of their own. A plain widget
        // inherits all of its parent's and is found again under the same name; the caller drops
        // that repeat by its path.
        if (kids && !kids->empty()) walk(*kids, full, own_type, own_flags, own_default, depth + 1);
    }
}

// Gives an empty list when there is no datasets stream or it cannot be parsed. A missing template
// is no obstacle: the AcroForm walk then runs alone and paths come straight from the names.
std::vector<values::Want> password_dataset_wants(const Doc& doc) {
    if (!write::datasets_stream_ref(doc)) return {};
    const auto packet = import::datasets_packet(doc);
    if (!packet || !*packet) return {};
    const auto tree = path::parse_datasets(**packet);
    if (!tree) return {};
    auto form = script::template_of(doc);
    const model::Template* t = form ? &*form : nullptr;

    Walk walk{t, &*tree, {}, {}, 0};
    if (t) {
        // The root alone, as a one-node list would be walked, without copying the tree.
        walk.visits = 1;
        walk.subform(t->root, 0, {}, 0);
        if (t->root.page_set) {
            const auto& areas = t->root.page_set->areas;
            for (std::size_t j = 0; j < areas.size(); ++j) {
                // The step "#pageArea[…]" of an unnamed area begins with "#", which som_to_path
                // leaves out, so it shows in the SOM name but not in the data path.
                const std::string prefix = areas[j].name ? fmt::format("{}[0]", *areas[j].name)
                                                         : fmt::format("#pageArea[{}]", j);
                walk.walk(areas[j].nodes, prefix, 1);
            }
        }
    }

    AcroWalk acro{&doc, {}, {}};
    const auto fields = script::current_fields(doc);
    acro.walk(fields, {}, std::nullopt, 0, std::nullopt, 0);
    // Runs after the template walk, so where both know a path the template's default stands.
    for (auto& [som, default_value] : acro.found) {
        DataPath p = t ? path::data_path(*t, som) : path::som_to_path(som);
        if (p.empty() || !walk.taken.insert(p).second) continue;
        walk.candidates.push_back({std::move(som), std::move(p), std::move(default_value)});
    }

    std::vector<values::Want> out;
    Lookup lookup(*tree);
    for (auto& c : walk.candidates) {
        const DataNode* node = lookup.at(c.path);
        const auto current = node ? node->value_at({}) : std::nullopt;
        // A value that is missing, empty or already the default needs no clearing, which also lets
        // the search come back empty after a successful clear.
        if (!current || current->empty() || *current == c.default_value) continue;
        out.push_back({std::move(c.som), std::move(c.path), std::move(c.default_value), false});
    }
    return out;
}

// Costs a full search, parsing of the datasets included.
bool has_password_values(const Doc& doc) {
    return !password_dataset_wants(doc).empty();
}

// Returns how many values were cleared, or 0 without writing anything when there were none.
Result<std::uint64_t> clear_password_values(Doc& doc) {
    auto wants = password_dataset_wants(doc);
    if (wants.empty()) return 0;
    // Taken now, because the list is moved into the change on the next line.
    const std::uint64_t count = wants.size();
    const merge::DatasetsChange change{merge::DatasetsChange::Values{std::move(wants)}};
    auto written = write::rewrite(doc, std::span(&change, 1), write::datasets_stream_ref(doc));
    if (!written) return std::unexpected(std::move(written).error());
    // Success needs both a changed document and a second search that finds nothing. Otherwise the
    // writer's first note, or else the general message, becomes the error.
    if (written->changed && password_dataset_wants(doc).empty()) return count;
    if (!written->notes.empty()) return std::unexpected(XfaError::message_of(written->notes.front()));
    return std::unexpected(
        XfaError::message_of("the XFA datasets password values could not be cleared"));
}

} // namespace quorvant_xfa::data::passwords
