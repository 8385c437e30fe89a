// Rich text: the small subset of XHTML and CSS that XFA values use.
#include "quorvant_xfa/parse.hpp"

#include "text.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvant_xfa::parse {

namespace xml = quorvant_platform::xml;
using namespace quorvant_xfa::model;
using text::trim;

namespace {

// Calls fn(name, value) for each "name: value" declaration of a style attribute, in order.
template <class Fn> void declarations(std::string_view style, Fn&& fn) {
    std::size_t at = 0;
    // The bound includes the end, so "a:b;" makes one last pass over an empty piece, which has no
    // colon and is ignored. Only the first colon splits, so a value may contain more.
    while (at <= style.size()) {
        const auto semi = style.find(';', at);
        const auto decl =
            style.substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at);
        const auto colon = decl.find(':');
        if (colon != std::string_view::npos)
            fn(trim(decl.substr(0, colon)), trim(decl.substr(colon + 1)));
        if (semi == std::string_view::npos) break;
        at = semi + 1;
    }
}

// The first text-align that yields an alignment is kept, whereas in styled a later declaration
// overrides an earlier one.
std::optional<HAlign> paragraph_align(std::optional<std::string_view> style) {
    if (!style) return std::nullopt;
    std::optional<HAlign> found;
    declarations(*style, [&](std::string_view name, std::string_view value) {
        if (!found && name == "text-align") found = parse_h_align(value);
    });
    return found;
}

Run run_of(const RunStyle& s, std::string text, std::optional<std::string> embed) {
    Run r;
    r.size = s.size;
    r.horizontal_scale = s.horizontal_scale;
    r.color = s.color;
    r.text = std::move(text);
    r.embed = std::move(embed);
    r.link = s.link;
    r.bold = s.bold;
    r.italic = s.italic;
    r.underline = s.underline;
    return r;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// One component of "rgb(…)": 0–255, or a percentage; clamped.
std::optional<double> rgb_component(std::string_view s) {
    s = trim(s);
    const bool percent = !s.empty() && s.back() == '%';
    if (percent) s.remove_suffix(1);
    const auto v = text::decimal(trim(s), false);
    // "50%" gives 0.5 and "128" gives 128/255, while "300" is clamped to 1.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return std::clamp(percent ? *v / 100 : *v / 255, 0.0, 1.0);
}

} // namespace

std::optional<Color> css_color(std::string_view value) {
    const std::string v = lower(trim(value));
    if (!v.empty() && v.front() == '#') {
        const std::string_view digits = std::string_view(v).substr(1);
        if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
        std::array<int, 6> d{};
        for (std::size_t i = 0; i < digits.size(); ++i)
            if ((d[i] = hex_digit(digits[i])) < 0) return std::nullopt;
        // Multiplying by 17 doubles the digit: "f80" gives 255, 136 and 0, the same as "ff8800".
        if (digits.size() == 3)
            return Color{d[0] * 17 / 255.0, d[1] * 17 / 255.0, d[2] * 17 / 255.0};
        return Color{(d[0] * 16 + d[1]) / 255.0, (d[2] * 16 + d[3]) / 255.0,
                     (d[4] * 16 + d[5]) / 255.0};
    }
    if (v.starts_with("rgb(") && v.back() == ')') {
        // The closing parenthesis guarantees at least five characters here, so the length cannot
        // wrap below zero.
        std::string_view inside = std::string_view(v).substr(4, v.size() - 5);
        std::array<double, 3> c{};
        for (std::size_t i = 0; i < 3; ++i) {
            const auto comma = inside.find(',');
            // Exactly two commas are required: the first two parts must be followed by one and the
            // third must not. "rgb(1,2)" fails at the second part.
            if ((comma == std::string_view::npos) != (i == 2)) return std::nullopt;
            const auto part = rgb_component(inside.substr(0, comma));
            if (!part) return std::nullopt;
            c[i] = *part;
            if (comma != std::string_view::npos) inside.remove_prefix(comma + 1);
        }
        return Color{c[0], c[1], c[2]};
    }
    static constexpr struct {
        std::string_view name;
        double r, g, b;
    } kNamed[] = {
        {"black", 0, 0, 0},       {"silver", 192, 192, 192}, {"gray", 128, 128, 128},
        {"grey", 128, 128, 128},  {"white", 255, 255, 255},  {"maroon", 128, 0, 0},
        {"red", 255, 0, 0},       {"purple", 128, 0, 128},   {"fuchsia", 255, 0, 255},
        {"green", 0, 128, 0},     {"lime", 0, 255, 0},       {"olive", 128, 128, 0},
        {"yellow", 255, 255, 0},  {"navy", 0, 0, 128},       {"blue", 0, 0, 255},
        {"teal", 0, 128, 128},    {"aqua", 0, 255, 255},
    };
    for (const auto& n : kNamed)
        if (v == n.name) return Color{n.r / 255, n.g / 255, n.b / 255};
    return std::nullopt;
}

namespace {

bool is_inline(std::string_view n) {
    return n == "span" || n == "font" || n == "div" || n == "a" || n == "b" || n == "i" || n == "u";
}

} // namespace

