// The form-field step of an inspection: one record per terminal field, first down the form's
// field tree, then from the widgets on the pages, so that fields the tree forgot are still
// listed.

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "quorvant_core/utf8.hpp"
#include "quorvant_render/inspect/annots.hpp"
#include "quorvant_render/inspect/inspector.hpp"

namespace quorvant_render::inspect {

namespace {

constexpr unsigned kMaxFieldDepth = 32;
// A Parent chain climbing past this many objects leads nowhere.
constexpr std::size_t kMaxParentChain = 64;

constexpr std::int64_t kPushButton = 65536;
constexpr std::int64_t kRadio = 32768;
constexpr std::int64_t kCombo = 131072;

using IdSet = std::unordered_set<ObjId, ObjIdHash>;

struct Inherited {
    std::string name;
    std::optional<std::string> type;
    std::optional<std::int64_t> flags;
    // The nearest /V above: a kid field without a value of its own shows its parent's, as a
    // radio group's named kid does.
    std::optional<std::string> value;
};

FieldKind kind_of(const std::optional<std::string>& type, std::optional<std::int64_t> flags) {
    const std::int64_t ff = flags.value_or(0);
    if (type == "Btn") {
        if (ff & kPushButton) return FieldKind::PushButton;
        if (ff & kRadio) return FieldKind::Radio;
        return FieldKind::CheckBox;
    }
    if (type == "Tx") return FieldKind::Text;
    if (type == "Ch") return (ff & kCombo) ? FieldKind::Combo : FieldKind::List;
    if (type == "Sig") return FieldKind::Signature;
    return FieldKind::Unknown;
}

class FieldWalk {
public:
    FieldWalk(const Inspector& ins, std::vector<Field>& out) : ins_(ins), out_(out) {}

    void run() {
        auto cat = ins_.structure().catalog();
        if (cat) {
            const InspDict* form = ins_.dict((*cat)->get("AcroForm"));
            const InspObject* fields = form ? form->get("Fields") : nullptr;
            if (const auto* arr = fields ? ins_.resolve(*fields).as_array() : nullptr)
                for (const InspObject& f : *arr) field(f, Inherited{}, 0);
        }
        unlisted_pass();
    }

private:
    // Widgets on the pages whose field the tree did not reach.
    void unlisted_pass() {
        Structure& s = ins_.structure();
        for (const ObjId page_id : ins_.page_ids()) {
            auto page = s.get_dictionary(page_id);
            if (!page) continue;
            const InspObject* raw = (*page)->get("Annots");
            const auto* arr = raw ? ins_.resolve(*raw).as_array() : nullptr;
            if (!arr) continue;
            for (const InspObject& element : *arr) {
                const ObjId* id = element.as_ref();
                if (!id) continue;
                const InspDict* w = ins_.dict(element);
                if (!w || ins_.name(*w, "Subtype") != "Widget") continue;
                if (!w->contains("FT") && !w->contains("T") && !w->contains("Parent")) continue;
                if (auto top = unlisted_field(*id)) field(InspObject(*top), Inherited{}, 0);
            }
        }
    }

    void field(const InspObject& object, const Inherited& inherited, unsigned depth) {
        if (depth > kMaxFieldDepth) return;
        if (const ObjId* id = object.as_ref(); id && !listed_.insert(*id).second) return;
        const InspDict* node = ins_.dict(object);
        if (!node) return;

        Inherited mine = inherited;
        if (auto t = ins_.text(*node, "T"))
            mine.name = inherited.name.empty() ? std::move(*t) : inherited.name + "." + *t;
        if (auto ft = ins_.name(*node, "FT")) mine.type = std::move(ft);
        if (const InspObject* ff = node->get("Ff"); ff && ff->as_int()) mine.flags = *ff->as_int();
        const FieldKind kind = kind_of(mine.type, mine.flags);
        if (node->contains("V")) mine.value = value(*node, kind);

        // Kids with a /T of their own are fields; the others are this field's widgets. A node
        // may hold both (a radio group with one named kid beside its plain widgets): then it
        // is a field of its own as well as the parent of the named ones.
        const std::vector<InspObject>* kids = nullptr;
        if (const InspObject* k = node->get("Kids")) kids = ins_.resolve(*k).as_array();
        std::vector<InspObject> widgets;
        if (kids) {
            bool named_kids = false;
            for (const InspObject& kid : *kids) {
                const InspDict* d = ins_.dict(kid);
                if (!d) continue;
                if (d->contains("T")) {
                    named_kids = true;
                    field(kid, mine, depth + 1);
                } else {
                    widgets.push_back(kid);
                }
            }
            if (named_kids && widgets.empty()) return;
        }

        Field rec;
        rec.name = mine.name;
        rec.kind = kind;
        rec.value = mine.value;
        rec.tooltip = ins_.text(*node, "TU");

        const InspDict* widget = nullptr;
        if (node->contains("Rect")) widget = node;
        else if (!widgets.empty()) widget = ins_.dict(widgets.front());

        if (widget)
            if (const InspObject* p = widget->get("P")) rec.page = ins_.page_of(*p);
        if (!rec.page) rec.page = page_from_map(object, kids ? &widgets : nullptr);

        rec.has_actions = node->contains("AA") ||
                          (widget && (widget->contains("AA") || widget->contains("A")));
        if (widget)
            if (const InspObject* r = widget->get("Rect")) rec.rect = rect4(ins_.resolve(*r));
        out_.push_back(std::move(rec));
    }

