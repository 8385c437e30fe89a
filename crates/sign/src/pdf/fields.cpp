// The signature-field walk and the dictionary readers shared by the signer and the listing.

#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_sign/pdf/signing.hpp"

#include <cmath>
#include <unordered_set>

namespace quorvant_sign::pdf::listing {

namespace {

using quorvant_cos::Array;

// A dictionary's entries, or a stream's dictionary; none for other kinds.
const Dict* dict_of(const Object& o) {
    if (const Dict* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trimmed(std::string s) {
    // U+0000 first, then white space, from both ends.
    std::size_t a = 0, b = s.size();
    // The order shows when the two are mixed: a NUL, a space, a NUL and "A" lose the first NUL and
    // then the space, but keep the second NUL, because NULs are not looked for again.
    while (a < b && s[a] == '\0')
        ++a;
    while (b > a && s[b - 1] == '\0')
        --b;
    while (a < b && is_space(s[a]))
        ++a;
    while (b > a && is_space(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// A field still to be visited, with what it inherits from above: the full name of its parent and
// the nearest /FT, if there was one.
struct Pending {
    std::string parent;
    Object item;
    std::optional<std::string> type;
};

} // namespace

// Returns a copy, so the result doesn't depend on the resolved object staying alive. A missing /V
// and a /V of another kind both give no value; has_foreign_value tells them apart.
std::optional<Dict> Field::signature(const Doc& doc) const {
    const Object* v = dict.get("V");
    if (!v) return std::nullopt;
    const auto value = doc.resolve(*v);
    if (const Dict* d = dict_of(*value)) return *d;
    return std::nullopt;
}

bool Field::has_foreign_value(const Doc& doc) const {
    const Object* v = dict.get("V");
    if (!v) return false;
    const auto value = doc.resolve(*v);
    // A null /V counts as unset, so such a field can still be signed. A string or a number there
    // is foreign.
    return !value->is_null() && dict_of(*value) == nullptr;
}

// Text that is empty after trimming is reported like a missing key, so callers need no separate
// check for it.
std::optional<std::string> text(const Doc& doc, const Dict& dict, std::string_view key) {
    const Object* v = dict.get(key);
    if (!v) return std::nullopt;
    const auto value = doc.resolve(*v);
    std::string out;
    if (const auto* s = value->as_string()) {
        out = s->to_text();
    } else if (const auto n = value->as_name()) {
        // A name is raw bytes, so bytes that are not valid UTF-8 are replaced rather than making
        // the read fail.
        out = quorvant_core::utf8::lossy(*n);
    } else {
        return std::nullopt;
    }
    out = trimmed(std::move(out));
    if (out.empty()) return std::nullopt;
    return out;
}

// Elements that are not numbers are left out, not counted as zero, so [0 10 /X 20] gives three
// values. Callers that need a fixed count must check the size.
std::optional<std::vector<double>> nums(const Doc& doc, const Dict& dict, std::string_view key) {
    const Object* v = dict.get(key);
    if (!v) return std::nullopt;
    const auto value = doc.resolve(*v);
    const Array* items = value->as_array();
    if (!items) return std::nullopt;
    std::vector<double> out;
    out.reserve(items->size());
    for (const Object& item : *items) {
        const auto element = doc.resolve(item);
        if (const auto i = std::get_if<std::int64_t>(&element->value)) {
            out.push_back(static_cast<double>(*i));
        } else if (const auto r = std::get_if<double>(&element->value)) {
            out.push_back(*r);
        }
    }
    return out;
}

int mk_rotation(const Doc& doc, const Dict& widget) {
    const Object* mk = widget.get("MK");
    if (!mk) return 0;
    const auto mk_value = doc.resolve(*mk);
    const Dict* d = dict_of(*mk_value);
    if (!d) return 0;
    const Object* r = d->get("R");
    if (!r) return 0;
    const auto value = doc.resolve(*r);
    std::int64_t turn = 0;
    if (const auto i = std::get_if<std::int64_t>(&value->value)) {
        // The remainder keeps its sign: -90 stays -90 here and becomes 270 below, while 450
        // becomes 90.
        turn = *i % 360;
    } else if (const auto f = std::get_if<double>(&value->value)) {
        // Converting an infinity or NaN to an integer is undefined, so these leave before any
        // cast.
        if (!std::isfinite(*f)) return 0;
        if (std::trunc(*f) == *f) {
            // The remainder is taken as a real first, which keeps the cast within range however
            // large the number is.
            turn = static_cast<std::int64_t>(std::fmod(*f, 360.0));
        } else if (std::abs(*f) <= 1'000'000.0) {
            // A fraction is rounded to the nearest degree, so 89.6 counts as 90. The bound above
            // keeps the rounded value castable.
            turn = static_cast<std::int64_t>(std::round(*f)) % 360;
        } else {
            return 0;
        }
    } else {
        return 0;
    }
    if (turn < 0) turn += 360;
    // Anything other than a quarter turn, such as 45, is treated as no rotation.
    return turn == 90 || turn == 180 || turn == 270 ? static_cast<int>(turn) : 0;
}

bool is_doc_timestamp(const Dict& dict) {
    if (dict.name("SubFilter") != "ETSI.RFC3161") return false;
    const auto type = dict.name("Type");
    return type == "Sig" || type == "DocTimeStamp";
}

// Walks the field tree depth first with an explicit stack, so deep nesting can't exhaust the call
// stack. A broken link between the trailer and /Fields gives an empty list, not an error.
std::vector<Field> sig_fields(const Doc& doc) {
    std::vector<Field> out;
    const auto root = doc.trailer().get("Root");
    if (!root || !root->as_ref()) return out;
    const auto catalog_obj = doc.resolve(*root);
    const Dict* catalog = dict_of(*catalog_obj);
    if (!catalog) return out;
    const Object* acro = catalog->get("AcroForm");
    if (!acro) return out;
    const auto form_obj = doc.resolve(*acro);
    const Dict* form = dict_of(*form_obj);
    if (!form) return out;
    const Object* fields_entry = form->get("Fields");
    if (!fields_entry) return out;
    const auto fields_obj = doc.resolve(*fields_entry);
    const Array* fields = fields_obj->as_array();
    if (!fields) return out;

    std::vector<Pending> stack;
    // Pushed in reverse so that the first field is popped first and the result keeps document
    // order.
    for (auto it = fields->rbegin(); it != fields->rend(); ++it)
        stack.push_back({std::string(), *it, std::nullopt});
    std::unordered_set<ObjRef> visited;

    while (!stack.empty()) {
        Pending entry = std::move(stack.back());
        stack.pop_back();
        const auto ref = entry.item.as_ref();
        // Stops cycles and lists a field once even if several arrays refer to it. Direct nodes
        // can't be remembered this way, but a cycle has to pass through a reference.
        if (ref && !visited.insert(*ref).second) continue;
        const auto node_obj = doc.resolve(entry.item);
        const Dict* node = dict_of(*node_obj);
        if (!node) continue;

        const auto partial = text(doc, *node, "T");
        std::string full;
        // A node without a usable /T goes by its parent's name; otherwise the parts are joined by
        // a dot, as "form" and "sig" give "form.sig".
        if (!partial) {
            full = entry.parent;
        } else if (!entry.parent.empty()) {
            full = entry.parent + "." + *partial;
        } else {
            full = *partial;
        }
        std::optional<std::string> type = entry.type;
        // The node's own /FT wins over the inherited one, and its children inherit the result.
        if (const auto ft = node->name("FT")) type = std::string(*ft);

        std::vector<std::pair<std::optional<ObjRef>, Dict>> widgets;
        std::vector<Pending> children;
        if (const Object* kids_entry = node->get("Kids")) {
            const auto kids_obj = doc.resolve(*kids_entry);
            if (const Array* kids = kids_obj->as_array()) {
                for (const Object& kid : *kids) {
                    const auto kid_obj = doc.resolve(kid);
                    const Dict* kd = dict_of(*kid_obj);
                    if (!kd) continue;
                    // A kid with /T is a field of its own and is visited later; one without is a
                    // widget of this node.
                    if (kd->get("T")) {
                        children.push_back({full, kid, type});
                    } else {
                        widgets.emplace_back(kid.as_ref(), *kd);
                    }
                }
            }
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(std::move(*it));

        // The type may be inherited, but the /T must be the node's own.
        if (type == "Sig" && node->get("T")) {
            // A field merged with its widget is its own first widget, which matters because
            // callers take the position from the front one.
            if (const auto subtype = node->name("Subtype"); subtype && *subtype == "Widget")
                widgets.insert(widgets.begin(), {ref, *node});
            out.push_back(Field{std::move(full), *node, std::move(widgets), ref});
        }
    }
    return out;
}

} // namespace quorvant_sign::pdf::listing
