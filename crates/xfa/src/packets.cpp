/*
 * Finds the XFA entry of a PDF document, joins its packets into one UTF-8 text, and converts
 * packet bytes between UTF-8 and UTF-16. read_packets walks from the trailer's Root through the
 * catalog and AcroForm to the XFA entry, and a Reader then decodes the streams while sharing one
 * size budget and one set of visited references. Each stream goes through to_text, which tries the
 * strict decode first and falls back to a lossy reading with the same choice of encoding. The
 * encoding that decode reports can be handed to encode to write text back in the same form.
 */
#include "quorvant_xfa/packets.hpp"

#include "quorvant_cos/document/document.hpp"

#include <set>

namespace quorvant_xfa::packets {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using Doc = quorvant_cos::document::Document;

// Stands in for ill-formed input both when packets are read leniently and when encode meets bytes
// that are not UTF-8.
constexpr std::uint32_t kReplacement = 0xFFFD;

// Doesn't check for surrogates or values above 0x10FFFF; the callers here pass neither. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The length of the valid UTF-8 sequence at `at`, or 0 (the maximal-subpart rule then
// replaces one bad byte at a time, or the longest valid prefix of a truncated sequence).
std::size_t utf8_sequence(std::span<const std::uint8_t> b, std::size_t at, std::size_t& bad) {
    // The caller has to pass an `at` inside the span. On failure `bad` tells how many bytes one
    // replacement stands for, and it is at least 1, so a loop that skips by it moves forward.
    const std::uint8_t c = b[at];
    bad = 1;
    if (c < 0x80) return 1;
    std::size_t len = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        // The narrowed range for the second byte rejects overlong forms after E0 and F0,
        // surrogates after ED, and values above U+10FFFF after F4.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (at + k >= b.size()) {
            // The input ends inside the sequence: E2 82 at the end reports 2, so both bytes become
            // a single replacement.
            bad = k;
            return 0;
        }
        const std::uint8_t d = b[at + k];
        const std::uint8_t l = k == 1 ? lo : 0x80;
        const std::uint8_t h = k == 1 ? hi : 0xBF;
        if (d < l || d > h) {
            // The offending byte is not counted, so it is read again as a possible start: E2 41
            // gives one replacement and then "A".
            bad = k;
            return 0;
        }
    }
    return len;
}

// UTF-8 bytes as text; strict gives none on any invalid sequence.
std::optional<std::string> utf8(std::span<const std::uint8_t> b, bool strict) {
    std::string out;
    out.reserve(b.size());
    std::size_t at = 0;
    while (at < b.size()) {
        // Runs of ASCII are the common case: copy them whole.
        std::size_t run = at;
        while (run < b.size() && b[run] < 0x80)
            ++run;
        if (run > at) {
            out.append(reinterpret_cast<const char*>(b.data() + at), run - at);
            at = run;
            continue;
        }
        std::size_t bad = 1;
        const std::size_t len = utf8_sequence(b, at, bad);
        if (len == 0) {
            // In strict mode one bad sequence discards the whole text; otherwise the loop goes on
            // behind the bad bytes.
            if (strict) return std::nullopt;
            put_utf8(out, kReplacement);
            at += bad;
            continue;
        }
        out.append(reinterpret_cast<const char*>(b.data() + at), len);
        at += len;
    }
    return out;
}

