#include "quorvant_edit/place.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quorvant_content/ops.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/stream_decode.hpp"
#include "quorvant_edit/marks.hpp"
#include "quorvant_fonts/std14.hpp"

namespace quorvant_edit::place {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;

constexpr std::string_view kTooDeep =
    "the page's marked content is nested too deeply to add anything on top of it";

// The standard fonts page marks draw with, in table order.
constexpr std::pair<std::string_view, std::string_view> kMarkFonts[] = {
    {"QVHelv", "Helvetica"},
    {"QVTimes", "Times-Roman"},
    {"QVCour", "Courier"},
};

std::string_view as_text(Bytes b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

const Dict* dict_of(const Object* o) {
    if (!o) return nullptr;
    if (const auto* s = o->as_stream()) return &s->dict;
    return o->as_dict();
}

// /Contents as a list without adding anything to the document: a direct stream stays an entry
// of its own.
ContentList content_entries(const Doc& doc, const Object& page_object) {
    const Dict* page = dict_of(&page_object);
    if (!page) return {};
    const Object* value = page->get("Contents");
    if (!value) return {};
    if (const auto* array = value->as_array()) return *array;
    if (value->as_ref()) {
        const auto target = doc.resolve(*value);
        if (const auto* array = target->as_array()) return *array;
    }
    return {*value};
}

std::optional<std::string_view> tag_of(const Object& resolved) {
    const Dict* d = dict_of(&resolved);
    return d ? d->name("QVMark") : std::nullopt;
}

Result<void> store_contents(Doc& doc, ObjRef page, ContentList list) {
    const auto stored = doc.update_dict(page.num, page.generation, [&](Dict& d) {
        d.set("Contents", Object(Array(std::move(list))));
    });
    if (!stored) return std::unexpected(EditError(stored.error()));
    return {};
}

// A direct /Contents value other than an array becomes an object of its own, so that streams
// can be listed beside it.
void adopt_direct(Doc& doc, const Object& page_object, ContentList& list) {
    const Dict* d = dict_of(&page_object);
    const Object* value = d ? d->get("Contents") : nullptr;
    if (value && !value->as_array() && !value->as_ref() && list.size() == 1)
        list[0] = Object(doc.add(std::move(list[0])));
}

std::size_t leading_marks(const Doc& doc, const ContentList& list, std::size_t* last_background) {
    std::size_t lead = 0;
    for (const Object& entry : list) {
        const auto tag = stream_tag(doc, entry);
        if (tag != "Watermark" && tag != "Background") break;
        if (tag == "Background") *last_background = lead + 1;
        ++lead;
    }
    return lead;
}

std::vector<std::uint8_t> closing_wrapper(std::size_t marked, std::size_t saves) {
    std::string out;
    for (std::size_t i = 0; i < marked; ++i) out += "\nEMC";
    for (std::size_t i = 0; i < saves; ++i) out += "\nQ";
    out += kWrapClose;
    return {out.begin(), out.end()};
}

Isolation unbalanced(std::size_t saves, std::size_t marked) {
    Isolation r;
    r.kind = Isolation::Kind::Unbalanced;
    r.saves = saves;
    r.marked = marked;
    return r;
}

bool is_name(const Object& o) { return o.as_name().has_value(); }

}  // namespace

ContentList contents(Doc& doc, ObjRef page) {
    const auto page_object = doc.get(page.num);
    ContentList list = content_entries(doc, *page_object);
    adopt_direct(doc, *page_object, list);
    return list;
}

std::optional<std::string> stream_tag(const Doc& doc, const Object& object) {
    const auto resolved = doc.resolve(object);
    const auto tag = tag_of(*resolved);
    if (!tag) return std::nullopt;
    return quorvant_core::utf8::lossy(*tag);
}

Dict tagged(std::string_view tag) {
    Dict d;
    d.set("QVMark", Object::name(tag));
    return d;
}

bool is_wrap_close(Bytes bytes) {
    std::string_view rest = as_text(bytes);
    while (rest.starts_with("\nEMC")) rest.remove_prefix(4);
    // ("\nQ")* then one of the two endings.
    const auto only_restores = [](std::string_view s) {
        if (s.size() % 2 != 0) return false;
        for (std::size_t i = 0; i < s.size(); i += 2)
            if (s[i] != '\n' || s[i + 1] != 'Q') return false;
        return true;
    };
    for (std::string_view ending : {kWrapClose, kWrapClose.substr(1)})
        if (rest.ends_with(ending) && only_restores(rest.substr(0, rest.size() - ending.size())))
            return true;
    return false;
}

Isolation isolation(const Doc& doc, std::span<const Object> list) {
    const std::size_t n = list.size();
    if (n > kMaxEntries) return unbalanced(0, 0);

    // The streams decoded and joined, one space after each, under one shrinking limit.
    std::vector<std::uint8_t> joined;
    std::vector<std::size_t> ends;
    ends.reserve(n);
    std::vector<bool> opens(n, false);
    std::vector<bool> closes(n, false);
    std::size_t limit = kMaxDecoded;
    for (std::size_t i = 0; i < n; ++i) {
        const auto resolved = doc.resolve(list[i]);
        const Stream* stream = resolved->as_stream();
        if (!stream) return unbalanced(0, 0);
        // A damaged stream's recovered prefix may hide saves it leaves open: count it as
        // unreadable.
        auto decoded = quorvant_cos::object::decoded_within_marked(*stream, limit);
        if (!decoded || decoded->damaged || decoded->bytes.size() >= limit)
            return unbalanced(0, 0);
        limit -= decoded->bytes.size() + 1;
        const auto& bytes = decoded->bytes;
        if (stream->dict.name("QVMark") == "Wrap") {
            opens[i] = as_text(bytes) == kWrapOpen;
            closes[i] = is_wrap_close(bytes);
        }
        joined.insert(joined.end(), bytes.begin(), bytes.end());
        joined.push_back(' ');
        ends.push_back(joined.size());
    }

    const auto piece_of = [&](std::size_t offset) {
        const auto at = static_cast<std::size_t>(
            std::upper_bound(ends.begin(), ends.end(), offset) - ends.begin());
        return std::min(at, n == 0 ? 0 : n - 1);
    };

    std::vector<std::size_t> saves;  // the stream of each open "q"
    std::size_t depth = 0;
    bool marked_readable = true;
    bool in_text = false;
    bool in_path = false;
    bool broken = false;
    bool top_level = false;
    // Streams where the split could go; whether a stream begins inside a comment is known once
    // the tokenizer has passed its start, so the choice among them is made at the end.
    std::vector<std::size_t> split_candidates;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::optional<std::size_t> previous_end;

    quorvant_content::Ops ops(joined, ends);
    std::size_t count = 0;
    while (auto op = ops.next()) {
        if (++count > kMaxOperators) return unbalanced(0, 0);
        const std::size_t s = piece_of(op->range.start);
        if (saves.empty() && marked_readable && depth == 0 && !in_text && !in_path &&
            !top_level && (!previous_end || s > *previous_end))
            split_candidates.push_back(s);
        previous_end = piece_of(op->range.end == 0 ? 0 : op->range.end - 1);

        // Compared as a view, each test against a literal is a length check and a few bytes.
        const std::string_view name = op->name;
        const auto& operands = op->operands;
        if (name != "q" && name != "Q" && saves.empty()) top_level = true;
        if (name == "q") {
            if (operands.empty() && saves.size() < kMaxSaves)
                saves.push_back(s);
            else
                broken = true;
        } else if (name == "Q") {
            if (operands.empty() && !saves.empty()) {
                const std::size_t opened = saves.back();
                saves.pop_back();
                if (opens[opened] && closes[s]) pairs.emplace_back(opened, s);
            } else {
                broken = true;
            }
        } else if (name == "m" || name == "l" || name == "c" || name == "v" || name == "y" ||
                   name == "h" || name == "re" || name == "W" || name == "W*") {
            in_path = true;
        } else if (name == "S" || name == "s" || name == "f" || name == "F" || name == "f*" ||
                   name == "B" || name == "B*" || name == "b" || name == "b*" || name == "n") {
            in_path = false;
        } else if (name == "BT") {
            if (in_text) broken = true;
            in_text = true;
        } else if (name == "ET") {
            if (!in_text) broken = true;
            in_text = false;
        } else if ((name == "BDC" && operands.size() >= 2 &&
                    is_name(operands[operands.size() - 2])) ||
                   (name == "BMC" && !operands.empty() && is_name(operands.back()))) {
            if (marked_readable) {
                if (depth < kMaxMarkedDepth)
                    ++depth;
                else
                    marked_readable = false;
            }
        } else if (name == "EMC") {
            if (marked_readable && depth > 0) --depth;
        }
    }
    if (ops.skipped() > 0) return unbalanced(0, 0);

    auto flags = ops.take_comment_flags();
    flags.resize(std::max(flags.size(), n), {false, false});

    if (!marked_readable) {
        Isolation r;
        r.kind = Isolation::Kind::TooDeep;
        return r;
    }
    if (in_text || in_path || broken || !saves.empty())
        return unbalanced(broken ? 0 : saves.size(), depth);

    Isolation r;
    for (std::size_t s : split_candidates)
        if (!flags[s].first) r.split = s;
    r.wrappers = std::move(pairs);
    r.marked = depth;
    const bool ends_in_comment = n > 0 && flags[n - 1].second;
    r.kind = !top_level && !ends_in_comment && depth == 0 ? Isolation::Kind::NoWrap
                                                         : Isolation::Kind::NeedsWrap;
    return r;
}

Result<Isolation> on_top(const Doc& doc, ObjRef page) {
    const auto page_object = doc.get(page.num);
    const ContentList list = content_entries(doc, *page_object);
    Isolation iso = isolation(doc, list);
    if (iso.kind == Isolation::Kind::TooDeep)
        return std::unexpected(EditError::message_of(std::string(kTooDeep)));
    return iso;
}

Result<void> check_on_top(const Doc& doc, ObjRef page) {
    QV_TRY(on_top(doc, page));
    return {};
}

Result<ObjRef> place_tagged(Doc& doc, ObjRef page, std::string_view tag, Bytes content,
                            bool below, const Isolation* known) {
    const auto page_object = doc.get(page.num);
    ContentList list = content_entries(doc, *page_object);
    std::size_t last_background = 0;
    const std::size_t lead = leading_marks(doc, list, &last_background);

    std::optional<std::pair<std::size_t, std::vector<std::uint8_t>>> wrap;  // (position, close)
    if (!below) {
        const Isolation iso = known ? *known : isolation(doc, list);
        switch (iso.kind) {
        case Isolation::Kind::TooDeep:
            return std::unexpected(EditError::message_of(std::string(kTooDeep)));
        case Isolation::Kind::NoWrap: break;
        case Isolation::Kind::NeedsWrap:
            wrap.emplace(iso.split, closing_wrapper(iso.marked, 0));
            break;
        case Isolation::Kind::Unbalanced:
            if (lead < list.size()) wrap.emplace(lead, closing_wrapper(iso.marked, iso.saves));
            break;
        }
    }
    adopt_direct(doc, *page_object, list);

    const ObjRef added = doc.add(Object(Stream::flate(tagged(tag), content)));
    if (below) {
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(last_background), Object(added));
    } else {
        if (wrap) {
            const ObjRef open = doc.add(Object(Stream::from_raw(
                tagged("Wrap"), std::vector<std::uint8_t>(kWrapOpen.begin(), kWrapOpen.end()))));
            const ObjRef close =
                doc.add(Object(Stream::from_raw(tagged("Wrap"), std::move(wrap->second))));
            const std::size_t at = std::min(wrap->first, list.size());
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), Object(open));
            list.emplace_back(close);
        }
        list.emplace_back(added);
    }
    QV_TRY(store_contents(doc, page, std::move(list)));
    return added;
}

