// The inspector: its reading operations, the document-level steps of a fill, and the readers of
// destinations, actions and name trees.

#include "quorvant_render/inspect/inspector.hpp"

#include <algorithm>
#include <array>

#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_render/inspect/resources.hpp"
#include "quorvant_render/inspect_core.hpp"

namespace quorvant_render::inspect {

namespace {

// Turns a document's catalog, trailer and name trees into a DocInfo, and resolves destinations and
// actions on request. The constructor prepares shared lookups, page_map_ from object id to page
// index and dest_names_ from key to destination, which dest and page_of then use. fill runs the
// reading steps in an order that matters, since fill_xfa looks at the fields already gathered and
// one text allowance passes from annotations to fill_embedded. Values are mostly read through
// resolve, and one that is missing or of the wrong type generally yields an absent result instead
// of an error. The tree walks use an explicit stack, a depth limit and a visited set, so cyclic
// trees end.
constexpr unsigned kMaxInspectDestDepth = 8;
// A node at depth 32 is still read; one at depth 33 is skipped together with its children.
constexpr unsigned kMaxNameTreeDepth = 32;
constexpr std::size_t kMaxInfoEntries = 256;
// 16 shifted left by 20 is 16,777,216 bytes, the most that is read of an XFA config packet.
constexpr std::uint64_t kXfaConfigLimit = std::uint64_t{16} << 20;
constexpr std::size_t kMaxRemoteName = 1024;
constexpr std::size_t kMaxPath = 4096;
constexpr std::size_t kMaxLayerOps = 1024;

std::string lossy(std::string_view bytes) { return quorvant_core::utf8::lossy(bytes); }

// Subtraction that stops at zero: take(10, 25) is 0, where plain unsigned subtraction would wrap
// to a huge allowance.
std::uint64_t take(std::uint64_t allowance, std::uint64_t n) { return allowance - std::min(allowance, n); }

// The code point starting at `s[i]` and its length; a malformed byte reads as one unit.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The top bits of the first byte give the length; a continuation byte in first place gives 0.
    // The bytes E2 82 AC have length 3 and build 0x2, 0x82 and then 0x20AC. Failures return length
    // 1, so a caller that adds the length always moves forward. The index must be inside the text.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return {0xFFFD, 1};
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, len};
}

bool unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Trims the characters `drop` accepts from both ends of UTF-8 text.
template <class Pred>
std::string trim_with(std::string_view s, Pred drop) {
    std::size_t b = 0;
    while (b < s.size()) {
        const auto [cp, len] = decode_at(s, b);
        if (!drop(cp)) break;
        b += len;
    }
    // The end is trimmed by stepping back over continuation bytes to a possible first byte and
    // decoding from there. The decoded length must reach exactly to e, otherwise the tail is
    // malformed and stays. The search stops at b, so it cannot run into what was trimmed from the
    // front.
    std::size_t e = s.size();
    while (e > b) {
        std::size_t start = e - 1;
        while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        const auto [cp, len] = decode_at(s, start);
        if (start + len != e) {
            // A lone continuation byte: not a character to trim.
            break;
        }
        if (!drop(cp)) break;
        e = start;
    }
    return std::string(s.substr(b, e - b));
}

// The decoded text of a string or name value before trimming; absent for other values.
std::optional<std::string> raw_text(const InspObject& v) {
    if (const auto* s = v.as_string()) return text_string(s->bytes);
    if (const auto* n = v.as_name()) return lossy(n->bytes);
    return std::nullopt;
}

std::optional<std::string> trimmed(const InspObject& v) {
    auto t = raw_text(v);
    if (!t) return std::nullopt;
    // NULs go first and white space second, as two passes. A NUL that lies behind outer white
    // space therefore stays: a space, a NUL and "A" come out as the NUL and "A".
    std::string no_nul = trim_with(*t, [](char32_t c) { return c == 0; });
    return trim_with(no_nul, unicode_space);
}

// A UTF-16 text of `n` units read by `unit`, unpaired surrogates replaced.
template <class Unit>
std::string utf16_text(std::size_t n, Unit unit) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        char32_t u = unit(i);
        // A high surrogate joins the low one after it: D83D and DE00 give 0x10000 + 0xF400 + 0x200
        // = 0x1F600. The extra ++i skips the low half, which would otherwise be read again as
        // unpaired.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const char32_t lo = unit(i + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                quorvant_core::utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        quorvant_core::utf8::append(out, u);
    }
    return out;
}

