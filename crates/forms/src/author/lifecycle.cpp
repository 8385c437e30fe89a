// Duplicating and deleting fields.

#include "quorvant_forms/author/lifecycle.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/appearance_streams.hpp"
#include "quorvant_forms/author/look.hpp"
#include "quorvant_forms/author/tree.hpp"
#include "quorvant_forms/read.hpp"

#include "af/text.hpp"
#include "read/objects.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

namespace quorvant_forms::author {

// Copies the text into the error, so a temporary string from fmt::format may be passed in.
FormError invalid(std::string_view message) { return FormError::message_of(std::string(message)); }

// Gives an array of exactly three direct numbers. look::frame_only paints an MK colour only when
// it finds that many, so the default border and background set in widget_dict depend on this
// shape.
quorvant_cos::Object rgb(double r, double g, double b) {
    using quorvant_cos::Object;
    return Object(quorvant_cos::Array{Object::real(r), Object::real(g), Object::real(b)});
}

} // namespace quorvant_forms::author

namespace quorvant_forms::author::lifecycle {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using read_detail::dict_of;
using read_detail::Resolved;

// Turns a document error into a FormError, so the outcome of update_dict can be returned or tested
// like the other results in this namespace.
Result<void> lift(quorvant_core::Result<void, quorvant_cos::CosError> r) {
    if (!r) return std::unexpected(FormError::from_cos(r.error()));
    return {};
}

// Writes a changed /Annots list of a page: into the array object /Annots refers to when it is
// one, else as the page's own direct array.
Result<void> store_annots(Doc& doc, ObjRef page, quorvant_cos::Array annots) {
    {
        // `entry` points into `object`, so both live in this block, which ends before the page
        // dictionary itself is rewritten below.
        const auto object = doc.get(page.num);
        const Dict* dict = dict_of(*object);
        const Object* entry = dict != nullptr ? dict->get("Annots") : nullptr;
        if (const auto ref = entry != nullptr ? entry->as_ref() : std::nullopt) {
            if (doc.get(ref->num)->as_array() != nullptr) {
                // The list is moved out here, and the return right after keeps the fallback below
                // from storing the emptied array.
                doc.set(ref->num, ref->generation, Object(std::move(annots)));
                return {};
            }
        }
    }
    // Reached when /Annots is missing, is a direct array, or refers to something that is no array;
    // in that last case the reference gives way to the direct list.
    return lift(doc.update_dict(page.num, page.generation,
                                [&](Dict& d) { d.set("Annots", Object(std::move(annots))); }));
}

// Default appearance of text and date fields, and also of push buttons and image fields. Size 0
// asks for automatic sizing under the PDF rules, while the choice fields below start at a fixed
// 12.
constexpr std::string_view kTextDa = "/Helv 0 Tf 0 g";
constexpr std::string_view kChoiceDa = "/Helv 12 Tf 0 g";
// Used by check boxes and by the group field of radio buttons. A radio widget carries no DA of its
// own, so check_box_states gets this same string for it in add_field.
constexpr std::string_view kButtonDa = "/ZaDb 0 Tf 0 g";
// Smallest accepted width and height of a new field, measured after the corners are put in order.
// A side of exactly 4 passes, one of 3.9 is refused.
constexpr double kLeastSide = 4;

// The entries a merged field-and-widget dictionary hands to a widget of its own.
constexpr std::array<std::string_view, 12> kWidgetKeys = {"Type", "Subtype", "Rect", "P", "AP", "AS",
                                                          "MK", "F", "BS", "Border", "H", "StructParent"};

// Builds a JavaScript action dictionary around the script. The date field hangs two of these under
// AA, and the image field uses one as its A entry.
Object javascript(std::string_view script) {
    Dict action;
    action.set("S", Object::name("JavaScript"));
    action.set("JS", quorvant_cos::PdfString::text(script));
    return Object(std::move(action));
}

// Keeps the order and any repeated texts of the input; an empty list gives an empty array, so a
// choice field gets an Opt entry even without options.
Object text_array(const std::vector<std::string>& texts) {
    quorvant_cos::Array out;
    for (const auto& t : texts) out.emplace_back(quorvant_cos::PdfString::text(t));
    return Object(std::move(out));
}

// The base of a generated name for the kind.
std::string_view base_name(const NewField& kind) {
    // Indexed by the position of the alternative in NewField, so this order must follow the order
    // of the alternatives there. An alternative added past the ninth makes at() throw until a name
    // is added here.
    constexpr std::array<std::string_view, 9> bases = {"Text",     "Date",   "Check Box", "Group",    "Dropdown",
                                                       "List Box", "Button", "Image",     "Signature"};
    return bases.at(kind.index());
}

// A copy of the dictionary of the object at `at`; empty when it is none.
Dict dict_copy(const Doc& doc, ObjRef at) {
    // The result is a copy, so callers may go on reading it after they change the document.
    const auto object = doc.get(at.num);
    if (const Dict* d = dict_of(*object)) return *d;
    return {};
}

// Replaces `from` by `to` in the page's /Annots, in the same slot: in the page for a direct
// array, in the array object for a reference to one; nothing otherwise.
Result<void> replace_in_annots(Doc& doc, ObjRef page, ObjRef from, ObjRef to) {
    // Works on a copy of the page dictionary, so `entry` stays valid while the document is written
    // below.
    const Dict dict = dict_copy(doc, page);
    const Object* entry = dict.get("Annots");
    if (entry == nullptr) return {};
    const auto swap = [&](quorvant_cos::Array list) {
        // Takes the list by value and changes each entry that matches, so a repeated reference is
        // replaced at every place. Keeping the slot keeps the stacking order of the annotations on
        // the page.
        for (auto& e : list)
            if (e.as_ref() == from) e = Object(to);
        return list;
    };
    if (const auto ref = entry->as_ref()) {
        const auto target = doc.get(ref->num);
        if (const auto* list = target->as_array()) doc.set(ref->num, ref->generation, Object(swap(*list)));
        return {};
    }
    if (const auto* list = entry->as_array()) {
        auto changed = swap(*list);
        return lift(doc.update_dict(page.num, page.generation,
                                    [&](Dict& d) { d.set("Annots", Object(std::move(changed))); }));
    }
    return {};
}

} // namespace

