// PDF syntax output (ISO 32000-1 §7.3). Everything is appended to the caller's buffer; the
// same value always gives the same bytes.

#include "quorvant_cos/writer.hpp"
#include "writer/bytes_out.hpp"
#include "writer/object_out.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace quorvant_cos::writer {

using object::Object;

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

using bytes_out::put;

template <class Int> void put_int(std::vector<std::uint8_t>& out, Int v) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion
    // always fits and its error code needs no check.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.insert(out.end(), buf, r.ptr);
}

void put_real(std::vector<std::uint8_t>& out, double d) {
    // PDF has no syntax for infinity or NaN, so both become 0, which keeps the output parseable.
    if (!std::isfinite(d)) {
        out.push_back('0');
        return;
    }
    // Whole values in this range lose their fraction: 3.0 is written as 3 and reads back as an
    // integer object.
    if (d == std::trunc(d) && std::fabs(d) <= 2147483647.0) {
        put_int(out, static_cast<std::int64_t>(d));
        return;
    }
    // Shortest text that reads back to the same double, never with an exponent: readers of
    // PDF numbers do not accept exponents (ISO 32000-1 §7.3.3).
    char buf[400];
    // Fixed notation can be long: the largest double has 309 digits, and tiny ones need over 320
    // zeros before their first digit. The buffer holds either.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    put(out, text);
    // A whole number too large for the branch above prints without a point. The added one keeps it
    // a real: 3e9 becomes "3000000000."
    if (text.find('.') == std::string_view::npos) out.push_back('.');
}

// Tab, line feed and carriage return count as text when choosing the string form, although the
// literal form still escapes them.
bool is_text(std::uint8_t b) {
    return (b >= 0x20 && b <= 0x7E) || b == 0x09 || b == 0x0A || b == 0x0D;
}

// Written as it is inside a literal string.
bool stands_for_itself(std::uint8_t b) {
    return b >= 0x20 && b <= 0x7E && b != '(' && b != ')' && b != '\\';
}

// Picks hex when the string asks for it or when more than a quarter of its bytes are not text.
// With 10 bytes, 3 such bytes give 12 > 10 and hex, while 2 give 8 and a literal. An empty string
// without the hex flag becomes "()".
void put_string(std::vector<std::uint8_t>& out, const object::PdfString& s) {
    std::size_t non_text = 0;
    for (char c : s.bytes)
        non_text += is_text(static_cast<std::uint8_t>(c)) ? 0 : 1;
    std::size_t len = s.bytes.empty() ? 1 : s.bytes.size();
    if (s.hex || 4 * non_text > len) {
        out.push_back('<');
        for (char c : s.bytes) {
            auto b = static_cast<std::uint8_t>(c);
            out.push_back(static_cast<std::uint8_t>(kHex[b >> 4]));
            out.push_back(static_cast<std::uint8_t>(kHex[b & 0xF]));
        }
        out.push_back('>');
        return;
    }
    out.push_back('(');
    const std::string_view bytes = s.bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A run of bytes that stand for themselves goes out in one append.
        std::size_t run = i;
        while (run < bytes.size() && stands_for_itself(static_cast<std::uint8_t>(bytes[run])))
            ++run;
        if (run > i) {
            put(out, bytes.substr(i, run - i));
            // i now stands on the byte that ended the run, which the switch escapes before the
            // loop steps past it. If the run reached the end there is no such byte, so the loop
            // must stop before indexing.
            i = run;
            if (i == bytes.size()) break;
        }
        auto b = static_cast<std::uint8_t>(bytes[i]);
        switch (b) {
        case 0x08:
            put(out, "\\b");
            break;
        case 0x09:
            put(out, "\\t");
            break;
        case 0x0A:
            put(out, "\\n");
            break;
        case 0x0C:
            put(out, "\\f");
            break;
        // A raw carriage return inside a literal string is read back as a line feed, so it has to
        // be escaped to survive.
        case 0x0D:
            put(out, "\\r");
            break;
        // Parentheses are escaped even when balanced, so no pairing has to be tracked.
        case '(':
        case ')':
        case '\\':
            out.push_back('\\');
            out.push_back(b);
            break;
        default:
            if (b < 0x20 || b > 0x7E) {
                // Always three octal digits, so that a digit following in the text is not taken
                // into the escape: byte 01 then '2' gives \0012. Byte E9 gives \351.
                out.push_back('\\');
                out.push_back(static_cast<std::uint8_t>('0' + (b >> 6)));
                out.push_back(static_cast<std::uint8_t>('0' + ((b >> 3) & 7)));
                out.push_back(static_cast<std::uint8_t>('0' + (b & 7)));
            } else {
                out.push_back(b);
            }
        }
    }
    out.push_back(')');
}