std::string utf16(std::span<const std::uint8_t> b, bool little) {
    // Halving the size drops an odd last byte, so both reads below stay inside the span.
    return utf16_text(b.size() / 2, [&](std::size_t i) -> char32_t {
        const auto hi = b[2 * i + (little ? 1 : 0)];
        const auto lo = b[2 * i + (little ? 0 : 1)];
        return static_cast<char32_t>((hi << 8) | lo);
    });
}

std::string_view as_chars(std::span<const std::uint8_t> b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// An XML packet's bytes as text, by its byte-order mark or its first character.
std::string xml_text(std::span<const std::uint8_t> b) {
    if (b.size() >= 2) {
        // Byte-order marks are tested first and cut off. Without one, a "<" next to a zero byte
        // shows UTF-16 and its byte order, and nothing is cut because the "<" belongs to the text.
        if (b[0] == 0xFF && b[1] == 0xFE) return utf16(b.subspan(2), true);
        if (b[0] == 0xFE && b[1] == 0xFF) return utf16(b.subspan(2), false);
        if (b[0] == '<' && b[1] == 0x00) return utf16(b, true);
        if (b[0] == 0x00 && b[1] == '<') return utf16(b, false);
        if (b.size() > 2 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
            return lossy(as_chars(b.subspan(3)));
    }
    return lossy(as_chars(b));
}

}  // namespace

std::string text_string(std::string_view bytes) {
    // Some writers put text strings in little-endian UTF-16 behind its byte-order mark; read as
    // PDFDocEncoding they show as "ÿþ" and a NUL after every letter. Peers read them as UTF-16.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        return utf16(std::span<const std::uint8_t>(data + 2, bytes.size() - 2), true);
    }
    return quorvant_cos::object::PdfString{std::string(bytes), false}.to_text();
}

namespace core {

std::optional<std::string> trimmed_text(const InspObject& value) { return trimmed(value); }

}  // namespace core

// ---- construction and reading operations ----

Inspector::Inspector(Structure& structure) : structure_(structure) {
    // A long document's page tree and its named destinations' tree are hundreds of nodes
    // spread over many object streams: read a level at a time ahead of the walks below.
    if (auto cat = structure_.catalog()) {
        // Only roots held as references are collected, because the prefetch works from object ids.
        std::vector<ObjId> roots;
        if (const InspObject* pages = (*cat)->get("Pages"); pages && pages->as_ref())
            roots.push_back(*pages->as_ref());
        if (const InspDict* names = dict((*cat)->get("Names"))) {
            if (const InspObject* dests = names->get("Dests"); dests && dests->as_ref())
                roots.push_back(*dests->as_ref());
        }
        structure_.prefetch_trees(roots);
    }
    page_ids_ = structure_.page_ids();
    page_map_.reserve(page_ids_.size());
    // The reverse of page_ids_, so a page reference is turned into its index without a search. If
    // an id is listed twice, the later index stands.
    for (std::size_t i = 0; i < page_ids_.size(); ++i) page_map_[page_ids_[i]] = i;
    auto cat = structure_.catalog();
    if (!cat) return;
    const InspDict* names = dict((*cat)->get("Names"));
    if (!names) return;
    const InspDict* dests = dict(names->get("Dests"));
    if (!dests) return;
    // dest_names_ receives pointers to the tree's values and not copies, so those objects must
    // stay in place for as long as the inspector is used.
    VisitedNodes visited;
    name_tree_raw(*dests, visited, 0, dest_names_);
}

const InspObject& Inspector::resolve(const InspObject& value) const {
    // When the lookup fails the value itself comes back, so callers need no separate failure case.
    // The result can thus refer to the argument, which must outlive it; a successful result refers
    // to an object held outside this function.
    auto d = structure_.dereference(value);
    return d ? *d->value : value;
}

const InspDict* Inspector::dict(const InspObject& value) const {
    // A stream also counts, by its dictionary. Callers that must tell the two apart use as_dict or
    // as_stream on the resolved value.
    return resolve(value).dict_or_stream();
}

