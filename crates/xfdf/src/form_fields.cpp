/*
 * Turns the nodes delivered by the form library's field walk into plain `Field` records that own
 * their strings, and converts PDF names to text and back. `read` works out the flags first,
 * because the kind depends on them, and then gathers values and options, following references one
 * step where an array or its elements are indirect. Strings and names both end up as text through
 * the same helper, and entries that are neither are left out without an error.
 */
#include "form_fields.hpp"

#include <unicode/utf8.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/field_walk.hpp"

namespace quorvant_xfdf::fields {

namespace {

using quorvant_cos::Object;

bool valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto n = static_cast<std::int32_t>(s.size());
    for (std::int32_t i = 0; i < n;) {
        UChar32 c = 0;
        // The macro moves `i` past the sequence it reads, which is why the loop header has no
        // increment, and sets `c` negative when the sequence is malformed.
        U8_NEXT(p, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

Kind kind_of(const std::optional<std::string>& type, std::uint32_t flags) {
    if (type == "Btn") {
        // Tested before the radio bit, so a button with both bits set is a push button. A button
        // with neither is a check box.
        if (flags & kPushButton) return Kind::PushButton;
        return (flags & kRadio) ? Kind::Radio : Kind::CheckBox;
    }
    if (type == "Ch") return (flags & kCombo) ? Kind::Combo : Kind::List;
    if (type == "Sig") return Kind::Signature;
    // A missing or unknown type lands here too and is treated as text.
    return Kind::Text;
}

// The value itself when direct, else the object it refers to (held in `hold`): resolving a
// direct value would copy it.
const Object& in_place(const quorvant_cos::document::Document& doc, const Object& value,
                       quorvant_cos::document::ObjectPtr& hold) {
    const auto r = value.as_ref();
    if (!r) return value;
    // The returned reference points into the object `hold` keeps alive, so the caller's `hold`
    // must outlive every use of it.
    hold = doc.get(r->num);
    return *hold;
}

// An empty string still gives a value; `nullopt` is kept for objects that are neither string nor
// name, and callers rely on that to try an array next.
std::optional<std::string> text_of(const Object& value) {
    if (const auto* s = value.as_string()) return s->to_text();
    if (const auto n = value.as_name()) return name_text(*n);
    return std::nullopt;
}

}  // namespace

std::string name_text(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    const bool utf8 = valid_utf8(bytes);
    for (const char c : bytes) {
        // Plain `char` may be signed; without the cast a byte such as 0xE9 could be negative and
        // index outside `kHex`.
        const auto u = static_cast<unsigned char>(c);
        // "#" is escaped even in valid UTF-8, or a name that really contains "#41" would come back
        // from `name_bytes` as "A". A lone byte 0xE9 is not UTF-8 and is written "#E9".
        if (c == '#' || (!utf8 && (u < 0x21 || u > 0x7E))) {
            out += '#';
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string name_bytes(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be present and valid, otherwise the "#" is copied as it stands: "#4"
        // stays "#4", while "#41" gives 4 * 16 + 1 = 65, the letter "A".
        if (text[i] == '#' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
            hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            // Steps over the digits, and the decoded byte is not looked at again: "#2341" becomes
            // "#41", not "A".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<Field> read(const quorvant_cos::document::Document& doc) {
    std::vector<Field> out;
    quorvant_forms::store::walk_fields(doc, [&](const quorvant_forms::store::FieldNode& node) {
        Field f;
        f.full_name = node.full_name;
        // A flag number that does not fit 32 unsigned bits counts as no flags at all, rather than
        // being cut down to some of its bits.
        f.flags = node.flags >= 0 && node.flags <= 0xFFFF'FFFF
                      ? static_cast<std::uint32_t>(node.flags)
                      : 0;
        f.kind = kind_of(node.type, f.flags);
        f.ref = node.ref;
        if (auto one = text_of(node.value)) {
            f.values.push_back(std::move(*one));
        } else if (const auto* list = node.value.as_array()) {
            for (const Object& item : *list) {
                quorvant_cos::document::ObjectPtr hold;
                if (auto t = text_of(in_place(doc, item, hold))) f.values.push_back(std::move(*t));
            }
        }
        if (const Object* opt = node.dict.get("Opt")) {
            quorvant_cos::document::ObjectPtr held;
            if (const auto* list = in_place(doc, *opt, held).as_array()) {
                for (const Object& item : *list) {
                    quorvant_cos::document::ObjectPtr entry_hold;
                    const Object& entry = in_place(doc, item, entry_hold);
                    if (auto t = text_of(entry)) {
                        // An entry given as a single text serves as both export value and display
                        // text.
                        f.options.emplace_back(*t, *t);
                    } else if (const auto* pair = entry.as_array(); pair && pair->size() >= 2) {
                        quorvant_cos::document::ObjectPtr eh, dh;
                        auto e = text_of(in_place(doc, (*pair)[0], eh));
                        auto d = text_of(in_place(doc, (*pair)[1], dh));
                        // Both halves must be text or the option is dropped, so positions in
                        // `options` need not match those in /Opt.
                        if (e && d) f.options.emplace_back(std::move(*e), std::move(*d));
                    }
                }
            }
        }
        out.push_back(std::move(f));
    });
    return out;
}

}  // namespace quorvant_xfdf::fields
