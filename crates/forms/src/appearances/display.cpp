// The display copy's widget appearances: which widgets get one, what each drawing reads (the
// cache key), the check-box and push-button drawings of the display, and the entry of each
// stream into a copy of the document.

#include "quorvant_forms/appearances.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/origin.hpp"
#include "quorvant_cos/document/read_trace.hpp"
#include "quorvant_forms/appearance.hpp"
#include "quorvant_forms/appearance_streams.hpp"
#include "quorvant_forms/author/look.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/types.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quorvant_forms::appearances {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;
using quorvant_cos::document::ObjectPtr;

namespace {

// A stream counts as its own dictionary here. The result points into the object, so the handle
// that holds the object must outlive it; other kinds of object give null.
const Dict* dict_of(const Object& o) {
    if (const Dict* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

Dict* dict_of_mut(Object& o) {
    if (Dict* d = o.as_dict_mut()) return d;
    if (auto* s = o.as_stream_mut()) return &s->dict;
    return nullptr;
}

// A null dictionary, an absent key and a PDF null all come back as a null handle, so lookups can
// be chained (MK, then CA inside it) without a test between the steps.
ObjectPtr value_of(const Doc& doc, const Dict* dict, std::string_view key) {
    if (dict == nullptr) return nullptr;
    const Object* v = dict->get(key);
    if (v == nullptr) return nullptr;
    auto resolved = doc.resolve(*v);
    if (resolved && resolved->is_null()) return nullptr;
    return resolved;
}

// An entry's value read in place when direct, fetched when a reference.
ObjectPtr fetched_or_direct(const Doc& doc, const Dict& dict, std::string_view key,
                            ObjectPtr holder, const Dict*& out) {
    // The returned handle is the one that keeps the dictionary in out alive. A direct value lives
    // inside its holder, so the holder comes back; a referenced value lives in the fetched object,
    // so that comes back instead.
    out = nullptr;
    const Object* v = dict.get(key);
    if (v == nullptr) return holder;
    if (const auto ref = v->as_ref()) {
        auto fetched = doc.get(ref->num);
        out = fetched ? dict_of(*fetched) : nullptr;
        return fetched;
    }
    out = dict_of(*v);
    return holder;
}

// Entries not followed when a widget's inputs are gathered. Parent is climbed separately by
// widget_inputs, and AP is the entry the drawing replaces; following Kids or Fields would make one
// field's drawing depend on its siblings.
constexpr std::string_view kSkipped[] = {"P", "AP", "Kids", "Parent", "Fields"};

bool is_button(FieldKind kind) { return kind == FieldKind::CheckBox || kind == FieldKind::Radio; }

// The appearance state a check box or radio widget is drawn in.
std::string state_of(const Field& field, const Widget& widget) {
    // The widget's own state wins over the field's value. Without one, a value "Yes" turns on a
    // widget whose on state is "Yes"; if the on state is unknown, a check box still takes "Yes",
    // but a radio button becomes "Off".
    if (widget.state) return *widget.state;
    if (!field.value.empty()) {
        const std::string& first = field.value.front();
        const bool on = !first.empty() && first != "Off" &&
                        (widget.on_state ? first == *widget.on_state
                                         : field.kind == FieldKind::CheckBox);
        if (on) return first;
    }
    return "Off";
}

bool mk_is_dict(const Doc& doc, const Dict& widget) {
    const auto mk = value_of(doc, &widget, "MK");
    return mk && dict_of(*mk) != nullptr;
}

// Decides whether a widget gets a drawing; n is its resolved normal appearance, or null. Text and
// choice fields are redrawn when it is absent or when need is set, while a push button that has
// one keeps it whatever need says.
bool wanted(const Doc& doc, const Field& field, const Dict& widget, const Object* n,
            const std::string& state, bool need) {
    switch (field.kind) {
    case FieldKind::Text:
    case FieldKind::Combo:
    case FieldKind::List: return n == nullptr || need;
    case FieldKind::PushButton: return n == nullptr;
    case FieldKind::Signature: return false;
    case FieldKind::CheckBox:
    case FieldKind::Radio: {
        if (n == nullptr) return true;
        // With need set, an existing appearance is replaced only if there is an MK dictionary to
        // draw from.
        if (need && mk_is_dict(doc, widget)) return true;
        // A stream under N yields no state dictionary here, so it is kept. With a dictionary
        // holding Off and 1, state "Yes" asks for a drawing because it has no entry; a missing Off
        // entry is accepted as it is.
        const Dict* states = n->as_dict();
        return states != nullptr && state != "Off" && states->get(name_bytes(state)) == nullptr;
    }
    }
    return false;
}

// The widget's own string wins, even an empty one; a DA of another type falls back to the field's.
std::string da_of(const Doc& doc, const Dict& widget, const Field& field) {
    if (const auto da = value_of(doc, &widget, "DA")) {
        if (const auto* s = da->as_string()) return s->bytes;
    }
    return field.da;
}

std::optional<std::string> mk_text(const Doc& doc, const Dict* mk, std::string_view key) {
    const auto v = value_of(doc, mk, key);
    if (!v) return std::nullopt;
    const auto* s = v->as_string();
    if (s == nullptr) return std::nullopt;
    return s->to_text();
}

Dict font_resources(Dict fonts) {
    Dict resources;
    resources.set("Font", Object(std::move(fonts)));
    return resources;
}

// The frame is computed from the box's width and height, so the two are kept together and the box
// has to be built first.
struct Boxed {
    appearance::FormBox box;
    appearance::Frame frame;
};

Boxed boxed(const Doc& doc, const Dict& dict, const Widget& widget) {
    Boxed out;
    out.box = appearance::FormBox::of(widget.rect, appearance::mk_rotation(doc, dict));
    out.frame = appearance::frame(doc, dict, out.box.width, out.box.height);
    return out;
}

// The ZapfDingbats mark of a check box or radio over its frame, or the frame alone when off.
Stream check_mark(const Doc& doc, const Field& field, const Widget& widget, const Dict& dict,
                  const std::string& state) {
    if (state == "Off") {
        auto [box, frame] = boxed(doc, dict, widget);
        return author::look::form_stream(box, frame.content, Dict{});
    }
    return appearance::dingbat_mark(doc, dict, widget, field.kind, da_of(doc, dict, field));
}

// A PDF number may be stored as an integer or a real, so 1 and 1.0 both match.
bool is_one(const Object* v) {
    if (v == nullptr) return false;
    if (const auto* i = std::get_if<std::int64_t>(&v->value)) return *i == 1;
    if (const auto* r = std::get_if<double>(&v->value)) return *r == 1.0;
    return false;
}

Stream push_button(const Doc& doc, const Field& field, const Widget& widget, const Dict& dict) {
    const auto mk_object = value_of(doc, &dict, "MK");
    const Dict* mk = mk_object ? dict_of(*mk_object) : nullptr;
    // A button with an icon entry is drawn entirely by button_appearance; the frame and caption
    // steps below serve buttons without one.
    if (mk != nullptr && mk->get("I") != nullptr)
        return author::look::button_appearance(doc, widget, field.da).first;
    auto [box, frame] = boxed(doc, dict, widget);
    std::string content = frame.content;
    Dict fonts;
    const auto tp = value_of(doc, mk, "TP");
    // TP 1 means icon only, so the caption is left out then. Without MK both lookups give nothing
    // and the button is just its frame.
    if (const auto caption = mk_text(doc, mk, "CA"); caption && !caption->empty() && !is_one(tp.get())) {
        // The suggested size follows the height within 4 to 14: a height of 20 gives 0.6 * 16 =
        // 9.6, a height of 8 gives 2.4 and is raised to 4, and a height of 30 gives 15.6 and is
        // cut to 14.
        const double suggested = std::clamp(0.6 * (box.height - 4), 4.0, 14.0);
        auto drawn = appearance::button_caption(doc, da_of(doc, dict, field), *caption, box.width,
                                                box.height, suggested);
        content += drawn.content;
        fonts.set(drawn.font_name, std::move(drawn.font));
    }
    return author::look::form_stream(box, content, font_resources(std::move(fonts)));
}

Stream drawing(const Doc& doc, const Field& field, const Widget& widget, const Dict& dict,
               const std::string& state) {
    switch (field.kind) {
    case FieldKind::CheckBox:
    case FieldKind::Radio: return check_mark(doc, field, widget, dict, state);
    case FieldKind::PushButton: return push_button(doc, field, widget, dict);
    // Text, combo and list fields end here. Signature fields do not arrive, since the caller skips
    // them before any drawing.
    default: return appearance::field_appearance_fit(doc, field, widget, field.value, true).first;
    }
}

// Counts the stream's data alone; its dictionary and resources are not part of the cache's byte
// budget.
std::uint64_t length_of(const Stream& stream) { return stream.data.size(); }

// Compares object identity, position by position, not content. It therefore relies on
// widget_inputs gathering handles in a fixed order, and two null handles in the same place count
// as equal.
bool same_inputs(const Inputs& a, const Inputs& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].get() != b[i].get()) return false;
    return true;
}

void store(FieldAppearanceCache& cache, ObjRef ref, Inputs inputs, const Stream& stream) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t size = length_of(stream);
    // The sum saturates at the maximum instead of wrapping, so an overflow still lands above the
    // budget and triggers the reset below.
    const std::uint64_t total = cache.held_bytes > kMax - size ? kMax : cache.held_bytes + size;
    if (total > kMaxHeldBytes) {
        // Going over the budget drops all kept drawings at once, not the oldest ones, and the new
        // stream becomes the sole entry with its size as the whole total.
        cache.entries.clear();
        cache.held_bytes = size;
        cache.reused = 0;
        cache.drawn = 0;
    } else {
        cache.held_bytes = total;
    }
    auto [it, added] = cache.entries.try_emplace(ref);
    if (!added) {
        // When an entry is replaced, its old size comes off the total, and must be read before the
        // stream is overwritten. With 100 held, a 50-byte stream replacing one of 30 gives 150,
        // then 120. After a reset the entry is always new, so nothing is subtracted twice.
        const std::uint64_t old = length_of(it->second.stream);
        cache.held_bytes = cache.held_bytes > old ? cache.held_bytes - old : 0;
    }
    it->second.inputs = std::move(inputs);
    it->second.stream = stream;
}

