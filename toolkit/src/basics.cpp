// Geometry, ids, key names, responses and the fallback label painter.

#include <cmath>
#include <stdexcept>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/key.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/response.hpp"

namespace quorvant_toolkit {

// Overflows to infinity for components whose squares exceed the float range, since nothing is
// rescaled before the multiply.
float Vec2::length() const { return std::sqrt(x * x + y * y); }

// Undoes the multiplication by alpha, rounding to nearest by adding half the divisor: with a =
// 128, a stored 64 becomes (64 * 255 + 64) / 128 = 128. Zero alpha returns early because it would
// be the divisor. A channel larger than its alpha would pass 255 (200 at a = 100 gives 510), so it
// is capped before narrowing.
Color Color::from_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 0) return transparent();
    auto un = [a](std::uint8_t c) {
        int v = (c * 255 + a / 2) / a;
        return static_cast<std::uint8_t>(std::min(v, 255));
    };
    return {un(r), un(g), un(b), a};
}

// Scales alpha alone, because these colours are not premultiplied. The clamp keeps the product
// within a byte: 255 at factor 0.5 is 127.5, stored as 128.
Color Color::faded(float factor) const {
    float f = std::clamp(factor, 0.0f, 1.0f);
    return {r, g, b, static_cast<std::uint8_t>(std::lround(static_cast<float>(a) * f))};
}

namespace {

// splitmix64's finaliser: cheap and well mixed, so ids of sibling salts do not cluster.
std::uint64_t mix(std::uint64_t x) {
    // Every step can be undone on 64 bits, so two different inputs never give the same output.
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The unsigned loop variable matters: a signed char above 0x7F would sign-extend and flip the
// upper bits of the hash.
std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace

// The seed is fixed, so the same path of salts gives the same id in every run.
Id Id::root() { return from_value(mix(0x51756f7276616e74ull)); }

Id Id::with(std::string_view salt) const { return with(fnv1a(salt)); }

// Mixing the salt before the xor makes the order of salts count: a then b differs from b then a. A
// result of 0 becomes 1, so a derived id never has the value 0.
Id Id::with(std::uint64_t salt) const {
    std::uint64_t v = mix(value_ ^ mix(salt));
    return from_value(v == 0 ? 1 : v);
}

// Folds the upper half into the lower, so both affect the result. Distinct ids can still share a
// short one.
std::uint32_t Id::short_id() const {
    auto v = static_cast<std::uint32_t>(value_ ^ (value_ >> 32));
    return v == 0 ? 1 : v;
}

std::string_view key_debug_name(Key key) {
    // Indexed by the numeric value of Key, so the order here must follow the enum. A missing entry
    // would shift the names after it and leave an empty one at the end.
    static constexpr std::string_view kNames[kKeyCount] = {
        "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q",
        "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
        "Num0", "Num1", "Num2", "Num3", "Num4", "Num5", "Num6", "Num7", "Num8", "Num9",
        "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13",
        "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24", "F25",
        "F26", "F27", "F28", "F29", "F30", "F31", "F32", "F33", "F34", "F35",
        "Escape", "Tab", "Backspace", "Enter", "Space", "Insert", "Delete", "Home", "End",
        "PageUp", "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
        "Minus", "Equals", "Plus", "OpenBracket", "CloseBracket", "Backslash", "Semicolon",
        "Quote", "Backtick", "Comma", "Period", "Slash", "Colon", "Pipe", "Questionmark",
        "Exclamationmark", "OpenCurlyBracket", "CloseCurlyBracket",
        "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight",
        "SuperLeft", "SuperRight",
    };
    auto i = static_cast<std::size_t>(key);
    return i < std::size(kNames) ? kNames[i] : std::string_view("?");
}

// Starts from a copy of this response, so a field not merged below keeps this side's value. Flags
// are or-ed, while drag deltas add up.
Response Response::united(const Response& o) const {
    Response r = *this;
    r.rect = rect.united(o.rect);
    r.hovered |= o.hovered;
    r.contains_pointer |= o.contains_pointer;
    r.is_pressed |= o.is_pressed;
    r.clicked_ |= o.clicked_;
    r.secondary |= o.secondary;
    r.middle |= o.middle;
    r.double_clicked_ |= o.double_clicked_;
    r.triple_clicked_ |= o.triple_clicked_;
    r.drag_started_ |= o.drag_started_;
    r.dragged_ |= o.dragged_;
    r.drag_stopped_ |= o.drag_stopped_;
    r.drag_delta_ += o.drag_delta_;
    r.has_focus |= o.has_focus;
    r.gained_focus_ |= o.gained_focus_;
    r.lost_focus_ |= o.lost_focus_;
    r.changed_ |= o.changed_;
    return r;
}

namespace {

class FallbackLabels final : public LabelPainter {
public:
    // Estimates the size without a font, giving every code point the same width. At size 20 a
    // character is 11 wide and a row 25 high, so "abcd" wrapped at 25 breaks after two characters
    // and measures 22 by 50. Empty text still has one row.
    Vec2 measure(std::string_view text, const LabelFont& font, float wrap_width) override {
        // Count code points, not bytes: UTF-8 continuation bytes start with 10.
        float per = font.size * 0.55f;
        float row = font.size * 1.25f;
        float widest = 0, x = 0;
        int rows = 1;
        for (unsigned char c : text) {
            if ((c & 0xC0) == 0x80) continue;
            if (c == '\n') {
                widest = std::max(widest, x);
                x = 0;
                ++rows;
                continue;
            }
            // Without the x > 0 test, a character wider than the wrap width would leave an empty
            // row before it. A wrap width of zero or less turns wrapping off.
            if (wrap_width > 0 && x + per > wrap_width && x > 0) {
                widest = std::max(widest, x);
                x = 0;
                ++rows;
            }
            x += per;
        }
        widest = std::max(widest, x);
        return {widest, row * static_cast<float>(rows)};
    }
    void paint(const Painter&, Vec2, std::string_view, const LabelFont&, Color, float) override {}
};

}  // namespace

std::shared_ptr<LabelPainter> make_fallback_label_painter() {
    return std::make_shared<FallbackLabels>();
}

}  // namespace quorvant_toolkit
