/*
 * Runs qpdf on a PDF, parses the JSON it prints and collects the form scripts found there.
 * JsonReader turns the output into a tree of Json nodes, read_form_scripts indexes the tree's
 * objects by reference text, and lambdas over that index follow references, join field names and
 * decode script text. The index holds raw pointers into the tree, so the tree has to outlive every
 * lookup, while the result holds only copied strings. An unexpected exit code or output of another
 * shape gives nullopt; entries missing inside a parsed file just leave parts of the result empty.
 */
#include "af/qpdf_scripts.hpp"

#include "quorvant_core/utf8.hpp"
#include "quorvant_testkit/tool.hpp"

#include <cstdint>
#include <string_view>
#include <utility>

namespace af_test {

namespace {

// One struct serves for all kinds of node: kind says which of the other fields carries meaning,
// and the rest keep their defaults. Numbers stay as their source text, so nothing is lost by
// converting them.
struct Json {
    enum class Kind { Null, Bool, Num, Str, Arr, Obj };
    Kind kind = Kind::Null;
    bool flag = false;
    std::string text; // Num and Str
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // Returns the first member with this key. A node that is no object has no members and so
    // answers nullptr, which lets callers ask without checking the kind first. The pointer leads
    // into this node and dies with it.
    const Json* get(std::string_view key) const {
        for (const auto& [k, v] : members)
            if (k == key) return &v;
        return nullptr;
    }
};

// Recursive descent over a view, so the text must outlive the reader. p_ is the one cursor, and
// nothing rewinds it after a failed read, so a nullopt from any level ends the whole parse.
class JsonReader {
  public:
    explicit JsonReader(std::string_view s) : s_(s) {}

    // Reads one value and leaves whatever follows it unread, so text after the root value is not
    // an error.
    std::optional<Json> value() {
        skip();
        if (p_ >= s_.size()) return std::nullopt;
        Json j;
        const char c = s_[p_];
        if (c == '{') {
            j.kind = Json::Kind::Obj;
            ++p_;
            skip();
            // The empty object has to be caught here, because the loop below demands a key first.
            if (peek('}')) return j;
            for (;;) {
                skip();
                auto k = string();
                if (!k) return std::nullopt;
                skip();
                if (!peek(':')) return std::nullopt;
                auto v = value();
                if (!v) return std::nullopt;
                j.members.emplace_back(std::move(*k), std::move(*v));
                skip();
                // After a comma the loop insists on another key, so {"a":1,} fails in string().
                if (peek(',')) continue;
                if (peek('}')) return j;
                return std::nullopt;
            }
        }
        if (c == '[') {
            j.kind = Json::Kind::Arr;
            ++p_;
            skip();
            if (peek(']')) return j;
            for (;;) {
                auto v = value();
                if (!v) return std::nullopt;
                j.items.push_back(std::move(*v));
                skip();
                if (peek(',')) continue;
                if (peek(']')) return j;
                return std::nullopt;
            }
        }
        if (c == '"') {
            auto t = string();
            if (!t) return std::nullopt;
            j.kind = Json::Kind::Str;
            j.text = std::move(*t);
            return j;
        }
        if (s_.substr(p_).starts_with("true")) {
            p_ += 4;
            j.kind = Json::Kind::Bool;
            j.flag = true;
            return j;
        }
        if (s_.substr(p_).starts_with("false")) {
            p_ += 5;
            j.kind = Json::Kind::Bool;
            return j;
        }
        if (s_.substr(p_).starts_with("null")) {
            p_ += 4;
            return j;
        }
        // What is left can only be a number: the longest run of these characters becomes the text,
        // unconverted. An empty run means that the character starts no value, which is also how
        // [1,] fails at its bracket.
        const std::size_t start = p_;
        while (p_ < s_.size() &&
               std::string_view("+-.0123456789eE").find(s_[p_]) != std::string_view::npos)
            ++p_;
        if (p_ == start) return std::nullopt;
        j.kind = Json::Kind::Num;
        j.text = std::string(s_.substr(start, p_ - start));
        return j;
    }

