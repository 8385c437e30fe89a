// Password values kept out of written documents: found, taken, cleared and restored.

#include "quorvant_forms/values.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/read.hpp"

#include "read/objects.hpp"
#include "values/common.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace quorvant_forms::values {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using detail::dict_of;
using detail::update;
using read_detail::Resolved;

namespace {

// The /Fields tree is searched no deeper than this below its top level.
constexpr unsigned kMaxQuickDepth = 64;

// The object's own /Ff (resolved) carries the password bit.
bool own_password_flag(const Doc& doc, const Object& object) {
    const Dict* d = dict_of(object);
    if (d == nullptr) return false;
    const Object* ff = d->get("Ff");
    if (ff == nullptr) return false;
    const auto value = Resolved(doc, *ff)->as_int();
    if (!value || *value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) return false;
    return (static_cast<std::uint32_t>(*value) & kPassword) != 0;
}

// Whether an object of `field_chain(doc, start)` carries the flag; an object that cannot be
// fetched counts as none. Climbs the chain as field_chain does, fetching each object once: the
// check runs over every annotation of every page on each save.
bool chain_has_password_flag(const Doc& doc, ObjRef start) {
    std::array<ObjRef, kMaxChain> chain{};
    std::size_t length = 0;
    chain[length++] = start;
    for (;;) {
        const auto object = doc.get(chain[length - 1].num);
        if (own_password_flag(doc, *object)) return true;
        if (length == kMaxChain) return false;
        const Dict* d = dict_of(*object);
        const auto parent = d != nullptr ? d->reference("Parent") : std::nullopt;
        if (!parent || std::find(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(length),
                                 *parent) != chain.begin() + static_cast<std::ptrdiff_t>(length))
            return false;
        chain[length++] = *parent;
    }
}

// Whether any password flag is present at all, without reading a field.
bool any_password_flag(const Doc& doc) {
    std::unordered_set<ObjRef> visited;
    if (const auto form = read::acroform(doc)) {
        if (const Object* fields = form->get("Fields")) {
            const Resolved top(doc, *fields);
            if (const Array* items = top->as_array()) {
                std::vector<std::pair<Object, unsigned>> stack;
                stack.reserve(items->size());
                for (const auto& e : *items) stack.emplace_back(e, 0);
                while (!stack.empty()) {
                    const auto [entry, depth] = std::move(stack.back());
                    stack.pop_back();
                    const auto ref = entry.as_ref();
                    if (!ref || depth > kMaxQuickDepth || !visited.insert(*ref).second) continue;
                    const auto object = doc.get(ref->num);
                    if (own_password_flag(doc, *object)) return true;
                    const Dict* d = dict_of(*object);
                    const Object* kids = d != nullptr ? d->get("Kids") : nullptr;
                    if (kids == nullptr) continue;
                    const Resolved resolved(doc, *kids);
                    if (const Array* list = resolved->as_array())
                        for (const auto& kid : *list) stack.emplace_back(kid, depth + 1);
                }
            }
        }
    }
    for (const auto page_ref : read::page_refs(doc)) {
        const auto page = doc.get(page_ref.num);
        const Dict* d = dict_of(*page);
        const Object* annots = d != nullptr ? d->get("Annots") : nullptr;
        if (annots == nullptr) continue;
        const Resolved resolved(doc, *annots);
        const Array* list = resolved->as_array();
        if (list == nullptr) continue;
        for (const auto& entry : *list) {
            const auto ref = entry.as_ref();
            if (!ref || visited.contains(*ref)) continue;
            if (chain_has_password_flag(doc, *ref)) return true;
        }
    }
    return false;
}

bool is_password(const Field& f) {
    return f.kind == FieldKind::Text && (f.flags & kPassword) != 0;
}

bool has_something_to_hide(const Doc& doc, const Field& f) {
    const bool typed = std::any_of(f.value.begin(), f.value.end(),
                                   [](const std::string& v) { return !v.empty(); });
    if (typed && (f.default_value.empty() || f.value.front() != f.default_value.front()))
        return true;
    return std::any_of(f.widgets.begin(), f.widgets.end(), [&](const Widget& w) {
        if (w.reference == f.reference) return false;
        const auto object = doc.get(w.reference.num);
        const Dict* d = dict_of(*object);
        return d != nullptr && d->get("V") != nullptr;
    });
}

Result<void> remove_value(Doc& doc, ObjRef at) {
    return update(doc, at, [](Dict& d) { d.remove("V"); });
}


// Every field, and the positions of those with something to hide; no field is read when the
// document has no password flag at all.
struct Hidden {
    std::vector<Field> fields;
    std::vector<std::size_t> hidden;
};

Hidden hidden_fields(const Doc& doc) {
    Hidden out;
    if (!any_password_flag(doc)) return out;
    out.fields = read::fields_with_adopted(doc).fields;
    for (std::size_t i = 0; i < out.fields.size(); ++i)
        if (is_password(out.fields[i]) && has_something_to_hide(doc, out.fields[i]))
            out.hidden.push_back(i);
    return out;
}

}  // namespace

