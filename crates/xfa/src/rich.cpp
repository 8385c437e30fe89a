// Rich text: the small subset of XHTML and CSS that XFA values use.
#include "quorvant_xfa/parse.hpp"

#include "text.hpp"

namespace quorvant_xfa::parse {

namespace xml = quorvant_platform::xml;
using namespace quorvant_xfa::model;
using text::trim;

namespace {

// Calls fn(name, value) for each "name: value" declaration of a style attribute, in order.
template <class Fn> void declarations(std::string_view style, Fn&& fn) {
    std::size_t at = 0;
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
    r.text = std::move(text);
    r.embed = std::move(embed);
    r.link = s.link;
    r.bold = s.bold;
    r.italic = s.italic;
    r.underline = s.underline;
    return r;
}

bool is_inline(std::string_view n) {
    return n == "span" || n == "font" || n == "div" || n == "a" || n == "b" || n == "i" || n == "u";
}

} // namespace

namespace rich {

RunStyle styled(const RunStyle& parent, std::optional<std::string_view> style) {
    RunStyle s = parent;
    if (!style) return s;
    declarations(*style, [&](std::string_view name, std::string_view value) {
        if (name == "font-size") {
            const auto m = measure(value);
            s.size = m && *m > 0 ? m : std::nullopt;
        } else if (name == "font-style") {
            s.italic = value == "italic" || value == "oblique";
        } else if (name == "font-weight") {
            const auto n = text::unsigned_count(value);
            s.bold = value == "bold" || (n && *n >= 600);
        } else if (name == "text-decoration") {
            s.underline = value.find("underline") != std::string_view::npos;
        } else if (name == "xfa-font-horizontal-scale") {
            s.horizontal_scale = scale(value);
        }
    });
    return s;
}

void push_run(std::vector<Paragraph>& paragraphs, std::vector<bool>& kept, Run run) {
    if (paragraphs.empty()) {
        paragraphs.emplace_back();
        kept.push_back(false);
    }
    paragraphs.back().runs.push_back(std::move(run));
}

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
            paragraphs.emplace_back();
            kept.push_back(false);
        } else if (name == "br") {
            paragraphs.emplace_back();
            kept.push_back(true);
        } else if (is_inline(name)) {
            RunStyle inner = styled(style, el.attr("style"));
            if (name == "a") {
                if (const auto href = el.attr("href"); href && !trim(*href).empty())
                    inner.link = std::make_shared<const std::string>(trim(*href));
            } else if (name == "b") {
                inner.bold = true;
            } else if (name == "i") {
                inner.italic = true;
            } else if (name == "u") {
                inner.underline = true;
            }
            if (auto embed = el.attr("embed")) {
                while (!embed->empty() && embed->front() == '#')
                    embed->remove_prefix(1);
                push_run(paragraphs, kept, run_of(inner, {}, std::string(*embed)));
            }
            walk(el, inner, paragraphs, kept, depth + 1);
        } else {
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
        for (const auto& r : p.runs)
            if (r.embed || !trim(r.text).empty()) return true;
        return false;
    };
    RichText out;
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
        if (kept[i] || meaningful(paragraphs[i]))
            out.paragraphs.push_back(std::move(paragraphs[i]));
    while (!out.paragraphs.empty() && !meaningful(out.paragraphs.back()))
        out.paragraphs.pop_back();
    return out;
}

} // namespace quorvant_xfa::parse
