#include "quorvant_edit/apply.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/stream_decode.hpp"
#include "quorvant_edit/marks.hpp"
#include "quorvant_edit/place.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_model/page_tree.hpp"

namespace quorvant_edit::apply {

namespace {

using quorvant_content::Matrix;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;
using quorvant_fonts::std14::Std14;
using quorvant_model::Page;

constexpr std::size_t kMaxWrapBytes = 65'536;

EditError message(std::string text) { return EditError::message_of(std::move(text)); }

Result<std::vector<Page>> checked_pages(const Doc& doc, PageList indices) {
    std::vector<Page> pages = quorvant_model::pages(doc);
    for (const std::uint64_t i : indices)
        if (i >= pages.size()) return std::unexpected(EditError::no_page(i));
    return pages;
}

struct FamilyFace {
    std::string_view name;
    std::string_view base;
    Std14 widths;
};

FamilyFace face_of(added::Family family) {
    switch (family) {
    case added::Family::Helvetica: break;
    case added::Family::Times: return {"QVTimes", "Times-Roman", Std14{Std14::Face::TimesRoman}};
    case added::Family::Courier: return {"QVCour", "Courier", Std14{Std14::Face::Courier}};
    }
    return {"QVHelv", "Helvetica", Std14{Std14::Face::Helvetica}};
}

// Opacity clamped to 0..1 and its percent, rounded half away from zero.
std::pair<double, long long> opacity_percent(double opacity) {
    const double o = std::clamp(opacity, 0.0, 1.0);
    return {o, std::llround(o * 100.0)};
}

const Dict* dict_of(const Object& o) {
    if (const auto* s = o.as_stream()) return &s->dict;
    return o.as_dict();
}

// The page's /Contents as a list, without adopting anything into the document.
place::ContentList content_list(const Doc& doc, const Object& page_object) {
    const Dict* page = dict_of(page_object);
    const Object* value = page ? page->get("Contents") : nullptr;
    if (!value) return {};
    if (const auto* array = value->as_array()) return *array;
    if (value->as_ref()) {
        const auto target = doc.resolve(*value);
        if (const auto* array = target->as_array()) return *array;
    }
    return {*value};
}

std::string closing(std::string body) { return body + "EMC\nQ\n"; }

place::Bytes bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The shrink of a page's earlier content into the room between header and footer band: scale
// by s about the display origin, centred across and lifted onto the footer band.
Result<Matrix> shrink_matrix(const Doc& doc, const Page& page, const marks::HeaderFooter& spec) {
    const auto [w, h] = page.display_size(doc);
    const auto bands = spec.bands();
    const double size = spec.size;
    const double hb = bands.header ? spec.margin_top + size +
                                         static_cast<double>(*bands.header - 1) * 1.2 * size +
                                         0.5 * size
                                   : 0.0;
    const double fb = bands.footer ? spec.margin_bottom + 0.8 * size +
                                         static_cast<double>(*bands.footer - 1) * 1.2 * size +
                                         0.5 * size
                                   : 0.0;
    const double room = h - hb - fb;
    if (!(w > 0) || !std::isfinite(w) || !std::isfinite(room) || room < 1)
        return std::unexpected(
            message("the header and footer margins leave no room for the page content to "
                    "shrink into"));
    const Matrix view = page.view_matrix(doc);
    const double det = view.a * view.d - view.b * view.c;
    const auto inverse = view.invert();
    if (!std::isfinite(det) || std::fabs(det) <= 1e-12 || !inverse)
        return std::unexpected(message("the page can't be shrunk: its view matrix is degenerate"));
    const double s = room / h;
    const Matrix scale{s, 0, 0, s, w * (1 - s) / 2, fb};
    return inverse->then(scale).then(view);
}

// Encloses the page's earlier content in a wrapper pair where it has none, so that a shrink
// placed inside the wrapper reaches content that needed no wrapper to have anything on top.
Result<void> wrap_for_shrink(Doc& doc, ObjRef page) {
    place::ContentList list = place::contents(doc, page);
    if (list.empty()) return {};
    for (const Object& entry : list)
        if (place::stream_tag(doc, entry) == "Wrap") return {};
    const place::Isolation iso = place::isolation(doc, list);
    // Content that needs a wrapper gets one from the placement itself.
    if (iso.kind != place::Isolation::Kind::NoWrap) return {};
    const ObjRef open = doc.add(Object(Stream::from_raw(
        place::tagged("Wrap"),
        std::vector<std::uint8_t>(place::kWrapOpen.begin(), place::kWrapOpen.end()))));
    const ObjRef close = doc.add(Object(Stream::from_raw(
        place::tagged("Wrap"),
        std::vector<std::uint8_t>(place::kWrapClose.begin(), place::kWrapClose.end()))));
    const std::size_t at = std::min(iso.split, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), Object(open));
    list.emplace_back(close);
    const auto stored = doc.update_dict(page.num, page.generation, [&](Dict& d) {
        d.set("Contents", Object(Array(std::move(list))));
    });
    if (!stored) return std::unexpected(EditError(stored.error()));
    return {};
}

bool blank(std::string_view text) { return marks::trimmed(text).empty(); }

// The wrapper pairs (opener, closer) among the entries, by a direct look at the "Wrap" streams.
std::vector<std::pair<std::size_t, std::size_t>> scanned_wrappers(const Doc& doc,
                                                                  const place::ContentList& list) {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto resolved = doc.resolve(list[i]);
        const Stream* stream = resolved->as_stream();
        if (!stream || stream->dict.name("QVMark") != "Wrap") continue;
        auto decoded = quorvant_cos::object::decoded_within_marked(*stream, kMaxWrapBytes);
        if (!decoded || decoded->damaged) continue;
        const auto& b = decoded->bytes;
        const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
        if (text == place::kWrapOpen) {
            open.push_back(i);
        } else if (place::is_wrap_close(b) && !open.empty()) {
            pairs.emplace_back(open.back(), i);
            open.pop_back();
        }
    }
    return pairs;
}