    std::optional<std::string> value(const InspDict& node, FieldKind kind) const {
        const InspObject* raw = node.get("V");
        if (!raw) return std::nullopt;
        const InspObject& v = ins_.resolve(*raw);
        if (const auto* s = v.as_string()) return text_string(s->bytes);
        if (const auto* n = v.as_name()) return quorvant_core::utf8::lossy(n->bytes);
        if (const auto* arr = v.as_array()) {
            std::string out;
            bool first = true;
            for (const InspObject& e : *arr) {
                const auto* s = ins_.resolve(e).as_string();
                if (!s) continue;
                if (!first) out += ", ";
                out += text_string(s->bytes);
                first = false;
            }
            return out;
        }
        if (v.as_dict() && kind == FieldKind::Signature) return std::string("signed");
        return std::nullopt;
    }

    // The smallest page any of the node's widgets is listed on.
    std::optional<PageIndex> page_from_map(const InspObject& object,
                                           const std::vector<InspObject>* kids) {
        const auto& map = find_widget_page();
        std::optional<PageIndex> best;
        const auto consider = [&](const ObjId* id) {
            if (!id) return;
            const auto it = map.find(*id);
            if (it != map.end() && (!best || it->second < *best)) best = it->second;
        };
        consider(object.as_ref());
        if (kids)
            for (const InspObject& k : *kids) consider(k.as_ref());
        return best;
    }

    // The top field a stray widget belongs to, unless it is listed already or its Parent chain
    // loops or climbs too far.
    std::optional<ObjId> unlisted_field(ObjId widget) const {
        IdSet visited{widget};
        ObjId current = widget;
        for (;;) {
            auto obj = ins_.structure().get_object(current);
            const InspDict* d = obj ? ins_.dict(**obj) : nullptr;
            if (!d) return std::nullopt;
            const InspObject* parent = d->get("Parent");
            const ObjId* up = parent ? parent->as_ref() : nullptr;
            if (!up) {
                if (listed_.contains(current)) return std::nullopt;
                return current;
            }
            if (!visited.insert(*up).second || visited.size() > kMaxParentChain) return std::nullopt;
            if (listed_.contains(*up)) return std::nullopt;
            current = *up;
        }
    }

    // Widget ids to the first page whose Annots lists them, built once per inspection.
    const std::unordered_map<ObjId, PageIndex, ObjIdHash>& find_widget_page() {
        if (widget_pages_) return *widget_pages_;
        auto& map = widget_pages_.emplace();
        Structure& s = ins_.structure();
        const auto& pages = ins_.page_ids();
        for (std::size_t p = 0; p < pages.size(); ++p) {
            auto page = s.get_dictionary(pages[p]);
            if (!page) continue;
            const InspObject* raw = (*page)->get("Annots");
            const auto* arr = raw ? ins_.resolve(*raw).as_array() : nullptr;
            if (!arr) continue;
            for (const InspObject& e : *arr)
                if (const ObjId* id = e.as_ref()) map.try_emplace(*id, p);
        }
        return map;
    }

    const Inspector& ins_;
    std::vector<Field>& out_;
    IdSet listed_;
    std::optional<std::unordered_map<ObjId, PageIndex, ObjIdHash>> widget_pages_;
};

}  // namespace

void Inspector::fields(DocInfo& info) const {
    FieldWalk(*this, info.fields).run();
    for (const Field& f : info.fields)
        if (f.has_actions) info.has_javascript = true;
}

}  // namespace quorvant_render::inspect
