/*
 * Builds a command's text key by walking its arguments recursively and appending to one string.
 * key() writes the id and hands args to write_canonical, which calls itself for array elements and
 * member values and sends strings and member names through write_string. Neither writer clears the
 * output, so text is added after what the string already holds.
 */
#include "morvo_keymap/command.hpp"

#include <algorithm>
#include <vector>

namespace morvo_keymap {

std::string CommandRef::key() const {
    // Neither form leaves a trailing space. An empty array does not stop here: it gives the id, a
    // space and [].
    if (args.is_null() || (args.is_object() && args.empty())) return id;
    std::string out = id;
    out += ' ';
    command::write_canonical(args, out);
    return out;
}

namespace command {

void write_string(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += kHex[static_cast<unsigned char>(c) >> 4];
                    out += kHex[static_cast<unsigned char>(c) & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void write_canonical(const nlohmann::json& value, std::string& out) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: out += "null"; return;
        case nlohmann::json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case nlohmann::json::value_t::string:
            write_string(value.get_ref<const std::string&>(), out);
            return;
        case nlohmann::json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& e : value) {
                if (!first) out += ',';
                first = false;
                write_canonical(e, out);
            }
            out += ']';
            return;
        }
        case nlohmann::json::value_t::object: {
            // Sorted here rather than trusting the container's order, so that an
            // insertion-ordered value writes the same text.
            std::vector<const std::string*> names;
            names.reserve(value.size());
            for (auto it = value.begin(); it != value.end(); ++it) names.push_back(&it.key());
            // The pointers stay valid because value is not changed here. std::string compares
            // bytes as unsigned, so Z sorts before a.
            std::sort(names.begin(), names.end(),
                      [](const std::string* a, const std::string* b) { return *a < *b; });
            out += '{';
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (i > 0) out += ',';
                write_string(*names[i], out);
                out += ':';
                write_canonical(value.at(*names[i]), out);
            }
            out += '}';
            return;
        }
        // An integer 1 writes 1, a floating-point 1.0 writes 1.0.
        default: // numbers, and the library's binary values, in its own text
            out += value.dump();
            return;
    }
}

} // namespace command
} // namespace morvo_keymap