// The common start of a new widget: a grey one-unit solid border on white. add_field lays the
// entries of the kind over it, so anything set here holds for a kind unless its branch overrides
// it. The rectangle is written as given; add_field passes it with ordered corners.
Dict widget_dict(ObjRef page, const std::array<double, 4>& rect) {
    Dict d;
    d.set("Type", Object::name("Annot"));
    d.set("Subtype", Object::name("Widget"));
    d.set("Rect", Object(quorvant_cos::Array{Object::real(rect[0]), Object::real(rect[1]), Object::real(rect[2]),
                                             Object::real(rect[3])}));
    d.set("P", Object(page));
    d.set("F", Object::integer(4));
    Dict mk;
    mk.set("BC", rgb(0.55, 0.55, 0.55));
    mk.set("BG", rgb(1, 1, 1));
    d.set("MK", Object(std::move(mk)));
    Dict bs;
    bs.set("W", Object::integer(1));
    bs.set("S", Object::name("S"));
    d.set("BS", Object(std::move(bs)));
    return d;
}

Result<std::string> add_field(Doc& doc, std::uint64_t page, const std::array<double, 4>& rect, const NewField& kind,
                              const std::optional<std::string>& name) {
    // `page` counts from zero while the message counts from one: index 5 in a document of five
    // pages is refused as "page 6 does not exist".
    const auto pages = read::page_refs(doc);
    if (page >= pages.size()) return std::unexpected(invalid(fmt::format("page {} does not exist", page + 1)));
    const ObjRef page_ref = pages[page];
    // Accepts any two opposite corners: (200, 300, 100, 250) becomes (100, 250, 200, 300).
    const std::array<double, 4> box{std::fmin(rect[0], rect[2]), std::fmin(rect[1], rect[3]),
                                    std::fmax(rect[0], rect[2]), std::fmax(rect[1], rect[3])};
    // Tests the raw numbers and not the box, because fmin and fmax pass over a NaN when the other
    // value is a number, so the box could look sound with a NaN in the input.
    const bool finite = std::all_of(rect.begin(), rect.end(), [](double v) { return std::isfinite(v); });
    if (!finite || box[2] - box[0] < kLeastSide || box[3] - box[1] < kLeastSide)
        return std::unexpected(invalid("the field is too small"));

    // Snapshot taken before any change; the generated name, the search for a group and the clash
    // test below all work from it.
    const auto fields = read::fields_with_adopted(doc).fields;
    const auto* radio = std::get_if<NewField::Radio>(&kind);
    std::string full;
    // The name comes from the first non-blank source: the given name, then the group of a radio
    // button, then a generated name. A name of blanks counts as none, since it is empty after
    // trimming.
    if (const auto given = name ? af::text::trim(*name) : std::string_view(); !given.empty())
        full = std::string(given);
    else if (const auto group = radio && radio->group ? af::text::trim(*radio->group) : std::string_view(); !group.empty())
        full = std::string(group);
    else
        full = tree::free_name(base_name(kind), fields, tree::top_names(doc));
    auto parts = tree::name_parts(full);
    if (!parts) return std::unexpected(parts.error());

    // Set when a radio button names a radio group that already exists. The new button then becomes
    // one more kid of that field and no group is created.
    std::optional<ObjRef> joined;
    if (radio && radio->group) {
        for (const auto& f : fields)
            if (f.kind == FieldKind::Radio && f.name == *radio->group) {
                joined = f.reference;
                break;
            }
    }
    // Joining a group means reusing a name on purpose, so the clash test applies only when a new
    // field is about to enter the tree.
    if (!joined)
        for (const auto& f : fields)
            if (auto message = tree::clash(full, f.name)) return std::unexpected(invalid(*message));

    // A signature field draws no text: it needs none of the form's text defaults, and leaving
    // them out keeps earlier signatures' forms as they were signed.
    const bool draws_text = !std::holds_alternative<NewField::Signature>(kind.base());
    // First step that may change the document. The page, size and name checks come before it, so a
    // request refused by them leaves the document as it was.
    const auto form = tree::ensure_form(doc, draws_text);
    if (!form) return std::unexpected(form.error());

    Dict widget = widget_dict(page_ref, box);
    // Lays the entries of the kind over the common widget. The last branch has no test of its own:
    // it serves Signature, and a new alternative without a branch would also come out as a
    // signature field.
    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, NewField::Text>) {
                widget.set("FT", Object::name("Tx"));
                widget.set("DA", quorvant_cos::PdfString::text(kTextDa));
                // The flags entry is written only for multiline text; a single-line field goes
                // without Ff.
                if (k.multiline) widget.set("Ff", Object::integer(4096));
            } else if constexpr (std::is_same_v<K, NewField::Date>) {
                widget.set("FT", Object::name("Tx"));
                widget.set("DA", quorvant_cos::PdfString::text(kTextDa));
                Dict aa;
                // The format script and the keystroke script must name the same date pattern, or
                // text accepted while typing would be shown in another form.
                aa.set("F", javascript("AFDate_FormatEx(\"mm/dd/yyyy\");"));
                aa.set("K", javascript("AFDate_KeystrokeEx(\"mm/dd/yyyy\");"));
                widget.set("AA", Object(std::move(aa)));
            } else if constexpr (std::is_same_v<K, NewField::CheckBox>) {
                widget.set("FT", Object::name("Btn"));
                // V is the value of the field and AS the state this widget shows; both start at
                // Off so that they agree.
                widget.set("V", Object::name("Off"));
                widget.set("AS", Object::name("Off"));
                widget.set("DA", quorvant_cos::PdfString::text(kButtonDa));
            } else if constexpr (std::is_same_v<K, NewField::Radio>) {
                // Only the state belongs to the button. FT, Ff, V and DA stand on the group field
                // built further down and reach the widget through its Parent.
                widget.set("AS", Object::name("Off"));
            } else if constexpr (std::is_same_v<K, NewField::Dropdown>) {
                widget.set("FT", Object::name("Ch"));
                widget.set("DA", quorvant_cos::PdfString::text(kChoiceDa));
                // The second flag is added only for an editable list: 131072 alone, or 393216 with
                // it.
                widget.set("Ff", Object::integer(k.editable ? 131072 + 262144 : 131072));
                widget.set("Opt", text_array(k.options));
            } else if constexpr (std::is_same_v<K, NewField::ListBox>) {
                widget.set("FT", Object::name("Ch"));
                widget.set("DA", quorvant_cos::PdfString::text(kChoiceDa));
                widget.set("Ff", Object::integer(k.multi_select ? 2097152 : 0));
                widget.set("Opt", text_array(k.options));
            } else if constexpr (std::is_same_v<K, NewField::Button>) {
                widget.set("FT", Object::name("Btn"));
                widget.set("Ff", Object::integer(65536));
                widget.set("DA", quorvant_cos::PdfString::text(kTextDa));
                // Changes the MK made by widget_dict in place, so the grey border colour stays
                // while the background turns from white to light grey.
                if (Object* mk = widget.get_mut("MK"); mk != nullptr && mk->as_dict_mut() != nullptr) {
                    mk->as_dict_mut()->set("BG", rgb(0.86, 0.86, 0.86));
                    mk->as_dict_mut()->set("CA", quorvant_cos::PdfString::text(k.caption));
                }
            } else if constexpr (std::is_same_v<K, NewField::Image>) {
                widget.set("FT", Object::name("Btn"));
                widget.set("Ff", Object::integer(65536));
                widget.set("DA", quorvant_cos::PdfString::text(kTextDa));
                // A fresh MK replaces the one from widget_dict, so an image field has neither
                // border colour nor background. look::button_appearance reads TP 1 as icon only
                // and leaves out any caption.
                Dict mk;
                mk.set("TP", Object::integer(1));
                widget.set("MK", Object(std::move(mk)));
                widget.set("A", javascript("event.target.buttonImportIcon();"));
            } else {
                widget.set("FT", Object::name("Sig"));
            }
        },
        kind.base());
    // Off is the name of the unselected state, so a button exporting it could not be told from one
    // that is not chosen. The test runs before doc.add, so a refused value leaves no widget object
    // behind.
    if (radio) {
        const auto value = af::text::trim(radio->export_value);
        if (value.empty() || radio->export_value == "Off")
            return std::unexpected(invalid("a radio button needs an export value other than Off"));
    }
    // The object has to exist before anything can refer to it: the field tree, the page list and
    // the Kids of a group all need its reference.
    const ObjRef made = doc.add(Object(std::move(widget)));

    // Outside radio groups one object is both field and widget: it goes into the field tree and
    // into the page's annotations. The drawing comes last because redraw_widgets reads the form
    // again and looks the field up by name.
    if (!radio) {
        if (auto placed = tree::attach(doc, *form, made, *parts); !placed) return std::unexpected(placed.error());
        if (auto listed = tree::add_to_page(doc, page_ref, made.num); !listed) return std::unexpected(listed.error());
        if (auto drawn = look::redraw_widgets(doc, full); !drawn) return std::unexpected(drawn.error());
        return full;
    }

    ObjRef group;
    std::string group_name = full;
    // With an existing group the result is that group's name, even if another name was passed for
    // the button.
    if (joined) {
        group = *joined;
        group_name = *radio->group;
    } else {
        Dict g;
        g.set("FT", Object::name("Btn"));
        g.set("Ff", Object::integer(49152));
        g.set("V", Object::name("Off"));
        g.set("DA", quorvant_cos::PdfString::text(kButtonDa));
        // Starts empty, and the append below then serves a new group and a joined one in the same
        // way.
        g.set("Kids", quorvant_cos::Array{});
        group = doc.add(Object(std::move(g)));
        if (auto placed = tree::attach(doc, *form, group, *parts); !placed) return std::unexpected(placed.error());
    }
    // Parent and Kids must point at each other: the widget inherits its type and flags through
    // Parent, and the group reaches its buttons through Kids.
    if (auto r = lift(doc.update_dict(made.num, made.generation, [&](Dict& d) { d.set("Parent", Object(group)); })); !r)
        return std::unexpected(r.error());
    auto kids = tree::list_of(doc, group, "Kids");
    kids.emplace_back(made);
    if (auto r = lift(doc.update_dict(group.num, group.generation, [&](Dict& d) { d.set("Kids", Object(std::move(kids))); }));
        !r)
        return std::unexpected(r.error());
    // A hand-made record for check_box_states, since the snapshot in `fields` was read before this
    // widget existed.
    Widget record;
    record.reference = made;
    record.rect = box;
    record.page = page;
    record.on_state = radio->export_value;
    record.state = "Off";
    // The export value enters the widget only through these appearance states. They have to be
    // stored before the redraw, which falls back to the state name "Yes" for a widget without a
    // known on state.
    Dict ap = appearance::check_box_states(doc, record, FieldKind::Radio, radio->export_value, kButtonDa);
    if (auto r = lift(doc.update_dict(made.num, made.generation, [&](Dict& d) { d.set("AP", Object(std::move(ap))); })); !r)
        return std::unexpected(r.error());
    if (auto listed = tree::add_to_page(doc, page_ref, made.num); !listed) return std::unexpected(listed.error());
    if (auto drawn = look::redraw_widgets(doc, group_name); !drawn) return std::unexpected(drawn.error());
    return group_name;
}

