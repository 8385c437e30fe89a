// Laying a form out again after its scripts or its data changed: the new pages and fields are
// written, and the top fields of the earlier layout leave /Fields. Objects made since the
// document was read are freed with them; the file's own objects stay, only unlinked, so the
// saved file still holds what it was opened with.
#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/pdf/emit.hpp"
#include "quorvant_xfa/script.hpp"

#include "../dict_of.hpp"
#include "../lay_out.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quorvant_xfa::script {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

namespace {

using Held = std::vector<quorvant_cos::document::ObjectPtr>;

// The object numbered `num` as `Document::get` reads it, null where that gives Null for an
// object that does not load. Taken from the lookup's result rather than copied from it: a
// layout's fields are looked up by the hundred, and each copy of a shared pointer is an atomic
// step.
quorvant_cos::document::ObjectPtr lookup(const Doc& doc, std::uint32_t num) {
    auto found = doc.try_get(num);
    return found ? std::move(*found) : nullptr;
}

// `value` itself when it is direct, else the object it refers to, kept alive in `hold`: a direct
// value is read where it is, not copied.
const Object* view(const Doc& doc, const Object& value, Held& hold) {
    const auto r = value.as_ref();
    if (!r) return &value;
    hold.push_back(doc.resolve(value));
    return hold.back().get();
}

bool before(ObjRef a, ObjRef b) {
    return a.num != b.num ? a.num < b.num : a.generation < b.generation;
}

// A set of references asked about once per Fields entry and per freed object, hundreds of
// times a layout: answered from one slot per object number when the numbers are dense, as a
// document numbers its objects, else by binary search. A slot holds the generation plus one, 0
// for none and kSeveral for a number listed with more than one generation, which the sorted
// list then settles.
class RefTable {
  public:
    // `sorted`: ascending by number, then generation, each reference once.
    explicit RefTable(std::vector<ObjRef> sorted) : sorted_(std::move(sorted)) {
        if (sorted_.empty()) return;
        low_ = sorted_.front().num;
        const std::uint64_t span = std::uint64_t{sorted_.back().num} - low_ + 1;
        // Scattered numbers (a damaged or hostile file) would make the table large: at most
        // four slots per reference past a small floor.
        if (span > 4 * std::uint64_t{sorted_.size()} + 4096) return;
        slots_.assign(static_cast<std::size_t>(span), 0);
        for (const ObjRef r : sorted_) {
            std::uint32_t& slot = slots_[r.num - low_];
            slot = slot == 0 ? std::uint32_t{r.generation} + 1 : kSeveral;
        }
    }

    bool contains(ObjRef r) const {
        if (!slots_.empty()) {
            const std::uint32_t slot = slot_of(r.num);
            if (slot != kSeveral) return slot != 0 && slot - 1 == r.generation;
        }
        return std::binary_search(sorted_.begin(), sorted_.end(), r, before);
    }

    // Whether the number is listed with any generation.
    bool contains_number(std::uint32_t num) const {
        if (!slots_.empty()) return slot_of(num) != 0;
        const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), num,
                                         [](ObjRef e, std::uint32_t n) { return e.num < n; });
        return at != sorted_.end() && at->num == num;
    }

  private:
    static constexpr std::uint32_t kSeveral = 0xFFFF'FFFFu;

    std::uint32_t slot_of(std::uint32_t num) const {
        if (num < low_ || num - low_ >= slots_.size()) return 0;
        return slots_[num - low_];
    }

    std::vector<ObjRef> sorted_;
    std::vector<std::uint32_t> slots_;
    std::uint32_t low_ = 0;
};

RefTable numbers_table(const std::vector<std::uint32_t>& sorted) {
    std::vector<ObjRef> refs;
    refs.reserve(sorted.size());
    for (const std::uint32_t n : sorted) refs.push_back({n, 0});
    return RefTable(std::move(refs));
}

// The entries of an earlier field that re-layout reads, found in one pass over a small
// dictionary: a layout's fields are read one by one, hundreds of them, each for several keys.
struct FieldKeys {
    const Object* ft = nullptr;
    const Object* ap = nullptr;
    const Object* kids = nullptr;
    bool som = false;
    bool node = false;
    // What the direct values say, read with the keys while their entries are at hand, so a
    // field released later is not read twice. A reference is followed only on release: writing
    // the new layout may have changed the object it names.
    enum class Signature : std::uint8_t { No, Yes, Follow };
    Signature signature = Signature::No;
    bool follow_ap = false;
    // The reference /N of a direct /AP dictionary.
    std::optional<ObjRef> normal;
};

// Fills in what the direct /FT and /AP values say.
void settle(FieldKeys& k) {
    using S = FieldKeys::Signature;
    if (k.ft)
        k.signature = k.ft->as_ref() ? S::Follow
                      : k.ft->as_name() == std::optional<std::string_view>("Sig") ? S::Yes
                                                                                  : S::No;
    if (!k.ap) return;
    if (k.ap->as_ref()) {
        k.follow_ap = true;
        return;
    }
    const Dict* appearance = objects::dict_of(k.ap);
    const Object* normal = appearance ? appearance->get("N") : nullptr;
    k.normal = normal ? normal->as_ref() : std::nullopt;
}

