// Reading an opened FDF file: its FDF dictionary, the values of its field tree however it
// nests them, and annotations copied out of it whole, all under one shared budget.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfdf/fdf.hpp"

#include "form_fields.hpp"

#include <algorithm>

namespace quorvant_xfdf::fdf {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;

// Deepest /Kids level read, and deepest nesting copied out of an annotation.
constexpr std::size_t kMaxFieldLevel = 32;
constexpr std::size_t kMaxCopyDepth = 16;

// Accepts a plain dictionary or a stream, whose dictionary then stands for it. The pointer aims
// into `held`, so callers keep that object alive for as long as they use the result; null means
// neither kind.
const Dict* fdf_dict_of(const Object& held) {
    if (const auto* d = held.as_dict()) return d;
    if (const auto* s = held.as_stream()) return &s->dict;
    return nullptr;
}

// Looks only at the references being descended through, not at everything seen so far. An object
// shared by two separate branches is therefore read twice and paid for twice; only a reference
// back to an ancestor counts as a loop.
bool on_path(const std::vector<ObjRef>& ancestors, ObjRef ref) {
    return std::find(ancestors.begin(), ancestors.end(), ref) != ancestors.end();
}

DataError exhausted() {
    return DataError::unreadable(budget_message());
}

// Pops the reference pushed for one descent on every way out.
struct PathEntry {
    std::vector<ObjRef>& path;
    // An inline node has no reference and pushes nothing; without this flag its exit would pop the
    // entry of the node above it.
    bool pushed;
    PathEntry(std::vector<ObjRef>& p, std::optional<ObjRef> ref) : path(p), pushed(ref) {
        if (ref) path.push_back(*ref);
    }
    ~PathEntry() {
        if (pushed) path.pop_back();
    }
    // A copy would run the destructor a second time and pop an entry belonging to an outer level.
    PathEntry(const PathEntry&) = delete;
    PathEntry& operator=(const PathEntry&) = delete;
};

// The texts of a resolved /V: a string's text, a name's text, the strings of an array (after
// charging its length); nothing for any other value.
Result<std::vector<std::string>> texts_of(const Document& doc, const Object& value,
                                          ReadBudget& budget) {
    std::vector<std::string> out;
    if (const auto* s = value.as_string()) {
        out.push_back(s->to_text());
    } else if (const auto name = value.as_name()) {
        out.push_back(fields::name_text(*name));
    } else if (const auto* items = value.as_array()) {
        // The charge comes before any element is resolved, so an oversized array is turned down
        // without loading what it refers to.
        QV_TRY(budget.charge_values(items->size()));
        for (const Object& item : *items) {
            const auto held = doc.resolve(item);
            // Elements other than strings, names included, are left out, so the result can be
            // shorter than the array.
            if (const auto* text = held->as_string()) out.push_back(text->to_text());
        }
    }
    return out;
}

} // namespace

std::string budget_message() {
    return "the file expands to more than 1000000 values or 64 MiB of text";
}

// The comparison comes before the subtraction because the counter would wrap below zero. A refused
// charge leaves the budget as it was: with 5 left, asking for 6 fails and 5 remain.
Result<void> ReadBudget::charge_values(std::uint64_t n) {
    if (n > values) return std::unexpected(exhausted());
    values -= n;
    return {};
}

Result<void> ReadBudget::charge_bytes(std::uint64_t n) {
    if (n > bytes) return std::unexpected(exhausted());
    bytes -= n;
    return {};
}

// Follows the trailer's /Root to the catalog and then its /FDF entry. A missing /Root is reported
// as unreadable, while a catalog without a usable /FDF means the file is not form data. The
// dictionary is returned by value because `body` points into `held`, which is released on return.
Result<Dict> fdf_body(const Document& doc) {
    const auto root = doc.trailer().reference("Root");
    if (!root) return std::unexpected(DataError::unreadable("no /Root"));
    const auto catalog = doc.get(root->num);
    const Dict* d = fdf_dict_of(*catalog);
    const Object* fdf = d ? d->get("FDF") : nullptr;
    if (!fdf) return std::unexpected(DataError::not_form_data());
    const auto held = doc.resolve(*fdf);
    const Dict* body = fdf_dict_of(*held);
    if (!body) return std::unexpected(DataError::not_form_data());
    return *body;
}