// UTF-16 of `b` (no mark); strict gives none for an odd length or an unpaired surrogate, the
// lossy reading ignores a trailing odd byte and replaces unpaired surrogates.
std::optional<std::string> utf16(std::span<const std::uint8_t> b, bool big, bool strict) {
    if (strict && b.size() % 2 != 0) return std::nullopt;
    // The division drops a trailing odd byte, which matters just for the lossy reading because the
    // strict one has already returned.
    const std::size_t units = b.size() / 2;
    // Assembles one 16-bit unit from two bytes; the bytes 00 3C give 0x003C when big is set and
    // 0x3C00 when it isn't.
    const auto unit = [&](std::size_t k) -> std::uint32_t {
        const std::uint8_t x = b[2 * k], y = b[2 * k + 1];
        return big ? (std::uint32_t{x} << 8 | y) : (std::uint32_t{y} << 8 | x);
    };
    std::string out;
    out.reserve(units);
    std::size_t k = 0;
    while (k < units) {
        const std::uint32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 < units) {
                const std::uint32_t v = unit(k + 1);
                if (v >= 0xDC00 && v <= 0xDFFF) {
                    // The units D83D DE00 give 0x10000 + 0xF400 + 0x200, which is U+1F600.
                    put_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                    k += 2;
                    continue;
                }
            }
            if (strict) return std::nullopt;
            put_utf8(out, kReplacement);
            ++k; // the unit after a lone high surrogate is read again on its own
            continue;
        }
        // A low surrogate that arrives here has no high one before it, because the pair branch
        // above consumes both units.
        if (u >= 0xDC00 && u <= 0xDFFF) {
            if (strict) return std::nullopt;
            put_utf8(out, kReplacement);
            ++k;
            continue;
        }
        put_utf8(out, u);
        ++k;
    }
    return out;
}

// Input shorter than the head doesn't match, so callers need no length check of their own.
bool starts(std::span<const std::uint8_t> b, std::initializer_list<std::uint8_t> head) {
    if (b.size() < head.size()) return false;
    std::size_t i = 0;
    for (auto h : head)
        if (b[i++] != h) return false;
    return true;
}

// A stream counts through its own dictionary. The result points into the object, so the caller has
// to keep that object alive while using it.
const Dict* dict_of(const Object* o) {
    if (!o) return nullptr;
    if (const auto* d = o->as_dict()) return d;
    if (const auto* s = o->as_stream()) return &s->dict;
    return nullptr;
}

// A resolved boolean, else none (a value of another kind counts as absent).
std::optional<bool> boolean_of(const Doc& doc, const Dict& d, std::string_view key) {
    // None lets the caller tell a missing flag from one that is set to false.
    const Object* v = d.get(key);
    if (!v) return std::nullopt;
    return doc.resolve(*v)->as_bool();
}

// Carries the state of one read_packets call. The document is held by reference and has to outlive
// the reader.
struct Reader {
    const Doc& doc;
    // References already read; elements written directly into the array are not tracked.
    std::set<ObjRef> seen;
    // Decoded bytes over the packets read so far, counted before conversion to UTF-8.
    std::uint64_t total = 0;

    // One packet: its text, none when it yields none, or the error that ends the read.
    Result<std::optional<std::string>> packet(const Object& element) {
        if (const auto ref = element.as_ref()) {
            // A stream named twice is read once, and the repeat yields none rather than an error.
            // This keeps its text from being appended again and its size from being charged twice.
            if (!seen.insert(*ref).second) return std::optional<std::string>{};
        }
        const auto resolved = doc.resolve(element);
        const auto* stream = resolved->as_stream();
        // An element that is no stream is skipped and doesn't fail the read.
        if (!stream) return std::optional<std::string>{};
        // The limit here bounds one stream while it is being decoded; the check on the total below
        // bounds their sum.
        auto bytes = stream->decoded_within(kPacketBudget);
        if (!bytes) return std::unexpected(XfaError::cos_error(std::move(bytes).error()));
        const std::uint64_t n = bytes->size();
        // Saturates instead of wrapping, because a wrapped sum could look small and pass the check
        // that follows.
        total = total > UINT64_MAX - n ? UINT64_MAX : total + n;
        if (total > kPacketBudget)
            return std::unexpected(XfaError::message_of("the XFA packets are larger than 64 MB"));
        return std::optional<std::string>(to_text(*bytes));
    }
};

} // namespace

