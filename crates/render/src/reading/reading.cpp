/*
 * Turns a reading mode into a text and a background colour, and recolours single pixels or paints
 * with them. The settings come either from a mode name with optional custom colours or from JSON;
 * both paths report bad input as an error string rather than an exception. Empty params stand for
 * "off" throughout, and the JSON form writes that as null. The mapping keeps no state, so the same
 * params and input give the same colour.
 */
#include "quorvant_render/reading.hpp"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace quorvant_render::reading {

namespace {

// The value in double quotes, with quotes, backslashes and control characters escaped, so a
// stray byte in user input cannot break the message.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", c);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out += '"';
    return out;
}

// Returns -1 for a character that is not a hex digit, so callers must test the result before
// combining digits.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

ReadingParams preset(Rgb text, Rgb background, std::optional<bool> only_black,
                     std::optional<bool> line_art) {
    return ReadingParams{text, background, only_black.value_or(false), line_art.value_or(true)};
}

// Three integers 0…255; anything else is refused like any other wrong JSON type.
Rgb rgb_from_json(const nlohmann::json& j) {
    auto values = j.get<std::array<int, 3>>();
    Rgb out{};
    for (size_t i = 0; i < 3; ++i) {
        // The range is checked before the narrowing cast, which would otherwise turn 256 into 0
        // without an error.
        if (values[i] < 0 || values[i] > 255) {
            throw nlohmann::json::out_of_range::create(406, "colour channel out of 0…255", &j);
        }
        out[i] = static_cast<std::uint8_t>(values[i]);
    }
    return out;
}

}  // namespace

quorvant_core::Result<Rgb, std::string> parse_hex(std::string_view name, std::string_view value) {
    auto bad = [&] {
        return std::unexpected(fmt::format(
            "invalid {} colour {}; expected #rrggbb (six hex digits, e.g. #00ff00)", name,
            quoted(value)));
    };
    // The length test comes first: it makes value[0] valid for empty input and keeps the loop's
    // highest index, 6, in range.
    if (value.size() != 7 || value[0] != '#') return bad();
    Rgb out{};
    for (size_t i = 0; i < 3; ++i) {
        int hi = hex_digit(value[1 + 2 * i]);
        int lo = hex_digit(value[2 + 2 * i]);
        if (hi < 0 || lo < 0) return bad();
        // For #00ff00 the second pass reads characters 3 and 4, both f, giving 15 * 16 + 15 = 255,
        // the largest value possible.
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return out;
}

// Mode names match exactly, case included. The colour arguments count only for "custom"; the named
// modes ignore them, and "off" ignores the two flags as well.
quorvant_core::Result<ReadingColors, std::string> ReadingColors::parse(
    std::string_view mode, std::optional<std::string_view> text,
    std::optional<std::string_view> background, std::optional<bool> only_black,
    std::optional<bool> line_art) {
    if (mode == "off") return ReadingColors{};
    if (mode == "black-on-white")
        return ReadingColors{preset({0, 0, 0}, {255, 255, 255}, only_black, line_art)};
    if (mode == "white-on-black")
        return ReadingColors{preset({255, 255, 255}, {0, 0, 0}, only_black, line_art)};
    if (mode == "yellow-on-black")
        return ReadingColors{preset({255, 255, 0}, {0, 0, 0}, only_black, line_art)};
    if (mode == "green-on-black")
        return ReadingColors{preset({0, 255, 0}, {0, 0, 0}, only_black, line_art)};
    if (mode == "custom") {
        if (!text && !background) {
            return std::unexpected(std::string("custom needs text and background as #rrggbb"));
        }
        if (!text) return std::unexpected(std::string("custom needs text as #rrggbb"));
        if (!background) return std::unexpected(std::string("custom needs background as #rrggbb"));
        // A malformed colour returns parse_hex's error from here, so when both are bad only the
        // text colour is reported.
        auto t = QV_TRY(parse_hex("text", *text));
        auto b = QV_TRY(parse_hex("background", *background));
        return ReadingColors{preset(t, b, only_black, line_art)};
    }
    return std::unexpected(fmt::format(
        "unknown mode {}; expected one of: off, black-on-white, white-on-black, "
        "yellow-on-black, green-on-black, custom",
        quoted(mode)));
}

// The keys must stay in step with from_json, which requires all four whenever params is not null.
std::string ReadingColors::to_json() const {
    nlohmann::json j;
    if (!params) {
        j["params"] = nullptr;
    } else {
        j["params"] = {{"text", params->text},
                       {"background", params->background},
                       {"only_black", params->only_black},
                       {"line_art", params->line_art}};
    }
    return j.dump();
}

quorvant_core::Result<ReadingColors, std::string> ReadingColors::from_json(std::string_view json) {
    try {
        auto j = nlohmann::json::parse(json);
        // Without this test an array or a number would be read as "off", since contains is false
        // for anything but an object.
        if (!j.is_object()) throw nlohmann::json::type_error::create(302, "type must be object", &j);
        ReadingColors out;
        if (!j.contains("params") || j["params"].is_null()) return out;
        // A missing key makes at throw, and the handler below turns that into the error result, so
        // a partly filled object is refused rather than completed with defaults.
        const auto& p = j["params"];
        ReadingParams r;
        r.text = rgb_from_json(p.at("text"));
        r.background = rgb_from_json(p.at("background"));
        r.only_black = p.at("only_black").get<bool>();
        r.line_art = p.at("line_art").get<bool>();
        out.params = r;
        return out;
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

// Blends by luminance: black becomes the text colour, white the background, and greys fall
// between. With green on black, grey 128 has luminance 0.502, so green is 255 * 0.498 = 127 and
// the result is 0, 127, 0. The fourth component is returned unchanged.
std::array<std::uint8_t, 4> map(const ReadingParams& params, std::array<std::uint8_t, 4> rgba,
                                bool text_paint) {
    // The line_art setting governs only paint that is not text; text goes on to the next test
    // either way.
    if (!text_paint && !params.line_art) return rgba;
    float lum = (0.2126f * static_cast<float>(rgba[0]) + 0.7152f * static_cast<float>(rgba[1]) +
                 0.0722f * static_cast<float>(rgba[2])) /
                255.0f;
    // The cut-off lets near-black through as well as pure black: grey 25 (0.098) is recoloured,
    // grey 26 (0.102) keeps its colour.
    if (params.only_black && lum > 0.1f) return rgba;
    for (size_t i = 0; i < 3; ++i) {
        float v = static_cast<float>(params.background[i]) * lum +
                  static_cast<float>(params.text[i]) * (1.0f - lum);
        float r = std::round(v);  // half away from zero
        // Clamping comes before the cast because converting a float outside the range of the
        // integer type is undefined; the negated comparison would also send a NaN to 0.
        if (!(r > 0.0f)) r = 0.0f;
        if (r > 255.0f) r = 255.0f;
        rgba[i] = static_cast<std::uint8_t>(r);
    }
    return rgba;
}

}  // namespace quorvant_render::reading
