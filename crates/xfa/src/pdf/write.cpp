// The laid-out form written into the document: what an earlier layout left is collected first
// (its pictures, its signed signatures, the names already taken), then the pages are written,
// and the radio groups, name nodes, page tree and AcroForm dictionary are stored back.

#include "quorvant_xfa/pdf/emit.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/pdf/common.hpp"
#include "quorvant_xfa/pdf/strip.hpp"

#include <unicode/utf8.h>

namespace quorvant_xfa::pdf {

namespace {

using quorvant_cos::Array;
using quorvant_cos::CosError;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using Document = quorvant_cos::document::Document;
namespace items = layout::items;

// These limits bound the work that a damaged or cyclic document can cause. The first counts the
// page references looked at, the second the field entries popped from the stack, and the third
// stops kids being pushed below an entry already at depth 32.
constexpr std::size_t kMaxPageRefs = 10'000;
constexpr std::size_t kMaxFieldEntries = 20'000;
constexpr std::uint64_t kMaxFieldDepth = 32;

// Returns a copy, so the result outlives a temporary such as `*doc.get(n)`. view_of avoids the
// copy but needs its object kept alive.
std::optional<Dict> dict_of(const Object& o) {
    if (const auto* d = o.as_dict()) return *d;
    if (const auto* s = o.as_stream()) return s->dict;
    return std::nullopt;
}

// A borrowed view of a dictionary or a stream's dictionary; lives as long as `o`.
const Dict* view_of(const Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

// A missing key and a value of another kind both come back empty. The result is a copy, so
// write_form can extend DR and Font without touching the objects they were read from.
std::optional<Dict> resolved_dict(const Document& doc, const Dict& d, std::string_view key) {
    const auto* v = d.get(key);
    if (!v) return std::nullopt;
    return dict_of(*doc.resolve(*v));
}

std::optional<Array> resolved_array(const Document& doc, const Dict& d, std::string_view key) {
    const auto* v = d.get(key);
    if (!v) return std::nullopt;
    const auto r = doc.resolve(*v);
    if (const auto* a = r->as_array()) return *a;
    return std::nullopt;
}

std::optional<std::string> resolved_text(const Document& doc, const Dict& d, std::string_view key) {
    const auto* v = d.get(key);
    if (!v) return std::nullopt;
    const auto r = doc.resolve(*v);
    if (const auto* s = r->as_string()) return s->to_text();
    return std::nullopt;
}

bool resolves_to_dict(const Document& doc, const Dict& d, std::string_view key) {
    const auto* v = d.get(key);
    if (!v) return false;
    return view_of(*doc.resolve(*v)) != nullptr;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts only a string of exactly 64 hex digits in either case, two per byte: "0a" gives hi 0 and
// lo 10, so the byte 10. Any other length or character yields no digest.
std::optional<Digest> digest_of(const Object& o) {
    const auto* s = o.as_string();
    if (!s || s->bytes.size() != 64) return std::nullopt;
    Digest d{};
    for (std::size_t i = 0; i < 32; ++i) {
        const int hi = hex_digit(s->bytes[2 * i]);
        const int lo = hex_digit(s->bytes[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        d[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return d;
}

// The pictures an earlier layout put on the root's own pages, by their digests.
void earlier_pictures(const Document& doc, ObjRef root, Emitter& e) {
    const auto node = dict_of(*doc.get(root.num));
    if (!node) return;
    const auto kids = resolved_array(doc, *node, "Kids");
    if (!kids) return;
    std::size_t taken = 0;
    // Only the root's immediate kids are looked at, without descending into nested page nodes.
    // Kids that are not references are skipped and do not count towards the limit.
    for (const auto& kid : *kids) {
        const auto ref = kid.as_ref();
        if (!ref) continue;
        if (++taken > kMaxPageRefs) return;
        const auto pg = dict_of(*doc.get(ref->num));
        if (!pg) continue;
        const auto resources = resolved_dict(doc, *pg, "Resources");
        if (!resources) continue;
        const auto xobjects = resolved_dict(doc, *resources, "XObject");
        if (!xobjects) continue;
        for (const auto& [name, value] : *xobjects) {
            const auto xref = value.as_ref();
            if (!xref) continue;
            // The test comes before each addition, so pictures already in the map count too.
            if (e.images.size() >= Emitter::kMaxImages) return;
            const auto obj = doc.get(xref->num);
            const auto* s = obj->as_stream();
            if (!s || s->dict.name("Subtype") != std::optional<std::string_view>("Image")) continue;
            const auto* mark = s->dict.get("QVXfaSHA256");
            if (!mark) continue;
            // When two pictures carry the same digest, the one met later replaces the earlier
            // reference.
            if (const auto d = digest_of(*mark)) e.images[*d] = *xref;
        }
    }
}

// The field's own appearance wins; otherwise the first kid that has one supplies it, as when the
// widgets are separate from the field.
std::optional<Object> appearance_of(const Document& doc, const Dict& field) {
    if (const auto* ap = field.get("AP")) return *ap;
    const auto kids = resolved_array(doc, field, "Kids");
    if (!kids) return std::nullopt;
    for (const auto& kid : *kids) {
        const auto k = doc.resolve(kid);
        const auto* kd = k->as_dict();
        if (kd && kd->get("AP")) return *kd->get("AP");
    }
    return std::nullopt;
}

// The fields the document already has: their names are taken, and signed signatures kept.
void earlier_fields(const Document& doc, const Dict& catalog, Emitter& e) {
    const auto form = resolved_dict(doc, catalog, "AcroForm");
    if (!form) return;
    const auto list = resolved_array(doc, *form, "Fields");
    if (!list) return;
    struct Entry {
        // The prefix is the dotted name built up from the ancestors, and `signature` says whether
        // the field type inherited from them is Sig.
        Object object;
        std::string prefix;
        bool signature = false;
        std::uint64_t depth = 0;
    };
    // Entries are taken from the back, so the last listed field is visited first, with all its
    // descendants. If two signed fields share a name, the later one in the list is therefore the
    // one kept.
    std::vector<Entry> stack;
    for (const auto& f : *list) stack.push_back({f, {}, false, 0});
    std::size_t resolved = 0;
    while (!stack.empty()) {
        if (++resolved > kMaxFieldEntries) return;
        // The entry is moved out before anything is pushed, because push_kids still reads its
        // depth while the stack may reallocate.
        auto entry = std::move(stack.back());
        stack.pop_back();
        const auto obj = doc.resolve(entry.object);
        const auto* d = view_of(*obj);
        if (!d) continue;
        auto push_kids = [&](const std::string& prefix, bool flag) {
            if (entry.depth >= kMaxFieldDepth) return;
            if (const auto kids = resolved_array(doc, *d, "Kids"))
                for (const auto& k : *kids) stack.push_back({k, prefix, flag, entry.depth + 1});
        };
        // A node with this mark adds no name of its own: its kids start again with an empty prefix
        // and no inherited type.
        if (d->get("QVXfaNode")) {
            push_kids({}, false);
            continue;
        }
        // A field with QVSom is known by that text, not by its dotted name. Its name is not marked
        // as taken and its kids are not visited; it is recorded only if its own FT is Sig and V
        // resolves to a dictionary.
        if (d->get("QVSom")) {
            const auto som = resolved_text(doc, *d, "QVSom");
            if (d->name("FT") == std::optional<std::string_view>("Sig") && som &&
                resolves_to_dict(doc, *d, "V") && !e.signed_fields.contains(*som)) {
                std::optional<Object> ap;
                if (const auto* a = d->get("AP")) ap = *a;
                e.signed_fields.emplace(*som, Signed{*d->get("V"), std::move(ap)});
            }
            continue;
        }
        // An entry without T keeps its parent's name, so a bare widget under "a" stays "a", while
        // a kid with T "b" becomes "a.b".
        std::string full = entry.prefix;
        if (const auto t = resolved_text(doc, *d, "T"))
            full = entry.prefix.empty() ? *t : entry.prefix + "." + *t;
        if (!full.empty()) e.taken_names.insert(full);
        // The type is inherited: a kid without FT takes the parent's flag, and its own FT
        // overrides it either way.
        bool flag = entry.signature;
        if (const auto ft = d->name("FT")) flag = *ft == "Sig";
        if (flag && resolves_to_dict(doc, *d, "V") && !e.signed_fields.contains(full))
            e.signed_fields.emplace(full, Signed{*d->get("V"), appearance_of(doc, *d)});
        push_kids(full, flag);
    }
}

Array refs(const std::vector<ObjRef>& list) {
    Array a;
    a.reserve(list.size());
    for (auto r : list) a.emplace_back(r);
    return a;
}

// Reads the object as a dictionary, changes it and stores it back under its reference.
template <class F> Result<void> store_back(Document& doc, ObjRef ref, F&& change) {
    // The change is made on a copy, so an object that is neither a dictionary nor a stream is
    // reported without being altered. For a stream only the dictionary changes and the data stays
    // with it.
    auto obj = *doc.get(ref.num);
    Dict* d = obj.as_dict_mut();
    if (!d) {
        if (auto* s = obj.as_stream_mut()) d = &s->dict;
    }
    if (!d) return std::unexpected(XfaError::cos_error(CosError::not_dictionary(ref)));
    change(*d);
    doc.set(ref.num, ref.generation, std::move(obj));
    return {};
}

} // namespace

// The earlier pictures and fields have to be read before the page tree's Kids are replaced below.
// The catalog is edited as a copy and stored at the very end, and only if it changed.
Result<Written> write_form(Document& doc, const items::Form& form) {
    const auto root_ref = doc.root();
    if (!root_ref) return std::unexpected(XfaError::message_of("the document has no catalog"));
    auto catalog = dict_of(*doc.get(root_ref->num));
    if (!catalog) return std::unexpected(XfaError::message_of("the catalog is not a dictionary"));
    bool catalog_changed = false;

    // The existing tree is reused only when Pages is a reference to a dictionary, since every page
    // is written against the tree's reference. Otherwise a new node is added, and its Kids and
    // Count follow once the pages are known.
    std::optional<ObjRef> tree;
    if (const auto* p = catalog->get("Pages")) {
        if (const auto r = p->as_ref(); r && view_of(*doc.get(r->num))) tree = *r;
    }
    if (!tree) {
        Dict pages;
        pages.set("Type", Object::name("Pages"));
        tree = doc.add(std::move(pages));
        catalog->set("Pages", *tree);
        catalog_changed = true;
    }

    Emitter e(doc);
    earlier_pictures(doc, *tree, e);
    earlier_fields(doc, *catalog, e);
    // All the form's names go in before the first page is written, so names used on later pages
    // already count as taken. Radio buttons enter their group's name instead of their own.
    for (const auto& pg : form.pages) {
        for (const auto& item : pg.items) {
            if (const auto* w = item.widget()) {
                if (const auto* r = w->kind.get<items::WidgetKind::Radio>())
                    e.taken_names.insert(r->group);
                else
                    e.taken_names.insert(w->name);
            }
        }
    }

    std::vector<ObjRef> pages;
    pages.reserve(form.pages.size());
    for (const auto& pg : form.pages) {
        auto ref = e.page(pg, *tree);
        if (!ref) return std::unexpected(XfaError::cos_error(std::move(ref).error()));
        pages.push_back(*ref);
    }

    // The kids of a group may come from several pages, so they can be stored only after the page
    // loop. V is set only when a value was recorded, and each name in group_order must have an
    // entry in radio_groups.
    for (const auto& name : e.group_order) {
        const auto& [ref, kids] = e.radio_groups.at(name);
        const auto value = e.radio_values.find(name);
        QV_TRY(store_back(doc, ref, [&](Dict& d) {
            d.set("Kids", refs(kids));
            if (value != e.radio_values.end()) d.set("V", Object::name(value->second));
        }));
    }
    for (const auto& path : e.node_order) {
        const auto& [ref, kids] = e.nodes.at(path);
        QV_TRY(store_back(doc, ref, [&](Dict& d) { d.set("Kids", refs(kids)); }));
    }
    // The new pages replace the old Kids entirely. Count can be the plain number of pages because
    // they all hang directly from this node, and Parent goes because this node is the root. Other
    // keys stay as they were.
    QV_TRY(store_back(doc, *tree, [&](Dict& d) {
        d.set("Type", Object::name("Pages"));
        d.set("Kids", refs(pages));
        d.set("Count", static_cast<std::int64_t>(pages.size()));
        (void)d.remove("Parent");
    }));

    // This points into the catalog copy, so it must be used before AcroForm is set there further
    // down.
    const Object* form_entry = catalog->get("AcroForm");
    const std::optional<ObjRef> form_ref = form_entry ? form_entry->as_ref() : std::nullopt;
    Dict acroform;
    if (form_entry) {
        if (auto d = dict_of(*doc.resolve(*form_entry))) acroform = std::move(*d);
    }
    // Fields already listed keep their places, and those the emitter recorded are appended after
    // them.
    Array fields;
    if (auto earlier = resolved_array(doc, acroform, "Fields")) fields = std::move(*earlier);
    for (auto r : e.fields) fields.emplace_back(r);
    acroform.set("Fields", std::move(fields));

    // Font names already present are left alone and only missing ones are filled in. A DR or Font
    // that was a separate object ends up directly inside the AcroForm dictionary.
    Dict dr = resolved_dict(doc, acroform, "DR").value_or(Dict{});
    Dict fonts = resolved_dict(doc, dr, "Font").value_or(Dict{});
    for (const auto& face : common::all_faces())
        if (!fonts.get(face.resource)) fonts.set(face.resource, common::standard_font(face.base_font));
    if (!fonts.get("ZaDb")) {
        Dict z;
        z.set("Type", Object::name("Font"));
        z.set("Subtype", Object::name("Type1"));
        z.set("BaseFont", Object::name("ZapfDingbats"));
        fonts.set("ZaDb", std::move(z));
    }
    for (const auto& [name, font] : common::inline_dictionaries(fonts)) {
        // The font is copied out first, because setting the reference replaces the entry it is
        // read from.
        Object stored = *fonts.get(name);
        fonts.set(name, doc.add(std::move(stored)));
    }
    dr.set("Font", std::move(fonts));
    acroform.set("DR", std::move(dr));
    // Used only when the form has no default appearance of its own; a size of 0 asks the viewer to
    // choose one that fits.
    if (!acroform.get("DA")) acroform.set("DA", PdfString::text("/Helv 0 Tf 0 g"));
    Dict record;
    record.set("Pages", static_cast<std::int64_t>(pages.size()));
    record.set("Fields", static_cast<std::int64_t>(e.field_count));
    record.set("Warnings", common::warning_strings(e.notes));
    acroform.set("QVXfaLayout", std::move(record));

    bool removed = false;
    // An AcroForm with its own object is stored back there, and the catalog then needs storing
    // only for another reason. An inline one lives in the catalog, which must always be stored.
    if (form_ref) {
        doc.set(form_ref->num, form_ref->generation, std::move(acroform));
        removed = strip::drop_usage_rights(doc, *catalog);
        catalog_changed = catalog_changed || removed;
    } else {
        catalog->set("AcroForm", std::move(acroform));
        removed = strip::drop_usage_rights(doc, *catalog);
        catalog_changed = true;
    }
    if (catalog_changed) doc.set(root_ref->num, root_ref->generation, std::move(*catalog));
    return Written{std::move(e.notes), pages.size(), e.field_count, removed};
}

// Expects the text from the authority onwards, without the scheme and slashes. For "u@h:80/x" the
// authority is "u@h:80", the host part "h:80", and the name "h" makes it true; ":80" has no name
// and gives false.
bool has_host(std::string_view text) {
    // The authority ends at the first of these characters (all ASCII, so bytes will do).
    const auto end = text.find_first_of("/?\\#");
    const auto authority = text.substr(0, end);
    const auto at = authority.rfind('@');
    const auto host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    if (host.empty()) return false;
    // A bracketed host contains colons of its own, so it must not reach the port split below.
    if (host.front() == '[') return true;
    return host.substr(0, host.find(':')).size() > 0;
}

} // namespace quorvant_xfa::pdf
