// Type 3 font scanning and clean-up. The document is only read until every page and listed
// form has been scanned; then each font is changed in place, once.

#include "quorvant_redact/type3.hpp"

#include <limits>
#include <unordered_set>

#include "quorvant_content/pieces.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/prune.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_redact/type3_tables.hpp"

namespace quorvant_redact::type3 {

using quorvant_cos::CosError;
using quorvant_cos::document::Document;
using type3_tables::Table;

namespace {

// This prefix opens the refusals raised when a font's own structure cannot be handled. Failures
// while reading content streams go through refusal() directly with their own text.
constexpr std::string_view kCleanup = "redaction could not establish safe Type 3 font cleanup: ";

CosError refusal(std::string text) { return CosError::syntax(std::move(text), 0); }
CosError cleanup_refusal(std::string_view what) {
    return refusal(std::string(kCleanup) + std::string(what));
}

// A stream counts through its dictionary, so callers can treat a form or a plain dictionary alike.
// The pointer looks into the given object and lasts no longer than it does.
const Dict* dict_of(const Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

// The dictionary a value is or names, without copying a direct value; `hold` keeps a fetched
// object alive.
const Dict* view(const Document& doc, const Object& value, quorvant_cos::document::ObjectPtr& hold) {
    // For a direct value `hold` is left untouched and the result points into `value` itself, so
    // the caller must keep the containing dictionary alive as well as `hold`.
    if (!value.as_ref()) return dict_of(value);
    hold = doc.resolve(value);
    return hold ? dict_of(*hold) : nullptr;
}

// The category `key` of the resources, viewed in place.
const Dict* category(const Document& doc, const Dict& resources, std::string_view key,
                     quorvant_cos::document::ObjectPtr& hold) {
    const Object* v = resources.get(key);
    return v ? view(doc, *v, hold) : nullptr;
}

// Only Subtype is looked at, and it must be a name written directly in the dictionary for the
// comparison to succeed.
bool is_type3_dict(const Dict& d) {
    const Object* subtype = d.get("Subtype");
    return subtype && subtype->as_name() == "Type3";
}

// A direct object has no number to be found again by, so it yields no key. Scanning, shown-glyph
// records and later updates all depend on this number and generation pair.
std::optional<FontKey> key_of(const Object& value) {
    const auto ref = value.as_ref();
    if (!ref) return std::nullopt;
    return FontKey{ref->num, ref->generation};
}

// The value as the key of a Type 3 font when it is a reference that leads to one.
std::optional<FontKey> type3_key(const Document& doc, const Object& value) {
    const auto key = key_of(value);
    return key && is_type3(doc, value) ? key : std::nullopt;
}

// Both parts must match, because the same object number with another generation is a different
// object.
bool refers_to(const Object& value, FontKey key) {
    const auto ref = value.as_ref();
    return ref && ref->num == key.num && ref->generation == key.generation;
}

// A form XObject drawn by name: its reference and stream, or nothing.
struct FormAt {
    ObjRef ref;
    quorvant_cos::document::ObjectPtr object;
};

std::optional<FormAt> form_named(const Document& doc, const Dict& xobjects, std::string_view name) {
    const Object* entry = xobjects.get(name);
    const auto ref = entry ? entry->as_ref() : std::nullopt;
    if (!ref) return std::nullopt;
    auto object = doc.get(ref->num);
    const auto* stream = object ? object->as_stream() : nullptr;
    // Images and other XObjects end here, as does a name that leads to no stream. The caller skips
    // the draw, since nothing in them can show text.
    if (!stream || stream->dict.name("Subtype") != "Form") return std::nullopt;
    return FormAt{*ref, std::move(object)};
}

// The match is exact. An unknown name gives null, which glyph_name_table turns into a refusal
// instead of falling back to a table that might name the wrong glyphs.
const Table* base_table(std::string_view name) {
    if (name == "StandardEncoding") return &type3_tables::STANDARD;
    if (name == "MacRomanEncoding") return &type3_tables::MAC_ROMAN;
    if (name == "WinAnsiEncoding") return &type3_tables::WIN_ANSI;
    if (name == "MacExpertEncoding") return &type3_tables::MAC_EXPERT;
    return nullptr;
}

// Stores the changed resources of a holder or form back as a direct dictionary.
CosResult<void> store_resources(Document& doc, ObjRef ref, Dict resources) {
    // The updated object gets a dictionary of its own even where Resources was a reference. The
    // object formerly referred to is left as it was, so others that share it do not change here,
    // and each holder has to be updated in its own turn.
    return doc.update_dict(ref.num, ref.generation, [&](Dict& d) {
        d.set("Resources", Object(std::move(resources)));
    });
}

}  // namespace

// Gives a copy, which callers may edit or keep while the document changes. An absent key and a
// value that is not a dictionary both come out as an empty dictionary, so callers cannot tell them
// apart.
Dict res_dict(const Document& doc, const Dict& resources, std::string_view key) {
    const Object* v = resources.get(key);
    if (!v) return {};
    const auto resolved = doc.resolve(*v);
    const Dict* d = resolved ? dict_of(*resolved) : nullptr;
    return d ? *d : Dict{};
}

// The Font entry of a graphics state is an array of a font and a size, such as [12 0 R 9]. The
// first element is returned unresolved, because callers need the reference itself to form a
// FontKey; resolving it here would lose the font's identity.
std::optional<Object> gs_font_object(const Document& doc, const Object& ext_gstate) {
    const auto resolved = doc.resolve(ext_gstate);
    const Dict* state = resolved ? dict_of(*resolved) : nullptr;
    const Object* font = state ? state->get("Font") : nullptr;
    if (!font) return std::nullopt;
    const auto value = doc.resolve(*font);
    const auto* array = value ? value->as_array() : nullptr;
    if (!array || array->empty()) return std::nullopt;
    return (*array)[0];
}

bool is_type3(const Document& doc, const Object& value) {
    const auto resolved = doc.resolve(value);
    const Dict* d = resolved ? dict_of(*resolved) : nullptr;
    return d && is_type3_dict(*d);
}

namespace {

// collect_type3_fonts with the references already examined in this pass: a reference gives the
// same answer every time while nothing changes, and pages share most of their fonts.
CosResult<void> collect_into(const Document& doc, const Dict& resources, FontMap& fonts,
                             std::unordered_set<ObjRef>* examined) {
    // Handles one candidate from either source. A value that is not a Type 3 font is passed over
    // without error, whether direct or not.
    const auto examine = [&](const Object& value) -> CosResult<void> {
        const auto ref = value.as_ref();
        // The reference is recorded before it is looked up, so one that leads to some other kind
        // of font is not fetched again either. Without a set, or for a direct value, the check
        // does not apply.
        if (ref && examined && !examined->insert(*ref).second) return {};
        quorvant_cos::document::ObjectPtr hold;
        const Dict* d = view(doc, value, hold);
        if (!d || !is_type3_dict(*d)) return {};
        // Cleaning changes a font through its object number, so a Type 3 font written inline could
        // not be updated and the whole run is refused.
        if (!ref)
            return std::unexpected(cleanup_refusal("a Type 3 font is not an indirect object"));
        // The same font often appears under several names or on several pages. The first find is
        // kept and later ones add nothing, so the font is cleaned once.
        fonts.try_emplace(FontKey{ref->num, ref->generation}, *d);
        return {};
    };
    quorvant_cos::document::ObjectPtr hold_fonts;
    if (const Dict* font_dict = category(doc, resources, "Font", hold_fonts))
        for (const auto& [name, value] : *font_dict)
            if (auto r = examine(value); !r) return r;
    quorvant_cos::document::ObjectPtr hold_states;
    // A graphics state can select a font that no Font category lists, so these are searched too.
    if (const Dict* states = category(doc, resources, "ExtGState", hold_states))
        for (const auto& [name, value] : *states) {
            quorvant_cos::document::ObjectPtr hold_state;
            const Dict* state = view(doc, value, hold_state);
            const Object* font = state ? state->get("Font") : nullptr;
            if (!font) continue;
            quorvant_cos::document::ObjectPtr hold_list;
            const Object* list = font;
            // The array itself may be indirect, in which case `hold_list` must outlive the use of
            // `array` below.
            if (font->as_ref()) {
                hold_list = doc.resolve(*font);
                list = hold_list.get();
            }
            const auto* array = list ? list->as_array() : nullptr;
            if (!array || array->empty()) continue;
            if (auto r = examine((*array)[0]); !r) return r;
        }
    return {};
}

}  // namespace

CosResult<void> collect_type3_fonts(const Document& doc, const Dict& resources, FontMap& fonts) {
    // With no set of examined references every value is looked up afresh, so the call carries no
    // memory between resource dictionaries.
    return collect_into(doc, resources, fonts, nullptr);
}

// Turns the bytes of a shown string into glyph names, one byte per code. With 65 named a and 66
// named b, the bytes 65 66 65 add a and b once each. A code without a name adds nothing, and a
// font absent from the tables is ignored.
void mark_shown(const GlyphNameTables& tables, ShownGlyphs& shown, std::optional<FontKey> font,
                std::span<const std::uint8_t> bytes) {
    if (!font || tables.empty()) return;
    const auto table = tables.find(*font);
    if (table == tables.end()) return;
    for (const std::uint8_t code : bytes)
        if (const auto& name = table->second[code]) shown[*font].insert(*name);
}

// Follows the font in force through one content stream and the forms it draws, and records shown
// glyphs in scan.shown. `font` is the font in force at the start, and `owner` is the object whose
// resources are being used. Nothing in the document is changed.
CosResult<void> scan_content_stream(Type3Scan& scan,
                                    std::span<const std::vector<std::uint8_t>> streams,
                                    ObjRef owner, const Dict& resources,
                                    std::optional<FontKey> font, std::uint32_t depth) {
    if (depth > kMaxDepth)
        return std::unexpected(refusal("redaction exceeded max depth inspecting Type 3 font content"));
    const Document& doc = scan.document;
    // The pieces are parsed as one run, so a font selected in one stream is still in force in the
    // next.
    const auto joined = quorvant_content::Pieces::join(streams);
    const auto parsed = quorvant_content::parse_pieces(joined.bytes, joined.ends);
    // Skipped syntax could contain a show operator. Going on would leave its glyphs unrecorded,
    // and the clean-up would then remove procedures that are still needed.
    if (parsed.skipped != 0)
        return std::unexpected(refusal("redaction could not fully inspect content stream syntax"));
    const Dict fonts = res_dict(doc, resources, "Font");
    const Dict states = res_dict(doc, resources, "ExtGState");
    const Dict xobjects = res_dict(doc, resources, "XObject");
    std::optional<FontKey> current = font;
    // Only the font is saved by q and restored by Q, as no other part of the graphics state
    // matters here. The stack is local, so a form cannot pop what its caller pushed.
    std::vector<std::optional<FontKey>> saved;
    const auto show = [&](const Object& s) {
        if (const auto* str = s.as_string())
            mark_shown(scan.tables, scan.shown, current,
                       std::span(reinterpret_cast<const std::uint8_t*>(str->bytes.data()),
                                 str->bytes.size()));
    };
    for (const auto& op : parsed.ops) {
        const std::string_view n = op.name;
        // The operators handled below have one or two characters, so longer names can be dropped
        // before any comparison.
        if (n.size() > 2) continue;
        if (n == "q") {
            saved.push_back(current);
        } else if (n == "Q") {
            // A Q without a matching q is ignored and the current font stays as it is.
            if (!saved.empty()) {
                current = saved.back();
                saved.pop_back();
            }
        } else if (n == "Tj" || n == "'" || n == "\"") {
            // The string is the last operand in each of these: the double-quote operator puts two
            // spacing numbers before it.
            if (!op.operands.empty()) show(op.operands.back());
        } else if (n == "TJ") {
            const auto* array = op.operands.empty() ? nullptr : op.operands.back().as_array();
            // A TJ array mixes strings with position adjustments. show() passes over the numbers.
            if (array)
                for (const auto& e : *array) show(e);
        } else if (n == "Tf") {
            const auto name = op.operands.empty() ? std::nullopt : op.operands.front().as_name();
            if (!name) continue;
            const Object* entry = fonts.get(*name);
            // Choosing a font that is not Type 3, or a name the resources lack, clears the current
            // key, so the strings that follow are not credited to the earlier Type 3 font.
            current = entry ? type3_key(doc, *entry) : std::nullopt;
        } else if (n == "gs") {
            const auto name = op.operands.empty() ? std::nullopt : op.operands.front().as_name();
            const Object* entry = name ? states.get(*name) : nullptr;
            const auto gs_font = entry ? gs_font_object(doc, *entry) : std::nullopt;
            if (gs_font)
                if (const auto key = type3_key(doc, *gs_font)) current = key;
        } else if (n == "Do") {
            const auto name = op.operands.empty() ? std::nullopt : op.operands.back().as_name();
            const auto form = name ? form_named(doc, xobjects, *name) : std::nullopt;
            if (!form) continue;
            const auto& stream = *form->object->as_stream();
            const Object* own = stream.dict.get("Resources");
            // A form without a usable Resources dictionary takes its names from the resources of
            // whoever draws it. That is why both the owner and the dictionary passed down depend
            // on `own_dict`.
            const auto own_resolved = own ? doc.resolve(*own) : nullptr;
            const Dict* own_dict = own_resolved ? dict_of(*own_resolved) : nullptr;
            const ObjRef inner_owner = own_dict ? form->ref : owner;
            // What a form shows depends on the font it inherits and on whose resources give its
            // names meaning, so all three make up the key. A form with no resources drawn by two
            // pages is scanned for each, since F1 may be a different font on each. The check also
            // stops a form that draws itself, and it comes before decoding so that repeats cost
            // little.
            if (!scan.visited.emplace(form->ref, current, inner_owner).second) continue;
            auto bytes = decoded_whole(stream, kDecodeLimit);
            if (!bytes) return std::unexpected(bytes.error());
            const std::vector<std::vector<std::uint8_t>> one{std::move(*bytes)};
            const Dict inner = own_dict ? *own_dict : resources;
            // `current` is passed by value: the form starts with the caller's font, but a font it
            // selects does not carry over to the text after the Do.
            if (auto r = scan_content_stream(scan, one, inner_owner, inner, current, depth + 1); !r)
                return r;
        }
    }
    return {};
}

// Builds the code to glyph name map that mark_shown relies on. Differences win over the base
// table, and a code named by neither stays empty. An encoding that cannot be read is refused,
// because a missing name would make a shown glyph look unused.
CosResult<GlyphNameTable> glyph_name_table(const Document& doc, const Dict& font) {
    const Object* encoding = font.get("Encoding");
    if (!encoding) return std::unexpected(cleanup_refusal("missing Encoding"));
    const auto resolved = doc.resolve(*encoding);
    // This base applies when the encoding is a dictionary that gives no BaseEncoding name.
    std::string base = "StandardEncoding";
    std::array<std::optional<std::string>, 256> differences;
    if (const auto name = resolved ? resolved->as_name() : std::nullopt) {
        base = std::string(*name);
    } else if (const Dict* d = resolved ? resolved->as_dict() : nullptr) {
        const Object* diffs = d->get("Differences");
        const auto list = diffs ? doc.resolve(*diffs) : nullptr;
        if (const auto* array = list ? list->as_array() : nullptr) {
            // An integer sets the next code, and each name takes the current code and moves it on
            // by one. [65 /a /b 300 /x] puts a at 65 and b at 66, while x at 300 is outside the
            // table and dropped.
            std::int64_t code = 0;
            for (const auto& element : *array) {
                const auto e = doc.resolve(element);
                if (!e) continue;
                if (e->kind() == Object::Kind::Integer) {
                    code = *e->as_int();
                } else if (const auto glyph = e->as_name()) {
                    // The cast turns a negative code into a huge number, so one comparison rejects
                    // both ends of the range before the value is used as an index.
                    if (static_cast<std::uint64_t>(code) <= 255) differences[static_cast<std::size_t>(code)] = std::string(*glyph);
                    // The code comes from the document and may already be the largest integer.
                    // Stepping past that would be signed overflow, which is undefined.
                    if (code < std::numeric_limits<std::int64_t>::max()) ++code;
                }
            }
        }
        const Object* b = d->get("BaseEncoding");
        if (const auto written = b ? b->as_name() : std::nullopt) base = std::string(*written);
    } else {
        return std::unexpected(cleanup_refusal("invalid Encoding object"));
    }
    const Table* table = base_table(base);
    if (!table)
        return std::unexpected(
            cleanup_refusal("unsupported BaseEncoding: " + quorvant_core::utf8::lossy(base)));
    GlyphNameTable out;
    for (std::size_t c = 0; c < 256; ++c) {
        if (differences[c])
            out[c] = std::move(differences[c]);
        else if (!(*table)[c].empty())
            out[c] = std::string((*table)[c]);
    }
    return out;
}

// Works on the caller's copy of a resource dictionary and reports whether it changed, so that
// untouched holders are not rewritten. Every name in Font that refers to the key goes, as one font
// can be listed under several.
bool remove_font_from_holders(FontKey key, const Document& doc, Dict& resources) {
    Dict fonts = res_dict(doc, resources, "Font");
    std::vector<std::string> gone;
    for (const auto& [name, value] : fonts)
        if (refers_to(value, key)) gone.push_back(name);
    if (gone.empty()) return false;
    for (const auto& name : gone) fonts.remove(name);
    // A Font category left with no entries is removed rather than stored empty.
    if (fonts.empty())
        resources.remove("Font");
    else
        resources.set("Font", Object(std::move(fonts)));
    return true;
}

// `shown` must already cover the whole document, since whatever it lacks is deleted. `font` is the
// dictionary collected before any change; updates go to the document through `key`. Either the
// font keeps some glyphs and its resources are trimmed to match, or it loses them all and is taken
// out of the Font resources.
quorvant_core::Result<void, RedactError> clean_type3_font(Document& doc,
                                                          std::span<const ObjRef> holders,
                                                          const FormList& forms, FontKey key,
                                                          const Dict& font,
                                                          const std::set<std::string>& shown) {
    using Fail = std::unexpected<RedactError>;
    const Object* char_procs = font.get("CharProcs");
    if (!char_procs) return Fail(cleanup_refusal("missing CharProcs"));
    const auto procs_resolved = doc.resolve(*char_procs);
    const Dict* procs_dict = procs_resolved ? dict_of(*procs_resolved) : nullptr;
    if (!procs_dict) return Fail(cleanup_refusal("CharProcs is not a dict"));
    Dict procs = *procs_dict;
    const std::size_t before = procs.size();
    std::vector<std::string> unshown;
    // The names are gathered first because removing entries inside the loop would alter the
    // dictionary being walked. With procedures a, b and c and shown names a and x, b and c go; x
    // has no procedure and has no effect.
    for (const auto& [name, value] : procs)
        if (!shown.contains(name)) unshown.push_back(name);
    for (const auto& name : unshown) procs.remove(name);

    // This is also the path for a CharProcs that was empty to begin with.
    if (procs.empty()) {
        // Nothing of the font is shown anywhere: it keeps no glyph and leaves every holder.
        if (auto r = doc.update_dict(key.num, key.generation, [](Dict& d) {
                d.remove("CharProcs");
                d.remove("Resources");
            });
            !r)
            return Fail(r.error());
        for (const ObjRef holder : holders) {
            // The holder is fetched again for each font, because cleaning an earlier font may have
            // stored new resources in it. A dictionary kept from before would bring removed
            // entries back.
            const auto object = doc.get(holder.num);
            const Dict* d = object ? dict_of(*object) : nullptr;
            if (!d) continue;
            const Object* res = d->get("Resources");
            const auto resolved = res ? doc.resolve(*res) : nullptr;
            const Dict* rd = resolved ? dict_of(*resolved) : nullptr;
            if (!rd) continue;
            Dict copy = *rd;
            if (!remove_font_from_holders(key, doc, copy)) continue;
            if (auto r = store_resources(doc, holder, std::move(copy)); !r) return Fail(r.error());
        }
        // Only the reference of each listed form is used. The resources stored beside it date from
        // before the first change, so the current ones are read from the document.
        for (const auto& [ref, listed] : forms) {
            const auto object = doc.get(ref.num);
            const auto* stream = object ? object->as_stream() : nullptr;
            if (!stream) continue;
            const Object* res = stream->dict.get("Resources");
            const auto resolved = res ? doc.resolve(*res) : nullptr;
            const Dict* rd = resolved ? dict_of(*resolved) : nullptr;
            if (!rd) continue;
            Dict copy = *rd;
            if (!remove_font_from_holders(key, doc, copy)) continue;
            if (auto r = store_resources(doc, ref, std::move(copy)); !r) return Fail(r.error());
        }
        return {};
    }

    // CharProcs is written only when a procedure was removed, and is then stored directly in the
    // font. A font whose glyphs are all shown keeps its entry as it is.
    if (procs.size() != before) {
        if (auto r = doc.update_dict(key.num, key.generation,
                                     [&](Dict& d) { d.set("CharProcs", Object(procs)); });
            !r)
            return Fail(r.error());
    }

    const Object* font_res = font.get("Resources");
    if (!font_res) return {};
    const auto res_resolved = doc.resolve(*font_res);
    const Dict* res_d = res_resolved ? dict_of(*res_resolved) : nullptr;
    Dict resources = res_d ? *res_d : Dict{};

    // The names the remaining glyph procedures use, per category.
    static constexpr std::array<std::string_view, 7> kCategories{
        "XObject", "ColorSpace", "Pattern", "Shading", "ExtGState", "Font", "Properties"};
    // The positions match kCategories, and the numbers passed to record() below are those
    // positions: 0 is XObject and 6 is Properties. Changing the order of one means changing the
    // other.
    std::array<std::unordered_set<std::string>, 7> used;
    // Operands that are not names are ignored. A plain colour such as 0.5 scn therefore records no
    // pattern, and a property list written inline in BDC records nothing.
    const auto record = [&](std::size_t category, const Object* operand) {
        if (const auto n = operand ? operand->as_name() : std::nullopt) used[category].emplace(*n);
    };
    // `procs` now holds just the shown glyphs, so a resource used only by a removed procedure is
    // not recorded and is dropped below.
    for (const auto& [name, value] : procs) {
        const auto proc = doc.resolve(value);
        const auto* stream = proc ? proc->as_stream() : nullptr;
        if (!stream) return Fail(cleanup_refusal("CharProc is not a stream"));
        auto bytes = decoded_whole(*stream, kDecodeLimit);
        if (!bytes) return Fail(bytes.error());
        const auto parsed = quorvant_content::parse_pieces(*bytes, {});
        // An unread part of a glyph procedure might name a resource, so trimming by the names
        // found would not be reliable.
        if (parsed.skipped != 0)
            return Fail(refusal("redaction could not fully inspect glyph stream syntax"));
        for (const auto& op : parsed.ops) {
            const auto& o = op.operands;
            const Object* first = o.empty() ? nullptr : &o.front();
            const Object* last = o.empty() ? nullptr : &o.back();
            const std::string_view n = op.name;
            if (n == "CS" || n == "cs") record(1, first);
            else if (n == "SCN" || n == "scn") record(2, last);
            else if (n == "sh") record(3, last);
            else if (n == "gs") record(4, first);
            else if (n == "Tf") record(5, first);
            else if (n == "Do") record(0, last);
            else if ((n == "DP" || n == "BDC") && o.size() >= 2) record(6, &o[1]);
        }
    }
    bool changed = false;
    // Keys outside the seven categories, such as ProcSet, are not examined and stay in the font's
    // resources.
    for (std::size_t c = 0; c < kCategories.size(); ++c) {
        const Object* value = resources.get(kCategories[c]);
        if (!value) continue;
        const auto resolved = doc.resolve(*value);
        const Dict* sub = resolved ? resolved->as_dict() : nullptr;
        // A category that is missing, empty or not a dictionary is left exactly as found and does
        // not count as a change.
        if (!sub || sub->empty()) continue;
        Dict copy = *sub;
        std::vector<std::string> gone;
        for (const auto& [name, v] : copy)
            if (!used[c].contains(name)) gone.push_back(name);
        if (gone.empty()) continue;
        for (const auto& name : gone) copy.remove(name);
        changed = true;
        if (copy.empty())
            resources.remove(kCategories[c]);
        else
            resources.set(kCategories[c], Object(std::move(copy)));
    }
    if (!changed) return {};
    // One update covers all trimmed categories. If nothing is left, Resources is removed from the
    // font altogether.
    if (auto r = doc.update_dict(key.num, key.generation, [&](Dict& d) {
            if (resources.empty())
                d.remove("Resources");
            else
                d.set("Resources", Object(resources));
        });
        !r)
        return Fail(r.error());
    return {};
}

// Runs the whole process: find resource holders and forms, collect the fonts, build their name
// tables, scan all content, then clean. The cleaning loop must stay last, since an earlier change
// would alter what the scans read. Without a usable catalog or page tree reference it succeeds and
// does nothing.
quorvant_core::Result<void, RedactError> unlink_type3(Document& doc) {
    using Fail = std::unexpected<RedactError>;
    const Object* root = doc.trailer().get("Root");
    const auto root_ref = root ? root->as_ref() : std::nullopt;
    if (!root_ref) return {};
    const auto catalog = doc.get(root_ref->num);
    const Dict* cat = catalog ? catalog->as_dict() : nullptr;
    const auto pages_ref = cat ? cat->reference("Pages") : std::nullopt;
    if (!pages_ref) return {};

    // Resource holders: every node of the page tree with /Resources, in walk order.
    std::vector<ObjRef> holders;
    {
        std::vector<ObjRef> stack{*pages_ref};
        std::unordered_set<ObjRef> seen;
        while (!stack.empty()) {
            const ObjRef ref = stack.back();
            stack.pop_back();
            // Recording visited nodes keeps a tree whose Kids lead back to a parent from looping
            // without end.
            if (!seen.insert(ref).second || seen.size() > kMaxTreeNodes) continue;
            const auto node = doc.get(ref.num);
            const Dict* d = node ? dict_of(*node) : nullptr;
            if (!d) continue;
            if (d->get("Resources")) holders.push_back(ref);
            const auto type = d->name("Type");
            const Object* kids = d->get("Kids");
            // A node without a Type is still descended into when it has Kids, while one marked
            // Page is not, even if it has them.
            if (!(type == "Pages" || (kids && type != "Page")) || !kids) continue;
            const auto list = doc.resolve(*kids);
            if (const auto* array = list ? list->as_array() : nullptr)
                for (const auto& kid : *array)
                    if (const auto r = kid.as_ref()) stack.push_back(*r);
        }
    }

    // Forms with resources of their own below the holders' resources.
    FormList forms;
    {
        // Resources viewed in place; the held objects keep them alive.
        struct Item {
            quorvant_cos::document::ObjectPtr owner;
            quorvant_cos::document::ObjectPtr held;
            const Dict* resources = nullptr;
        };
        std::vector<Item> work;
        for (const ObjRef holder : holders) {
            Item item;
            item.owner = doc.get(holder.num);
            const Dict* d = item.owner ? dict_of(*item.owner) : nullptr;
            const Object* res = d ? d->get("Resources") : nullptr;
            // `resources` points into `owner` when the entry is direct and into `held` when it is
            // a reference, so both travel with the item through the work list.
            item.resources = res ? view(doc, *res, item.held) : nullptr;
            if (item.resources) work.push_back(std::move(item));
        }
        std::unordered_set<ObjRef> seen;
        while (!work.empty()) {
            const Item item = std::move(work.back());
            work.pop_back();
            quorvant_cos::document::ObjectPtr hold_x;
            const Dict* xobjects = category(doc, *item.resources, "XObject", hold_x);
            if (!xobjects) continue;
            for (const auto& [name, value] : *xobjects) {
                const auto ref = value.as_ref();
                // The reference is marked before its kind is known. Images therefore count towards
                // the limit below, and a form reachable from many holders is listed once.
                if (!ref || !seen.insert(*ref).second) continue;
                if (seen.size() > kMaxXObjectRefs)
                    return Fail(refusal("redaction exceeded max depth inspecting form resources"));
                Item next;
                next.owner = doc.get(ref->num);
                const auto* stream = next.owner ? next.owner->as_stream() : nullptr;
                if (!stream || stream->dict.name("Subtype") != "Form") continue;
                const Object* res = stream->dict.get("Resources");
                next.resources = res ? view(doc, *res, next.held) : nullptr;
                if (!next.resources) continue;
                forms.emplace_back(*ref, *next.resources);
                work.push_back(std::move(next));
            }
        }
    }

    FontMap fonts;
    std::unordered_set<ObjRef> examined;
    for (const ObjRef holder : holders) {
        const auto object = doc.get(holder.num);
        const Dict* d = object ? dict_of(*object) : nullptr;
        const Object* res = d ? d->get("Resources") : nullptr;
        quorvant_cos::document::ObjectPtr hold;
        const Dict* rd = res ? view(doc, *res, hold) : nullptr;
        if (!rd) continue;
        if (auto c = collect_into(doc, *rd, fonts, &examined); !c) return Fail(c.error());
    }
    for (const auto& [ref, resources] : forms)
        if (auto c = collect_into(doc, resources, fonts, &examined); !c) return Fail(c.error());
    // A document without Type 3 fonts ends here, before any content is decoded.
    if (fonts.empty()) return {};

    GlyphNameTables tables;
    // Every table is built before scanning starts, so an unsupported encoding in any font stops
    // the run while the document is still unchanged.
    for (const auto& [key, font] : fonts) {
        auto table = glyph_name_table(doc, font);
        if (!table) return Fail(table.error());
        tables.emplace(key, std::move(*table));
    }

    Type3Scan scan{doc, tables, {}, {}};
    const auto all = quorvant_model::pages(doc);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The budget is created anew for each page, so what one page decodes does not count
        // against the next.
        quorvant_cos::budget::DecodeBudget budget;
        auto content = page_streams_within(doc, all[i].dict, i, budget);
        if (!content) return Fail(content.error());
        const Dict resources = res_dict(doc, all[i].dict, "Resources");
        if (auto r = scan_content_stream(scan, content->bytes, all[i].id, resources, std::nullopt, 0);
            !r)
            return Fail(r.error());
    }
    std::unordered_set<ObjRef> reached;
    for (const auto& [form, font, owner] : scan.visited) reached.insert(form);
    // A form listed in resources but not drawn by any page scan is scanned by itself, with its own
    // resources and no starting font. The glyphs it shows count as shown, so the font still works
    // if the form is used.
    for (const auto& [ref, resources] : forms) {
        if (reached.contains(ref)) continue;
        const auto object = doc.get(ref.num);
        const auto* stream = object ? object->as_stream() : nullptr;
        if (!stream) continue;
        auto bytes = decoded_whole(*stream, kDecodeLimit);
        if (!bytes) return Fail(bytes.error());
        const std::vector<std::vector<std::uint8_t>> one{std::move(*bytes)};
        if (auto r = scan_content_stream(scan, one, ref, resources, std::nullopt, 0); !r)
            return Fail(r.error());
    }