std::optional<std::string> Inspector::name(const InspDict& d, std::string_view key) const {
    const InspObject* v = d.get(key);
    if (!v) return std::nullopt;
    const InspName* n = resolve(*v).as_name();
    if (!n) return std::nullopt;
    return lossy(n->bytes);
}

std::optional<std::string> Inspector::text(const InspDict& d, std::string_view key) const {
    const InspObject* v = d.get(key);
    if (!v) return std::nullopt;
    auto t = trimmed(resolve(*v));
    // An entry that is blank after trimming is reported like a missing one.
    if (!t || t->empty()) return std::nullopt;
    return t;
}

std::optional<std::string> Inspector::budgeted_text(const InspDict& d, std::string_view key,
                                                    std::uint64_t& allowance) const {
    const InspObject* v = d.get(key);
    if (!v) return std::nullopt;
    const InspObject& r = resolve(*v);
    // The charge is the larger of the stored and the trimmed text size. Stored bytes beyond the
    // allowance cost nothing, so a shorter text later can still fit. If only the decoded text is
    // too long, the stored size is charged: with 10 left, 8 bytes that decode to 12 give no text
    // and leave 2.
    std::uint64_t raw = 0;
    if (const auto* s = r.as_string()) raw = s->bytes.size();
    else if (const auto* n = r.as_name()) raw = n->bytes.size();
    else return std::nullopt;
    if (raw > allowance) return std::nullopt;
    auto t = trimmed(r);
    const std::uint64_t len = t ? t->size() : 0;
    if (len > allowance) {
        allowance = take(allowance, raw);
        return std::nullopt;
    }
    allowance = take(allowance, std::max(raw, len));
    // A text that trims to nothing has already been charged for its stored bytes, since the work
    // of decoding it was done.
    if (!t || t->empty()) return std::nullopt;
    return t;
}

// ---- the fill ----

void Inspector::fill(DocInfo& info) {
    // The encryption flag and the Info entries do not depend on the catalog, so they are filled
    // before the early return for a document without one.
    info.encrypted = structure_.encrypted();
    fill_info(info);
    auto cat = structure_.catalog();
    if (!cat) return;
    const InspDict& catalog = **cat;
    if (const InspDict* mark = dict(catalog.get("MarkInfo"))) {
        const InspObject* marked = mark->get("Marked");
        // A Marked entry that is missing or not a boolean counts as false.
        const bool* b = marked ? resolve(*marked).as_bool() : nullptr;
        info.tagged = b && *b;
    } else {
        info.tagged = false;
    }
    page_labels(info, catalog);
    outline(info, catalog);
    // One allowance covers annotation texts and attachment texts together, so what annotations use
    // is no longer there for fill_embedded.
    std::uint64_t allowance = kTextAllowance;
    annotations(info, allowance);
    transitions(info);
    // Must come before fill_xfa, which takes an empty field list as a sign of a dynamic form.
    fields(info);
    fill_xfa(info, catalog);
    layers(info, catalog);
    fonts(info);
    fill_embedded(info, catalog, allowance);
    fill_open_action(info, catalog);
}

void Inspector::fill_info(DocInfo& info) const {
    const InspObject* entry = structure_.trailer().get("Info");
    const InspDict* d = entry ? dict(*entry) : nullptr;
    if (!d) return;
    info.title = text(*d, "Title");
    info.author = text(*d, "Author");
    info.subject = text(*d, "Subject");
    info.keywords = text(*d, "Keywords");
    info.creator = text(*d, "Creator");
    info.producer = text(*d, "Producer");
    static constexpr std::array<std::string_view, 9> kKnown = {
        "Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate", "ModDate",
        "Trapped"};
    // Cleared first so that filling the same DocInfo again does not append the entries twice.
    info.info.clear();
    for (const auto& [key, value] : d->entries()) {
        // The limit counts entries kept, not entries looked at; known keys, non-strings and blank
        // texts use up none of it.
        if (info.info.size() >= kMaxInfoEntries) break;
        if (std::find(kKnown.begin(), kKnown.end(), key) != kKnown.end()) continue;
        const InspString* s = resolve(value).as_string();
        if (!s) continue;
        // NULs and white space are trimmed in a single pass here, so any mixture of them at the
        // ends goes. Names are not accepted as values, unlike in text.
        std::string t = trim_with(text_string(s->bytes),
                                  [](char32_t c) { return c == 0 || unicode_space(c); });
        if (t.empty()) continue;
        info.info.emplace_back(lossy(key), std::move(t));
    }
}