std::vector<Field> password_fields(const Doc& doc) {
    auto found = hidden_fields(doc);
    std::vector<Field> out;
    out.reserve(found.hidden.size());
    for (const auto i : found.hidden) out.push_back(std::move(found.fields[i]));
    return out;
}

PasswordValues password_values(const Doc& doc) {
    PasswordValues out;
    for (auto& f : password_fields(doc)) {
        if (f.value.empty()) continue;
        out.emplace_back(f.name, quorvant_crypt::SecretBytes::from_text(f.value.front()));
        for (auto& v : f.value) quorvant_crypt::wipe(v.data(), v.size());
    }
    return out;
}

Result<std::uint64_t> clear_password_values(Doc& doc) {
    const auto found = hidden_fields(doc);
    if (found.hidden.empty()) return 0;
    // Every ancestor some other field inherits through: its /V is that field's too. The
    // chains are those of the form as it was read, before anything is cleared.
    std::unordered_set<ObjRef> shared_ancestors;
    for (const auto& f : found.fields) {
        if (is_password(f)) continue;
        const auto chain = field_chain(doc, f.reference);
        shared_ancestors.insert(chain.begin(), chain.end());
    }
    scripting::NoScripts none;
    for (const auto at : found.hidden) {
        const Field& f = found.fields[at];
        for (const auto& w : f.widgets)
            if (w.reference != f.reference)
                if (auto r = remove_value(doc, w.reference); !r) return std::unexpected(r.error());
        if (auto r = remove_value(doc, f.reference); !r) return std::unexpected(r.error());
        bool inherits_shared = false;
        const auto chain = field_chain(doc, f.reference);
        for (std::size_t i = 1; i < chain.size(); ++i) {
            const auto object = doc.get(chain[i].num);
            const Dict* d = dict_of(*object);
            if (d == nullptr || d->get("V") == nullptr) continue;
            if (shared_ancestors.contains(chain[i])) {
                inherits_shared = true;
                continue;
            }
            if (auto r = remove_value(doc, chain[i]); !r) return std::unexpected(r.error());
        }
        std::vector<std::string> shown;
        if (!f.default_value.empty()) shown.push_back(f.default_value.front());
        if (!shown.empty() || inherits_shared) {
            const std::string text = shown.empty() ? std::string() : shown.front();
            auto r = update(doc, f.reference, [&](Dict& d) {
                d.set("V", Object(quorvant_cos::PdfString::text(text)));
            });
            if (!r) return std::unexpected(r.error());
        }
        if (auto r = redraw(doc, f, shown, none); !r) return std::unexpected(r.error());
    }
    return found.hidden.size();
}

Result<void> restore_password_values(Doc& doc, const PasswordValues& values) {
    scripting::NoScripts none;
    for (const auto& [name, value] : values) {
        auto r = set_value_with(doc, name, FieldValue::Text{std::string(value.text())}, none);
        if (r) continue;
        const auto kind = r.error().kind;
        if (kind == FormError::Kind::NoSuchField || kind == FormError::Kind::ReadOnly) continue;
        return r;
    }
    return {};
}

}  // namespace quorvant_forms::values