  private:
    void skip() {
        while (p_ < s_.size() &&
               (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t'))
            ++p_;
    }
    // Consumes the character when it matches. On a mismatch the cursor stays put, so callers can
    // try a comma and then a bracket.
    bool peek(char c) {
        if (p_ < s_.size() && s_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    // Shifts in one digit at a time: 00e9 goes 0, 0, 0xE, 0xE9. The length is checked up front, so
    // the loop cannot run off the end.
    std::optional<unsigned> hex4() {
        if (p_ + 4 > s_.size()) return std::nullopt;
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[p_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return v;
    }
    // Reads keys as well as values, resolving escapes on the way. Other bytes are copied
    // unchanged, so UTF-8 passes through. Input that ends before the closing quote gives nullopt.
    std::optional<std::string> string() {
        if (!peek('"')) return std::nullopt;
        std::string out;
        while (p_ < s_.size()) {
            const char c = s_[p_++];
            if (c == '"') return out;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (p_ >= s_.size()) return std::nullopt;
            const char e = s_[p_++];
            switch (e) {
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                auto v = hex4();
                if (!v) return std::nullopt;
                char32_t cp = *v;
                if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(p_).starts_with("\\u")) {
                    p_ += 2;
                    auto low = hex4();
                    if (!low) return std::nullopt;
                    cp = 0x10000 + (cp - 0xD800) * 0x400 + (*low - 0xDC00);
                }
                quorvant_core::utf8::append(out, cp);
                break;
            }
            default:
                out.push_back(e);
                break;
            }
        }
        return std::nullopt;
    }

    std::string_view s_;
    std::size_t p_ = 0;
};

// Gathers six bits a character and emits a byte once eight are there. For QQ== the two Q (16 each)
// make acc 1040 with 12 bits; 1040 >> 4 is 65, the letter A, and the four spare bits are dropped.
std::string base64(std::string_view in) {
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char c : in) {
        int v = -1;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        // Padding and line breaks have no value and are passed over, so the end needs no special
        // handling.
        if (v < 0) continue;
        // acc is not cleared between bytes: old bits move out at the top, and the mask below picks
        // the eight that are due.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

// PDF string bytes as UTF-8: UTF-16BE with its mark, UTF-8 as it is, else one byte a character.
std::string pdf_text(std::string_view bytes) {
    std::string out;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        // Starts behind the two mark bytes. A unit needs both of its bytes, so an odd last one is
        // dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            char32_t u = static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                               static_cast<unsigned char>(bytes[i + 1]));
            // The low half is read only if two more bytes exist. A high surrogate at the very end
            // stays alone and becomes U+FFFD below.
            if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
                const char32_t low =
                    static_cast<char32_t>(static_cast<unsigned char>(bytes[i + 2]) << 8 |
                                          static_cast<unsigned char>(bytes[i + 3]));
                u = 0x10000 + (u - 0xD800) * 0x400 + (low - 0xDC00);
                i += 2;
            }
            quorvant_core::utf8::append(out, u >= 0xD800 && u <= 0xDFFF ? U'\uFFFD' : u);
        }
        return out;
    }
    // Has to come before the fallback, which would turn the two UTF-8 bytes of one accented letter
    // into two characters.
    if (quorvant_core::utf8::is_valid(bytes)) return std::string(bytes);
    for (const char c : bytes)
        quorvant_core::utf8::append(out, static_cast<unsigned char>(c));
    return out;
}

// A qpdf JSON string value: "u:" text, "b:" hexadecimal bytes.
std::optional<std::string> text_of(const Json* j) {
    // Null is accepted, so the result of get can be passed straight in. Names and references are
    // JSON strings too, but they carry neither prefix and end in the nullopt at the bottom.
    if (!j || j->kind != Json::Kind::Str) return std::nullopt;
    const std::string_view t = j->text;
    if (t.starts_with("u:")) return std::string(t.substr(2));
    if (t.starts_with("b:")) {
        std::string bytes;
        // Two digits make a byte: b:4142 gives 0x41 and 0x42, the text AB.
        for (std::size_t i = 2; i + 1 < t.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(std::string(t.substr(i, 2)), nullptr, 16)));
        return pdf_text(bytes);
    }
    return std::nullopt;
}

// Text values cannot pass for references, since they begin with u: or b: and not with a digit.
// ends_with is tested first, which guarantees that text[0] exists.
bool is_ref(const Json* j) {
    return j && j->kind == Json::Kind::Str && j->text.ends_with(" R") && j->text[0] >= '0' &&
           j->text[0] <= '9';
}

} // namespace

std::optional<FormScripts> read_form_scripts(const std::string& pdf) {
    const auto r = quorvant_testkit::run_tool(
        {"qpdf", "--json", "--json-stream-data=inline", "--decode-level=specialized", pdf});
    // qpdf exits with 3 when it had warnings but still wrote its output, so that counts as
    // success.
    if (r.exit_code != 0 && r.exit_code != 3) return std::nullopt;
    JsonReader reader(r.out);
    const auto root = reader.value();
    if (!root) return std::nullopt;
    const Json* qpdf = root->get("qpdf");
    // The objects are the second item of this list; the size check keeps items[1] in range.
    if (!qpdf || qpdf->items.size() < 2) return std::nullopt;
    const Json& objects = qpdf->items[1];

    std::map<std::string, const Json*> by_ref; // "12 0 R" to the value or the stream
    for (const auto& [key, obj] : objects.members) {
        if (!key.starts_with("obj:")) continue;
        // Cutting the prefix turns "obj:12 0 R" into "12 0 R", the same spelling that references
        // use, so is_ref strings serve as keys directly.
        const std::string ref = key.substr(4);
        if (const Json* v = obj.get("value"))
            by_ref[ref] = v;
        else if (const Json* s = obj.get("stream"))
            by_ref[ref] = s;
    }
    // Follows a single reference and hands back anything else, null included, unchanged. A
    // reference to an object that is not in the index gives nullptr.
    const auto resolve = [&by_ref](const Json* j) -> const Json* {
        if (!is_ref(j)) return j;
        const auto it = by_ref.find(j->text);
        return it == by_ref.end() ? nullptr : it->second;
    };
    // A stream keeps its dictionary under "dict", while a plain object is its own. Anything else
    // gives nullptr.
    const auto dict_of = [&resolve](const Json* j) -> const Json* {
        j = resolve(j);
        if (j && j->get("dict")) return j->get("dict");
        return j && j->kind == Json::Kind::Obj ? j : nullptr;
    };
    // Climbs /Parent collecting partial names, then joins them from the root down: c, b, a become
    // a.b.c. Nodes without /T add nothing. The cap of 64 steps ends the walk when /Parent links
    // form a cycle.
    const auto full_name = [&](const Json* d) {
        std::vector<std::string> parts;
        for (int guard = 0; d && guard < 64; ++guard) {
            if (auto t = text_of(d->get("/T"))) parts.push_back(*t);
            d = dict_of(d->get("/Parent"));
        }
        std::string out;
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            if (!out.empty()) out += ".";
            out += *it;
        }
        return out;
    };
    // /JS is either text or a reference to a stream. text_of refuses a reference, so the code then
    // goes on to the stream, whose data arrives as base64.
    const auto script_of = [&](const Json* action) -> std::optional<std::string> {
        const Json* a = dict_of(action);
        if (!a) return std::nullopt;
        const Json* js = a->get("/JS");
        if (auto t = text_of(js)) return t;
        const Json* stream = resolve(js);
        if (stream && stream->get("data") && stream->get("data")->kind == Json::Kind::Str)
            return pdf_text(base64(stream->get("data")->text));
        return std::nullopt;
    };

