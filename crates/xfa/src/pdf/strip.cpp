#include "quorvant_xfa/pdf/strip.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_platform/xml.hpp"
#include "quorvant_xfa/data/import.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/lib.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/parse.hpp"
#include "quorvant_xfa/script.hpp"

#include "dict_of.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace quorvant_xfa::pdf::strip {

using quorvant_cos::Dict;
using quorvant_cos::Object;

namespace {

bool is_true(const quorvant_cos::document::Document& doc, const Dict& dict, std::string_view key) {
    const Object* entry = dict.get(key);
    if (!entry) return false;
    return doc.resolve(*entry)->as_bool() == true;
}

} // namespace

std::optional<XfaShape> xfa_shape(const quorvant_cos::document::Document& doc) {
    const auto form = script::acroform(doc);
    if (!form) return std::nullopt;
    const Dict& acro = form->second;
    if (!acro.get("XFA")) return std::nullopt;
    XfaShape shape;
    // The AcroForm was found through the catalog, so both are there.
    const auto catalog = doc.get(doc.trailer().get("Root")->as_ref()->num);
    const Dict* cat = objects::dict_of(catalog.get());
    shape.needs_rendering =
        is_true(doc, *cat, "NeedsRendering") || is_true(doc, acro, "NeedsRendering");
    if (const Object* fields = acro.get("Fields")) {
        const auto list = doc.resolve(*fields);
        shape.has_fields = list->as_array() && !list->as_array()->empty();
    }
    shape.laid_out = acro.get("QVXfaLayout") != nullptr;
    return shape;
}

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using Document = quorvant_cos::document::Document;

constexpr std::size_t kMaxWarnings = 100;
constexpr std::uint64_t kMaxPages = 100'000;
constexpr std::uint64_t kMaxFields = 1'000'000;

std::optional<Dict> dict_of(const Object& o) {
    if (const auto* d = o.as_dict()) return *d;
    if (const auto* s = o.as_stream()) return s->dict;
    return std::nullopt;
}

std::optional<Dict> resolved_dict(const Document& doc, const Dict& d, std::string_view key) {
    const auto* v = d.get(key);
    if (!v) return std::nullopt;
    return dict_of(*doc.resolve(*v));
}

// An integer, or a finite whole real saturated to 64 bits; read as stored, never resolved.
std::uint64_t figure(const Dict& record, std::string_view key, std::uint64_t cap) {
    const auto* v = record.get(key);
    if (!v) return 0;
    std::int64_t n = 0;
    if (const auto* i = std::get_if<std::int64_t>(&v->value)) {
        n = *i;
    } else if (const auto* r = std::get_if<double>(&v->value)) {
        if (!std::isfinite(*r) || std::trunc(*r) != *r) return 0;
        if (*r >= 9.2e18) n = std::numeric_limits<std::int64_t>::max();
        else if (*r <= -9.2e18) n = std::numeric_limits<std::int64_t>::min();
        else n = static_cast<std::int64_t>(*r);
    } else {
        return 0;
    }
    if (n < 1) return 0;
    return std::min(static_cast<std::uint64_t>(n), cap);
}

} // namespace

std::optional<Report> existing_layout(const Document& doc) {
    const auto root = doc.root();
    if (!root) return std::nullopt;
    const auto catalog = dict_of(*doc.get(root->num));
    if (!catalog) return std::nullopt;
    const auto form = resolved_dict(doc, *catalog, "AcroForm");
    if (!form) return std::nullopt;
    const auto record = resolved_dict(doc, *form, "QVXfaLayout");
    if (!record) return std::nullopt;
    Report report;
    if (const auto* w = record->get("Warnings")) {
        const auto list = doc.resolve(*w);
        if (const auto* a = list->as_array()) {
            for (const auto& e : *a) {
                if (report.warnings.size() >= kMaxWarnings) break;
                if (const auto* s = e.as_string()) report.warnings.push_back(s->to_text());
            }
        }
    }
    report.pages = figure(*record, "Pages", kMaxPages);
    report.fields = figure(*record, "Fields", kMaxFields);
    return report;
}