Result<void> place_inside_wrapper(Doc& doc, ObjRef page, Bytes content) {
    const auto page_object = doc.get(page.num);
    ContentList list = content_entries(doc, *page_object);
    std::optional<std::size_t> first_wrap;
    for (std::size_t i = 0; i < list.size() && !first_wrap; ++i)
        if (stream_tag(doc, list[i]) == "Wrap") first_wrap = i;
    if (!first_wrap) return {};
    adopt_direct(doc, *page_object, list);
    const ObjRef added = doc.add(Object(Stream::flate(tagged("HeaderFooter"), content)));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(*first_wrap + 1), Object(added));
    return store_contents(doc, page, std::move(list));
}

Result<ObjRef> stamp(Doc& doc, std::uint64_t page_index, std::string_view tag, Bytes content) {
    const auto pages = quorvant_model::pages(doc);
    if (page_index >= pages.size()) return std::unexpected(EditError::no_page(page_index));
    return stamp(doc, pages[page_index], tag, content);
}

Result<ObjRef> stamp(Doc& doc, const quorvant_model::Page& page, std::string_view tag, Bytes content) {
    const Isolation iso = QV_TRY(on_top(doc, page.id));
    QV_TRY(add_resources(doc, page, std::nullopt, content));
    // Placing reads the page object itself, with the resources just stored; the resources do
    // not change what the content leaves open.
    return place_tagged(doc, page.id, tag, content, false, &iso);
}