void Inspector::fill_xfa(DocInfo& info, const InspDict& catalog) const {
    bool needs_rendering = false;
    if (const InspObject* nr = catalog.get("NeedsRendering"))
        if (const bool* b = resolve(*nr).as_bool()) needs_rendering = *b;
    const InspDict* form = dict(catalog.get("AcroForm"));
    if (!form) return;
    const InspObject* xfa = form->get("XFA");
    if (!xfa) return;
    const InspObject* packet = nullptr;
    const InspObject& x = resolve(*xfa);
    if (const auto* arr = x.as_array()) {
        // The array holds packet names, each followed by its packet. The first "config" string
        // ends the search, and if it is the last element there is no packet and nothing can be
        // forbidden.
        for (std::size_t i = 0; i < arr->size(); ++i) {
            const InspString* s = resolve((*arr)[i]).as_string();
            if (s && s->bytes == "config") {
                if (i + 1 < arr->size()) packet = &resolve((*arr)[i + 1]);
                break;
            }
        }
    } else {
        packet = &x;
    }
    bool forbidden = false;
    if (const InspStream* st = packet ? packet->as_stream() : nullptr) {
        std::optional<std::vector<std::uint8_t>> bytes;
        // A filtered stream is decoded under the limit, and a failed decode leaves bytes absent.
        // An unfiltered stream is cut at the limit, so its beginning is still searched.
        if (st->dict.contains("Filter")) {
            if (auto decoded = decode_within(*st, kXfaConfigLimit)) bytes = std::move(*decoded);
        } else {
            const std::size_t n = std::min<std::size_t>(st->data.size(), kXfaConfigLimit);
            bytes.emplace(st->data.begin(), st->data.begin() + static_cast<std::ptrdiff_t>(n));
        }
        if (bytes) {
            const std::string text = xml_text(*bytes);
            static constexpr std::array<std::string_view, 5> kWithRoot = {
                "xdp", "config", "acrobat", "acrobat7", "dynamicRender"};
            // The setting is looked for first below an xdp root and then with config as the root,
            // as a separate packet has it. A path not found leaves the optional empty, which
            // compares unequal to "forbidden".
            auto found = xml_path_text(text, kWithRoot);
            if (!found) found = xml_path_text(text, std::span(kWithRoot).subspan(1));
            forbidden = found == "forbidden";
        }
    }
    // NeedsRendering alone is enough. Otherwise the form must have no ordinary fields and a config
    // that does not forbid dynamic rendering; a form with even one field and no NeedsRendering is
    // static.
    info.xfa_dynamic = needs_rendering || (info.fields.empty() && !forbidden);
}

void Inspector::fill_embedded(DocInfo& info, const InspDict& catalog,
                              std::uint64_t& allowance) const {
    const InspDict* names = dict(catalog.get("Names"));
    if (names) {
        if (const InspDict* tree = dict(names->get("EmbeddedFiles"))) {
            VisitedNodes visited;
            const auto entries = name_tree(*tree, visited, 0, allowance);
            // name_tree has already charged the key once for the source; showing it as the name
            // too is a second copy and is charged again. When the allowance is too small, a fixed
            // name is used so that the attachment is still listed.
            const auto key_or_default = [&](const std::string& key) {
                if (allowance >= key.size()) {
                    allowance -= key.size();
                    return key;
                }
                return std::string("attachment");
            };
            for (const NameTreeEntry& e : entries) {
                Attachment att;
                // The tree key is kept as the source even when the displayed name comes from the
                // file specification.
                att.source.value = AttachmentSource::NameTree{e.key};
                const InspDict* spec = dict(*e.value);
                // An entry whose value is not a dictionary still appears, with just a source and a
                // name.
                if (!spec) {
                    att.name = key_or_default(e.key);
                    info.attachments.push_back(std::move(att));
                    continue;
                }
                if (const InspDict* ef = dict(spec->get("EF"))) {
                    // The embedded stream is taken from F before UF, while the displayed name
                    // below prefers UF to F.
                    const InspObject* f = ef->get("F");
                    if (!f) f = ef->get("UF");
                    if (const InspStream* st = f ? resolve(*f).as_stream() : nullptr) {
                        const InspDict* params = dict(st->dict.get("Params"));
                        const InspObject* size = params ? params->get("Size") : nullptr;
                        // A negative Size says nothing about the file: no size is shown.
                        if (size && size->as_int()) {
                            if (*size->as_int() >= 0) att.size = static_cast<std::uint64_t>(*size->as_int());
                        } else {
                            // Without an integer Size, the length of the stream's data as held is
                            // used.
                            att.size = st->data.size();
                        }
                    }
                }
                auto n = budgeted_text(*spec, "UF", allowance);
                if (!n) n = budgeted_text(*spec, "F", allowance);
                att.name = n ? std::move(*n) : key_or_default(e.key);
                att.description = budgeted_text(*spec, "Desc", allowance);
                info.attachments.push_back(std::move(att));
            }
        }
        // The presence of the key is enough; the script tree itself is not walked.
        if (names->contains("JavaScript")) info.has_javascript = true;
    }
}