FieldKeys keys_of(const Dict& d) {
    FieldKeys k;
    if (d.has_index()) {
        k.ft = d.get("FT");
        k.ap = d.get("AP");
        k.kids = d.get("Kids");
        k.som = d.get("QVSom") != nullptr;
        k.node = d.get("QVXfaNode") != nullptr;
        settle(k);
        return k;
    }
    // Told apart by length first: most keys of a field match none of the five.
    for (const auto& [key, value] : d) {
        const std::string_view name = key;
        switch (name.size()) {
        case 2:
            if (name == "FT")
                k.ft = &value;
            else if (name == "AP")
                k.ap = &value;
            break;
        case 4:
            if (name == "Kids") k.kids = &value;
            break;
        case 5:
            if (name == "QVSom") k.som = true;
            break;
        case 9:
            if (name == "QVXfaNode") k.node = true;
            break;
        default:
            break;
        }
    }
    settle(k);
    return k;
}

bool is_signature(const Doc& doc, const FieldKeys& k) {
    switch (k.signature) {
    case FieldKeys::Signature::No:
        return false;
    case FieldKeys::Signature::Yes:
        return true;
    case FieldKeys::Signature::Follow:
        return doc.resolve(*k.ft)->as_name() == std::optional<std::string_view>("Sig");
    }
    return false;
}

// Signature fields and the containers of a layout are never freed here: a signature's value
// must survive, and a container's kids are handled through its own entry.
bool kept(const Doc& doc, const FieldKeys& k) { return k.node || is_signature(doc, k); }

// The AcroForm's Fields array read in place; `hold` keeps the objects it lives in. Null
// without a catalog reference, an AcroForm dictionary or a Fields array.
const quorvant_cos::Array* fields_of(const Doc& doc, Held& hold) {
    const auto root = doc.root();
    if (!root) return nullptr;
    hold.push_back(doc.get(root->num));
    const Dict* catalog = objects::dict_of(hold.back().get());
    const Object* entry = catalog ? catalog->get("AcroForm") : nullptr;
    if (!entry) return nullptr;
    const Dict* form = objects::dict_of(view(doc, *entry, hold));
    const Object* fields = form ? form->get("Fields") : nullptr;
    return fields ? view(doc, *fields, hold)->as_array() : nullptr;
}

// What freeing must never touch, whatever an earlier field points at: the catalog, the
// AcroForm and the page tree, and every object the new layout made. A damaged or hostile file
// could list any of them among an old field's kids or as its appearance.
struct Spared {
    RefTable edited_before; // by number alone
    std::array<std::uint32_t, 3> structure{};
    std::size_t structures = 0;

    void add_structure(std::uint32_t num) {
        if (structures < structure.size()) structure[structures++] = num;
    }
    // Freed: an object made or changed since the open, before this layout, that is none of
    // the form's structure. The document never forgets an edit, so one listed before this
    // layout is still one.
    bool frees(std::uint32_t num) const {
        if (std::find(structure.begin(), structure.begin() + structures, num) !=
            structure.begin() + structures)
            return false;
        return edited_before.contains_number(num);
    }
};

void free_if_new(Doc& doc, ObjRef ref, const Spared& spared) {
    if (spared.frees(ref.num)) doc.free(ref.num, ref.generation);
}

// The normal appearance of a field or widget, freed when this session made it.
void release_normal(Doc& doc, const FieldKeys& k, const Spared& spared) {
    std::optional<ObjRef> ref = k.normal;
    if (k.follow_ap) {
        Held hold;
        const Dict* appearance = objects::dict_of(view(doc, *k.ap, hold));
        const Object* normal = appearance ? appearance->get("N") : nullptr;
        ref = normal ? normal->as_ref() : std::nullopt;
    }
    if (ref) free_if_new(doc, *ref, spared);
}

// An earlier top field as it was read before the new layout was written.
struct Earlier {
    ObjRef ref;
    quorvant_cos::document::ObjectPtr object;
    FieldKeys keys;
};

// Frees what of one earlier top field, its widgets and their appearances this session made.
// The field is read again, as writing may have replaced it; the keys found before stand when
// it is still the same object.
void release_field(Doc& doc, const Earlier& earlier, const Spared& spared) {
    const ObjRef ref = earlier.ref;
    const auto object = lookup(doc, ref.num);
    const Dict* field = objects::dict_of(object.get());
    if (!field) return;
    const FieldKeys keys = object == earlier.object ? earlier.keys : keys_of(*field);
    if (kept(doc, keys)) return;
    release_normal(doc, keys, spared);
    if (keys.kids) {
        Held hold;
        if (const auto* array = view(doc, *keys.kids, hold)->as_array())
            for (const Object& kid : *array) {
                const auto r = kid.as_ref();
                if (!r) continue;
                const auto k = lookup(doc, r->num);
                const Dict* widget = objects::dict_of(k.get());
                if (!widget) continue;
                const FieldKeys wk = keys_of(*widget);
                if (kept(doc, wk)) continue;
                release_normal(doc, wk, spared);
                free_if_new(doc, *r, spared);
            }
    }
    free_if_new(doc, ref, spared);
}