Result<void> add_resources(Doc& doc, const quorvant_model::Page& page,
                           std::optional<double> opacity, std::optional<Bytes> content) {
    std::vector<std::pair<std::string, std::string>> fonts;
    for (const auto& [name, base] : kMarkFonts) {
        const bool named = name == "QVHelv" ||
                           (content && as_text(*content).find("/" + std::string(name)) !=
                                           std::string_view::npos);
        if (named) fonts.emplace_back(name, base);
    }
    return add_page_resources(doc, page, opacity, fonts);
}

Result<void> add_page_resources(Doc& doc, const quorvant_model::Page& page,
                                std::optional<double> opacity,
                                std::span<const std::pair<std::string, std::string>> fonts) {
    const auto copy_of = [&](const Dict& holder, std::string_view key) {
        const Object* v = holder.get(key);
        if (!v) return Dict{};
        const auto resolved = doc.resolve(*v);
        const Dict* d = resolved->as_dict();
        return d ? *d : Dict{};
    };
    Dict resources = copy_of(page.dict, "Resources");
    Dict font_dict = copy_of(resources, "Font");
    for (const auto& [name, base] : fonts) {
        Dict font;
        font.set("Type", Object::name("Font"));
        font.set("Subtype", Object::name("Type1"));
        font.set("BaseFont", Object::name(base));
        font.set("Encoding", Object::name("WinAnsiEncoding"));
        font_dict.set(name, Object(std::move(font)));
    }
    resources.set("Font", Object(std::move(font_dict)));
    if (opacity) {
        Dict states = copy_of(resources, "ExtGState");
        // Percent to the nearest integer, halves away from zero; clamped so that no value can
        // overflow the conversion.
        const double scaled = std::isfinite(*opacity) ? std::clamp(*opacity * 100.0, -1e9, 1e9) : 0;
        const auto percent = static_cast<long long>(std::round(scaled));
        Dict state;
        state.set("Type", Object::name("ExtGState"));
        state.set("CA", Object::real(*opacity));
        state.set("ca", Object::real(*opacity));
        states.set(fmt::format("QVGS{}", percent), Object(std::move(state)));
        resources.set("ExtGState", Object(std::move(states)));
    }
    const auto stored = doc.update_dict(page.id.num, page.id.generation, [&](Dict& d) {
        d.set("Resources", Object(std::move(resources)));
    });
    if (!stored) return std::unexpected(EditError(stored.error()));
    return {};
}