// Takes the kind's streams off one page; the count of mark streams dropped.
Result<std::uint64_t> remove_from(Doc& doc, ObjRef page, std::string_view tag) {
    const auto page_object = doc.get(page.num);
    const place::ContentList list = content_list(doc, *page_object);
    place::ContentList kept;
    kept.reserve(list.size());
    std::uint64_t dropped = 0;
    for (const Object& entry : list) {
        if (place::stream_tag(doc, entry) == tag)
            ++dropped;
        else
            kept.push_back(entry);
    }
    if (dropped == 0) return 0;

    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    const place::Isolation iso = place::isolation(doc, kept);
    if (iso.kind == place::Isolation::Kind::NoWrap || iso.kind == place::Isolation::Kind::NeedsWrap)
        pairs = iso.wrappers;
    else
        pairs = scanned_wrappers(doc, kept);
    std::vector<std::optional<std::size_t>> opener(kept.size());
    for (const auto& [o, c] : pairs)
        if (c < kept.size() && o < kept.size()) opener[c] = o;

    // From the end: wrappers with nothing left after them go, pair by pair.
    std::vector<bool> marked(kept.size(), false);
    for (std::size_t i = kept.size(); i-- > 0;) {
        if (marked[i]) continue;
        if (!opener[i]) break;
        marked[i] = true;
        marked[*opener[i]] = true;
    }
    place::ContentList rest;
    rest.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (!marked[i]) rest.push_back(std::move(kept[i]));
    const auto stored = doc.update_dict(page.num, page.generation, [&](Dict& d) {
        d.set("Contents", Object(Array(std::move(rest))));
    });
    if (!stored) return std::unexpected(EditError(stored.error()));
    return dropped;
}