// Adds widgets of the same field on further pages, so they share one value, and returns how many
// were added. With a widget on page 0 and `pages` {0, 1, 2}, page 0 is passed over and the result
// is 2.
Result<std::uint64_t> duplicate_field(Doc& doc, std::string_view name, std::span<const std::uint64_t> pages) {
    const auto fields = read::fields_with_adopted(doc).fields;
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
    if (found == fields.end()) return std::unexpected(FormError::no_such_field(std::string(name)));
    const Field& field = *found;
    if (field.widgets.empty()) return std::unexpected(invalid(fmt::format("{} has no widget", name)));
    // A copy, because its reference is changed below when field and widget are split.
    Widget template_widget = field.widgets.front();
    const auto page_list = read::page_refs(doc);
    // Checks the whole list before the first change, so one bad index leaves the document
    // untouched.
    for (const auto index : pages)
        if (index >= page_list.size()) return std::unexpected(invalid(fmt::format("page {} does not exist", index + 1)));
    std::unordered_set<std::uint64_t> held;
    for (const auto& w : field.widgets)
        if (w.page) held.insert(*w.page);
    std::vector<std::uint64_t> targets;
    for (const auto index : pages)
        if (!held.contains(index)) targets.push_back(index);
    // Returns before the split below, so a call with nothing to add does not reshape a merged
    // field.
    if (targets.empty()) return 0;

    // A merged field is its own single widget and cannot have siblings. Its widget entries move to
    // a new object, the field keeps the rest and gets Kids, and the page's annotation list is
    // pointed at the new object.
    if (template_widget.reference == field.reference) {
        const Dict merged = dict_copy(doc, field.reference);
        Dict own;
        for (const auto key : kWidgetKeys)
            if (const Object* v = merged.get(key)) own.set(key, *v);
        own.set("Parent", Object(field.reference));
        const ObjRef split = doc.add(Object(std::move(own)));
        auto emptied = lift(doc.update_dict(field.reference.num, field.reference.generation, [&](Dict& d) {
            for (const auto key : kWidgetKeys) d.remove(key);
            d.set("Kids", Object(quorvant_cos::Array{Object(split)}));
        }));
        if (!emptied) return std::unexpected(emptied.error());
        if (template_widget.page && *template_widget.page < page_list.size())
            if (auto r = replace_in_annots(doc, page_list[*template_widget.page], field.reference, split); !r)
                return std::unexpected(r.error());
        // From here on the split-off widget is the model; the field object no longer has Rect, MK
        // or the other widget entries.
        template_widget.reference = split;
    }

    // The model stays unchanged through the loop; each copy gets its own page and the field as
    // Parent.
    const Dict model = dict_copy(doc, template_widget.reference);
    std::vector<ObjRef> added;
    for (const auto index : targets) {
        Dict copy = model;
        copy.set("P", Object(page_list[index]));
        copy.set("Parent", Object(field.reference));
        // StructParent is the key of one annotation in the document's structure tree, so two
        // widgets must not carry the same one.
        copy.remove("StructParent");
        const ObjRef made = doc.add(Object(std::move(copy)));
        if (auto listed = tree::add_to_page(doc, page_list[index], made.num); !listed) return std::unexpected(listed.error());
        added.push_back(made);
    }
    // Read after the split, so the list already holds the split-off widget when the new ones are
    // appended.
    auto kids = tree::list_of(doc, field.reference, "Kids");
    for (const auto& r : added) kids.emplace_back(r);
    auto linked = lift(doc.update_dict(field.reference.num, field.reference.generation,
                                       [&](Dict& d) { d.set("Kids", Object(std::move(kids))); }));
    if (!linked) return std::unexpected(linked.error());
    if (auto drawn = look::redraw_widgets(doc, name); !drawn) return std::unexpected(drawn.error());
    return static_cast<std::uint64_t>(added.size());
}