bool drop_usage_rights(Document& doc, Dict& catalog) {
    const auto* value = catalog.get("Perms");
    if (!value) return false;
    const Object stored = *value;
    auto perms = dict_of(*doc.resolve(stored));
    if (!perms) return false;
    if (!perms->get("UR3") && !perms->get("UR")) return false;
    (void)perms->remove("UR3");
    (void)perms->remove("UR");
    if (perms->empty()) {
        (void)catalog.remove("Perms");
    } else if (const auto ref = stored.as_ref()) {
        doc.set(ref->num, ref->generation, std::move(*perms));
    } else {
        catalog.set("Perms", std::move(*perms));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Taking the XFA out.

namespace unbound_data {

bool PathLess::operator()(const data::DataPath& a, const data::DataPath& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](const data::DataStep& x, const data::DataStep& y) {
            if (x.name != y.name) return x.name < y.name;
            return x.index < y.index;
        });
}

void walk(const data::DataNode& node, data::DataPath& path, const BoundPaths& bound,
          std::uint64_t& count, std::uint64_t depth) {
    if (depth > kMaxDepth) return;
    std::unordered_map<std::string_view, std::uint64_t> seen;
    for (const auto& child : node.children) {
        const std::uint64_t index = seen[child.name]++;
        path.push_back({child.name, index});
        if (!child.children.empty()) {
            walk(child, path, bound, count, depth + 1);
        } else {
            constexpr std::string_view kBlank = " \t\r\n";
            const bool blank = child.value.find_first_not_of(kBlank) == std::string::npos;
            if (!blank && !bound.contains(path)) ++count;
        }
        path.pop_back();
    }
}

} // namespace unbound_data

std::vector<std::string> xdp_packet_names(std::span<const std::uint8_t> decoded) {
    std::vector<std::string> names;
    const auto text = packets::decode(decoded);
    if (text && xml_nesting_depth(text->first) <= kMaxXmlDepth) {
        const quorvant_platform::xml::Limits limits{kMaxNamingNodes, true};
        if (const auto tree = quorvant_platform::xml::parse(text->first, limits)) {
            const auto root = tree->root();
            if (root != quorvant_platform::xml::kNone) {
                if (tree->name(root) == "xdp") {
                    for (const auto child : tree->elements(root)) {
                        if (names.size() >= kMaxPacketNames) break;
                        names.emplace_back(tree->name(child));
                    }
                } else {
                    names.emplace_back(tree->name(root));
                }
            }
        }
    }
    if (names.empty()) names.emplace_back("xdp");
    return names;
}