    FormScripts out;
    // The map sorts references as text, so "10 0 R" comes before "2 0 R". The calculation order is
    // taken from /CO further down.
    for (const auto& [ref, v] : by_ref) {
        const Json* d = v->kind == Json::Kind::Obj ? v : nullptr;
        if (!d) continue;
        const Json* subtype = d->get("/Subtype");
        const bool widget = subtype && subtype->text == "/Widget";
        // Widgets without a /T of their own are kept too, because they can carry scripts;
        // full_name then builds their name from the parents alone.
        if (!d->get("/T") && !widget) continue;
        // Done before the /AA test, so that fields without scripts are named as well.
        if (d->get("/T")) out.names[ref] = full_name(d);
        const Json* aa = dict_of(d->get("/AA"));
        if (!aa) continue;
        FieldScripts f{full_name(d), ref, text_of(d->get("/V")), {}};
        for (const char* e : {"F", "K", "V", "C"}) {
            const std::string key = std::string("/") + e;
            if (const Json* action = aa->get(key))
                if (auto s = script_of(action)) f.scripts[e] = *s;
        }
        if (!f.scripts.empty()) out.fields.push_back(std::move(f));
    }
    // Finds the form dictionary by its shape, /CO together with /Fields, and not by a path from
    // the catalog. Entries keep their order, repeats included.
    for (const auto& [ref, v] : by_ref) {
        if (v->kind != Json::Kind::Obj) continue;
        const Json* co = resolve(v->get("/CO"));
        if (!co || co->kind != Json::Kind::Arr || !v->get("/Fields")) continue;
        for (const Json& item : co->items)
            if (is_ref(&item)) out.order.push_back(item.text);
    }
    return out;
}

} // namespace af_test