Dict page_fonts(const Doc& doc, const quorvant_model::Page& page) {
    const Object* r = page.dict.get("Resources");
    if (!r) return {};
    const auto resources = doc.resolve(*r);
    const Dict* rd = resources->as_dict();
    if (!rd) return {};
    const Object* f = rd->get("Font");
    if (!f) return {};
    const auto fonts = doc.resolve(*f);
    const Dict* fd = fonts->as_dict();
    return fd ? *fd : Dict{};
}

std::string free_font_name(const Doc& doc, const Dict& fonts, std::string_view wanted,
                           std::string_view base) {
    const auto usable = [&](const std::string& name) {
        const Object* entry = fonts.get(name);
        if (!entry) return true;
        const auto resolved = doc.resolve(*entry);
        const Dict* d = resolved->as_dict();
        return d && d->size() == 4 && d->name("Type") == "Font" && d->name("Subtype") == "Type1" &&
               d->name("BaseFont") == base && d->name("Encoding") == "WinAnsiEncoding";
    };
    std::string name(wanted);
    if (usable(name)) return name;
    // With N entries one of the N + 1 candidates is always free.
    for (std::size_t k = 1; k <= fonts.size() + 1; ++k) {
        name = fmt::format("{}_{}", wanted, k);
        if (usable(name)) return name;
    }
    return name;
}

std::string begin(added::MarkKind kind, std::string_view subtype,
                  const quorvant_content::Matrix& view) {
    const auto m = marks::matrix_numbers(view);
    return fmt::format(
        "q\n/Artifact <</Type /Pagination /Subtype /{} /QVMark /{}>> BDC\n{} {} {} {} {} {} cm\n",
        subtype, added::types::tag_text(kind), m[0], m[1], m[2], m[3], m[4], m[5]);
}

std::string text_op(std::string_view text, double x, double y) {
    return fmt::format("1 0 0 1 {} {} Tm {} Tj\n", marks::n(x), marks::n(y),
                       quorvant_fonts::literal(quorvant_fonts::win_ansi(text)));
}

EditError undrawable(char32_t c) {
    std::string shown;
    quorvant_core::utf8::append(shown, c);
    return EditError::message_of(fmt::format(
        "the standard fonts can't draw \"{}\" (U+{:04X}); only Western European characters can "
        "be added as text for now",
        shown, static_cast<std::uint32_t>(c)));
}

}  // namespace quorvant_edit::place