namespace {

// The dictionary of a dictionary or a stream, to change in place.
Dict* dict_mut(Object& o) {
    if (auto* d = o.as_dict_mut()) return d;
    if (auto* s = o.as_stream_mut()) return &s->dict;
    return nullptr;
}

constexpr std::array<std::string_view, 5> kFieldKeys{"QVSom", "QVXfaClick", "QVXfaImage",
                                                     "QVXfaNode", "QVItems"};

// The values the datasets hold that no emitted field shows; none when the packets or the
// template do not read, or when a datasets packet is there but its data does not. The datasets
// packet is read on its own: a damaged packet elsewhere does not hide the data, and the data
// of a large form is read without the rest of its XDP.
// The template the count binds fields through. Only names, kinds and data levels matter here,
// all of which the template packet holds on its own, so a named template packet is read alone:
// the rest of a large XDP (its datasets above all) is not parsed a second time. The whole XDP
// is read when no packet is named "template" or the named one does not read by itself.
Result<model::Template> template_for_count(const Document& doc) {
    const auto form = script::acroform(doc);
    const Object* entry = form ? form->second.get("XFA") : nullptr;
    const auto xfa = entry ? doc.resolve(*entry) : nullptr;
    const auto* array = xfa ? xfa->as_array() : nullptr;
    for (std::size_t i = 0; array && i + 1 < array->size(); i += 2) {
        const auto* name = (*array)[i].as_string();
        if (!name || name->to_text() != "template") continue;
        const auto packet = doc.resolve((*array)[i + 1]);
        const auto* stream = packet ? packet->as_stream() : nullptr;
        if (!stream) break;
        const auto bytes = stream->decoded_within(packets::kPacketBudget);
        if (!bytes) break;
        auto parsed = parse::parse(packets::to_text(*bytes));
        if (parsed) return std::move(parsed->first);
        break;
    }
    return script::template_of(doc);
}

std::optional<std::uint64_t> unshown_values(const Document& doc) {
    const auto form = template_for_count(doc);
    if (!form) return std::nullopt;
    const auto packet = data::import::datasets_packet(doc);
    if (!packet) return std::nullopt;
    // A form that carries no data loses none.
    if (!*packet) return 0;
    const auto data = data::path::parse_datasets(**packet);
    if (!data) {
        if (packet->value().find("datasets") == std::string::npos) return 0;
        return std::nullopt;
    }
    unbound_data::BoundPaths bound;
    for (const auto& entry : script::fields_by_som(doc))
        bound.insert(data::path::data_path(*form, entry.first));
    data::DataPath path;
    std::uint64_t count = 0;
    unbound_data::walk(*data, path, bound, count, 0);
    return count;
}

struct Collected {
    std::vector<std::string> packets;
    std::vector<quorvant_cos::ObjRef> to_free;
};

Collected collect_packets(const Document& doc, const Object& xfa) {
    Collected out;
    const auto resolved = doc.resolve(xfa);
    if (const auto* stream = resolved->as_stream()) {
        if (const auto ref = xfa.as_ref()) out.to_free.push_back(*ref);
        const auto bytes = stream->decoded_within(kMaxStreamBytes);
        out.packets = bytes ? xdp_packet_names(*bytes) : std::vector<std::string>{"xdp"};
    } else if (const auto* array = resolved->as_array()) {
        for (std::size_t i = 0; i < array->size();) {
            const Object& element = (*array)[i];
            if (const auto* name = element.as_string()) {
                out.packets.push_back(name->to_text());
                if (i + 1 < array->size()) {
                    if (const auto ref = (*array)[i + 1].as_ref()) out.to_free.push_back(*ref);
                }
                i += 2;
            } else {
                if (const auto ref = element.as_ref()) out.to_free.push_back(*ref);
                i += 1;
            }
        }
    }
    return out;
}

struct FieldCleaner {
    Document& doc;
    Stripped& stripped;
    std::unordered_set<std::uint64_t> visited;
    std::vector<quorvant_cos::ObjRef> stack;

    void push_refs(const Object& list) {
        const auto resolved = doc.resolve(list);
        const auto* array = resolved->as_array();
        if (!array) return;
        for (const auto& e : *array) {
            const auto ref = e.as_ref();
            if (!ref || visited.size() >= kMaxFieldObjects) continue;
            const std::uint64_t key = (std::uint64_t{ref->num} << 16) | ref->generation;
            if (visited.insert(key).second) stack.push_back(*ref);
        }
    }

    Result<void> run() {
        while (!stack.empty()) {
            const auto ref = stack.back();
            stack.pop_back();
            const auto object = doc.resolve(Object(ref));
            const Dict* field = objects::dict_of(object.get());
            if (!field) continue;
            if (field->get("QVXfaClick")) ++stripped.script_buttons;
            if (field->get("QVXfaImage")) ++stripped.image_fields;
            std::vector<std::string_view> present;
            for (const auto key : kFieldKeys)
                if (field->get(key)) present.push_back(key);
            // Kids are read before the object is replaced; the copy we hold stays valid.
            const Object* kids = field->get("Kids");
            if (kids) push_refs(*kids);
            if (present.empty()) continue;
            auto cleaned = doc.update_dict(ref.num, ref.generation, [&](Dict& d) {
                for (const auto key : present) (void)d.remove(key);
            });
            if (!cleaned) return std::unexpected(XfaError::cos_error(std::move(cleaned).error()));
            stripped.keys_removed += present.size();
        }
        return {};
    }
};

} // namespace