void Inspector::fill_open_action(DocInfo& info, const InspDict& catalog) const {
    const InspObject* raw = catalog.get("OpenAction");
    if (!raw) return;
    const InspObject& action = resolve(*raw);
    if (const InspDict* d = action.dict_or_stream()) {
        // The script test accepts a stream's dictionary too, but the target below needs a plain
        // dictionary, so a stream can set the flag without giving a place to open.
        if (name(*d, "S") == "JavaScript") info.has_javascript = true;
    }
    std::optional<std::pair<PageIndex, DestView>> target;
    if (const InspDict* d = action.as_dict()) {
        const InspObject* to = d->get("D");
        if (name(*d, "S") == "GoTo" && to) target = dest(*to, 0);
    } else if (!action.as_stream()) {
        target = dest(action, 0);
    }
    // page_of passes plain page numbers through without an upper bound, so the range is tested
    // here before the target is stored.
    if (target && target->first < page_ids_.size()) info.open_action = std::move(target);
}

// ---- destinations and actions ----

std::optional<std::pair<PageIndex, DestView>> Inspector::dest(const InspObject& value,
                                                              unsigned depth) const {
    // Each name looked up and each D entry followed adds one to the depth. A name that leads back
    // to itself therefore ends with no destination once the depth reaches 9.
    if (depth > kMaxInspectDestDepth) return std::nullopt;
    const InspObject& v = resolve(value);
    const std::string* key = nullptr;
    if (const auto* n = v.as_name()) key = &n->bytes;
    else if (const auto* s = v.as_string()) key = &s->bytes;
    if (key) {
        auto cat = structure_.catalog();
        if (!cat) return std::nullopt;
        // The name tree is asked first and the catalog's own Dests dictionary second. Keys are
        // compared as stored bytes, not as decoded text, for names and strings alike.
        if (!dest_names_.empty()) {
            if (const auto it = dest_names_.find(*key); it != dest_names_.end())
                return dest(*it->second, depth + 1);
        }
        const InspDict* old = dict((*cat)->get("Dests"));
        if (!old) return std::nullopt;
        const InspObject* found = old->get(*key);
        if (!found) return std::nullopt;
        return dest(*found, depth + 1);
    }
    if (const auto* arr = v.as_array()) {
        if (arr->empty()) return std::nullopt;
        // The first element is passed unresolved, because page_of recognises a page by its object
        // id and that id is lost once the reference is followed.
        const auto page = page_of((*arr)[0]);
        if (!page) return std::nullopt;
        std::optional<std::string> kind;
        if (arr->size() > 1)
            if (const auto* n = resolve((*arr)[1]).as_name()) kind = n->bytes;
        // Operands start at index 2 and at most four are read. One that is not a number is still
        // pushed as absent, so the later ones keep their positions.
        std::vector<std::optional<float>> ops;
        for (std::size_t i = 2; i < arr->size() && ops.size() < 4; ++i)
            ops.push_back(resolve((*arr)[i]).number());
        // The view points into kind, which has to stay alive until from_operands returns.
        std::optional<std::string_view> kind_view;
        if (kind) kind_view = *kind;
        return std::pair{*page, DestView::from_operands(kind_view, ops)};
    }
    if (const auto* d = v.as_dict()) {
        const InspObject* to = d->get("D");
        if (!to) return std::nullopt;
        return dest(*to, depth + 1);
    }
    return std::nullopt;
}