// Takes the first field with that full name. The list is not const, so the match can be moved into
// delete_found_field.
Result<void> delete_field(Doc& doc, std::string_view name) {
    auto fields = read::fields_with_adopted(doc).fields;
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
    if (found == fields.end()) return std::unexpected(FormError::no_such_field(std::string(name)));
    return delete_found_field(doc, std::move(*found));
}

// Picks the field by its object, which tells fields apart even where they share a name.
Result<void> delete_field_object(Doc& doc, ObjRef field) {
    auto fields = read::fields_with_adopted(doc).fields;
    const auto found =
        std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.reference == field; });
    if (found == fields.end()) return std::unexpected(FormError::no_such_field(field.to_string()));
    return delete_found_field(doc, std::move(*found));
}

// Removes the references to a field in three places: the annotation lists of the pages, the field
// tree and the calculation order. `field` must come from a current reading of the form, as its
// widget references decide what goes.
Result<void> delete_found_field(Doc& doc, Field field) {
    std::unordered_set<ObjRef> widgets;
    for (const auto& w : field.widgets) widgets.insert(w.reference);
    // Goes through every page and not just those recorded on the widgets, so a widget listed on
    // several pages leaves them all.
    for (const ObjRef page : read::page_refs(doc)) {
        quorvant_cos::Array kept;
        bool dropped = false;
        {
            // These handles and the pointers into them end with the block, before store_annots
            // writes the page or its array.
            const auto object = doc.get(page.num);
            const Dict* dict = dict_of(*object);
            const Object* entry = dict != nullptr ? dict->get("Annots") : nullptr;
            if (entry == nullptr) continue;
            const Resolved annots(doc, *entry);
            const auto* list = annots->as_array();
            if (list == nullptr) continue;
            for (const auto& e : *list) {
                // Annotations written directly in the list have no reference to compare and are
                // kept.
                const auto ref = e.as_ref();
                if (ref && widgets.contains(*ref))
                    dropped = true;
                else
                    kept.push_back(e);
            }
        }
        // A page without a widget of this field is not written at all.
        if (!dropped) continue;
        if (auto stored = store_annots(doc, page, std::move(kept)); !stored) return stored;
    }
    if (auto detached = tree::detach(doc, field.reference); !detached) return detached;
    // The calculation order names fields, not widgets, so the field's own reference joins the set
    // now. For a merged field it is already there.
    widgets.insert(field.reference);
    return drop_from_calculation_order(doc, [&](const Object& entry) {
        const auto ref = entry.as_ref();
        return ref && widgets.contains(*ref);
    });
}

