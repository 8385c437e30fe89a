#include "quorvant_forms/field_walk.hpp"

#include <unordered_set>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"

namespace quorvant_forms::store {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::ObjectPtr;

constexpr int kMaxDepth = 64;

// A dictionary read in place: `dict` points into `held` (or is null), so a look at one entry of
// an annotation or a kid costs no copy of the whole dictionary.
struct DictView {
    ObjectPtr held;
    const Dict* dict = nullptr;
};

// A value read in place: the value itself when direct, else the object it refers to (held in
// `hold`). Resolving a direct value would copy it.
const Object* in_place(const quorvant_cos::document::Document& doc, const Object& item, ObjectPtr& hold) {
    if (const auto r = item.as_ref()) {
        hold = doc.get(r->num);
        return hold.get();
    }
    return &item;
}

DictView dict_in_place(const quorvant_cos::document::Document& doc, const Object& item) {
    DictView view;
    const Object* o = in_place(doc, item, view.held);
    if (!o) return view;
    if (const Dict* d = o->as_dict()) {
        view.dict = d;
    } else if (const auto* s = o->as_stream()) {
        view.dict = &s->dict;
    }
    return view;
}
constexpr std::size_t kMaxNodes = 1'000'000;

struct Walk {
    const quorvant_cos::document::Document& doc;
    const std::function<void(const FieldNode&)>& visit;
    const WidgetIndex* known = nullptr;
    std::unordered_set<ObjRef> seen;
    std::size_t nodes = 0;

    // `inherited` carries the ancestors' /FT, /Ff and /V.
    void node(const Object& item, const FieldNode& inherited, int depth) {
        if (depth > kMaxDepth || ++nodes > kMaxNodes) return;
        std::optional<ObjRef> ref = item.as_ref();
        if (ref && !seen.insert(*ref).second) return;
        const DictView view = dict_in_place(doc, item);
        const Dict* dict = view.dict;
        if (!dict) return;

        // The inherited values only: the ancestor's dictionary and widgets are not this node's.
        FieldNode here;
        here.full_name = inherited.full_name;
        here.type = inherited.type;
        here.flags = inherited.flags;
        here.value = inherited.value;
        here.value_holder = inherited.value_holder;
        here.value_inline = inherited.value_inline;
        here.ref = ref;
        if (const Object* t = dict->get("T")) {
            ObjectPtr hold;  // holds the value the pointer below reads
            const Object* title = in_place(doc, *t, hold);
            if (const auto* s = title ? title->as_string() : nullptr) {
                std::string part = s->to_text();
                if (!part.empty())
                    here.full_name = here.full_name.empty() ? part : here.full_name + "." + part;
            }
        }
        if (auto ft = dict->name("FT")) here.type = std::string(*ft);
        if (const Object* ff = dict->get("Ff")) {
            ObjectPtr hold;
            const Object* flags = in_place(doc, *ff, hold);
            if (auto v = flags ? flags->as_int() : std::nullopt) here.flags = *v;
        }
        if (const Object* v = dict->get("V")) {
            ObjectPtr hold;
            const Object* value = in_place(doc, *v, hold);
            here.value = value ? *value : Object();
            here.value_holder = ref;
            here.value_inline = !ref;
        }

        const Object* kids_entry = dict->get("Kids");
        ObjectPtr kids_hold;
        const Object* kids_obj = kids_entry ? in_place(doc, *kids_entry, kids_hold) : nullptr;
        const quorvant_cos::Array* kids = kids_obj ? kids_obj->as_array() : nullptr;
        bool has_field_kids = false;
        if (kids) {
            for (const Object& kid : *kids) {
                const DictView kd = dict_in_place(doc, kid);
                if (kd.dict && kd.dict->get("T")) {
                    has_field_kids = true;
                    break;
                }
            }
        }
        if (!has_field_kids) {
            if (kids) {
                for (const Object& kid : *kids)
                    if (auto r = kid.as_ref()) here.widgets.push_back(*r);
            } else if (ref) {
                here.widgets.push_back(*ref);
            }
            // Only a terminal field hands out its dictionary, so only it is copied.
            here.dict = *dict;
            visit(here);
            return;
        }
        for (const Object& kid : *kids) node(kid, here, depth + 1);
    }

    // Widgets on pages that /Fields does not reach: each is walked from its topmost /Parent,
    // so a field missing from the list is still seen (a signature among them keeps the file
    // treated as signed).
    void adopt_orphans() {
        for (const auto& page : quorvant_model::pages(doc)) {
            const Object* annots_entry = page.dict.get("Annots");
            const auto annots = annots_entry ? doc.resolve(*annots_entry) : nullptr;
            const quorvant_cos::Array* list = annots ? annots->as_array() : nullptr;
            if (!list) continue;
            for (const Object& item : *list) {
                auto ref = item.as_ref();
                if (!ref || seen.contains(*ref)) continue;
                if (!is_widget(item, *ref)) continue;
                ObjRef top = *ref;
                std::unordered_set<ObjRef> chain{top};
                for (int up = 0; up < kMaxDepth; ++up) {
                    const DictView td = dict_in_place(doc, Object(top));
                    auto parent = td.dict ? td.dict->reference("Parent") : std::nullopt;
                    if (!parent || !chain.insert(*parent).second) break;
                    top = *parent;
                }
                if (!seen.contains(top)) node(Object(top), FieldNode{}, 0);
            }
        }
    }

    bool is_widget(const Object& item, ObjRef ref) const {
        if (known) {
            if (const auto found = known->find(ref); found != known->end()) return found->second;
        }
        return page_widget(doc, item);
    }
};

}  // namespace

bool page_widget(const quorvant_cos::document::Document& doc, const Object& item) {
    const DictView d = dict_in_place(doc, item);
    return d.dict && d.dict->name("Subtype") == "Widget";
}

void walk_fields(const quorvant_cos::document::Document& doc,
                 const std::function<void(const FieldNode&)>& visit, const WidgetIndex* known) {
    Walk walk{doc, visit, known, {}, 0};
    std::optional<Dict> catalog;
    if (auto root = doc.root()) catalog = doc.dict(Object(*root));
    const Object* form_entry = catalog ? catalog->get("AcroForm") : nullptr;
    std::optional<Dict> form = form_entry ? doc.dict(*form_entry) : std::nullopt;
    const Object* fields_entry = form ? form->get("Fields") : nullptr;
    const auto fields = fields_entry ? doc.resolve(*fields_entry) : nullptr;
    if (const quorvant_cos::Array* list = fields ? fields->as_array() : nullptr)
        for (const Object& item : *list) walk.node(item, FieldNode{}, 0);
    walk.adopt_orphans();
}

}  // namespace quorvant_forms::store