std::optional<PageIndex> Inspector::page_of(const InspObject& value) const {
    // A reference must name a page of this document. A direct integer from 0 up is taken as a page
    // index, and whether such a page exists is left to the caller.
    if (const ObjId* r = value.as_ref()) {
        const auto it = page_map_.find(*r);
        if (it == page_map_.end()) return std::nullopt;
        return it->second;
    }
    if (const auto* i = value.as_int(); i && *i >= 0) return static_cast<PageIndex>(*i);
    return std::nullopt;
}

std::optional<std::string> Inspector::action_file(const InspDict& action) const {
    if (name(action, "FS") == "URL") return std::nullopt;
    // A string of at most 4,096 bytes whose text is 1 to 4,096 bytes.
    const auto path_text = [](const InspString& s) -> std::optional<std::string> {
        if (s.bytes.size() > kMaxPath) return std::nullopt;
        // Decoding can lengthen the text: 3,000 bytes of accented letters become 6,000 in UTF-8.
        // That is why the length is tested both before and after.
        std::string t = text_string(s.bytes);
        if (t.empty() || t.size() > kMaxPath) return std::nullopt;
        return t;
    };
    const InspObject* f = action.get("F");
    if (!f) return std::nullopt;
    const InspObject& file = resolve(*f);
    if (const auto* s = file.as_string()) return path_text(*s);
    if (const auto* spec = file.as_dict()) {
        if (name(*spec, "FS") == "URL") return std::nullopt;
        // UF is preferred. F is tried when UF is missing, not a string or too long, but a UF that
        // decodes to empty text ends the search with no file.
        if (const InspObject* uf = spec->get("UF")) {
            if (const auto* s = resolve(*uf).as_string();
                s && s->bytes.size() <= kMaxPath) {
                std::string t = text_string(s->bytes);
                if (t.size() <= kMaxPath) {
                    if (t.empty()) return std::nullopt;
                    return t;
                }
            }
        }
        if (const InspObject* ff = spec->get("F"))
            if (const auto* s = resolve(*ff).as_string()) return path_text(*s);
    }
    return std::nullopt;
}

// Three outcomes are kept apart: true, false, and absent when the action does not state a usable
// value.
std::optional<bool> Inspector::new_window(const InspDict& action) const {
    const InspObject* v = action.get("NewWindow");
    if (!v) return std::nullopt;
    if (const bool* b = resolve(*v).as_bool()) return *b;
    return std::nullopt;
}

std::optional<LinkTarget::Remote> Inspector::remote_go_to(const InspDict& action) const {
    auto file = action_file(action);
    if (!file) return std::nullopt;
    // Without a D entry the destination keeps its default value and the link is still made. A D
    // entry that is present but unusable rejects the whole action.
    RemoteDestination rd;
    if (const InspObject* d = action.get("D")) {
        const InspObject& v = resolve(*d);
        if (const auto* n = v.as_name()) {
            if (n->bytes.size() > kMaxRemoteName) return std::nullopt;
            std::string t = lossy(n->bytes);
            if (t.empty() || t.size() > kMaxRemoteName) return std::nullopt;
            rd.value = RemoteDestination::Named{std::move(t)};
        } else if (const auto* s = v.as_string()) {
            if (s->bytes.size() > kMaxRemoteName) return std::nullopt;
            std::string t = text_string(s->bytes);
            if (t.empty() || t.size() > kMaxRemoteName) return std::nullopt;
            rd.value = RemoteDestination::Named{std::move(t)};
        } else if (const auto* arr = v.as_array()) {
            if (arr->empty()) return std::nullopt;
            // The page must be a number, since an object id of this document means nothing in
            // another file. For the same reason the number is not compared with page_ids_.
            const auto* first = resolve((*arr)[0]).as_int();
            if (!first || *first < 0) return std::nullopt;
            std::optional<std::string> kind;
            if (arr->size() > 1)
                if (const auto* kn = resolve((*arr)[1]).as_name()) kind = kn->bytes;
            // Four slots exist from the start, so those past the end of the array stay absent. An
            // array of a page, XYZ and 50 fills just the first.
            std::array<std::optional<float>, 4> ops{};
            for (std::size_t i = 0; i < 4; ++i)
                if (i + 2 < arr->size()) ops[i] = resolve((*arr)[i + 2]).number();
            std::optional<std::string_view> kind_view;
            if (kind) kind_view = *kind;
            rd.value = RemoteDestination::Page{DestView::from_operands(kind_view, ops),
                                               static_cast<std::uint64_t>(*first)};
        } else {
            return std::nullopt;
        }
    }
    return LinkTarget::Remote{std::move(*file), std::move(rd), false, new_window(action)};
}