// Walks depth first and adds a node's own value ahead of those of its kids. `depth` starts at 0,
// so levels 0 to 32 are read and anything deeper is dropped without an error. A node whose /T is
// absent or not a string is skipped together with all its kids. On failure `out` keeps what was
// gathered before it.
Result<void> walk_fdf(const Document& doc, std::span<const Object> items, const std::string& prefix,
                      Values& out, std::size_t depth, std::vector<ObjRef>& ancestors,
                      ReadBudget& budget) {
    if (depth > kMaxFieldLevel || items.empty()) return {};
    for (const Object& item : items) {
        // Charged before the item is examined, so items that end up skipped cost budget too.
        QV_TRY(budget.charge_values(1));
        const auto ref = item.as_ref();
        if (ref && on_path(ancestors, *ref)) continue;
        // `held` owns the referenced object that `node` points into, and has to live until the end
        // of this iteration. For an inline item `node` points into `items` instead.
        const auto held = ref ? doc.get(ref->num) : nullptr;
        const Dict* node = fdf_dict_of(held ? *held : item);
        if (!node) continue;

        const Object* t = node->get("T");
        if (!t) continue;
        const auto title = doc.resolve(*t);
        const auto* partial = title->as_string();
        if (!partial) continue;
        std::string full = prefix.empty() ? partial->to_text() : prefix + "." + partial->to_text();
        // The whole joined name is charged, since the prefix is repeated at each level: "ab" with
        // a kid "cd" costs 2 bytes and then 5 for "ab.cd".
        QV_TRY(budget.charge_bytes(full.size()));

        if (const Object* v = node->get("V")) {
            auto texts = QV_TRY(texts_of(doc, *doc.resolve(*v), budget));
            std::uint64_t length = 0;
            for (const auto& text : texts)
                length += text.size();
            QV_TRY(budget.charge_values(texts.size()));
            QV_TRY(budget.charge_bytes(length));
            // A /V that holds no text still adds an entry with an empty list, which differs from a
            // node without /V, for which nothing is added.
            out.emplace_back(full, std::move(texts));
        }

        if (const Object* kids = node->get("Kids")) {
            const auto list = doc.resolve(*kids);
            if (const Array* children = list->as_array()) {
                // Pushes this node's own reference just for the walk of its kids; it is gone again
                // before the next sibling is checked against `ancestors`.
                const PathEntry entry(ancestors, ref);
                QV_TRY(walk_fdf(doc, *children, full, out, depth + 1, ancestors, budget));
            }
        }
    }
    return {};
}

// Copies a value with its references replaced by what they point to, so the result no longer
// depends on the source document's numbering. What cannot be carried over becomes null instead of
// an error: streams, references back to an ancestor, and anything past depth 16. Only an exhausted
// budget makes it fail.
Result<Object> deep(const Document& doc, const Object& value, std::size_t depth,
                    std::vector<ObjRef>& ancestors, ReadBudget& budget) {
    QV_TRY(budget.charge_values(1));
    if (depth > kMaxCopyDepth) return Object::null();
    switch (value.kind()) {
    case Object::Kind::String:
        QV_TRY(budget.charge_bytes(value.as_string()->bytes.size()));
        return value;
    case Object::Kind::Name:
        QV_TRY(budget.charge_bytes(value.as_name()->size()));
        return value;
    case Object::Kind::Null:
    case Object::Kind::Boolean:
    case Object::Kind::Integer:
    case Object::Kind::Real:
        return value;
    case Object::Kind::Array: {
        Array out;
        for (const Object& item : *value.as_array())
            out.push_back(QV_TRY(deep(doc, item, depth + 1, ancestors, budget)));
        return Object(std::move(out));
    }
    case Object::Kind::Dictionary: {
        Dict out;
        for (const auto& [key, item] : *value.as_dict()) {
            // Keys are copied once per place of use as well, so they are paid for like names:
            // a shared dictionary with long keys would otherwise multiply past the budget.
            QV_TRY(budget.charge_bytes(key.size()));
            out.set(key, QV_TRY(deep(doc, item, depth + 1, ancestors, budget)));
        }
        return Object(std::move(out));
    }
    case Object::Kind::Stream:
        return Object::null();
    case Object::Kind::Reference: {
        const ObjRef ref = *value.as_ref();
        if (on_path(ancestors, ref)) return Object::null();
        const PathEntry entry(ancestors, ref);
        const auto held = doc.get(ref.num);
        // Following a reference uses up a depth level as well, so a chain of references pointing
        // at references also comes to an end. `entry` keeps the reference on the path until the
        // nested copy is finished.
        return deep(doc, *held, depth + 1, ancestors, budget);
    }
    }
    // The switch returns for each kind it lists. A kind added to `Object` needs its own case here,
    // because reaching this line is undefined behaviour.
    std::unreachable();
}

} // namespace quorvant_xfdf::fdf