// The leading bytes pick one encoding, and only that one is tried. None means the bytes break its
// rules, not that it was unknown, since anything without a known start is taken as UTF-8.
std::optional<std::pair<std::string, PacketEncoding>> decode(std::span<const std::uint8_t> b) {
    using F = PacketEncoding::Form;
    const auto done = [](std::optional<std::string> t, F form,
                         bool bom) -> std::optional<std::pair<std::string, PacketEncoding>> {
        if (!t) return std::nullopt;
        return std::make_pair(std::move(*t), PacketEncoding{form, bom});
    };
    // Empty input is valid, empty UTF-8 text and not a failure.
    if (b.empty()) return std::make_pair(std::string(), PacketEncoding{F::Utf8, false});
    if (b.size() == 1) return done(utf8(b, true), F::Utf8, false);
    // A byte order mark is cut off before decoding and remembered in the result.
    if (starts(b, {0xFE, 0xFF})) return done(utf16(b.subspan(2), true, true), F::Utf16Be, true);
    if (starts(b, {0xFF, 0xFE})) return done(utf16(b.subspan(2), false, true), F::Utf16Le, true);
    // Without a mark, a zero byte next to 3C reveals a "<" in UTF-16. These two bytes belong to
    // the text, so nothing is cut off.
    if (starts(b, {0x00, 0x3C})) return done(utf16(b, true, true), F::Utf16Be, false);
    if (starts(b, {0x3C, 0x00})) return done(utf16(b, false, true), F::Utf16Le, false);
    if (starts(b, {0xEF, 0xBB, 0xBF})) return done(utf8(b.subspan(3), true), F::Utf8, true);
    return done(utf8(b, true), F::Utf8, false);
}

// Can't fail: the lossy forms of utf8 and utf16 have no path that returns none, which is why their
// results are dereferenced unchecked. The tests for the leading bytes have to agree with those in
// decode, or damaged text would be read in another encoding than intact text.
std::string to_text(std::span<const std::uint8_t> b) {
    if (auto strict = decode(b)) return std::move(strict->first);
    if (b.size() < 2) return *utf8(b, false);
    if (starts(b, {0x00, 0x3C})) return *utf16(b, true, false);
    if (starts(b, {0x3C, 0x00})) return *utf16(b, false, false);
    if (starts(b, {0xFE, 0xFF})) return *utf16(b.subspan(2), true, false);
    if (starts(b, {0xFF, 0xFE})) return *utf16(b.subspan(2), false, false);
    if (starts(b, {0xEF, 0xBB, 0xBF})) return *utf8(b.subspan(3), false);
    return *utf8(b, false);
}