bool name_escaped(std::uint8_t b) {
    // Outside this range lie the space, control and non-ASCII bytes. Below, '#' is included
    // because it introduces the escapes themselves, and the others because they are delimiters
    // that would end the name.
    if (b < 0x21 || b > 0x7E) return true;
    switch (b) {
    case '#':
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

} // namespace

void write_name(std::string_view name, std::vector<std::uint8_t>& out) {
    out.push_back('/');
    // Almost every name needs no escape: its bytes go out in one append.
    std::size_t plain = 0;
    while (plain < name.size() && !name_escaped(static_cast<std::uint8_t>(name[plain])))
        ++plain;
    put(out, name.substr(0, plain));
    // Starts at the first byte that needs an escape: for "A B" the 'A' is already out, and this
    // loop adds "#20B". When nothing needs one, the remainder is empty.
    for (char c : name.substr(plain)) {
        auto b = static_cast<std::uint8_t>(c);
        if (name_escaped(b)) {
            out.push_back('#');
            out.push_back(static_cast<std::uint8_t>(kHex[b >> 4]));
            out.push_back(static_cast<std::uint8_t>(kHex[b & 0xF]));
        } else {
            out.push_back(b);
        }
    }
}

// Entries go out in the dictionary's own iteration order. No space is put between them, since the
// slash of the next key ends the previous value: <</Type /Page/Count 3>>.
void write_dict(const object::Dict& dict, std::vector<std::uint8_t>& out) {
    put(out, "<<");
    for (const auto& [key, value] : dict) {
        write_name(key, out);
        out.push_back(' ');
        serialize(value, out);
    }
    put(out, ">>");
}

namespace {

// Whether the value's text begins with a delimiter, so that no space need come before it.
bool opens_with_delimiter(const Object& value) {
    switch (value.kind()) {
    case Object::Kind::Name:
    case Object::Kind::String:
    case Object::Kind::Array:
    case Object::Kind::Dictionary:
        return true;
    default:
        return false;
    }
}

// Whether the value's text ends with a delimiter, so that no space need come after it.
bool closes_with_delimiter(const Object& value) {
    // Name is missing here although it opens with a delimiter: nothing marks its end, so /A
    // followed directly by 1 would read as the name /A1.
    switch (value.kind()) {
    case Object::Kind::String:
    case Object::Kind::Array:
    case Object::Kind::Dictionary:
        return true;
    default:
        return false;
    }
}

void serialize_tight_into(const Object& value, std::vector<std::uint8_t>& out, int depth);

void write_dict_tight_into(const object::Dict& dict, std::vector<std::uint8_t>& out, int depth) {
    put(out, "<<");
    for (const auto& [key, value] : dict) {
        write_name(key, out);
        // A key is a name, so only the value's first character decides: /Type/Page needs no space,
        // /Count 3 does.
        if (!opens_with_delimiter(value)) out.push_back(' ');
        serialize_tight_into(value, out, depth + 1);
    }
    put(out, ">>");
}

void serialize_tight_into(const Object& value, std::vector<std::uint8_t>& out, int depth) {
    // Past this depth the plain form (the same syntax with more spaces) keeps the recursion as
    // deep as serialize's own.
    constexpr int kMaxTightDepth = 64;
    // Streams leave here too, because serialize is what adds their /Length and data.
    if (depth > kMaxTightDepth || value.kind() == Object::Kind::Stream) {
        serialize(value, out);
        return;
    }
    if (const auto* d = value.as_dict()) {
        write_dict_tight_into(*d, out, depth);
        return;
    }
    if (const auto* a = value.as_array()) {
        out.push_back('[');
        const Object* previous = nullptr;
        for (const auto& item : *a) {
            // A space is needed only where two regular characters would meet: [1 2] keeps it,
            // while [/A/B], [1(a)] and [(a)1] do without.
            if (previous != nullptr && !closes_with_delimiter(*previous) &&
                !opens_with_delimiter(item))
                out.push_back(' ');
            serialize_tight_into(item, out, depth + 1);
            previous = &item;
        }
        out.push_back(']');
        return;
    }
    serialize(value, out);
}

} // namespace

void serialize_tight(const Object& value, std::vector<std::uint8_t>& out) {
    serialize_tight_into(value, out, 0);
}

void write_dict_tight(const object::Dict& dict, std::vector<std::uint8_t>& out) {
    write_dict_tight_into(dict, out, 0);
}

namespace {

// A stream's dictionary with the /Length of its data, and the keyword its data follows.
void put_stream_dict(const object::Stream& stream, std::vector<std::uint8_t>& out) {
    // Works on a copy, so the caller's stream keeps its own dictionary. The length is taken from
    // the data as held: an old /Length of 10 over 25 bytes goes out as 25.
    object::Dict dict = stream.dict;
    dict.set("Length", Object::integer(static_cast<std::int64_t>(stream.data.view().size())));
    write_dict(dict, out);
    put(out, "\nstream\n");
}

}  // namespace

// Containers recurse through here or write_dict, so nesting in the value becomes call depth.
void serialize(const Object& value, std::vector<std::uint8_t>& out) {
    switch (value.kind()) {
    case Object::Kind::Null:
        put(out, "null");
        return;
    case Object::Kind::Boolean:
        put(out, std::get<bool>(value.value) ? "true" : "false");
        return;
    case Object::Kind::Integer:
        put_int(out, std::get<std::int64_t>(value.value));
        return;
    case Object::Kind::Real:
        put_real(out, std::get<double>(value.value));
        return;
    case Object::Kind::String:
        put_string(out, std::get<object::PdfString>(value.value));
        return;
    case Object::Kind::Name:
        write_name(std::get<object::Name>(value.value).bytes, out);
        return;
    case Object::Kind::Array: {
        out.push_back('[');
        bool first = true;
        for (const auto& item : std::get<object::Array>(value.value)) {
            if (!first) out.push_back(' ');
            first = false;
            serialize(item, out);
        }
        out.push_back(']');
        return;
    }
    case Object::Kind::Dictionary:
        write_dict(std::get<object::Dict>(value.value), out);
        return;
    case Object::Kind::Stream: {
        const auto& stream = std::get<object::Stream>(value.value);
        auto data = stream.data.view();
        put_stream_dict(stream, out);
        out.insert(out.end(), data.begin(), data.end());
        // The line feed before endstream is not part of the data and is not counted in /Length.
        put(out, "\nendstream");
        return;
    }
    case Object::Kind::Reference: {
        auto r = std::get<ObjRef>(value.value);
        put_int(out, r.num);
        out.push_back(' ');
        put_int(out, r.generation);
        put(out, " R");
        return;
    }
    }
}

// The object starts at the first byte appended, so a caller building a cross-reference table must
// note the offset before calling.
void write_indirect(std::uint32_t num, std::uint16_t generation, const Object& value,
                    std::vector<std::uint8_t>& out) {
    put_int(out, num);
    out.push_back(' ');
    put_int(out, generation);
    put(out, " obj\n");
    serialize(value, out);
    put(out, "\nendobj\n");
}

// Stops right after the stream keyword's line feed. To complete the object the caller must append
// exactly the stream's data, then endstream and endobj as write_indirect does; this lets large
// data bypass the buffer.
void object_out::write_stream_head(std::uint32_t num, std::uint16_t generation,
                                   const object::Stream& stream, std::vector<std::uint8_t>& out) {
    put_int(out, num);
    out.push_back(' ');
    put_int(out, generation);
    put(out, " obj\n");
    put_stream_dict(stream, out);
}

} // namespace quorvant_cos::writer