// Whether no page object is listed twice: a second mark on one page has to read the content
// the first one changed.
bool distinct_pages(const std::vector<Page>& pages, PageList indices) {
    std::unordered_set<std::uint32_t> seen;
    seen.reserve(indices.size());
    for (const std::uint64_t i : indices)
        if (!seen.insert(pages[i].id.num).second) return false;
    return true;
}

// What each page's content leaves open, in the order of `indices`; the first page nothing can
// go on top of fails the whole edit before anything changes.
Result<std::vector<place::Isolation>> check_all_on_top(const Doc& doc,
                                                       const std::vector<Page>& pages,
                                                       PageList indices) {
    std::vector<place::Isolation> found;
    found.reserve(indices.size());
    for (const std::uint64_t i : indices) found.push_back(QV_TRY(place::on_top(doc, pages[i].id)));
    return found;
}

}  // namespace

Result<std::uint64_t> remove_marks(Doc& doc, PageList indices, added::MarkKind kind) {
    auto pages = QV_TRY(checked_pages(doc, indices));
    const std::string_view tag = added::types::tag_text(kind);
    std::uint64_t removed = 0;
    for (const std::uint64_t i : indices) {
        const std::uint64_t n = QV_TRY(remove_from(doc, pages[i].id, tag));
        removed += n;
    }
    return removed;
}