std::optional<LinkTarget::Remote> Inspector::launch_pdf(const InspDict& action) const {
    if (action.contains("Win")) return std::nullopt;
    auto path = action_file(action);
    if (!path) return std::nullopt;
    // Backslashes count as separators only in a path without any forward slash; otherwise they may
    // be part of a name and are kept.
    if (path->find('/') == std::string::npos) std::replace(path->begin(), path->end(), '\\', '/');
    const auto slash = path->rfind('/');
    std::string file = slash == std::string::npos ? *path : path->substr(slash + 1);
    // Only the copy of the last path part is lowered, and only its ASCII letters. For
    // "docs\Report.PDF" the test sees "report.pdf", while the link keeps "docs/Report.PDF".
    for (char& c : file)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The size test refuses a file called just ".pdf", which has an extension but no name.
    if (file.size() <= 4 || !file.ends_with(".pdf")) return std::nullopt;
    return LinkTarget::Remote{std::move(*path), {}, true, new_window(action)};
}

LinkTarget::SetLayers Inspector::layer_state(const InspDict& action) const {
    LinkTarget::SetLayers out;
    if (const InspObject* st = action.get("State")) {
        if (const auto* arr = resolve(*st).as_array()) {
            // A name sets the mode for the references after it until the next name. An unknown
            // name clears it, so OFF, 5 0 R, Foo, 6 0 R, ON, 7 0 R yields Off for 5 and On for 7,
            // and 6 is ignored.
            std::optional<LayerOp> mode;
            // The limit counts array elements, mode names included, so it also bounds the
            // operations produced.
            const std::size_t n = std::min(arr->size(), kMaxLayerOps);
            for (std::size_t i = 0; i < n; ++i) {
                // Elements are not resolved, because the reference itself is what identifies the
                // layer.
                const InspObject& e = (*arr)[i];
                if (const auto* nm = e.as_name()) {
                    mode = nm->bytes == "ON"       ? std::optional{LayerOp::On}
                           : nm->bytes == "OFF"    ? std::optional{LayerOp::Off}
                           : nm->bytes == "Toggle" ? std::optional{LayerOp::Toggle}
                                                   : std::nullopt;
                } else if (const ObjId* r = e.as_ref(); r && mode) {
                    out.ops.emplace_back(*mode, *r);
                }
            }
        }
    }
    // True holds unless the action carries a boolean that says otherwise.
    out.preserve_rb = true;
    if (const InspObject* rb = action.get("PreserveRB"))
        if (const bool* b = resolve(*rb).as_bool()) out.preserve_rb = *b;
    return out;
}

// ---- name trees ----

void Inspector::name_tree_raw(const InspDict& node, VisitedNodes& visited, unsigned depth,
                              std::unordered_map<std::string, const InspObject*>& out) const {
    // Nodes waiting, children in reverse so the first is taken first: Names before Kids, in
    // array order, as a recursive walk would read them.
    std::vector<std::pair<const InspDict*, unsigned>> stack{{&node, depth}};
    while (!stack.empty()) {
        const auto [n, d] = stack.back();
        stack.pop_back();
        // A node reached twice is read once, which ends cycles. The depth is tested first, so a
        // node refused for its depth is not marked as visited.
        if (d > kMaxNameTreeDepth || !visited.insert(n).second) continue;
        if (const InspObject* names = n->get("Names")) {
            if (const auto* arr = resolve(*names).as_array()) {
                // Keys and values alternate; the i + 1 test leaves out a last key that has no
                // value.
                for (std::size_t i = 0; i + 1 < arr->size(); i += 2) {
                    const InspObject& k = resolve((*arr)[i]);
                    const std::string* key = nullptr;
                    if (const auto* s = k.as_string()) key = &s->bytes;
                    else if (const auto* nm = k.as_name()) key = &nm->bytes;
                    // try_emplace keeps the first value for a repeated key, in reading order. The
                    // stored pointer is to the unresolved value, which dest follows when it is
                    // asked for.
                    if (key) out.try_emplace(*key, &(*arr)[i + 1]);
                }
            }
        }
        if (const InspObject* kids = n->get("Kids")) {
            if (const auto* arr = resolve(*kids).as_array()) {
                for (auto it = arr->rbegin(); it != arr->rend(); ++it)
                    if (const InspDict* child = dict(*it)) stack.emplace_back(child, d + 1);
            }
        }
    }
}

