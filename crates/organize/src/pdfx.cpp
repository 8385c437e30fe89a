/*
 * Reads what a PDF claims about its print standard and writes the same claim into another
 * document. PrintStandard::of gathers the output intents, the Trapped value and the PDF/X version
 * and conformance, asking the Info dictionary before the XMP packet. same_as compares two such
 * readings, and carry writes one into a destination: intents first, then Info entries, then a
 * newly built XMP packet. The packet is both written and searched as plain text, with esc and
 * unescape as the two directions of its escaping.
 */
#include "quorvant_organize/pdfx.hpp"

#include <fmt/core.h>

#include "node.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/info.hpp"
#include "text.hpp"

namespace quorvant_organize::pdfx {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::ObjectPtr;
using Doc = quorvant_cos::document::Document;

namespace {

constexpr std::string_view kPacketId = "W5M0MpCehiHzreSzNTczkc9d";

std::string bytes_of(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

// Accepts exactly these three spellings, case included, so a lower-case true gives nothing and the
// caller can turn to another source.
std::optional<std::string> trapped_value(std::string_view bytes) {
    if (bytes == "True" || bytes == "False" || bytes == "Unknown") return std::string(bytes);
    return std::nullopt;
}

// The Info value trimmed, else the XMP value; none when neither says anything.
std::optional<std::string> claimed(const Doc& doc, std::string_view key,
                                   const std::optional<std::string>& xmp, std::string_view name) {
    if (auto value = quorvant_organize::info(doc, key)) {
        // An Info value made up of spaces alone counts as absent, so the XMP packet gets its turn.
        const std::string_view trimmed = text::trim_space(*value);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    if (xmp) return xmp_value(*xmp, name);
    return std::nullopt;
}

// Scans once from left to right and does not look again at text it has put in. `what` must not be
// empty: an empty string is found at every position, so `from` would not advance and the loop
// would not end.
std::string replace_all(std::string s, std::string_view what, std::string_view with) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = s.find(what, from)) != std::string::npos; from = at + what.size())
        out.append(s, from, at - from).append(with);
    out.append(s, from);
    return out;
}

OrganizeError cos_error(const quorvant_cos::CosError& e) { return OrganizeError::cos(e.message()); }

}  // namespace

// Parts that are absent or unusable leave their fields empty, since there is no error result: a
// document without a catalog dictionary can still yield claims from its Info entries.
PrintStandard PrintStandard::of(const Doc& doc) {
    PrintStandard out;
    // Keeps the catalog object alive for as long as `catalog` points into it.
    ObjectPtr catalog_held;
    const Dict* catalog = nullptr;
    if (const Object* root = doc.trailer().get("Root"))
        if (auto ref = root->as_ref()) {
            catalog_held = doc.get(ref->num);
            catalog = node::dict_of(*catalog_held);
        }
    // Stands in for a missing catalog so that the lookups below need no null checks. It has to
    // live as long as the pointer does.
    const Dict empty;
    if (!catalog) catalog = &empty;

    if (const Object* intents = catalog->get("OutputIntents")) {
        // Kept as it stands, possibly a reference into this document, because carry copies it from
        // there later. The list parsed below is what same_as compares.
        out.intents_value = *intents;
        ObjectPtr list = doc.resolve(*intents);
        if (const Array* items = list->as_array()) {
            // Each array item gives one intent, even when it is no dictionary. Such an item keeps
            // the default fields, so number and order still count in a comparison.
            for (const Object& item : *items) {
                OutputIntent intent;
                ObjectPtr held = doc.resolve(item);
                if (const Dict* d = node::dict_of(*held)) {
                    if (const Object* s = d->get("S"))
                        if (auto name = s->as_name()) intent.subtype = std::string(*name);
                    if (const Object* c = d->get("OutputConditionIdentifier")) {
                        ObjectPtr v = doc.resolve(*c);
                        if (const auto* str = v->as_string()) intent.condition = str->bytes;
                    }
                    if (const Object* p = d->get("DestOutputProfile")) {
                        ObjectPtr v = doc.resolve(*p);
                        if (const auto* stream = v->as_stream()) {
                            // A profile that cannot be decoded within the limit is kept as its
                            // stored bytes, so two documents with the same stored profile still
                            // compare equal.
                            auto decoded = stream->decoded_within(kMaxDecoded);
                            const auto raw = stream->data.view();
                            intent.profile = decoded ? bytes_of(*decoded)
                                                     : std::string(raw.begin(), raw.end());
                        }
                    }
                }
                out.intents.push_back(std::move(intent));
            }
        }
    }

    // Set only when Metadata is a stream that decodes within the limit. Invalid UTF-8 is replaced
    // instead of rejected, so one bad byte does not hide the rest of the packet.
    std::optional<std::string> xmp;
    if (const Object* metadata = catalog->get("Metadata")) {
        ObjectPtr held = doc.resolve(*metadata);
        if (const auto* stream = held->as_stream())
            if (auto decoded = stream->decoded_within(kMaxDecoded))
                xmp = quorvant_core::utf8::lossy(bytes_of(*decoded));
    }
    out.has_xmp = xmp.has_value();

    if (const Object* info_entry = doc.trailer().get("Info")) {
        ObjectPtr info_held = doc.resolve(*info_entry);
        if (const Dict* info = node::dict_of(*info_held))
            if (const Object* t = info->get("Trapped")) {
                // Taken as a name or as a string, as long as it holds one of the accepted words.
                ObjectPtr v = doc.resolve(*t);
                if (auto name = v->as_name()) out.trapped = trapped_value(*name);
                else if (const auto* s = v->as_string()) out.trapped = trapped_value(s->bytes);
            }
    }
    // Also reached when Info has a Trapped value outside the accepted words, because trapped_value
    // left the field empty.
    if (!out.trapped && xmp)
        if (auto v = xmp_value(*xmp, "pdf:Trapped")) out.trapped = trapped_value(*v);

    out.version = claimed(doc, "GTS_PDFXVersion", xmp, "pdfxid:GTS_PDFXVersion");
    out.conformance = claimed(doc, "GTS_PDFXConformance", xmp, "pdfxid:GTS_PDFXConformance");
    return out;
}