    static const std::set<std::string> kNothing;
    for (const auto& [key, font] : fonts) {
        const auto shown = scan.shown.find(key);
        // A font without an entry had no named glyph shown, and the empty set makes
        // clean_type3_font take its path for a font with no glyphs left.
        if (auto r = clean_type3_font(doc, holders, forms, key, font,
                                      shown == scan.shown.end() ? kNothing : shown->second);
            !r)
            return r;
    }
    return {};
}

// Drops Type 3 fonts that the given streams do not select from one resource dictionary. The font
// objects are not changed, and unused fonts of other kinds stay listed.
CosResult<void> prune_type3_from_resources(const Document& doc, Dict& resources,
                                           std::span<const std::vector<std::uint8_t>> streams) {
    Dict fonts = res_dict(doc, resources, "Font");
    if (fonts.empty()) return {};
    auto ops = interp::prune::resource_ops(doc, resources, streams);
    if (!ops) return std::unexpected(ops.error());
    const Dict states = res_dict(doc, resources, "ExtGState");
    std::unordered_set<std::string> in_use;
    for (const auto& op : *ops) {
        if (op.operands.empty()) continue;
        const auto name = op.operands.front().as_name();
        if (!name) continue;
        if (op.name == "Tf") {
            in_use.emplace(*name);
        } else if (op.name == "gs") {
            // A graphics state refers to its font by object, not by resource name. Each Font name
            // with the same reference is therefore kept, so a font selected only through gs does
            // not look unused.
            const Object* entry = states.get(*name);
            const auto font = entry ? gs_font_object(doc, *entry) : std::nullopt;
            const auto key = font ? key_of(*font) : std::nullopt;
            if (!key) continue;
            for (const auto& [font_name, value] : fonts)
                if (refers_to(value, *key)) in_use.emplace(font_name);
        }
    }
    std::vector<std::string> gone;
    for (const auto& [name, value] : fonts)
        if (!in_use.contains(name) && is_type3(doc, value)) gone.push_back(name);
    if (gone.empty()) return {};
    for (const auto& name : gone) fonts.remove(name);
    if (fonts.empty())
        resources.remove("Font");
    else
        resources.set("Font", Object(std::move(fonts)));
    return {};
}

}  // namespace quorvant_redact::type3