// Puts the stream into the copy as a new object and points the widget's /AP (and /AS for a
// check box or radio) at it.
void enter(Doc& copy, const Widget& widget, bool with_state, const std::string& state,
           Stream stream) {
    // A face that cannot be embedded leaves its placeholder, which draws nothing: the display
    // copy is never saved.
    (void)appearance::embed_covering_faces(copy, stream);
    // Embedding has to come before this, because the stream is moved into the document here. The
    // cache stored its stream before embedding, so faces are embedded anew for each copy.
    const ObjRef added = copy.add(Object(std::move(stream)));
    Dict entries;
    if (with_state) {
        Dict states;
        // The state name is the key here and the value of AS below; both must be built from the
        // same string, or the widget would select a state that has no drawing.
        states.set(name_bytes(state), Object(added));
        entries.set("N", Object(std::move(states)));
    } else {
        entries.set("N", Object(added));
    }
    Dict merged = values::merged_appearance(copy, widget.reference, entries);
    const auto current = copy.get(widget.reference.num);
    if (!current) return;
    // The change is made on a separate object and then set under the same number and generation,
    // so the fetched object itself is not modified.
    Object changed = *current;
    Dict* dict = dict_of_mut(changed);
    if (dict == nullptr) return;
    dict->set("AP", Object(std::move(merged)));
    if (with_state) dict->set("AS", Object::name(name_bytes(state)));
    copy.set(widget.reference.num, widget.reference.generation, std::move(changed));
}

} // namespace