// The AcroForm as the document holds it, read in place: `hold` keeps it alive. Found as
// `acroform` finds it; `ref` is its reference when it is an object of its own.
struct FormInPlace {
    std::optional<ObjRef> ref;
    const Dict* dict = nullptr;
};

std::optional<FormInPlace> acroform_in_place(const Doc& doc, Held& hold) {
    const Object* root = doc.trailer().get("Root");
    const auto root_ref = root ? root->as_ref() : std::nullopt;
    if (!root_ref) return std::nullopt;
    hold.push_back(doc.get(root_ref->num));
    const Dict* catalog = objects::dict_of(hold.back().get());
    const Object* entry = catalog ? catalog->get("AcroForm") : nullptr;
    if (!entry) return std::nullopt;
    const Dict* form = objects::dict_of(view(doc, *entry, hold));
    if (!form) return std::nullopt;
    return FormInPlace{entry->as_ref(), form};
}

// A copy of `form` with `fields` as its Fields, in the place the entry had, else last.
Dict with_fields(const Dict& form, quorvant_cos::Array fields) {
    Dict out;
    bool placed = false;
    for (const auto& [key, value] : form) {
        if (!placed && key == "Fields") {
            out.set(key, Object(std::move(fields)));
            placed = true;
        } else {
            out.set(key, value);
        }
    }
    if (!placed) out.set("Fields", Object(std::move(fields)));
    return out;
}

} // namespace

Result<Report> rerender(Doc& doc, const model::Template& form) {
    auto laid = relayout::lay_out(doc, &form);
    if (!laid) return std::unexpected(std::move(laid).error());
    const Object* root = doc.trailer().get("Root");
    if (!root || !root->as_ref()) return std::unexpected(XfaError::not_xfa());

    // The top fields of the earlier layout: those that carry its marks. Sorted, each once.
    std::vector<Earlier> earlier;
    {
        Held hold;
        if (const auto* fields = fields_of(doc, hold)) {
            earlier.reserve(fields->size());
            for (const Object& f : *fields) {
                const auto r = f.as_ref();
                if (!r) continue;
                auto object = lookup(doc, r->num);
                const Dict* d = objects::dict_of(object.get());
                if (!d) continue;
                const FieldKeys k = keys_of(*d);
                if (k.som || k.node) earlier.push_back({*r, std::move(object), k});
            }
        }
        const auto order = [](const Earlier& a, const Earlier& b) { return before(a.ref, b.ref); };
        // A layout numbers its fields in the order it lists them: the list is mostly sorted.
        if (!std::is_sorted(earlier.begin(), earlier.end(), order))
            std::sort(earlier.begin(), earlier.end(), order);
        earlier.erase(std::unique(earlier.begin(), earlier.end(),
                                  [](const Earlier& a, const Earlier& b) { return a.ref == b.ref; }),
                      earlier.end());
    }
    std::vector<ObjRef> earlier_refs;
    earlier_refs.reserve(earlier.size());
    for (const Earlier& e : earlier) earlier_refs.push_back(e.ref);
    const RefTable is_earlier(std::move(earlier_refs));

    Spared spared{numbers_table(doc.modified_objects())};
    auto written = pdf::write_form(doc, laid->form);
    if (!written) return std::unexpected(std::move(written).error());
    spared.add_structure(root->as_ref()->num);
    // Read where it is: only its Fields change, and the rest is copied once, when it is stored.
    Held form_hold;
    const auto acro = acroform_in_place(doc, form_hold);
    if (acro && acro->ref) spared.add_structure(acro->ref->num);
    {
        Held hold;
        const Dict* catalog = objects::dict_of(view(doc, *root, hold));
        const Object* pages = catalog ? catalog->get("Pages") : nullptr;
        if (const auto r = pages ? pages->as_ref() : std::nullopt) spared.add_structure(r->num);
    }

    if (!earlier.empty() && acro) {
        Held hold;
        const Object* entry = acro->dict->get("Fields");
        const auto* fields = entry ? view(doc, *entry, hold)->as_array() : nullptr;
        quorvant_cos::Array kept_fields;
        if (fields) {
            kept_fields.reserve(fields->size());
            for (const Object& f : *fields) {
                const auto r = f.as_ref();
                if (r && is_earlier.contains(*r)) continue;
                kept_fields.push_back(f);
            }
        }
        Dict updated = with_fields(*acro->dict, std::move(kept_fields));
        if (acro->ref) {
            doc.set(acro->ref->num, acro->ref->generation, Object(std::move(updated)));
        } else if (auto stored = write_acroform(doc, updated); !stored) {
            return std::unexpected(XfaError::cos_error(std::move(stored).error()));
        }
    }
    for (const Earlier& e : earlier)
        release_field(doc, e, spared);
    return relayout::report_of(std::move(laid->warnings), std::move(*written), laid->xfa_bytes);
}

} // namespace quorvant_xfa::script