Result<Stripped> strip(Document& doc) {
    Stripped stripped;
    const Object* root_entry = doc.trailer().get("Root");
    const auto root = root_entry ? root_entry->as_ref() : std::nullopt;
    if (!root) return stripped;
    Object catalog = *doc.get(root->num);
    Dict* cat = dict_mut(catalog);
    if (!cat) return stripped;
    const Object* form_entry = cat->get("AcroForm");
    if (!form_entry) return stripped;
    const Object form_value = *form_entry;
    Object form = *doc.resolve(form_value);
    Dict* acro = dict_mut(form);
    if (!acro) return stripped;
    const Object* xfa_entry = acro->get("XFA");
    if (!xfa_entry) return stripped;
    const Object xfa = *xfa_entry;

    // Everything read from the XFA is read before anything changes.
    stripped.unshown_values = unshown_values(doc);
    if (auto record = existing_layout(doc)) stripped.kept = std::move(record->warnings);
    Collected collected = collect_packets(doc, xfa);
    stripped.packets = std::move(collected.packets);

    for (const auto key : {"XFA", "NeedsRendering", "QVXfaLayout", "QVXfaOverrides"})
        (void)acro->remove(key);

    FieldCleaner cleaner{doc, stripped, {}, {}};
    if (const Object* fields = acro->get("Fields")) cleaner.push_refs(*fields);
    if (auto cleaned = cleaner.run(); !cleaned) return std::unexpected(std::move(cleaned).error());

    const auto form_ref = form_value.as_ref();
    if (form_ref) doc.set(form_ref->num, form_ref->generation, std::move(form));
    else cat->set("AcroForm", std::move(form));

    (void)cat->remove("NeedsRendering");
    stripped.usage_rights_removed = drop_usage_rights(doc, *cat);
    doc.set(root->num, root->generation, std::move(catalog));

    // A packet reference that names the catalog or the AcroForm, or one that no longer matches
    // its object's generation, is a damaged array: freeing it would break the document.
    for (const auto& ref : collected.to_free) {
        if (ref.num == root->num || (form_ref && ref.num == form_ref->num)) continue;
        if (doc.generation(ref.num) != ref.generation) continue;
        doc.free(ref.num, ref.generation);
    }
    doc.set_content_removed();
    return stripped;
}

std::vector<std::string> Stripped::notes() const {
    std::vector<std::string> out;
    if (!packets.empty())
    {
        std::string names;
        for (const auto& name : packets) {
            if (!names.empty()) names += ", ";
            names += name;
        }
        out.push_back(fmt::format(
            "The XFA was taken out of the form: its {} packet(s) are gone from the saved file",
            names));
    }
    if (!unshown_values)
        out.emplace_back(
            "The template could not be read, so data the fields didn't show may be gone with the XFA");
    else if (*unshown_values > 0)
        out.push_back(fmt::format(
            "{} value(s) the form's XFA data held that no field showed are gone with it",
            *unshown_values));
    if (script_buttons + image_fields > 0)
        out.push_back(fmt::format("{} button(s) that ran XFA scripts and {} image field(s) do "
                                  "nothing now",
                                  script_buttons, image_fields));
    for (const auto& note : kept) out.push_back("Kept as laid out: " + note);
    if (usage_rights_removed)
        out.emplace_back("Adobe Reader extended features were removed (changing the form voids them)");
    return out;
}

} // namespace quorvant_xfa::pdf::strip
