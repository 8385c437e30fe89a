// The font new text is shown in, and replacing the text of one line in place.

#include "quorvant_content/pieces.hpp"
#include "quorvant_edit/bidi.hpp"
#include "quorvant_edit/indic.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_fonts/std14.hpp"

#include "text/chars.hpp"
#include "text/indic_map.hpp"
#include "text/messages.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace quorvant_edit::text::rewrite {

namespace {

using interp::Op;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_fonts::pdf::Metrics;

std::unexpected<EditError> replace_error(std::string message) {
    return std::unexpected(EditError::message_of(std::move(message)));
}

Op op_of(std::string name, std::vector<Object> operands = {}) {
    Op op;
    op.name = std::move(name);
    op.operands = std::move(operands);
    return op;
}

std::optional<Dict> dict_of(const quorvant_cos::document::Document& doc, const Object& o) {
    const auto resolved = doc.resolve(o);
    if (const Dict* d = resolved->as_dict()) return *d;
    if (const auto* s = resolved->as_stream()) return s->dict;
    return std::nullopt;
}

std::optional<Metrics> metrics_of(const quorvant_cos::document::Document& doc, const Dict& fonts,
                                  std::string_view key) {
    const Object* entry = fonts.get(key);
    if (entry == nullptr) return std::nullopt;
    const auto d = dict_of(doc, *entry);
    if (!d) return std::nullopt;
    return Metrics::from_dict(doc, *d);
}

// The first character of `text` that WinAnsiEncoding turns into "?" without being one.
bool win_ansi_loses(std::string_view text, std::string_view bytes) {
    const auto d = chars::decode(text);
    const std::size_t n = std::min(d.chars.size(), bytes.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (d.chars[i] != U'?' && bytes[i] == '?') return true;
    }
    return false;
}

std::string qved_name(std::string_view base) {
    std::string name = "QVEd";
    for (char c : base) {
        if (c != '-') name.push_back(c);
    }
    return name;
}

Dict standard_font(std::string_view base) {
    Dict d;
    d.set("Type", Object::name("Font"));
    d.set("Subtype", Object::name("Type1"));
    d.set("BaseFont", Object::name(base));
    d.set("Encoding", Object::name("WinAnsiEncoding"));
    return d;
}

// Line breaks become spaces, one each.
std::string one_line(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

} // namespace

OwnFont source_font(const quorvant_cos::document::Document& doc, const Dict& fonts,
                    std::string_view resource, bool indic, std::string_view text, bool standard_set,
                    bool bold_set) {
    OwnFont out;
    out.metrics = metrics_of(doc, fonts, resource);
    if (!out.metrics) return out;
    const bool visual = indic || chars::maps_indic(*out.metrics);
    const std::string tested = visual ? indic::to_visual(text) : std::string(text);
    if (!standard_set && !bold_set) out.encodes = fallback::source_encodes(*out.metrics, tested);
    out.space = fallback::source_space(doc, fonts, *out.metrics);
    return out;
}

Result<FontChoice> choose_font(const FontRequest& request, Dict& fonts) {
    if (request.own) {
        FontChoice c;
        c.name = request.resource;
        c.encode = [metrics = *request.own,
                    name = request.resource](std::string_view text) -> std::optional<Runs> {
            auto codes = metrics.encode(text);
            if (!codes) return std::nullopt;
            return Runs{{name, std::move(*codes)}};
        };
        return c;
    }
    if (request.fallback) {
        if (request.fallback->names.empty()) return replace_error(messages::kNoJapaneseFont);
        FontChoice c;
        c.name = request.fallback->names.front();
        c.label = fmt::format("{} Type3", request.fallback->family);
        c.encode = [fb = *request.fallback](std::string_view text) {
            return fallback::type3_encode(fb, text);
        };
        return c;
    }
    const std::string bytes = quorvant_fonts::win_ansi(request.text);
    const std::string base(added::types::base_font(request.family, request.bold, request.italic));
    if (win_ansi_loses(request.text, bytes)) {
        return replace_error(fmt::format(fmt::runtime(messages::kNeitherCanShow), request.text,
                                request.font_name, base));
    }
    FontChoice c;
    c.name = qved_name(base);
    fonts.set(c.name, Object(standard_font(base)));
    if (!request.family_chosen) c.label = base;
    c.encode = [name = c.name](std::string_view text) -> std::optional<Runs> {
        return Runs{{name, quorvant_fonts::win_ansi(text)}};
    };
    return c;
}

std::optional<double> font_size_before(std::span<const Op> ops, std::size_t index) {
    for (std::size_t i = std::min(index, ops.size()); i-- > 0;) {
        if (ops[i].name != "Tf") continue;
        if (ops[i].operands.size() < 2) return std::nullopt;
        const Object& size = ops[i].operands[1];
        if (size.kind() != Object::Kind::Integer && size.kind() != Object::Kind::Real) {
            return std::nullopt;
        }
        return size.as_f64();
    }
    return std::nullopt;
}

Result<std::optional<std::string>> replace_line(quorvant_cos::document::Document& doc,
                                                std::uint64_t page, std::uint64_t line,
                                                std::string_view new_text) {
    const std::string text = one_line(new_text);
    auto page_lines = lines::text_lines(doc, page);
    if (!page_lines) return std::unexpected(std::move(page_lines).error());
    if (line >= page_lines->size()) {
        return replace_error(
            fmt::format(fmt::runtime(messages::kNoLineOfPage), page + 1, line + 1));
    }
    const TextLine target = (*page_lines)[line].clone();
    if (target.font_problem) return replace_error(*target.font_problem);

    std::set<std::uint64_t> removal =
        coincident_ops(*page_lines, std::span<const TextLine>(&target, 1));
    removal.insert(target.ops.begin(), target.ops.end());
    if (auto refused = refuse_clipping_text(*page_lines, removal); !refused) {
        return std::unexpected(std::move(refused).error());
    }

    auto record = lines::page_dict(doc, page);
    if (!record) return std::unexpected(std::move(record).error());
    Dict resources;
    if (const Object* r = record->dict.get("Resources"))
        resources = dict_of(doc, *r).value_or(Dict{});
    Dict fonts;
    if (const Object* f = resources.get("Font")) fonts = dict_of(doc, *f).value_or(Dict{});
    auto streams = lines::content_streams(doc, *record);
    if (!streams) return std::unexpected(std::move(streams).error());
    const quorvant_content::Pieces pieces = lines::join(*streams);
    const quorvant_content::Parsed parsed =
        quorvant_content::parse_pieces(pieces.bytes, pieces.ends);
    if (target.ops.empty() || target.ops.front() >= parsed.ops.size()) {
        return replace_error(messages::kContentChanged);
    }
    const std::size_t first = target.ops.front();

    const auto own = metrics_of(doc, fonts, target.font_key);
    std::string shown = text;
    if ((own && chars::maps_indic(*own)) || target.indic) shown = indic::to_visual(shown);
    shown = bidi::to_visual(shown);
    const bool own_usable = own && fallback::source_encodes(*own, shown);

    std::vector<Op> inserted;
    const Op& source = parsed.ops[first];
    if (source.name == "\"") {
        inserted.push_back(op_of("Tw", {source.operands.empty() ? Object(0) : source.operands[0]}));
        inserted.push_back(
            op_of("Tc", {source.operands.size() < 2 ? Object(0) : source.operands[1]}));
        inserted.push_back(op_of("T*"));
    } else if (source.name == "'") {
        inserted.push_back(op_of("T*"));
    }

    const interp::TextState& state = target.origin.state;
    std::optional<std::string> label;
    if (own_usable) {
        const double size = state.font ? state.size : target.size;
        const double space = fallback::source_space(doc, fonts, *own);
        auto ops =
            fallback::source_show(*own, shown, size, space, state.char_spacing, state.word_spacing);
        if (!ops) return std::unexpected(std::move(ops).error());
        for (Op& op : *ops)
            inserted.push_back(std::move(op));
    } else {
        const std::string visual = bidi::to_visual(text);
        const double size = font_size_before(parsed.ops, first).value_or(target.size);
        const Object key = Object::name(target.font_key);
        if (fallback::needs_type3(text)) {
            auto fb = fallback::type3_font(doc, fonts, text, target.bold);
            if (!fb) return std::unexpected(std::move(fb).error());
            const auto runs = fallback::type3_encode(*fb, visual);
            if (!runs) {
                return replace_error(
                    fmt::format(fmt::runtime(messages::kFallbackCannotShow), text, fb->family));
            }
            for (const auto& [name, bytes] : *runs) {
                inserted.push_back(op_of("Tf", {Object::name(name), interp::content_number(size)}));
                inserted.push_back(op_of("Tj", {Object::string(bytes)}));
            }
            inserted.push_back(op_of("Tf", {key, interp::content_number(size)}));
            label = fmt::format("{} Type3", fb->family);
        } else {
            const std::string bytes = quorvant_fonts::win_ansi(visual);
            if (win_ansi_loses(visual, bytes)) {
                return replace_error(fmt::format(fmt::runtime(messages::kNeitherCanShow), text,
                                        target.base_font, "Helvetica"));
            }
            const std::string base(added::types::base_font(
                fallback::source_family(target.base_font), target.bold, target.italic));
            const std::string name = qved_name(base);
            inserted.push_back(op_of("Tf", {Object::name(name), interp::content_number(size)}));
            inserted.push_back(op_of("Tj", {Object::string(bytes)}));
            inserted.push_back(op_of("Tf", {key, interp::content_number(size)}));
            fonts.set(name, Object(standard_font(base)));
            label = base;
        }
    }

    const auto spliced =
        lines::splice(pieces, parsed.ops, removal_rule(removal, first, std::move(inserted)));
    auto contents = lines::rewritten_contents(doc, *streams, spliced);
    if (!contents) return std::unexpected(std::move(contents).error());
    if (label) resources.set("Font", Object(std::move(fonts)));
    auto updated = doc.update_dict(record->id.num, record->id.generation, [&](Dict& d) {
        d.set("Contents", std::move(*contents));
        if (label) d.set("Resources", Object(std::move(resources)));
    });
    if (!updated) return std::unexpected(EditError(std::move(updated).error()));
    fallback::drop_unused_fallback_fonts(doc, page);
    return label;
}

} // namespace quorvant_edit::text::rewrite
