// The annotation step of inspection over the rasteriser's parser. Calls that can raise the
// parser's errors (longjmps) run in the small helpers at the top, whose frames hold only C data;
// everything else reads objects through accessors that resolve references without raising.

#include "raster/annots.hpp"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "quorvant_render/inspect_core.hpp"
#include "raster/mupdf.hpp"

namespace quorvant_render::raster {

namespace {

namespace ins = quorvant_render::inspect;

constexpr std::uint64_t kAnnotationLimit = std::uint64_t{64} << 20;
constexpr int kMaxDestDepth = 8;

// ---- raising calls, each caught in a frame of its own ----

pdf_obj* page_object(fz_context* ctx, pdf_document* doc, int index) {
    pdf_obj* volatile out = nullptr;
    fz_try(ctx) { out = pdf_lookup_page_obj(ctx, doc, index); }
    fz_catch(ctx) { out = nullptr; }
    return out;
}


// A string's text as UTF-8 (PDFDocEncoding or UTF-16 decoded); null on failure.
const char* string_text(fz_context* ctx, pdf_obj* obj) {
    const char* volatile out = nullptr;
    fz_try(ctx) { out = pdf_to_text_string(ctx, obj); }
    fz_catch(ctx) { out = nullptr; }
    return out;
}

// ---- reading values ----

// Named destinations, read once per inspection on first use, so that each name a link or
// outline item gives is one hash lookup instead of a walk of the tree (a long manual names
// tens of thousands of destinations).
struct NamedDests {
    // The catalog's Dests name tree: string keys by their bytes. Names before Kids, at most 32
    // levels, each node once; the first occurrence of a key in that order wins, as a search of
    // the tree would find it.
    std::unordered_map<std::string, pdf_obj*> tree;
    // The catalog's older Dests dictionary.
    std::unordered_map<std::string, pdf_obj*> dict;
};

struct Reader {
    fz_context* ctx;
    pdf_document* doc;
    // Object numbers of the page dictionaries to their indices.
    std::unordered_map<int, ins::PageIndex> pages;
    // Read on the first named destination met.
    mutable std::optional<NamedDests> named;

