/*
 * Turns form objects into plain text lists and back, and finds the root above a widget that the
 * field list misses. The readers share one conversion, which accepts strings and names, and they
 * drop an entry that yields no text instead of failing. A result can therefore be shorter than its
 * input, with positions that no longer line up. Nothing is kept between calls.
 */
#include "quorvant_forms/read.hpp"

#include "read/objects.hpp"

namespace quorvant_forms::read {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;

using read_detail::dict_of;
using read_detail::Resolved;

// At most this many /Parent steps from a widget to its root, the widget counted.
constexpr std::size_t kMaxChain = 65;

} // namespace

// Climbs /Parent links from the widget until a node has none, and returns that node. Meeting a
// listed ancestor on the way yields nothing.
std::optional<quorvant_cos::ObjRef> unlisted_root(const Doc& doc, quorvant_cos::ObjRef widget,
                                                  const Refs& listed) {
    Refs seen{widget};
    quorvant_cos::ObjRef current = widget;
    for (;;) {
        const auto object = doc.get(current.num);
        const Dict* dict = dict_of(*object);
        const auto parent = dict != nullptr ? dict->reference("Parent") : std::nullopt;
        if (!parent) break;
        // A repeated node means the links form a loop, which would otherwise never end. The set
        // starts with the widget, so 63 ancestors pass and a 64th brings it to 65 and gives up.
        const bool fresh = seen.insert(*parent).second;
        if (!fresh || seen.size() >= kMaxChain) return std::nullopt;
        if (listed.contains(*parent)) return std::nullopt;
        current = *parent;
    }
    // Ancestors were checked as they were reached, so this matters for a widget without a parent,
    // which is its own root.
    if (listed.contains(current)) return std::nullopt;
    return current;
}

// Does not follow references, so callers resolve the value first.
std::optional<std::string> text_of(const Object& value) {
    if (const auto* s = value.as_string()) return s->to_text();
    if (const auto name = value.as_name()) return name_text(*name);
    return std::nullopt;
}

std::vector<std::string> reset_names(const Doc& doc, std::span<const Object> fields) {
    std::vector<std::string> out;
    for (const auto& entry : fields) {
        if (const auto ref = entry.as_ref()) {
            const auto object = doc.get(ref->num);
            const Dict* dict = dict_of(*object);
            const Object* title = dict != nullptr ? dict->get("T") : nullptr;
            // A referenced field gives only its own /T, not a name joined with its parents';
            // without one it is skipped.
            if (title == nullptr) continue;
            if (auto text = text_of(*Resolved(doc, *title))) out.push_back(std::move(*text));
            continue;
        }
        if (auto text = text_of(entry)) out.push_back(std::move(*text));
    }
    return out;
}

std::vector<std::string> hide_names(std::span<const Object> targets, const FullName& full_name) {
    std::vector<std::string> out;
    for (const auto& entry : targets)
        if (auto name = full_name(entry)) out.push_back(std::move(*name));
    return out;
}

// An entry [(1) (One)] becomes {"1", "One"}, while a lone (Red) serves as both export and display
// text, {"Red", "Red"}.
std::vector<std::pair<std::string, std::string>> options_of(const Doc& doc, const Object& opt) {
    std::vector<std::pair<std::string, std::string>> out;
    const Resolved resolved(doc, opt);
    const auto* items = resolved->as_array();
    if (items == nullptr) return out;
    out.reserve(items->size());
    for (const auto& item : *items) {
        const Resolved entry(doc, item);
        if (const auto* pair = entry->as_array()) {
            if (pair->size() < 2) continue;
            auto export_text = text_of(*Resolved(doc, (*pair)[0]));
            auto display = text_of(*Resolved(doc, (*pair)[1]));
            if (export_text && display)
                out.emplace_back(std::move(*export_text), std::move(*display));
            continue;
        }
        if (auto text = text_of(*entry)) out.emplace_back(*text, *text);
    }
    return out;
}

// A value that is not an array, even a single string, gives an empty list.
std::vector<std::string> value_texts(const Doc& doc, const Object& values) {
    std::vector<std::string> out;
    const Resolved resolved(doc, values);
    const auto* items = resolved->as_array();
    if (items == nullptr) return out;
    for (const auto& item : *items)
        if (auto text = text_of(*Resolved(doc, item))) out.push_back(std::move(*text));
    return out;
}

quorvant_cos::Array pdf_names(std::span<const std::string> names) {
    quorvant_cos::Array out;
    out.reserve(names.size());
    for (const auto& name : names)
        out.emplace_back(quorvant_cos::PdfString::text(name));
    return out;
}

std::vector<std::string>
display_texts(std::span<const std::pair<std::string, std::string>> options) {
    std::vector<std::string> out;
    out.reserve(options.size());
    for (const auto& option : options)
        out.push_back(option.second);
    return out;
}

} // namespace quorvant_forms::read