Result<void> add_header_footer(Doc& doc, PageList indices, const marks::HeaderFooter& spec,
                               bool replace, const marks::MarkDate& date) {
    auto pages = QV_TRY(checked_pages(doc, indices));
    if (std::all_of(spec.texts.begin(), spec.texts.end(), [](const auto& t) { return blank(t); }))
        return std::unexpected(message("type the header or footer text first"));
    if (const auto c = spec.first_undrawable()) return std::unexpected(place::undrawable(*c));
    const auto margin_ok = [](double m) { return std::isfinite(m) && m >= 0; };
    if (!(spec.size > 0) || !std::isfinite(spec.size) || spec.size > 200 ||
        !margin_ok(spec.margin_top) || !margin_ok(spec.margin_bottom) ||
        !margin_ok(spec.margin_left) || !margin_ok(spec.margin_right))
        return std::unexpected(message("invalid font size or margins"));
    const std::uint64_t k = indices.size();
    constexpr std::uint64_t kMaxPage = std::numeric_limits<std::uint32_t>::max();
    constexpr std::uint64_t kMaxBates = std::numeric_limits<std::uint64_t>::max();
    if (k > 0 && k - 1 > kMaxPage - spec.start_number)
        return std::unexpected(message(fmt::format(
            "the header start number {} leaves no room for {} pages (page numbers stop at {})",
            spec.start_number, k, kMaxPage)));
    const std::uint64_t bates = marks::bates_start(spec.texts);
    if (k > 0 && k - 1 > kMaxBates - bates)
        return std::unexpected(message(fmt::format(
            "the Bates start number {} leaves no room for {} pages (Bates numbers stop at {})",
            bates, k, kMaxBates)));
    std::vector<Matrix> shrinks;
    if (spec.shrink) {
        shrinks.reserve(indices.size());
        for (const std::uint64_t i : indices) {
            Matrix m = QV_TRY(shrink_matrix(doc, pages[i], spec));
            shrinks.push_back(m);
        }
    }
    const auto on_top = QV_TRY(check_all_on_top(doc, pages, indices));
    // Removing earlier marks or wrapping for the shrink changes the content read above.
    const bool content_kept = !replace && !spec.shrink && distinct_pages(pages, indices);

    if (replace) {
        QV_TRY(remove_marks(doc, indices, added::MarkKind::HeaderFooter));
        pages = quorvant_model::pages(doc);
    }
    const FamilyFace face = face_of(spec.font);
    const std::uint64_t count = pages.size();
    const std::string color = marks::rgb(spec.color);
    const double size = spec.size;
    const double rule = std::max(0.06 * size, 0.4);
    for (std::size_t at = 0; at < indices.size(); ++at) {
        const Page& page = pages[indices[at]];
        const auto [w, h] = page.display_size(doc);
        const auto page_number = static_cast<std::uint32_t>(spec.start_number + at);
        const Dict fonts = place::page_fonts(doc, page);
        const std::string font = place::free_font_name(doc, fonts, face.name, face.base);
        std::string body = fmt::format("BT\n/{} {} Tf\n{}\n", font, marks::n(size), color);
        std::string rules;
        for (std::size_t band = 0; band < 6; ++band) {
            const std::string& text = spec.texts[band];
            if (blank(text)) continue;
            const std::string expanded = marks::expand(text, page_number, count, bates + at, date);
            const auto lines = marks::lines(expanded);
            const std::size_t n_lines = lines.size();
            for (std::size_t j = 0; j < n_lines; ++j) {
                const double lw = face.widths.text_width(lines[j], size);
                const std::size_t column = band % 3;
                const double x = column == 0   ? spec.margin_left
                                 : column == 1 ? (w - lw) / 2
                                               : w - spec.margin_right - lw;
                const double y =
                    band < 3 ? h - spec.margin_top - 0.8 * size - static_cast<double>(j) * 1.2 * size
                             : spec.margin_bottom +
                                   static_cast<double>(n_lines - 1 - j) * 1.2 * size;
                body += place::text_op(lines[j], x, y);
                if (spec.underline)
                    rules += fmt::format("{} {} {} {} re f\n", marks::n(x),
                                         marks::n(y - 0.15 * size), marks::n(lw), marks::n(rule));
            }
        }
        body += "ET\n";
        if (!rules.empty()) body += color + "\n" + rules;
        const std::string stream =
            closing(place::begin(added::MarkKind::HeaderFooter, "Header", page.view_matrix(doc)) +
                    body);
        if (!fonts.get(font)) {
            const std::pair<std::string, std::string> entry{font, std::string(face.base)};
            QV_TRY(place::add_page_resources(doc, page, std::nullopt, std::span(&entry, 1)));
        }
        if (spec.shrink) QV_TRY(wrap_for_shrink(doc, page.id));
        QV_TRY(place::place_tagged(doc, page.id, "HeaderFooter", bytes_of(stream), false,
                                   content_kept ? &on_top[at] : nullptr));
        if (spec.shrink) {
            const auto m = marks::matrix_numbers(shrinks[at]);
            const std::string cm =
                fmt::format("{} {} {} {} {} {} cm\n", m[0], m[1], m[2], m[3], m[4], m[5]);
            QV_TRY(place::place_inside_wrapper(doc, page.id, bytes_of(cm)));
        }
    }
    return {};
}