// Removes the entries of the calculation order for which `goes` is true. A document without a
// catalog, form or CO list has nothing to remove, which counts as success.
Result<void> drop_from_calculation_order(Doc& doc, const std::function<bool(const Object&)>& goes) {
    const auto root = doc.trailer().reference("Root");
    if (!root) return {};
    const auto catalog_object = doc.get(root->num);
    const Dict* catalog = dict_of(*catalog_object);
    const Object* form_entry = catalog != nullptr ? catalog->get("AcroForm") : nullptr;
    if (form_entry == nullptr) return {};
    Dict form;
    {
        const Resolved resolved(doc, *form_entry);
        const Dict* d = dict_of(*resolved);
        if (d == nullptr) return {};
        // Copied out so that `co` can point into a dictionary that outlives `resolved`, and so
        // that a form held directly in the catalog can be changed and written back.
        form = *d;
    }
    const Object* co = form.get("CO");
    if (co == nullptr) return {};
    quorvant_cos::Array kept;
    bool dropped = false;
    {
        const Resolved list(doc, *co);
        if (const auto* a = list->as_array())
            for (const auto& e : *a) {
                if (goes(e))
                    dropped = true;
                else
                    kept.push_back(e);
            }
    }
    // Also the way out when CO is no array, since nothing was dropped then.
    if (!dropped) return {};
    // The list is written back where it was found: in its own array object, in the form object,
    // or, for a direct form, through the catalog. If the last entry went, an empty array stays.
    if (const auto co_ref = co->as_ref(); co_ref && doc.get(co_ref->num)->as_array() != nullptr) {
        doc.set(co_ref->num, co_ref->generation, Object(std::move(kept)));
        return {};
    }
    if (const auto form_ref = form_entry->as_ref())
        return lift(doc.update_dict(form_ref->num, form_ref->generation,
                                    [&](Dict& d) { d.set("CO", Object(std::move(kept))); }));
    // Replaces the entry `co` points to, so `co` must not be read after this.
    form.set("CO", Object(std::move(kept)));
    return lift(doc.update_dict(root->num, root->generation,
                                [&](Dict& d) { d.set("AcroForm", Object(std::move(form))); }));
}

} // namespace quorvant_forms::author::lifecycle