    pdf_obj* get(pdf_obj* dict, const char* key) const {
        return pdf_dict_gets(ctx, dict, key);  // resolves; null when missing or unreadable
    }
    std::optional<std::string> name(pdf_obj* o) const {
        if (!pdf_is_name(ctx, o)) return std::nullopt;
        return std::string(pdf_to_name(ctx, o));
    }
    std::optional<std::string> name(pdf_obj* dict, const char* key) const {
        return name(get(dict, key));
    }
    // A name or a string decoded, NUL and white space trimmed; empty counts as absent.
    std::optional<std::string> text(pdf_obj* o) const {
        std::string s;
        if (pdf_is_name(ctx, o)) {
            s = pdf_to_name(ctx, o);
        } else if (pdf_is_string(ctx, o)) {
            const char* t = string_text(ctx, o);
            if (!t) return std::nullopt;
            s = t;
        } else {
            return std::nullopt;
        }
        const auto blank = [](char c) {
            return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
                   c == '\v';
        };
        std::size_t b = 0, e = s.size();
        while (b < e && blank(s[b])) ++b;
        while (e > b && blank(s[e - 1])) --e;
        if (b == e) return std::nullopt;
        return s.substr(b, e - b);
    }
    std::optional<std::string> text(pdf_obj* dict, const char* key) const {
        return text(get(dict, key));
    }
    float number(pdf_obj* o) const {
        if (pdf_is_int(ctx, o)) return static_cast<float>(pdf_to_int64(ctx, o));
        if (pdf_is_real(ctx, o)) return pdf_to_real(ctx, o);
        return 0;
    }
    std::optional<float> number_opt(pdf_obj* o) const {
        if (pdf_is_int(ctx, o)) return static_cast<float>(pdf_to_int64(ctx, o));
        if (pdf_is_real(ctx, o)) return pdf_to_real(ctx, o);
        return std::nullopt;
    }
    std::vector<float> numbers(pdf_obj* arr) const {
        std::vector<float> out;
        if (!pdf_is_array(ctx, arr)) return out;
        const int n = pdf_array_len(ctx, arr);
        out.reserve(static_cast<std::size_t>(std::max(n, 0)));
        for (int i = 0; i < n; ++i) out.push_back(number(pdf_array_get(ctx, arr, i)));
        return out;
    }
    std::optional<std::uint32_t> ref_id(pdf_obj* o) const {
        if (!pdf_is_indirect(ctx, o)) return std::nullopt;
        return static_cast<std::uint32_t>(pdf_to_num(ctx, o));
    }
};

float fmin_nan(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
float fmax_nan(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

ins::Rect rect4(const Reader& r, pdf_obj* o) {
    if (!pdf_is_array(r.ctx, o) || pdf_array_len(r.ctx, o) != 4) return {};
    const auto v = r.numbers(o);
    return {fmin_nan(v[0], v[2]), fmin_nan(v[1], v[3]), fmax_nan(v[0], v[2]), fmax_nan(v[1], v[3])};
}

std::optional<ins::PageIndex> page_of(const Reader& r, pdf_obj* o) {
    if (pdf_is_indirect(r.ctx, o)) {
        const auto it = r.pages.find(pdf_to_num(r.ctx, o));
        if (it == r.pages.end()) return std::nullopt;
        return it->second;
    }
    if (pdf_is_int(r.ctx, o)) {
        const std::int64_t v = pdf_to_int64(r.ctx, o);
        if (v < 0) return std::nullopt;
        return static_cast<ins::PageIndex>(v);
    }
    return std::nullopt;
}

void collect_name_tree(fz_context* ctx, pdf_obj* node, int depth,
                       std::unordered_set<pdf_obj*>& seen,
                       std::unordered_map<std::string, pdf_obj*>& out) {
    if (depth > 32 || !pdf_is_dict(ctx, node) || !seen.insert(node).second) return;
    pdf_obj* names = pdf_dict_gets(ctx, node, "Names");
    if (pdf_is_array(ctx, names)) {
        const int n = pdf_array_len(ctx, names);
        for (int i = 0; i + 1 < n; i += 2) {
            pdf_obj* k = pdf_array_get(ctx, names, i);
            if (!pdf_is_string(ctx, k)) continue;
            std::string bytes(pdf_to_str_buf(ctx, k), pdf_to_str_len(ctx, k));
            out.try_emplace(std::move(bytes), pdf_array_get(ctx, names, i + 1));
        }
    }
    pdf_obj* kids = pdf_dict_gets(ctx, node, "Kids");
    if (pdf_is_array(ctx, kids)) {
        const int n = pdf_array_len(ctx, kids);
        for (int i = 0; i < n; ++i)
            collect_name_tree(ctx, pdf_array_get(ctx, kids, i), depth + 1, seen, out);
    }
}

NamedDests read_named_dests(fz_context* ctx, pdf_document* doc) {
    NamedDests out;
    pdf_obj* root = pdf_dict_gets(ctx, pdf_trailer(ctx, doc), "Root");
    std::unordered_set<pdf_obj*> seen;
    collect_name_tree(ctx, pdf_dict_gets(ctx, pdf_dict_gets(ctx, root, "Names"), "Dests"), 0,
                      seen, out.tree);
    pdf_obj* dests = pdf_dict_gets(ctx, root, "Dests");
    if (pdf_is_dict(ctx, dests)) {
        const int n = pdf_dict_len(ctx, dests);
        for (int i = 0; i < n; ++i) {
            pdf_obj* key = pdf_dict_get_key(ctx, dests, i);
            if (!pdf_is_name(ctx, key)) continue;
            out.dict.try_emplace(pdf_to_name(ctx, key), pdf_dict_get_val(ctx, dests, i));
        }
    }
    return out;
}

// A named destination: the catalog's Dests name tree, then its Dests dictionary.
pdf_obj* named_dest(const Reader& r, pdf_obj* needle) {
    if (!r.named) r.named = read_named_dests(r.ctx, r.doc);
    std::string key;
    if (pdf_is_name(r.ctx, needle)) key = pdf_to_name(r.ctx, needle);
    else key.assign(pdf_to_str_buf(r.ctx, needle), pdf_to_str_len(r.ctx, needle));
    if (auto hit = r.named->tree.find(key); hit != r.named->tree.end()) return hit->second;
    // A dictionary key is a name, which holds no NUL.
    if (key.find('\0') != std::string::npos) return nullptr;
    auto hit = r.named->dict.find(key);
    return hit == r.named->dict.end() ? nullptr : hit->second;
}

// A link's destination whose page is not a page of this file (an extract that kept the
// destination but not its page: the page entry is null or names another object) still makes a
// listed link, pointing past the last page, so that hovering it reads "?" rather than nothing.
constexpr ins::PageIndex kPageOutsideFile = std::numeric_limits<ins::PageIndex>::max();

bool outside_file(const Reader& r, pdf_obj* page) {
    return pdf_is_null(r.ctx, page) || pdf_is_indirect(r.ctx, page);
}

std::optional<ins::LinkTarget::GoTo> dest(const Reader& r, pdf_obj* o, int depth) {
    if (depth > kMaxDestDepth || !o) return std::nullopt;
    pdf_obj* v = pdf_resolve_indirect(r.ctx, o);
    if (!v) v = o;
    if (pdf_is_name(r.ctx, v) || pdf_is_string(r.ctx, v)) {
        pdf_obj* found = named_dest(r, v);
        if (!found) return std::nullopt;
        return dest(r, found, depth + 1);
    }
    if (pdf_is_array(r.ctx, v)) {
        const int n = pdf_array_len(r.ctx, v);
        if (n == 0) return std::nullopt;
        pdf_obj* first = pdf_array_get(r.ctx, v, 0);
        auto page = page_of(r, first);
        if (!page && outside_file(r, first)) page = kPageOutsideFile;
        if (!page) return std::nullopt;
        std::optional<std::string> kind;
        if (n > 1) kind = r.name(pdf_array_get(r.ctx, v, 1));
        std::vector<std::optional<float>> ops;
        for (int i = 2; i < n && i < 6; ++i) ops.push_back(r.number_opt(pdf_array_get(r.ctx, v, i)));
        std::optional<std::string_view> kind_view;
        if (kind) kind_view = *kind;
        return ins::LinkTarget::GoTo{*page, ins::DestView::from_operands(kind_view, ops)};
    }
    if (pdf_is_dict(r.ctx, v)) {
        pdf_obj* d = pdf_dict_gets(r.ctx, v, "D");
        if (!d) return std::nullopt;
        return dest(r, d, depth + 1);
    }
    return std::nullopt;
}

// The budgeted conversion of raw string bytes.
std::optional<std::string> spend(const Reader& r, pdf_obj* str, std::uint64_t& allowance) {
    const std::uint64_t n = static_cast<std::uint64_t>(pdf_to_str_len(r.ctx, str));
    if (allowance < n) return std::nullopt;
    const char* raw = pdf_to_str_buf(r.ctx, str);
    std::string text;
    // Decoded as UTF-8 with invalid sequences replaced.
    std::string_view bytes(raw ? raw : "", static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= bytes.size();
        for (std::size_t k = 1; ok && k < len; ++k)
            ok = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (ok) {
            text.append(bytes.substr(i, len));
            i += len;
        } else {
            text.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    const std::uint64_t m = text.size();
    if (allowance < m) {
        allowance -= std::min(allowance, n);
        return std::nullopt;
    }
    allowance -= std::min(allowance, std::max(n, m));
    return text;
}

std::optional<std::string> action_file(const Reader& r, pdf_obj* action) {
    if (r.name(action, "FS") == "URL") return std::nullopt;
    pdf_obj* f = r.get(action, "F");
    const auto str_text = [&](pdf_obj* s) -> std::optional<std::string> {
        if (!pdf_is_string(r.ctx, s) || pdf_to_str_len(r.ctx, s) > 4096) return std::nullopt;
        const char* t = string_text(r.ctx, s);
        if (!t || !*t || std::string_view(t).size() > 4096) return std::nullopt;
        return std::string(t);
    };
    if (pdf_is_string(r.ctx, f)) return str_text(f);
    if (pdf_is_dict(r.ctx, f)) {
        if (r.name(f, "FS") == "URL") return std::nullopt;
        pdf_obj* uf = r.get(f, "UF");
        if (pdf_is_string(r.ctx, uf) && pdf_to_str_len(r.ctx, uf) <= 4096) return str_text(uf);
        return str_text(r.get(f, "F"));
    }
    return std::nullopt;
}

std::optional<bool> new_window(const Reader& r, pdf_obj* action) {
    pdf_obj* v = r.get(action, "NewWindow");
    if (!pdf_is_bool(r.ctx, v)) return std::nullopt;
    return pdf_to_bool(r.ctx, v) != 0;
}

std::optional<ins::LinkTarget> link_target(const Reader& r, pdf_obj* annot, std::uint64_t& allowance) {
    using T = ins::LinkTarget;
    if (pdf_obj* d = pdf_dict_gets(r.ctx, annot, "Dest")) {
        auto g = dest(r, d, 0);
        if (!g) return std::nullopt;
        return T{std::move(*g)};
    }
    pdf_obj* a = r.get(annot, "A");
    if (!pdf_is_dict(r.ctx, a)) return std::nullopt;
    const auto s = r.name(a, "S");
    if (!s) return std::nullopt;
    if (*s == "URI") {
        pdf_obj* u = r.get(a, "URI");
        if (!pdf_is_string(r.ctx, u)) return std::nullopt;
        if (auto text = spend(r, u, allowance)) return T{T::Uri{std::move(*text)}};
        return T{T::OtherAction{"URI"}};
    }
    if (*s == "GoTo") {
        auto g = dest(r, pdf_dict_gets(r.ctx, a, "D"), 0);
        if (!g) return std::nullopt;
        return T{std::move(*g)};
    }
    if (*s == "GoToR") {
        auto file = action_file(r, a);
        if (!file) return T{T::OtherAction{"GoToR"}};
        ins::RemoteDestination rd;
        pdf_obj* d = r.get(a, "D");
        if (pdf_is_array(r.ctx, d) && pdf_array_len(r.ctx, d) > 0 &&
            pdf_is_int(r.ctx, pdf_array_get(r.ctx, d, 0)) &&
            pdf_to_int64(r.ctx, pdf_array_get(r.ctx, d, 0)) >= 0) {
            std::optional<std::string> kind;
            if (pdf_array_len(r.ctx, d) > 1) kind = r.name(pdf_array_get(r.ctx, d, 1));
            std::vector<std::optional<float>> ops;
            for (int i = 2; i < 6; ++i) ops.push_back(r.number_opt(pdf_array_get(r.ctx, d, i)));
            std::optional<std::string_view> kv;
            if (kind) kv = *kind;
            rd.value = ins::RemoteDestination::Page{
                ins::DestView::from_operands(kv, ops),
                static_cast<std::uint64_t>(pdf_to_int64(r.ctx, pdf_array_get(r.ctx, d, 0)))};
        } else if (auto n = r.text(d); n && n->size() <= 1024) {
            rd.value = ins::RemoteDestination::Named{*n};
        } else if (d) {
            return T{T::OtherAction{"GoToR"}};
        }
        return T{T::Remote{std::move(*file), std::move(rd), false, new_window(r, a)}};
    }
    if (*s == "Launch") {
        if (r.get(a, "Win")) return T{T::OtherAction{"Launch"}};
        auto path = action_file(r, a);
        if (!path) return T{T::OtherAction{"Launch"}};
        if (path->find('/') == std::string::npos) std::replace(path->begin(), path->end(), '\\', '/');
        const auto slash = path->rfind('/');
        std::string file = slash == std::string::npos ? *path : path->substr(slash + 1);
        for (char& c : file) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (file.size() <= 4 || !file.ends_with(".pdf")) return T{T::OtherAction{"Launch"}};
        return T{T::Remote{std::move(*path), {}, true, new_window(r, a)}};
    }
    if (*s == "SetOCGState") {
        T::SetLayers layers;
        pdf_obj* state = r.get(a, "State");
        if (pdf_is_array(r.ctx, state)) {
            std::optional<ins::LayerOp> mode;
            const int n = std::min(pdf_array_len(r.ctx, state), 1024);
            for (int i = 0; i < n; ++i) {
                pdf_obj* e = pdf_array_get(r.ctx, state, i);
                if (pdf_is_indirect(r.ctx, e)) {
                    if (mode)
                        layers.ops.push_back({*mode, ins::ObjId{static_cast<std::uint32_t>(pdf_to_num(r.ctx, e)),
                                                                static_cast<std::uint16_t>(pdf_to_gen(r.ctx, e))}});
                } else if (auto nm = r.name(e)) {
                    mode = *nm == "ON"       ? std::optional{ins::LayerOp::On}
                           : *nm == "OFF"    ? std::optional{ins::LayerOp::Off}
                           : *nm == "Toggle" ? std::optional{ins::LayerOp::Toggle}
                                             : std::nullopt;
                }
            }
        }
        pdf_obj* rb = r.get(a, "PreserveRB");
        layers.preserve_rb = pdf_is_bool(r.ctx, rb) ? pdf_to_bool(r.ctx, rb) != 0 : true;
        return T{std::move(layers)};
    }
    return T{T::OtherAction{*s}};
}

bool fill_sign_mark(const Reader& r, pdf_obj* a, std::string_view subtype) {
    pdf_obj* flag = r.get(a, "QVFillSign");
    if (pdf_is_bool(r.ctx, flag) && pdf_to_bool(r.ctx, flag)) return true;
    if (subtype == "Ink") return r.text(a, "Subj") == "Signature";
    if (subtype == "Stamp") {
        const auto n = r.name(a, "Name");
        if (!n) return false;
        if (*n == "QVDot" || *n == "QVLine" || *n == "QVCheck" || *n == "QVCross" ||
            *n == "QVTypedSignature")
            return true;
        if (*n == "QVCustomInitials" || *n == "QVCustomSignature") {
            pdf_obj* pic = r.get(a, "QVPictureImage");
            return pdf_is_bool(r.ctx, pic) && pdf_to_bool(r.ctx, pic);
        }
        return false;
    }
    if (subtype == "FreeText") return r.name(a, "IT") == "FreeTextTypeWriter";
    return false;
}

std::optional<ins::Rgb> colour(const Reader& r, pdf_obj* a, std::string_view subtype) {
    std::optional<ins::Rgb> c;
    pdf_obj* arr = r.get(a, "C");
    if (pdf_is_array(r.ctx, arr) && pdf_array_len(r.ctx, arr) == 3) {
        const auto v = r.numbers(arr);
        c = ins::Rgb{v[0], v[1], v[2]};
    }
    if (subtype != "FreeText") return c;
    const auto da = r.text(a, "DA");
    if (!da) return c;
    std::vector<std::string_view> tokens;
    std::string_view s = *da;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        const std::size_t b = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (b < i) tokens.push_back(s.substr(b, i - b));
    }
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k] != "rg") continue;
        if (k < 3) return c;
        ins::Rgb out{};
        for (std::size_t j = 0; j < 3; ++j) {
            const std::string t(tokens[k - 3 + j]);
            float v = 0;
            const char* first = t.data();
            auto res = std::from_chars(first, first + t.size(), v);
            out[j] = res.ec == std::errc{} ? v : 0;
        }
        return out;
    }
    return c;
}

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

struct Entry {
    ins::PageIndex page;
    std::uint64_t index;
    pdf_obj* obj;
};

void walk(Reader& r, ins::DocInfo& info, std::uint64_t& allowance) {
    std::unordered_set<std::uint32_t> arrays;
    std::unordered_map<std::uint32_t, ins::AnnotKey> ids;
    std::vector<Entry> work;
    const int pages = static_cast<int>(info.pages.size());
    std::vector<pdf_obj*> page_objects;
    for (int p = 0; p < pages; ++p) {
        pdf_obj* page = page_object(r.ctx, r.doc, p);
        page_objects.push_back(page);
        if (page) r.pages.emplace(pdf_obj_parent_num(r.ctx, page), static_cast<ins::PageIndex>(p));
    }
    for (int p = 0; p < pages; ++p) {
        pdf_obj* page = page_objects[static_cast<std::size_t>(p)];
        if (!pdf_is_dict(r.ctx, page)) continue;
        pdf_obj* raw = pdf_dict_gets(r.ctx, page, "Annots");
        if (const auto id = r.ref_id(raw); id && !arrays.insert(*id).second) continue;
        pdf_obj* annots = pdf_resolve_indirect(r.ctx, raw);
        if (!pdf_is_array(r.ctx, annots)) continue;
        const int n = pdf_array_len(r.ctx, annots);
        for (int i = 0; i < n; ++i) {
            pdf_obj* e = pdf_array_get(r.ctx, annots, i);
            const ins::AnnotKey key{static_cast<ins::PageIndex>(p), static_cast<std::uint64_t>(i)};
            if (const auto id = r.ref_id(e)) {
                if (!ids.emplace(*id, key).second) continue;
            }
            work.push_back({key.first, key.second, e});
        }
    }
    std::uint64_t estimate = 0;
    bool exhausted = false;
    for (const Entry& w : work) {
        pdf_obj* a = pdf_resolve_indirect(r.ctx, w.obj);
        if (!pdf_is_dict(r.ctx, a)) continue;
        const auto subtype = r.name(a, "Subtype");
        if (!subtype) continue;
        const std::string_view s = *subtype;
        if (s == "3D" || s == "Popup" || s == "Movie" || s == "Widget" || s == "Screen" ||
            s == "TrapNet" || s == "RichMedia" || s == "Watermark" || s == "PrinterMark")
            continue;
        if (s == "Link") {
            pdf_obj* rect = pdf_dict_gets(r.ctx, a, "Rect");
            if (!rect) continue;
            auto target = link_target(r, a, allowance);
            if (!target) continue;
            if (const auto* o = std::get_if<ins::LinkTarget::OtherAction>(&target->value);
                o && o->action == "JavaScript")
                info.has_javascript = true;
            info.links.push_back({w.page, w.index, rect4(r, rect), std::move(*target)});
            continue;
        }
        if (s == "FileAttachment") {
            if (pdf_obj* fs_raw = pdf_dict_gets(r.ctx, a, "FS")) {
                ins::Attachment att;
                att.source.value = ins::AttachmentSource::Annotation{w.page, w.index};
                pdf_obj* fs = pdf_resolve_indirect(r.ctx, fs_raw);
                const auto budgeted = [&](pdf_obj* o) -> std::optional<std::string> {
                    if (!pdf_is_string(r.ctx, o)) return r.text(o);
                    return spend(r, o, allowance);
                };
                std::optional<std::string> name;
                if (pdf_is_dict(r.ctx, fs)) {
                    pdf_obj* ef = r.get(fs, "EF");
                    pdf_obj* file = r.get(ef, "F");
                    if (!file) file = r.get(ef, "UF");
                    if (pdf_is_stream(r.ctx, file)) {
                        pdf_obj* params = r.get(file, "Params");
                        pdf_obj* size = pdf_dict_gets(r.ctx, params, "Size");
                        if (pdf_is_int(r.ctx, size) && !pdf_is_indirect(r.ctx, size))
                            att.size = static_cast<std::uint64_t>(pdf_to_int64(r.ctx, size));
                        else
                            att.size = static_cast<std::uint64_t>(std::max<std::int64_t>(
                                static_cast<std::int64_t>(pdf_dict_get_int(r.ctx, file, PDF_NAME(Length))), 0));
                    }
                    name = budgeted(r.get(fs, "UF"));
                    if (!name) name = budgeted(r.get(fs, "F"));
                    att.description = budgeted(r.get(fs, "Desc"));
                }
                if (!name) name = budgeted(r.get(a, "Contents"));
                att.name = name.value_or("attachment");
                info.attachments.push_back(std::move(att));
            }
        }
        if (exhausted) continue;
        ins::Annotation an;
        an.page = w.page;
        an.index = w.index;
        an.subtype = *subtype;
        an.rect = rect4(r, r.get(a, "Rect"));
        an.color = colour(r, a, s);
        {
            const auto q = r.numbers(r.get(a, "QuadPoints"));
            for (std::size_t i = 0; i + 8 <= q.size(); i += 8) {
                std::array<float, 8> g{};
                std::copy(q.begin() + static_cast<std::ptrdiff_t>(i),
                          q.begin() + static_cast<std::ptrdiff_t>(i + 8), g.begin());
                an.quad_points.push_back(g);
            }
        }
        pdf_obj* irt_raw = pdf_dict_gets(r.ctx, a, "IRT");
        if (pdf_obj* irt = pdf_resolve_indirect(r.ctx, irt_raw); pdf_is_dict(r.ctx, irt))
            an.reply_to_name = r.text(irt, "NM");
        if (const auto id = r.ref_id(irt_raw)) {
            if (auto it = ids.find(*id); it != ids.end()) an.in_reply_to = it->second;
        }
        an.fill_sign = fill_sign_mark(r, a, s);
        if (s == "PolyLine" || s == "Polygon" || s == "Line") {
            const auto v = r.numbers(r.get(a, s == "Line" ? "L" : "Vertices"));
            for (std::size_t i = 0; i + 2 <= v.size(); i += 2) an.vertices.push_back({v[i], v[i + 1]});
            if (s == "Line" && an.vertices.size() != 2) an.vertices.clear();
        }
        an.author = r.text(a, "T");
        if (auto c = r.text(a, "Contents")) {
            std::string out;
            out.reserve(c->size());
            for (std::size_t i = 0; i < c->size(); ++i) {
                if ((*c)[i] == '\r') {
                    out.push_back('\n');
                    if (i + 1 < c->size() && (*c)[i + 1] == '\n') ++i;
                } else {
                    out.push_back((*c)[i]);
                }
            }
            an.contents = std::move(out);
        }
        if (auto m = r.text(a, "M")) an.modified = inspect::core::pretty_date(*m);
        an.name = r.text(a, "NM");
        an.group_reply = r.name(a, "RT") == "Group";
        an.state = r.text(a, "State");
        pdf_obj* f = r.get(a, "F");
        if (pdf_is_int(r.ctx, f)) an.locked = (pdf_to_int64(r.ctx, f) & 128) != 0;
        an.intent = r.name(a, "IT");
        {
            std::int64_t flags = 0;
            bool have = false;
            if (pdf_is_int(r.ctx, f)) {
                flags = pdf_to_int64(r.ctx, f);
                have = true;
            } else if (pdf_is_real(r.ctx, f)) {
                const double d = static_cast<double>(pdf_to_real(r.ctx, f));
                flags = std::isnan(d) ? 0 : d >= 9.2e18 ? std::numeric_limits<std::int64_t>::max()
                                        : d <= -9.2e18 ? std::numeric_limits<std::int64_t>::min()
                                                      : static_cast<std::int64_t>(d);
                have = true;
            }
            an.no_rotate = have && flags >= 0 && flags <= 4294967295LL && (flags & 16) != 0;
        }
        std::uint64_t size = 320;
        for (const auto* t : {&an.author, &an.contents, &an.modified, &an.name, &an.reply_to_name,
                              &an.state, &an.intent})
            if (*t) size = sat_add(size, (*t)->size());
        size = sat_add(size, an.subtype.size());
        size = sat_add(size, 32 * an.quad_points.size());
        size = sat_add(size, 8 * an.vertices.size());
        estimate = sat_add(estimate, size);
        if (estimate > kAnnotationLimit) {
            exhausted = true;
            continue;
        }
        info.annotations.push_back(std::move(an));
    }
}

// IEEE 754 total order key of a float.
std::int32_t total_key(float v) {
    const auto bits = std::bit_cast<std::int32_t>(v);
    return bits < 0 ? static_cast<std::int32_t>(bits ^ 0x7FFFFFFF) : bits;
}

}  // namespace

void read_annotations(Parsed& parsed, inspect::DocInfo& info, std::uint64_t& allowance) {
    {
        DocumentTurn turn(parsed);
        fz_context* ctx = turn.new_context();
        if (!ctx) return;
        pdf_document* doc = pdf_specifics(ctx, turn.document());
        if (doc) {
            Reader reader{ctx, doc, {}, {}};
            walk(reader, info, allowance);
        }
        fz_drop_context(ctx);
    }
    std::stable_sort(info.annotations.begin(), info.annotations.end(),
                     [](const ins::Annotation& a, const ins::Annotation& b) {
                         if (a.page != b.page) return a.page < b.page;
                         return total_key(a.rect.y1) > total_key(b.rect.y1);
                     });
    // Sorting moved the annotations: the reply keys still name (page, index), which stay.
    ins::link_replies(info.annotations);
}

}  // namespace quorvant_render::raster