Result<void> add_watermark(Doc& doc, PageList indices, const marks::Watermark& spec,
                           bool replace) {
    auto pages = QV_TRY(checked_pages(doc, indices));
    const std::string_view text = marks::trimmed(spec.text);
    if (!spec.picture && text.empty())
        return std::unexpected(message("type the watermark text first"));
    if (const auto c = spec.first_undrawable()) return std::unexpected(place::undrawable(*c));
    if (!std::isfinite(spec.opacity) || !std::isfinite(spec.rotation) ||
        !std::isfinite(spec.offset_x) || !std::isfinite(spec.offset_y) ||
        !(spec.size >= 0) || !std::isfinite(spec.size))
        return std::unexpected(message("invalid watermark settings"));
    std::vector<place::Isolation> on_top;
    if (!spec.behind) on_top = QV_TRY(check_all_on_top(doc, pages, indices));
    // Removing earlier watermarks changes the content read above.
    const bool content_kept = !replace && !on_top.empty() && distinct_pages(pages, indices);

    if (replace) {
        QV_TRY(remove_marks(doc, indices, added::MarkKind::Watermark));
        pages = quorvant_model::pages(doc);
    }
    const auto lines = marks::lines(text);
    if (indices.empty()) return {};
    const auto [opacity, pct] = opacity_percent(spec.opacity);
    const double r = spec.rotation * std::numbers::pi / 180.0;
    const double c = std::cos(r);
    const double s = std::sin(r);
    double widest = 0.01;
    for (const auto line : lines)
        widest = std::max(widest, quorvant_fonts::std14::helvetica_width(line, 1.0));
    const std::string color = marks::rgb(spec.color);
    for (std::size_t at = 0; at < indices.size(); ++at) {
        const Page& page = pages[indices[at]];
        const auto [w, h] = page.display_size(doc);
        std::string body = fmt::format("/QVGS{} gs\n", pct);
        if (spec.picture) {
            body += marks::picture(*spec.picture, w, h, spec.scale, spec.rotation, spec.offset_x,
                                   spec.offset_y);
        } else {
            const double f = spec.size > 0
                                 ? spec.size
                                 : std::clamp(0.5 * std::sqrt(w * w + h * h) / widest, 6.0, 300.0);
            body += fmt::format("{} {} {} {} {} {} cm\nBT\n/QVHelv {} Tf\n{}\n", marks::n(c),
                                marks::n(s), marks::n(-s), marks::n(c),
                                marks::n(w / 2 + spec.offset_x), marks::n(h / 2 + spec.offset_y),
                                marks::n(f), color);
            const double n_lines = static_cast<double>(lines.size());
            for (std::size_t j = 0; j < lines.size(); ++j) {
                const double lw = quorvant_fonts::std14::helvetica_width(lines[j], f);
                const double y = (n_lines - 1) * 1.15 * f / 2 -
                                 static_cast<double>(j) * 1.15 * f - 0.35 * f;
                body += place::text_op(lines[j], -lw / 2, y);
            }
            body += "ET\n";
        }
        const std::string stream = closing(
            place::begin(added::MarkKind::Watermark, "Watermark", page.view_matrix(doc)) + body);
        QV_TRY(place::add_resources(doc, page, opacity, std::nullopt));
        if (spec.picture) QV_TRY(marks::add_picture_resource(doc, page.id, *spec.picture));
        QV_TRY(place::place_tagged(doc, page.id, "Watermark", bytes_of(stream), spec.behind,
                                   content_kept ? &on_top[at] : nullptr));
    }
    return {};
}

Result<void> add_background(Doc& doc, PageList indices, const marks::Background& spec,
                            bool replace) {
    auto pages = QV_TRY(checked_pages(doc, indices));
    if (replace) {
        QV_TRY(remove_marks(doc, indices, added::MarkKind::Background));
        pages = quorvant_model::pages(doc);
    }
    const auto [opacity, pct] =
        opacity_percent(std::isfinite(spec.opacity) ? spec.opacity : 1.0);
    for (const std::uint64_t index : indices) {
        const Page& page = pages[index];
        const auto [w, h] = page.display_size(doc);
        std::string body = fmt::format("/QVGS{} gs\n", pct);
        if (spec.picture)
            body += marks::picture(*spec.picture, w, h, spec.scale, 0.0, 0.0, 0.0);
        else
            body += fmt::format("{}\n0 0 {} {} re f\n", marks::rgb(spec.color), marks::n(w),
                                marks::n(h));
        const std::string stream = closing(
            place::begin(added::MarkKind::Background, "Background", page.view_matrix(doc)) + body);
        QV_TRY(place::add_resources(doc, page, opacity, std::nullopt));
        if (spec.picture) QV_TRY(marks::add_picture_resource(doc, page.id, *spec.picture));
        QV_TRY(place::place_tagged(doc, page.id, "Background", bytes_of(stream), true));
    }
    return {};
}

}  // namespace quorvant_edit::apply