// Leaves out intents_value, which may be a reference whose number differs between documents with
// equal intents, and has_xmp, which says where a claim could be written and not what it says.
bool PrintStandard::same_as(const PrintStandard& other) const {
    return intents == other.intents && version == other.version &&
           conformance == other.conformance && trapped == other.trapped;
}

// `source` must be the document intents_value was read from, and may be null only when there is no
// intents_value. The first step that fails ends the function with its error.
quorvant_core::Result<void, OrganizeError> carry(Doc& dest, const Doc* source,
                                                 const PrintStandard& standard,
                                                 import::RefMap copied) {
    const Object* root = dest.trailer().get("Root");
    const auto root_ref = root ? root->as_ref() : std::nullopt;
    if (!root_ref) return std::unexpected(OrganizeError::no_page_tree());
    const ObjRef catalog = *root_ref;

    if (standard.intents_value) {
        if (!source)
            return std::unexpected(
                OrganizeError::message_of("the output intents' source document was not kept"));
        import::copy::Copier copier(*source);
        // The caller's map goes in before anything is copied, so the copier starts from the
        // objects already listed there.
        copier.object_map = std::move(copied);
        auto value = copier.copy_value(dest, *standard.intents_value, std::nullopt);
        if (!value) return std::unexpected(value.error());
        auto stored = dest.update_dict(catalog.num, catalog.generation,
                                       [&](Dict& d) { d.set("OutputIntents", std::move(*value)); });
        if (!stored) return std::unexpected(cos_error(stored.error()));
    }
    // Intents can be carried alone. Without a version the Info entries and the packet are left
    // out, and past this line `version` can be dereferenced.
    if (!standard.version) return {};

    auto text_entry = [&](std::string_view key, const std::string& value) {
        return set_info_entry(dest, key, Object(quorvant_cos::PdfString::text(value)));
    };
    if (auto set = text_entry("GTS_PDFXVersion", *standard.version); !set) return set;
    if (standard.conformance)
        if (auto set = text_entry("GTS_PDFXConformance", *standard.conformance); !set) return set;
    if (standard.trapped)
        if (auto set = set_info_entry(dest, "Trapped", Object::name(*standard.trapped)); !set)
            return set;

    if (standard.has_xmp) {
        // The title in the packet is the destination's own, read from its Info, while the claim
        // comes from `standard`.
        const std::string xml = packet(dest, standard, *standard.version);
        Dict dict;
        dict.set("Type", Object::name("Metadata"));
        dict.set("Subtype", Object::name("XML"));
        // A PDF stream has to be an indirect object, so it is added first and the catalog gets
        // just the reference to it.
        const ObjRef made = dest.add(
            Object(quorvant_cos::Stream::from_raw(std::move(dict), {xml.begin(), xml.end()})));
        auto stored = dest.update_dict(catalog.num, catalog.generation,
                                       [&](Dict& d) { d.set("Metadata", Object(made)); });
        if (!stored) return std::unexpected(cos_error(stored.error()));
    }
    return {};
}