// Adds the objects that the dictionary's entries refer to directly. Direct values need no handle
// of their own, as they change together with the object that contains them. A lookup that finds
// nothing still adds its null handle, which keeps the positions comparable.
void appearance_inputs(const Doc& doc, const Dict& dict, Inputs& out) {
    for (const auto& [key, value] : dict) {
        if (std::find(std::begin(kSkipped), std::end(kSkipped), key) != std::end(kSkipped))
            continue;
        if (const auto ref = value.as_ref()) out.push_back(doc.get(ref->num));
    }
}

// Builds the cache key: for the widget and each ancestor, the referenced objects followed by the
// object itself, then the same for the form, its DR and its fonts. Changing this order or leaving
// out a level changes what same_inputs can notice.
Inputs widget_inputs(const Doc& doc, ObjRef widget) {
    Inputs out;
    std::unordered_set<std::uint32_t> visited;
    std::optional<ObjRef> at = widget;
    while (at) {
        // A Parent chain that loops back ends at the first repeated number, and kMaxChain bounds a
        // long one.
        if (!visited.insert(at->num).second) break;
        if (visited.size() > kMaxChain) break;
        auto object = doc.get(at->num);
        // Cleared before the object is examined, so the climb ends by itself at a missing object,
        // a non-dictionary or a node without a Parent reference.
        at.reset();
        if (object) {
            if (const Dict* d = dict_of(*object)) {
                appearance_inputs(doc, *d, out);
                at = d->reference("Parent");
            }
        }
        // Moved only after its dictionary has been read, since d points into this object.
        out.push_back(std::move(object));
    }
    const auto root = doc.trailer().reference("Root");
    if (!root) return out;
    const auto catalog = doc.get(root->num);
    const Dict* catalog_dict = catalog ? dict_of(*catalog) : nullptr;
    // The catalog stands in as the form's handle unless AcroForm is a reference, in which case the
    // referenced object replaces it.
    ObjectPtr form = catalog;
    // A form written directly in the catalog changes with the catalog's handle, but the
    // objects its /DR references do not: they are read from that dictionary all the same.
    const Dict* form_dict = catalog_dict;
    if (catalog_dict != nullptr) {
        if (const auto ref = catalog_dict->reference("AcroForm")) {
            form = doc.get(ref->num);
            form_dict = form ? dict_of(*form) : nullptr;
        } else if (const Object* direct = catalog_dict->get("AcroForm")) {
            if (const Dict* d = dict_of(*direct)) form_dict = d;
        }
    }
    // Whenever this test passes, form_dict is set too: it is either the catalog's dictionary, a
    // direct form within it, or the dictionary of the referenced form. The dereference below
    // depends on that.
    if (const Dict* f = form ? dict_of(*form) : nullptr) {
        appearance_inputs(doc, *f, out);
        const Dict* dr = nullptr;
        const auto dr_holder = fetched_or_direct(doc, *form_dict, "DR", form, dr);
        if (dr != nullptr) {
            appearance_inputs(doc, *dr, out);
            const Dict* fonts = nullptr;
            const auto fonts_holder = fetched_or_direct(doc, *dr, "Font", dr_holder, fonts);
            if (fonts != nullptr) appearance_inputs(doc, *fonts, out);
        }
    }
    out.push_back(form);
    return out;
}