const InspObject* Inspector::name_tree_find(const InspDict& node, std::string_view wanted,
                                            VisitedNodes& visited,
                                            std::unordered_set<ObjId, ObjIdHash>& ids,
                                            unsigned depth) const {
    std::vector<std::pair<const InspDict*, unsigned>> stack{{&node, depth}};
    while (!stack.empty()) {
        const auto [n, d] = stack.back();
        stack.pop_back();
        if (d > kMaxNameTreeDepth || !visited.insert(n).second) continue;
        if (const InspObject* names = n->get("Names")) {
            // An array or key object whose id was met before is not examined again, even when
            // different nodes share it. Both sets belong to the caller, so a second search with
            // the same sets skips what the first one went through.
            const bool seen = names->as_ref() && !ids.insert(*names->as_ref()).second;
            const auto* arr = seen ? nullptr : resolve(*names).as_array();
            for (std::size_t i = 0; arr && i + 1 < arr->size(); i += 2) {
                const InspObject& raw_key = (*arr)[i];
                if (const ObjId* r = raw_key.as_ref(); r && !ids.insert(*r).second) continue;
                const InspObject& k = resolve(raw_key);
                // Here keys are compared as decoded text. A key that is not a string matches an
                // empty wanted text, in step with name_tree, which lists such entries under an
                // empty key.
                const bool match = k.as_string() ? text_string(k.as_string()->bytes) == wanted
                                                 : wanted.empty();
                if (match) return &(*arr)[i + 1];
            }
        }
        if (const InspObject* kids = n->get("Kids")) {
            if (const auto* arr = resolve(*kids).as_array()) {
                for (auto it = arr->rbegin(); it != arr->rend(); ++it)
                    if (const InspDict* child = dict(*it)) stack.emplace_back(child, d + 1);
            }
        }
    }
    return nullptr;
}

std::vector<NameTreeEntry> Inspector::name_tree(const InspDict& node, VisitedNodes& visited,
                                                unsigned depth, std::uint64_t& allowance) const {
    std::vector<NameTreeEntry> out;
    std::vector<std::pair<const InspDict*, unsigned>> stack{{&node, depth}};
    while (!stack.empty()) {
        const auto [n, d] = stack.back();
        stack.pop_back();
        if (d > kMaxNameTreeDepth || !visited.insert(n).second) continue;
        if (const InspObject* names = n->get("Names")) {
            if (const auto* arr = resolve(*names).as_array()) {
                for (std::size_t i = 0; i + 1 < arr->size(); i += 2) {
                    const InspObject& k = resolve((*arr)[i]);
                    const auto* s = k.as_string();
                    if (!s) {
                        // The entry is kept with an empty key and costs no allowance.
                        out.push_back({std::string(), &(*arr)[i + 1]});
                        continue;
                    }
                    const std::uint64_t raw = s->bytes.size();
                    // Charged as in budgeted_text. A key too long for what is left is skipped
                    // along with its value, without a charge, and the walk goes on because shorter
                    // keys may still fit.
                    if (allowance < raw) continue;
                    std::string t = text_string(s->bytes);
                    if (allowance < t.size()) {
                        allowance = take(allowance, raw);
                        continue;
                    }
                    allowance = take(allowance, std::max<std::uint64_t>(raw, t.size()));
                    out.push_back({std::move(t), &(*arr)[i + 1]});
                }
            }
        }
        if (const InspObject* kids = n->get("Kids")) {
            if (const auto* arr = resolve(*kids).as_array()) {
                // Reversed so that the stack hands out the first child first, which keeps the
                // resulting entries in the order of the tree.
                for (auto it = arr->rbegin(); it != arr->rend(); ++it)
                    if (const InspDict* child = dict(*it)) stack.emplace_back(child, d + 1);
            }
        }
    }
    return out;
}

}  // namespace quorvant_render::inspect