// The inverse of decode for text that decoded strictly: the same form and mark reproduce the
// packet's bytes.
std::vector<std::uint8_t> encode(std::string_view text, PacketEncoding encoding) {
    using F = PacketEncoding::Form;
    std::vector<std::uint8_t> out;
    if (encoding.form == F::Utf8) {
        out.reserve(text.size() + 3);
        if (encoding.bom) out.insert(out.end(), {0xEF, 0xBB, 0xBF});
        // UTF-8 output copies the bytes without validation; replacement happens just on the UTF-16
        // path.
        out.insert(out.end(), text.begin(), text.end());
        return out;
    }
    const bool big = encoding.form == F::Utf16Be;
    out.reserve(text.size() * 2 + 2);
    if (encoding.bom) {
        if (big)
            out.insert(out.end(), {0xFE, 0xFF});
        else
            out.insert(out.end(), {0xFF, 0xFE});
    }
    // Writes one unit in the chosen byte order. The value has to fit 16 bits, so larger code
    // points are split before they get here.
    const auto put = [&](std::uint32_t u) {
        const auto hi = static_cast<std::uint8_t>(u >> 8), lo = static_cast<std::uint8_t>(u & 0xFF);
        if (big) {
            out.push_back(hi);
            out.push_back(lo);
        } else {
            out.push_back(lo);
            out.push_back(hi);
        }
    };
    // The text is UTF-8 (as every text of the library); what does not decode is written as
    // U+FFFD rather than dropped.
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t bad = 1;
        const std::size_t len = utf8_sequence(bytes, at, bad);
        std::uint32_t cp = kReplacement;
        if (len == 0) {
            // cp still holds the replacement character here, so a malformed stretch is written as
            // one U+FFFD.
            at += bad;
        } else {
            const std::uint8_t c = bytes[at];
            if (len == 1)
                cp = c;
            else if (len == 2)
                cp = (c & 0x1Fu) << 6 | (bytes[at + 1] & 0x3Fu);
            else if (len == 3)
                cp = (c & 0x0Fu) << 12 | (bytes[at + 1] & 0x3Fu) << 6 | (bytes[at + 2] & 0x3Fu);
            else
                cp = (c & 0x07u) << 18 | (bytes[at + 1] & 0x3Fu) << 12 |
                     (bytes[at + 2] & 0x3Fu) << 6 | (bytes[at + 3] & 0x3Fu);
            at += len;
        }
        // Mirrors the pairing in utf16: U+1F600 leaves 0xF600, whose upper part gives D83D and
        // whose lower ten bits give DE00.
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// Has three outcomes: none when the document has no usable XFA entry, an error when a packet fails
// to decode or the budget is exceeded, and otherwise Packets, whose text may be empty.
Result<std::optional<Packets>> read_packets(const Doc& doc) {
    const auto root = doc.trailer().get("Root");
    const auto root_ref = root ? root->as_ref() : std::nullopt;
    if (!root_ref) return std::optional<Packets>{};
    // The resolved objects stay in named locals because the dictionary pointers taken from them
    // point into their contents.
    const auto catalog_obj = doc.get(root_ref->num);
    const Dict* catalog = dict_of(catalog_obj.get());
    if (!catalog) return std::optional<Packets>{};
    const Object* form_entry = catalog->get("AcroForm");
    if (!form_entry) return std::optional<Packets>{};
    const auto form_obj = doc.resolve(*form_entry);
    const Dict* acroform = dict_of(form_obj.get());
    if (!acroform) return std::optional<Packets>{};
    const Object* xfa_entry = acroform->get("XFA");
    if (!xfa_entry) return std::optional<Packets>{};
    const auto xfa = doc.resolve(*xfa_entry);
    if (xfa->is_null()) return std::optional<Packets>{};

    Packets out;
    // The catalog's flag wins even when it is false; the AcroForm is asked when the catalog holds
    // no boolean.
    if (auto v = boolean_of(doc, *catalog, "NeedsRendering"))
        out.needs_rendering = *v;
    else if (auto w = boolean_of(doc, *acroform, "NeedsRendering"))
        out.needs_rendering = *w;
    if (const Object* fields = acroform->get("Fields")) {
        // A direct list is read where it is: a laid-out form lists hundreds of fields.
        quorvant_cos::document::ObjectPtr held;
        if (fields->as_ref()) held = doc.resolve(*fields);
        const auto* list = (held ? held.get() : fields)->as_array();
        out.has_fields = list && !list->empty();
    }

    Reader reader{doc, {}, 0};
    // The unresolved entry is passed on, so that the reader sees the reference and not just the
    // stream behind it.
    if (xfa->as_stream()) {
        auto text = reader.packet(*xfa_entry);
        if (!text) return std::unexpected(std::move(text).error());
        if (*text) out.text = std::move(**text);
    } else if (const auto* array = xfa->as_array()) {
        std::size_t i = 0;
        while (i < array->size()) {
            const Object* element = &(*array)[i];
            std::size_t step = 1;
            // An array normally alternates names and streams: [(template) 5 0 R (datasets) 6 0 R]
            // reads objects 5 and 6 in steps of two. An element that isn't a string is read by
            // itself and advances by one, and a name at the end without a partner stops the loop.
            if (element->as_string()) {
                step = 2;
                if (i + 1 >= array->size()) break;
                element = &(*array)[i + 1];
            }
            auto text = reader.packet(*element);
            if (!text) return std::unexpected(std::move(text).error());
            if (*text) {
                out.text += **text;
                out.text.push_back('\n');
            }
            i += step;
        }
    }
    // Text without a template is of no use to the parser, so it is dropped, while the flags
    // gathered above are still returned.
    if (out.text.find("<template") == std::string::npos) out.text.clear();
    return std::optional<Packets>(std::move(out));
}

} // namespace quorvant_xfa::packets
