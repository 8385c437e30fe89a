// The font inventory: every distinct font of the pages' own resources, with the face that stands
// in for a font the file does not carry and the reason in words. Fonts of forms, appearances and
// Type 3 glyph procedures are not listed.

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "quorvant_core/utf8.hpp"
#include "quorvant_fonts/fallback.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_render/inspect/inspector.hpp"
#include "quorvant_render/inspect_core.hpp"

namespace quorvant_render::inspect {

namespace {

using quorvant_fonts::fallback::Substitution;

// Goes through the fonts of each page and adds one record per distinct font to the inspection's
// result, sorted by name at the end. Repeats are dropped twice: by dictionary address before any
// work, then by name, kind and embedding once those are known. For what remains, the name, script
// ordering and descriptor flags go to the fallback module's `substitute`, and the helpers here put
// its answer into words, the face and the reason separately.
constexpr std::array<std::string_view, 14> kStandardNames = {
    "Helvetica",   "Helvetica-Bold",  "Helvetica-Oblique",  "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",      "Times-Italic",       "Times-BoldItalic",
    "Courier",     "Courier-Bold",    "Courier-Oblique",    "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats"};

std::optional<std::string> reason_sentence(Substitution::Reason reason) {
    switch (reason) {
    case Substitution::Reason::Embedded:
        // The font draws with its own face, so there is no choice to explain.
        return std::nullopt;
    case Substitution::Reason::StandardName:
        return "names one of the standard 14 fonts, or a well-known alias of one, whose metrics "
               "are exact";
    case Substitution::Reason::GenericWord:
        return "not embedded and not a known family, but its name hints at one (Serif, Roman or "
               "Mono), so the nearest standard-14 face was chosen from that hint";
    case Substitution::Reason::CompiledInFamily:
        return "this exact family is available, so no other family was chosen";
    case Substitution::Reason::ScriptFace:
        return "substituted by a face for the script the font declares";
    case Substitution::Reason::NoEastAsianFace:
        return "no licensed face is available for the script this font declares, so nothing is "
               "drawn for it rather than the wrong glyphs";
    case Substitution::Reason::DescriptorFlags:
        return "not embedded and not a known family, so the nearest standard-14 face was chosen "
               "by its descriptor flags";
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return std::nullopt;
}

std::optional<std::string> substitute_name(const Substitution& s) {
    switch (s.kind) {
    case Substitution::Kind::Standard:
        // The index picks the name by position, so the table must keep the order `index()` counts
        // in: 4 gives "Times-Roman".
        if (s.standard.index() < kStandardNames.size())
            return std::string(kStandardNames[s.standard.index()]);
        return std::nullopt;
    case Substitution::Kind::CompiledIn:
        if (!s.face) return std::nullopt;
        return std::string(s.face->family) + " " + std::string(s.face->style);
    case Substitution::Kind::Embedded:
    case Substitution::Kind::None:
        // No face to name. The reason is worded on its own, so such a font can still carry a note.
        return std::nullopt;
    }
    return std::nullopt;
}

// A subset tag is six capital letters and a plus sign before at least one more byte.
bool has_subset_tag(std::string_view name) {
    // The length test comes first and keeps `name[6]` and the six-letter range within the name.
    // "ABCDEF+X" has a tag, "ABCDEF+" does not.
    if (name.size() < 8 || name[6] != '+') return false;
    return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

void Inspector::fonts(DocInfo& info) const {
    // Name without subset tag, kind, embedded. ABCDEF+Foo and GHIJKL+Foo, both embedded TrueType,
    // make one record, which keeps the encoding of the first one met.
    std::set<std::tuple<std::string, std::string, bool>> seen;
    // Font dictionaries already described: the same dictionary always gives the same record.
    std::unordered_set<const InspDict*> described;
    for (const ObjId page : page_ids_) {
        auto page_fonts = structure_.get_page_fonts(page);
        if (!page_fonts) continue;
        for (const auto& [resource, font] : *page_fonts) {
            if (!font || !described.insert(font).second) continue;
            FontInfo fi;
            const InspObject* base = font->get("BaseFont");
            if (const InspName* n = base ? base->as_name() : nullptr) {
                std::string text = quorvant_core::utf8::lossy(n->bytes);
                fi.subset = has_subset_tag(text);
                // Drops the six letters and the plus sign: "ABCDEF+Foo" becomes "Foo".
                fi.name = fi.subset ? text.substr(7) : std::move(text);
            } else {
                fi.name = "(unnamed)";
            }
            fi.kind = name(*font, "Subtype").value_or(std::string());

            const InspDict* descendant = nullptr;
            // A composite font keeps its descriptor and its character collection on the
            // descendant, and PDF allows just one of those, so the first element is enough.
            if (const InspObject* df = font->get("DescendantFonts"))
                if (const auto* arr = resolve(*df).as_array(); arr && !arr->empty())
                    descendant = dict((*arr)[0]);
            const InspDict* descriptor = dict(font->get("FontDescriptor"));
            if (!descriptor && descendant) descriptor = dict(descendant->get("FontDescriptor"));
            // A Type 3 font draws its glyphs with content streams of its own, so it counts as
            // embedded without a font file.
            fi.embedded = fi.kind == "Type3" ||
                          (descriptor && (descriptor->contains("FontFile") ||
                                          descriptor->contains("FontFile2") ||
                                          descriptor->contains("FontFile3")));
            // Has to wait until `embedded` is known, since that is part of the key; the encoding
            // and substitution work is then spared for repeats.
            if (!seen.emplace(fi.name, fi.kind, fi.embedded).second) continue;

            if (const InspObject* enc = font->get("Encoding")) {
                const InspObject& e = resolve(*enc);
                // A named encoding is shown under its name, a stream is a CMap carried in the
                // file, and a dictionary is a custom encoding. Any other value leaves the field
                // unset.
                if (const InspName* n = e.as_name()) fi.encoding = quorvant_core::utf8::lossy(n->bytes);
                else if (e.as_stream()) fi.encoding = "Embedded CMap";
                else if (e.as_dict()) fi.encoding = "Custom";
            }
            std::uint32_t flags = 0;
            // A value that does not fit 32 unsigned bits leaves the flags at 0. Cast as it is, -1
            // would set every flag.
            if (const InspObject* f = descriptor ? descriptor->get("Flags") : nullptr)
                if (const std::int64_t* v = resolve(*f).as_int(); v && *v >= 0 && *v <= UINT32_MAX)
                    flags = static_cast<std::uint32_t>(*v);
            std::optional<std::string> ordering;
            if (const InspDict* cid = descendant ? dict(descendant->get("CIDSystemInfo")) : nullptr)
                if (const InspObject* o = cid->get("Ordering")) {
                    ordering = core::trimmed_text(resolve(*o));
                    // An ordering of nothing but blanks counts as none, so `desc.ordering` keeps
                    // its default.
                    if (ordering && ordering->empty()) ordering.reset();
                }
            quorvant_fonts::fallback::FontDescription desc;
            // The name goes in without its subset tag, which would otherwise hide a known family
            // from the lookup.
            desc.name = fi.name;
            if (ordering) desc.ordering = *ordering;
            desc.flags = flags;
            desc.embedded = fi.embedded;
            const Substitution answer = quorvant_fonts::fallback::substitute(desc);
            fi.substitute = substitute_name(answer);
            fi.substitution_note = reason_sentence(answer.reason);
            info.fonts.push_back(std::move(fi));
        }
    }
    // Bytes are compared, so "Zeta" sorts before "alpha". Being stable, the sort leaves records of
    // the same name in the order the pages gave them.
    std::stable_sort(info.fonts.begin(), info.fonts.end(),
                     [](const FontInfo& a, const FontInfo& b) { return a.name < b.name; });
}

}  // namespace quorvant_render::inspect