namespace rich {

// Starts from the parent's style and changes only what the declarations name, so everything else
// is inherited.
RunStyle styled(const RunStyle& parent, std::optional<std::string_view> style) {
    RunStyle s = parent;
    if (!style) return s;
    declarations(*style, [&](std::string_view name, std::string_view value) {
        if (name == "font-size") {
            // A size that is unreadable or not positive clears the inherited size instead of
            // keeping it.
            const auto m = measure(value);
            s.size = m && *m > 0 ? m : std::nullopt;
        } else if (name == "font-style") {
            s.italic = value == "italic" || value == "oblique";
        } else if (name == "font-weight") {
            // "bold" and numbers from 600 up are bold; anything else, such as "normal" or "500",
            // turns inherited bold off.
            const auto n = text::unsigned_count(value);
            s.bold = value == "bold" || (n && *n >= 600);
        } else if (name == "text-decoration") {
            s.underline = value.find("underline") != std::string_view::npos;
        } else if (name == "xfa-font-horizontal-scale") {
            s.horizontal_scale = scale(value);
        } else if (name == "color") {
            // A colour that does not read leaves the one in force, as a style sheet does.
            if (const auto c = css_color(value)) s.color = c;
        }
    });
    return s;
}

// `paragraphs` and `kept` must stay the same length, since parse_rich reads them by the same
// index. Text that comes before any paragraph opens one here.
void push_run(std::vector<Paragraph>& paragraphs, std::vector<bool>& kept, Run run) {
    if (paragraphs.empty()) {
        paragraphs.emplace_back();
        kept.push_back(false);
    }
    paragraphs.back().runs.push_back(std::move(run));
}

// Appends to the last open paragraph in document order, handing the style down by value so that a
// child's changes end with the child. Content nested deeper than kMaxDepth is left out without an
// error.
void walk(El node, const RunStyle& style, std::vector<Paragraph>& paragraphs,
          std::vector<bool>& kept, std::uint64_t depth) {
    if (depth > kMaxDepth) return;
    const xml::Tree& t = *node.tree;
    for (xml::Index c = t.first_child(node.index); c != xml::kNone; c = t.next_sibling(c)) {
        const auto kind = t.kind(c);
        if (kind == xml::Kind::Text) {
            if (!t.text(c).empty())
                push_run(paragraphs, kept, run_of(style, std::string(t.text(c)), std::nullopt));
            continue;
        }
        if (kind != xml::Kind::Element) continue;
        const El el{&t, c};
        const auto name = el.name();
        if (name == "p") {
            const auto css = el.attr("style");
            paragraphs.push_back(Paragraph{{}, paragraph_align(css)});
            kept.push_back(false);
            walk(el, styled(style, css), paragraphs, kept, depth + 1);
            // Opens a fresh paragraph so that text after the p element does not join it. It is not
            // marked as kept, so it disappears if nothing visible lands in it.
            paragraphs.emplace_back();
            kept.push_back(false);
        } else if (name == "br") {
            paragraphs.emplace_back();
            // The paragraph begun by a line break is marked as kept even when empty. Two breaks
            // between "a" and "b" thus give three paragraphs, the middle one blank.
            kept.push_back(true);
        } else if (is_inline(name)) {
            RunStyle inner = styled(style, el.attr("style"));
            if (name == "a") {
                // A blank href leaves an enclosing link in force.
                if (const auto href = el.attr("href"); href && !trim(*href).empty())
                    inner.link = std::make_shared<const std::string>(trim(*href));
            } else if (name == "b") {
                // Set after the style attribute is applied, so a b element is bold even if its own
                // style says otherwise.
                inner.bold = true;
            } else if (name == "i") {
                inner.italic = true;
            } else if (name == "u") {
                inner.underline = true;
            }
            if (auto embed = el.attr("embed")) {
                // All leading number signs are dropped, so "##f1" becomes "f1". The embed becomes
                // a run with empty text, placed before the element's own content.
                while (!embed->empty() && embed->front() == '#')
                    embed->remove_prefix(1);
                push_run(paragraphs, kept, run_of(inner, {}, std::string(*embed)));
            }
            walk(el, inner, paragraphs, kept, depth + 1);
        } else {
            // Other elements are transparent: their content is read with the current style, and
            // their own style attribute is ignored.
            walk(el, style, paragraphs, kept, depth + 1);
        }
    }
}

} // namespace rich

RichText parse_rich(El root) {
    std::vector<Paragraph> paragraphs;
    std::vector<bool> kept;
    rich::walk(root, RunStyle{}, paragraphs, kept, 0);
    const auto meaningful = [](const Paragraph& p) {
        // A run counts if it has an embed or any text besides white space.
        for (const auto& r : p.runs)
            if (r.embed || !trim(r.text).empty()) return true;
        return false;
    };
    RichText out;
    // Blank paragraphs that come only from the layout of the markup are dropped here, while those
    // begun by a line break survive.
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
        if (kept[i] || meaningful(paragraphs[i]))
            out.paragraphs.push_back(std::move(paragraphs[i]));
    // At the end of the text even kept blank paragraphs go, so trailing line breaks add no empty
    // lines. Text with nothing visible in it gives no paragraphs at all.
    while (!out.paragraphs.empty() && !meaningful(out.paragraphs.back()))
        out.paragraphs.pop_back();
    return out;
}

} // namespace quorvant_xfa::parse