// Free text goes through esc before it is written. Trapped needs no escaping when it comes from
// PrintStandard::of, which lets just True, False and Unknown through.
std::string packet(const Doc& dest, const PrintStandard& standard, std::string_view version) {
    std::string out;
    // The three escaped bytes are the UTF-8 byte order mark that an XMP packet header carries. The
    // backslash after them ends the last escape; a hex digit in its place would be read as part of
    // it.
    out += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"";
    out += kPacketId;
    out += "\"?>\n";
    out += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
    out += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
    out += "<rdf:Description rdf:about=\"\"\n";
    out += "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n";
    out += "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n";
    out += "xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\">\n";
    // A title is judged blank after trimming, but one that is written keeps its spaces. XMP
    // defines dc:title as a list of language alternatives, hence the x-default item.
    if (auto title = quorvant_organize::info(dest, "Title");
        title && !text::trim_space(*title).empty())
        out += fmt::format(
            "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">{}</rdf:li></rdf:Alt></dc:title>\n",
            esc(*title));
    if (standard.trapped) out += fmt::format("   <pdf:Trapped>{}</pdf:Trapped>\n", *standard.trapped);
    out += fmt::format("   <pdfxid:GTS_PDFXVersion>{}</pdfxid:GTS_PDFXVersion>\n", esc(version));
    if (standard.conformance)
        out += fmt::format("   <pdfxid:GTS_PDFXConformance>{}</pdfxid:GTS_PDFXConformance>\n",
                           esc(*standard.conformance));
    out += "  </rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    return out;
}

// Makes text fit for element content and double-quoted attributes, one whole code point at a time:
// R&D becomes R&amp;D. Apostrophes pass unchanged, so the result does not suit a single-quoted
// attribute.
std::string esc(std::string_view in) {
    // Invalid UTF-8 is read as U+FFFD, which XML text allows.
    const std::string valid = quorvant_core::utf8::lossy(in);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t at = 0; at < valid.size();) {
        const auto [c, len] = text::decode_at(valid, at);
        const std::string_view piece(valid.data() + at, len);
        at += len;
        // XML 1.0 allows no characters below 0x20 but tab, line feed and carriage return. One left
        // in would make a parser reject the whole packet.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        if ((c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF) continue;
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += piece; break;
        }
    }
    return out;
}

std::string unescape(std::string_view in) {
    std::string s(in);
    s = replace_all(std::move(s), "&lt;", "<");
    s = replace_all(std::move(s), "&gt;", ">");
    s = replace_all(std::move(s), "&quot;", "\"");
    s = replace_all(std::move(s), "&apos;", "'");
    // The ampersand goes last. Done first, it would turn &amp;lt; into &lt; and a later step would
    // make that a less-than sign; in this order the result stays &lt;, the text that was escaped.
    return replace_all(std::move(s), "&amp;", "&");
}

// Searches the text without parsing XML: first for an attribute in double or single quotes, then
// for an element whose opening tag holds just the name. The first opening found decides, and one
// without its closing gives nothing instead of trying the next form. Element text is trimmed,
// attribute text is not, and an empty value counts as absent.
std::optional<std::string> xmp_value(std::string_view packet, std::string_view name) {
    std::optional<std::string> raw;
    for (const char quote : {'"', '\''}) {
        const std::string opener = std::string(name) + "=" + quote;
        const std::size_t at = packet.find(opener);
        if (at == std::string_view::npos) continue;
        const std::size_t from = at + opener.size();
        const std::size_t end = packet.find(quote, from);
        if (end == std::string_view::npos) return std::nullopt;
        raw = std::string(packet.substr(from, end - from));
        break;
    }
    if (!raw) {
        const std::string open = "<" + std::string(name) + ">";
        const std::size_t at = packet.find(open);
        if (at == std::string_view::npos) return std::nullopt;
        const std::size_t from = at + open.size();
        const std::size_t end = packet.find("</" + std::string(name) + ">", from);
        if (end == std::string_view::npos) return std::nullopt;
        raw = std::string(text::trim_space(packet.substr(from, end - from)));
    }
    std::string value = unescape(*raw);
    if (value.empty()) return std::nullopt;
    return value;
}

}  // namespace quorvant_organize::pdfx
