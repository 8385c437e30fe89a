/*
 * Reads and changes a document's properties, which can stand both in the trailer's /Info
 * dictionary and in the XMP packet. Reading prefers /Info and falls back to the packet; writing
 * changes /Info first and then brings the packet's matching property into line. Custom names are
 * checked before they are written, while standard ones skip that check. Removing a PDF/A or PDF/X
 * identification works on the packet, and for PDF/X on /Info as well.
 */
#include "quorvant_organize/info.hpp"

#include <array>
#include <fmt/core.h>

#include "node.hpp"
#include "text.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/xmp.hpp"

namespace quorvant_organize {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;
using quorvant_cos::document::ObjectPtr;
using Doc = quorvant_cos::document::Document;

using text::decode_at;
using text::is_space;
using text::trim_if;
using text::trim_space;

namespace {

// Matched exactly, including case: "title" is not in the list and so counts as a custom name.
constexpr std::array<std::string_view, 9> kStandardKeys{
    "Title",    "Author",   "Subject",      "Keywords", "Creator",
    "Producer", "CreationDate", "ModDate", "Trapped"};

// Counts the entries returned; standard, non-string and blank ones that are passed over don't use
// it up.
constexpr std::size_t kMaxCustom = 256;
// Bytes, not characters: a name of 64 two-byte characters has 128 bytes and is refused.
constexpr std::size_t kMaxCustomKeyBytes = 127;
// Occurrences of one identification property removed from a packet at most.
constexpr int kMaxIdRemovals = 4096;

// The trailer's Info as a dictionary (a stream's dictionary counts), through `holder`.
const Dict* info_dict(const Doc& doc, ObjectPtr& holder) {
    // The returned pointer leads into the object `holder` keeps, so the caller must keep `holder`
    // as long as it uses the dictionary.
    const Object* entry = doc.trailer().get("Info");
    if (!entry) return nullptr;
    holder = doc.resolve(*entry);
    return node::dict_of(*holder);
}

using xmp::Packet;
using xmp::read_packet;

// Stores the packet's new text in its own object, unfiltered.
void write_packet(Doc& doc, const Packet& packet, const std::string& text) {
    // The other entries of the stream's dictionary are kept. /Filter and /DecodeParms have to go
    // because the new bytes are plain text, and a reader would otherwise try to decode them;
    // /Length and /DL describe the old data.
    Dict dict = packet.stream.dict;
    for (const char* key : {"Filter", "DecodeParms", "DL", "Length"}) dict.remove(key);
    // Stored under the same number and generation, so references to the packet stay valid.
    doc.set(packet.ref.num, packet.ref.generation,
            Object(Stream::from_raw(std::move(dict), {text.begin(), text.end()})));
}

// A character of a refused name as a character literal.
std::string char_literal(char32_t c) {
    switch (c) {
    case U'\t': return "'\\t'";
    case U'\n': return "'\\n'";
    case U'\r': return "'\\r'";
    case U'\0': return "'\\0'";
    default: break;
    }
    if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
    return fmt::format("'\\u{{{:x}}}'", static_cast<std::uint32_t>(c));
}

// Refuses white space, the control ranges 0x00–0x1F and 0x7F–0x9F, and the characters with a
// meaning of their own in PDF syntax, such as # which starts an escape in a name.
bool refused_in_name(char32_t c) {
    if (is_space(c) || c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    return std::u32string_view(U"()<>[]{}/%#").find(c) != std::u32string_view::npos;
}

}  // namespace

bool is_standard_key(std::string_view key) {
    for (auto k : kStandardKeys)
        if (k == key) return true;
    return false;
}

// A string in /Info wins if it has visible text. A missing, blank or non-string entry falls
// through to the packet, and a blank value there counts as none.
std::optional<std::string> info(const Doc& doc, std::string_view key) {
    ObjectPtr holder;
    if (const Dict* d = info_dict(doc, holder)) {
        if (const Object* entry = d->get(key)) {
            ObjectPtr value = doc.resolve(*entry);
            if (const auto* s = value->as_string()) {
                std::string text = s->to_text();
                // The zero characters and white space are stripped for the emptiness test only;
                // the text is returned as stored, with its padding.
                auto inner = trim_if(text, [](char32_t c) { return c == 0; });
                if (!trim_space(inner).empty()) return text;
            }
        }
    }
    if (!xmp::property(key)) return std::nullopt;
    auto value = xmp::get_property(doc, key);
    if (!value || trim_space(*value).empty()) return std::nullopt;
    return value;
}

std::vector<std::pair<std::string, std::string>> custom_info(const Doc& doc) {
    std::vector<std::pair<std::string, std::string>> out;
    ObjectPtr holder;
    const Dict* d = info_dict(doc, holder);
    if (!d) return out;
    for (const auto& [key, entry] : *d) {
        if (out.size() >= kMaxCustom) break;
        if (is_standard_key(key)) continue;
        ObjectPtr value = doc.resolve(entry);
        const auto* s = value->as_string();
        if (!s) continue;
        const std::string text = s->to_text();
        // Here the trimmed text is what the caller gets, unlike in info(), which returns the value
        // untrimmed.
        auto trimmed = trim_space(text);
        if (trimmed.empty()) continue;
        out.emplace_back(quorvant_core::utf8::lossy(key), std::string(trimmed));
    }
    return out;
}

quorvant_core::Result<void, OrganizeError> check_custom_key(std::string_view key) {
    if (key.empty()) return std::unexpected(OrganizeError::other("a custom property needs a name"));
    if (is_standard_key(key))
        return std::unexpected(OrganizeError::other(
            fmt::format("{} is a standard document property, not a custom one", key)));
    if (key.size() > kMaxCustomKeyBytes)
        return std::unexpected(OrganizeError::other(
            fmt::format("a custom property name is at most {} bytes", kMaxCustomKeyBytes)));
    for (std::size_t at = 0; at < key.size();) {
        // Steps by the length of each decoded character, so multi-byte characters are judged whole
        // and not byte by byte.
        auto [c, len] = decode_at(key, at);
        if (refused_in_name(c))
            return std::unexpected(OrganizeError::other(
                "a custom property name can't contain " + char_literal(c)));
        at += len;
    }
    return {};
}

// Sets `key` in /Info, or removes it when `value` is empty. An /Info reached by reference is
// updated in place, a direct one is moved into an object of its own, and without a dictionary a
// new one is made. The key is not checked here; set_info does that before it calls.
quorvant_core::Result<void, OrganizeError> set_info_entry(Doc& doc, std::string_view key,
                                                          const std::optional<Object>& value) {
    const Object* entry = doc.trailer().get("Info");
    // Returns whether the dictionary needs storing: setting always says yes, removing only if the
    // key was there.
    auto change = [&](Dict& d) {
        if (value) {
            d.set(key, *value);
            return true;
        }
        return d.remove(key).has_value();
    };
    if (auto ref = entry ? entry->as_ref() : std::nullopt) {
        // A reference that leads to no dictionary falls through to the end, where a fresh /Info
        // replaces it if there is a value to set.
        if (node::dict_of(*doc.get(ref->num))) {
            auto changed = doc.update_dict(ref->num, ref->generation, [&](Dict& d) { change(d); });
            if (!changed) return std::unexpected(OrganizeError::cos(changed.error().message()));
            return {};
        }
    } else if (const Dict* inline_dict = entry ? entry->as_dict() : nullptr) {
        Dict copy = *inline_dict;
        // Removing a key that isn't there leaves the trailer's direct dictionary as it is.
        if (!change(copy)) return {};
        ObjRef made = doc.add(Object(std::move(copy)));
        doc.trailer_mut().set("Info", Object(made));
        return {};
    }
    // With no dictionary there is nothing to remove, so no empty /Info is created.
    if (!value) return {};
    Dict fresh;
    fresh.set(key, *value);
    ObjRef made = doc.add(Object(std::move(fresh)));
    doc.trailer_mut().set("Info", Object(made));
    return {};
}

quorvant_core::Result<void, OrganizeError> set_info(Doc& doc, std::string_view key,
                                                    std::string_view value) {
    if (!is_standard_key(key)) {
        if (auto checked = check_custom_key(key); !checked) return checked;
    }
    const std::string_view trimmed = trim_space(value);
    std::optional<Object> stored;
    // A blank value leaves `stored` empty, which removes the entry instead of writing an empty
    // string.
    if (!trimmed.empty()) stored = Object(quorvant_cos::PdfString::text(trimmed));
    if (auto set = set_info_entry(doc, key, stored); !set) return set;

    // The packet follows; a packet that cannot be read or changed stays as it is.
    auto counterpart = xmp::property(key);
    // Custom names without an XMP counterpart end here, with only /Info changed.
    if (!counterpart) return {};
    auto packet = read_packet(doc);
    if (!packet) return {};
    auto edited = xmp::set_property(packet->text, counterpart->name, counterpart->namespace_uri,
                                    counterpart->form, trimmed);
    // The packet is rewritten only if its text differs, so setting the same value again leaves its
    // stream and filters alone.
    if (edited && *edited != packet->text) write_packet(doc, *packet, *edited);
    return {};
}

// Fails if nothing was removed, so success means that at least one declaration is gone.
quorvant_core::Result<void, OrganizeError> remove_standard_id(Doc& doc, StandardId standard) {
    static constexpr std::array<std::string_view, 4> kPdfA{"pdfaid:part", "pdfaid:conformance",
                                                           "pdfaid:amd", "pdfaid:rev"};
    static constexpr std::array<std::string_view, 2> kPdfX{"pdfxid:GTS_PDFXVersion",
                                                           "pdfxid:GTS_PDFXConformance"};
    const bool pdfa = standard == StandardId::PdfA;
    bool removed = false;
    if (auto packet = read_packet(doc)) {
        std::string text = packet->text;
        auto remove_all = [&](std::string_view name) {
            // Every occurrence, as element or attribute; each removal shortens the packet. A
            // real packet states each property once: the bound keeps a packet made of millions
            // of copies from taking hours.
            for (int round = 0; round < kMaxIdRemovals; ++round) {
                // An empty value asks for removal, and the result is the input for the next round,
                // until no edit comes back.
                auto next = xmp::set_property(text, name, "", xmp::PropertyForm::Text, "");
                if (!next) break;
                // A result that isn't shorter means nothing was taken out; going on would repeat
                // the same edit and count it as a removal.
                if (next->size() >= text.size()) break;
                text = std::move(*next);
                removed = true;
            }
        };
        if (pdfa) {
            for (auto name : kPdfA) remove_all(name);
        } else {
            for (auto name : kPdfX) remove_all(name);
        }
        // All removals are made on a local copy of the text and stored in one write.
        if (text != packet->text) write_packet(doc, *packet, text);
    }
    if (!pdfa) {
        // PDF/X can also be declared in /Info, so both keys are cleared there after the packet.
        for (std::string_view key : {"GTS_PDFXVersion", "GTS_PDFXConformance"}) {
            if (!info(doc, key)) continue;
            if (auto gone = set_info_entry(doc, key, std::nullopt); !gone) return gone;
            removed = true;
        }
    }
    if (!removed)
        return std::unexpected(OrganizeError::other(
            fmt::format("the document doesn't declare {}", pdfa ? "PDF/A" : "PDF/X")));
    return {};
}

}  // namespace quorvant_organize