std::optional<Doc> with_field_appearances_cached(const Doc& doc, FieldAppearanceCache& cache) {
    return with_field_appearances_of(doc, read::fields_with_adopted(doc).fields, cache);
}

// Returns nothing when no widget needs a drawing, so the document is cloned only on the first one
// that does. All decisions and inputs are read from doc, not from the copy, so entered drawings
// cannot influence later widgets.
std::optional<Doc> with_field_appearances_of(const Doc& doc, const std::vector<Field>& fields,
                                             FieldAppearanceCache& cache) {
    const bool need = need_appearances(doc);
    std::optional<Doc> copy;
    for (const auto& field : fields) {
        // A signature's appearance is the signer's: none is ever drawn for it, so its widgets
        // are not read (a form of thousands of signature fields is read on every refresh).
        if (field.kind == FieldKind::Signature) continue;
        for (const auto& widget : field.widgets) {
            const bool with_state = is_button(field.kind);
            const std::string state = with_state ? state_of(field, widget) : std::string();
            // Widgets found to need no drawing are remembered with the objects read for that
            // decision. If those objects still hold, the widget is passed over without looking at
            // its appearance again.
            if (const auto kept = cache.passed.find(widget.reference); kept != cache.passed.end()) {
                const auto& p = kept->second;
                const bool stands =
                    p.kind == field.kind && p.state == state && p.need == need &&
                    std::all_of(p.read.begin(), p.read.end(), [&](const auto& r) {
                        return r.second.holds(doc, r.first);
                    });
                if (stands) continue;
                cache.passed.erase(kept);
            }
            // Must be created before the first lookup below, because the numbers it gathers become
            // the record that a later pass checks.
            quorvant_cos::document::ReadTrace trace;
            const auto object = doc.get(widget.reference.num);
            const Dict* dict = object ? dict_of(*object) : nullptr;
            if (dict == nullptr) continue;
            const auto ap = value_of(doc, dict, "AP");
            const Dict* ap_dict = ap ? dict_of(*ap) : nullptr;
            const auto n = value_of(doc, ap_dict, "N");
            if (!wanted(doc, field, *dict, n.get(), state, need)) {
                FieldAppearanceCache::Passed passed{{}, field.kind, state, need};
                auto& numbers = trace.numbers();
                // Sorting first lets unique remove all repeats: reads of 7, 3, 7 are recorded as
                // 3, 7.
                std::sort(numbers.begin(), numbers.end());
                numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
                for (const auto num : numbers)
                    passed.read.emplace_back(num, quorvant_cos::document::ObjectOrigin::of(doc, num));
                cache.passed.insert_or_assign(widget.reference, std::move(passed));
                continue;
            }

            Inputs inputs = widget_inputs(doc, widget.reference);
            Stream stream;
            const auto found = cache.entries.find(widget.reference);
            // The same widget with identical input handles reuses its drawing. The stream is
            // copied out, as the entry stays in the cache.
            if (found != cache.entries.end() && same_inputs(found->second.inputs, inputs)) {
                ++cache.reused;
                stream = found->second.stream;
            } else {
                stream = drawing(doc, field, widget, *dict, state);
                ++cache.drawn;
                // Stored before the stream is moved into the copy; the inputs are no longer needed
                // and are handed over.
                store(cache, widget.reference, std::move(inputs), stream);
            }
            if (!copy) copy = doc.clone();
            enter(*copy, widget, with_state, state, std::move(stream));
        }
    }
    return copy;
}

} // namespace quorvant_forms::appearances
