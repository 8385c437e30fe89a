// Listing, adding, changing and removing link annotations.

#include "quorvant_annot/links.hpp"

#include "quorvant_annot/lookup.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/utf8.hpp"

#include "text.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace quorvant_annot::links {
namespace {

using quorvant_cos::Array;
using quorvant_cos::Object;

// Bytes of address text that one listing may hold across all its links (16 MiB). `list` passes a
// single counter through every call of `action_of`, so the limit is for the document and not for
// each link.
constexpr std::size_t kAddressBudget = 16u << 20;

AnnotError refused(std::string_view text) {
    return AnnotError::invalid(std::string(text));
}

// Accepts null, so the result of `lookup::dict_of` can be passed straight in.
bool is_link(const Dict* d) {
    return d != nullptr && d->name("Subtype") == std::string_view("Link");
}

// The page index of a destination: a page reference, or a non-negative integer taken as the
// index itself. Named destinations give none.
std::optional<std::size_t> destination_page(const Doc& doc, const Object& value,
                                            const std::unordered_map<ObjRef, std::size_t>& pages) {
    // An explicit destination is an array whose first element names the page; a name or a string
    // resolves to something else and ends here. The first element is looked at unresolved, because
    // the reference itself is the key into `pages`. An integer is returned as the file has it,
    // without comparing it to the page count.
    const auto resolved = doc.resolve(value);
    const auto* array = resolved->as_array();
    if (array == nullptr || array->empty()) return std::nullopt;
    const Object& first = (*array)[0];
    if (const auto ref = first.as_ref()) {
        const auto it = pages.find(*ref);
        if (it == pages.end()) return std::nullopt;
        return it->second;
    }
    if (const auto* i = std::get_if<std::int64_t>(&first.value); i && *i >= 0)
        return static_cast<std::size_t>(*i);
    return std::nullopt;
}

LinkAction action_of(const Doc& doc, const Dict& link,
                     const std::unordered_map<ObjRef, std::size_t>& pages, std::size_t& budget) {
    // /Dest is decided first, and when it is present /A is not read at all. `write_action` relies
    // on this order: a link turned into a web link must lose its /Dest, or it would still read as
    // a destination.
    if (const Object* dest = link.get("Dest")) {
        if (const auto p = destination_page(doc, *dest, pages)) return GoTo{*p};
        return Other{"named destination"};
    }
    const Object* a = link.get("A");
    const auto resolved = a ? doc.resolve(*a) : nullptr;
    const Dict* action = resolved ? resolved->as_dict() : nullptr;
    if (action == nullptr) return Other{"no action"};
    const auto s = action->name("S");
    if (!s) return Other{"no action"};
    if (*s == "URI") {
        const Object* uri = action->get("URI");
        const auto value = uri ? doc.resolve(*uri) : nullptr;
        const auto* str = value ? value->as_string() : nullptr;
        // A URI action without a usable string still counts as a web link, with an empty address.
        if (str == nullptr) return Uri{};
        // The raw size is tested before converting, so an oversized string is never copied. The
        // size is tested again afterwards because the conversion can lengthen the text: one
        // invalid byte becomes a three-byte replacement character. With both tests passed the
        // subtraction can't wrap below zero. A refused address uses up nothing, so shorter ones
        // later in the document still fit.
        if (str->bytes.size() > budget) return Other{"web address too long"};
        std::string text = quorvant_core::utf8::lossy(str->bytes);
        if (text.size() > budget) return Other{"web address too long"};
        budget -= text.size();
        return Uri{std::move(text)};
    }
    if (*s == "GoTo") {
        const Object* d = action->get("D");
        if (d != nullptr)
            if (const auto p = destination_page(doc, *d, pages)) return GoTo{*p};
        return Other{"named destination"};
    }
    return Other{quorvant_core::utf8::lossy(*s)};
}

LinkStyle style_of(const Doc& doc, const Dict& link) {
    LinkStyle style;
    // The width when the file gives none. A /BS dictionary hides /Border completely, even when it
    // has no /W.
    double width = 1;
    const Object* bs = link.get("BS");
    const auto bs_resolved = bs ? doc.resolve(*bs) : nullptr;
    if (const Dict* b = bs_resolved ? bs_resolved->as_dict() : nullptr) {
        const Object* w = b->get("W");
        if (const auto v = w ? w->as_f64() : std::nullopt) width = *v;
        style.dashed = b->name("S") == std::string_view("D");
        style.underline = b->name("S") == std::string_view("U");
    } else {
        // `nums` leaves out what isn't a number, so a trailing dash array doesn't disturb the
        // count: [0 0 2 [3]] gives three numbers and a width of 2.
        const auto border = nums(doc, link.get("Border"));
        if (border.size() >= 3) width = border[2];
    }
    // A zero, negative or NaN width means no border. The style then carries width 1 instead, so
    // that switching `bordered` on later gives a line that can be seen. `write_style` stores the
    // unbordered state as width 0, which reads back the same way.
    style.bordered = width > 0;
    style.width = width > 0 ? width : 1;
    // Three numbers are taken as the colour; an array of another length leaves the default of
    // `LinkStyle`.
    if (const auto c = nums(doc, link.get("C")); c.size() == 3) style.color = {c[0], c[1], c[2]};
    const auto h = link.name("H");
    // A missing or unknown /H counts as Invert.
    style.highlight = h == std::string_view("N")   ? LinkHighlight::None
                      : h == std::string_view("O") ? LinkHighlight::Outline
                      : h == std::string_view("P") ? LinkHighlight::Push
                                                   : LinkHighlight::Invert;
    return style;
}

// The smaller and larger of two coordinates; a NaN takes the other's value.
std::pair<double, double> ordered(double a, double b) {
    // With one NaN both results equal the other value, so (NaN, 5) gives 5 and 5. Two NaNs stay
    // NaN.
    if (std::isnan(a)) a = b;
    if (std::isnan(b)) b = a;
    return {std::fmin(a, b), std::fmax(a, b)};
}

Array reals(std::initializer_list<double> values) {
    Array out;
    for (const double v : values)
        out.push_back(Object::real(v));
    return out;
}

// The address as a PDF string: every byte outside 0x21..0x7E as "%XX".
std::string escaped_address(std::string_view address) {
    std::string out;
    for (const char ch : address) {
        // The cast matters where `char` is signed: byte 0xC3 would otherwise be negative and fail
        // to format as "C3". A space becomes "%20". The percent sign lies inside the kept range,
        // so an address that is already escaped passes through without being escaped twice.
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x21 && b <= 0x7E) {
            out += ch;
        } else {
            out += fmt::format("%{:02X}", b);
        }
    }
    return out;
}

// The address without the Unicode white space a person may have typed around it.
std::string trim_address(std::string_view text) {
    // Made valid first, so that the decoder steps over whole characters and the cuts below fall on
    // character boundaries.
    const std::string valid = quorvant_core::utf8::lossy(text);
    // `start` and `end` begin crossed and meet the text at its first and last visible characters;
    // if there are none they stay crossed and the result is empty. For " a b " they end at 1 and
    // 4, giving "a b": white space inside the address is kept here and escaped later.
    std::size_t start = valid.size();
    std::size_t end = 0;
    std::size_t pos = 0;
    while (pos < valid.size()) {
        const std::size_t at = pos;
        if (!quorvant_annot::detail::is_white_space(quorvant_fonts::detail::next_char(valid, pos))) {
            start = std::min(start, at);
            end = pos;
        }
    }
    return start < end ? valid.substr(start, end - start) : std::string();
}

} // namespace

// Elements that aren't numbers are dropped, not replaced by 0, so the array comes out shorter.
// Callers that compare the size with 3 or 4 thereby reject a damaged colour or rectangle as a
// whole.
std::vector<double> nums(const Doc& doc, const Object* value) {
    std::vector<double> out;
    if (value == nullptr) return out;
    const auto resolved = doc.resolve(*value);
    const auto* array = resolved->as_array();
    if (array == nullptr) return out;
    for (const Object& item : *array) {
        const auto v = doc.resolve(item)->as_f64();
        if (v) out.push_back(*v);
    }
    return out;
}

std::vector<LinkItem> list(const Doc& doc) {
    std::vector<LinkItem> out;
    const auto pages = lookup::page_refs(doc);
    if (!pages) return out;
    // Turns page references in destinations into page indices. `emplace` keeps the first index if
    // the tree lists one page twice.
    std::unordered_map<ObjRef, std::size_t> index_of;
    for (std::size_t i = 0; i < pages->size(); ++i)
        index_of.emplace((*pages)[i], i);
    std::unordered_set<ObjRef> seen;
    std::size_t budget = kAddressBudget;
    for (std::size_t p = 0; p < pages->size(); ++p) {
        const auto entries = lookup::annots(doc, (*pages)[p]);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Object& entry = entries[i];
            const auto ref = entry.as_ref();
            // Owns the fetched object while `link` points into it. An inline entry needs no owner,
            // since `entries` outlives the loop body.
            std::shared_ptr<const Object> held;
            const Dict* link = nullptr;
            if (ref) {
                // An object listed more than once, on one page or several, gives one item, at its
                // first place.
                if (!seen.insert(*ref).second) continue;
                held = doc.get(ref->num);
                link = lookup::dict_of(*held);
            } else {
                link = lookup::dict_of(entry);
            }
            if (!is_link(link)) continue;
            const auto r = nums(doc, link->get("Rect"));
            if (r.size() != 4) continue;
            LinkItem item;
            item.page = p;
            // The position in the whole /Annots array, counting the entries skipped above, because
            // `link_at` and `remove` index that same array.
            item.index = i;
            // Empty for an inline link, which `link_at` refuses to edit.
            item.object = ref;
            const auto [x0, x1] = ordered(r[0], r[2]);
            const auto [y0, y1] = ordered(r[1], r[3]);
            item.rect = {x0, y0, x1, y1};
            item.action = action_of(doc, *link, index_of, budget);
            item.style = style_of(doc, *link);
            out.push_back(std::move(item));
        }
    }
    return out;
}

Result<LinkRect> checked_rect(const LinkRect& rect) {
    // Must come before the corners are sorted: `fmin` and `fmax` ignore a NaN when the other value
    // is a number, which would hide it.
    if (!std::all_of(rect.begin(), rect.end(), [](double v) { return std::isfinite(v); }))
        return std::unexpected(refused("the link area must have finite coordinates"));
    // Corners may come in either order: {100, 50, 40, 80} becomes {40, 50, 100, 80}, which is 60
    // wide and 30 high.
    const LinkRect out{std::fmin(rect[0], rect[2]), std::fmin(rect[1], rect[3]),
                       std::fmax(rect[0], rect[2]), std::fmax(rect[1], rect[3])};
    const double w = out[2] - out[0];
    const double h = out[3] - out[1];
    // Finite corners can still be too far apart: from -1e308 to 1e308 the difference overflows to
    // infinity, so the size is tested as well.
    if (!(w >= 2) || !(h >= 2) || !std::isfinite(w) || !std::isfinite(h))
        return std::unexpected(refused("the link area is too small or too large"));
    return out;
}

void write_style(Dict& link, const LinkStyle& style) {
    Dict bs;
    // No border is written as width 0; otherwise the width is held to 0.5..12, so 20 is stored as
    // 12.
    bs.set("W", Object::real(style.bordered ? std::clamp(style.width, 0.5, 12.0) : 0.0));
    // Dashed wins when both flags are set, since /S holds a single style.
    bs.set("S", Object::name(style.dashed ? "D" : style.underline ? "U" : "S"));
    if (style.dashed) bs.set("D", Object(Array{Object::integer(3)}));
    // Replaces the old /BS as a whole, and /Border goes too, so that one description of the border
    // is left.
    link.set("BS", Object(std::move(bs)));
    (void)link.remove("Border");
    link.set("C", Object(reals({std::clamp(style.color[0], 0.0, 1.0),
                                std::clamp(style.color[1], 0.0, 1.0),
                                std::clamp(style.color[2], 0.0, 1.0)})));
    // Indexed by the value of `LinkHighlight`, so this order must match the enum's: None, Invert,
    // Outline, Push.
    static constexpr std::string_view kH[] = {"N", "I", "O", "P"};
    link.set("H", Object::name(kH[static_cast<std::size_t>(style.highlight)]));
}

// Each check comes before the first change to `link`, so a refused action leaves the dictionary as
// it was. An `Other` action matches neither branch: it succeeds and changes nothing.
Result<void> write_action(const Doc& doc, Dict& link, const LinkAction& action) {
    if (const auto* go = std::get_if<GoTo>(&action)) {
        const auto pages = lookup::page_refs(doc);
        if (!pages) return std::unexpected(pages.error());
        if (go->page >= pages->size()) return std::unexpected(AnnotError::no_page(go->page));
        (void)link.remove("A");
        link.set("Dest", Object(Array{Object((*pages)[go->page]), Object::name("Fit")}));
        return {};
    }
    if (const auto* uri = std::get_if<Uri>(&action)) {
        const std::string address = trim_address(uri->address);
        if (address.empty()) return std::unexpected(refused("type the web address first"));
        (void)link.remove("Dest");
        Dict a;
        a.set("S", Object::name("URI"));
        a.set("URI", Object::string(escaped_address(address)));
        link.set("A", Object(std::move(a)));
    }
    return {};
}

Result<ObjRef> new_link(Doc& doc, ObjRef page, const LinkRect& rect, const LinkAction& action,
                        const LinkStyle& style) {
    const LinkRect r = QV_TRY(checked_rect(rect));
    // `write_action` would accept `Other` without writing a target, so a new link has to turn it
    // away here.
    if (std::holds_alternative<Other>(action))
        return std::unexpected(refused("choose a page or a web address"));
    Dict link;
    link.set("Type", Object::name("Annot"));
    link.set("Subtype", Object::name("Link"));
    link.set("Rect", Object(reals({r[0], r[1], r[2], r[3]})));
    link.set("P", Object(page));
    link.set("F", Object::integer(4));
    write_style(link, style);
    QV_TRY(write_action(doc, link, action));
    // The object is added last, after everything that can be refused. No page lists it yet; the
    // caller must append the reference to /Annots.
    return doc.add(Object(std::move(link)));
}

Result<std::size_t> add(Doc& doc, std::size_t page, const LinkRect& rect,
                        const LinkAction& action, const LinkStyle& style) {
    const auto pages = QV_TRY(lookup::page_refs(doc));
    if (page >= pages.size()) return std::unexpected(AnnotError::no_page(page));
    const ObjRef made = QV_TRY(new_link(doc, pages[page], rect, action, style));
    auto entries = lookup::annots(doc, pages[page]);
    // Appended at the end, so the indices of the page's existing annotations stay valid. The
    // returned position can be given to `set` or `remove`.
    entries.push_back(Object(made));
    const std::size_t position = entries.size() - 1;
    QV_TRY(lookup::set_annots(doc, pages[page], std::move(entries)));
    return position;
}

Result<std::pair<ObjRef, ObjRef>> link_at(const Doc& doc, std::size_t page, std::size_t index) {
    const auto pages = QV_TRY(lookup::page_refs(doc));
    if (page >= pages.size()) return std::unexpected(AnnotError::no_page(page));
    const auto entries = lookup::annots(doc, pages[page]);
    if (index >= entries.size()) return std::unexpected(AnnotError::no_comment(page, index));
    const auto ref = entries[index].as_ref();
    // Editing replaces an object by its number, which an inline dictionary doesn't have.
    if (!ref) return std::unexpected(refused("an inline link can't be edited"));
    if (!is_link(lookup::dict_of(*doc.get(ref->num))))
        return std::unexpected(refused("that annotation isn't a link"));
    return std::pair{pages[page], *ref};
}

namespace {

// Whether the link already goes where `action` asks. Then its target stays as the file holds
// it: a destination keeps its view and position, an action its other entries.
bool already_does(const Doc& doc, const Dict& link, const LinkAction& action) {
    if (std::holds_alternative<Other>(action)) return false;
    const auto pages = lookup::page_refs(doc);
    if (!pages) return false;
    std::unordered_map<ObjRef, std::size_t> index_of;
    for (std::size_t i = 0; i < pages->size(); ++i)
        index_of.emplace((*pages)[i], i);
    std::size_t budget = kAddressBudget;
    // Compares through the same reading that `list` uses, with a fresh budget. A link to page 3
    // with its own zoom equals GoTo{3}, so saving it unchanged doesn't reduce its destination to
    // /Fit.
    return action_of(doc, link, index_of, budget) == action;
}

} // namespace

Result<void> set(Doc& doc, std::size_t page, std::size_t index, const std::optional<LinkRect>& rect,
                 const std::optional<LinkAction>& action, const std::optional<LinkStyle>& style) {
    const auto found = QV_TRY(link_at(doc, page, index));
    const ObjRef link = found.second;
    // The changes are made on a copy that is stored at the very end, so an error on the way leaves
    // the document's link untouched, even if the rectangle had already passed.
    Object copy = *doc.get(link.num);
    Dict* d = copy.as_dict_mut();
    if (d == nullptr) d = &copy.as_stream_mut()->dict; // link_at accepted a dictionary or stream
    if (rect) {
        const LinkRect r = QV_TRY(checked_rect(*rect));
        d->set("Rect", Object(reals({r[0], r[1], r[2], r[3]})));
    }
    if (style) write_style(*d, *style);
    // With `Other` the target stays as it is, because `write_action` does nothing for it. This
    // lets a caller change the area or style of a link whose action can't be expressed here.
    if (action && !already_does(doc, *d, *action)) QV_TRY(write_action(doc, *d, *action));
    // Stored under the same number and generation, so the references in /Annots still lead to it.
    doc.set(link.num, link.generation, std::move(copy));
    return {};
}

Result<void> remove(Doc& doc, std::size_t page, std::size_t index) {
    const auto found = QV_TRY(link_at(doc, page, index));
    auto entries = lookup::annots(doc, found.first);
    // Takes the entry off the page's list and leaves the object itself alone. Later entries move
    // down by one, so a caller removing several by index should go from the highest to the lowest.
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    return lookup::set_annots(doc, found.first, std::move(entries));
}

Result<std::size_t> remove_all(Doc& doc, const std::optional<std::vector<std::size_t>>& pages) {
    const auto refs = QV_TRY(lookup::page_refs(doc));
    std::size_t dropped = 0;
    for (std::size_t p = 0; p < refs.size(); ++p) {
        // No list means every page, while an empty list means none. Indices past the last page
        // match nothing and are ignored.
        if (pages && std::find(pages->begin(), pages->end(), p) == pages->end()) continue;
        auto entries = lookup::annots(doc, refs[p]);
        const std::size_t before = entries.size();
        std::erase_if(entries, [&](const Object& entry) {
            // Resolving the entry covers inline links too, which `remove` refuses.
            return is_link(lookup::dict_of(*doc.resolve(entry)));
        });
        // Pages without links are not written back.
        if (entries.size() == before) continue;
        dropped += before - entries.size();
        QV_TRY(lookup::set_annots(doc, refs[p], std::move(entries)));
    }
    return dropped;
}

Result<std::size_t> add_many(Doc& doc, const std::vector<UrlLink>& requests,
                             const LinkStyle& style) {
    const auto pages = QV_TRY(lookup::page_refs(doc));
    // All requests are checked before the first object is made, so a bad page, address or area in
    // the last one doesn't leave the earlier links behind.
    for (const UrlLink& r : requests) {
        if (r.page >= pages.size()) return std::unexpected(AnnotError::no_page(r.page));
        if (trim_address(r.uri).empty())
            return std::unexpected(refused("type the web address first"));
        for (const LinkRect& rect : r.rects)
            QV_TRY(checked_rect(rect));
    }
    // Pages in the order they were first asked for. Links are gathered per page so that each
    // /Annots array is written once: requests for pages 4, 1, 4 give the order 4, 1, and page 4
    // receives both its links together.
    std::vector<std::size_t> order;
    std::map<std::size_t, std::vector<ObjRef>> made;
    std::size_t count = 0;
    for (const UrlLink& r : requests) {
        for (const LinkRect& rect : r.rects) {
            const ObjRef ref = QV_TRY(new_link(doc, pages[r.page], rect, Uri{r.uri}, style));
            auto [it, fresh] = made.try_emplace(r.page);
            if (fresh) order.push_back(r.page);
            it->second.push_back(ref);
            ++count;
        }
    }
    for (const std::size_t p : order) {
        auto entries = lookup::annots(doc, pages[p]);
        for (const ObjRef ref : made[p])
            entries.push_back(Object(ref));
        QV_TRY(lookup::set_annots(doc, pages[p], std::move(entries)));
    }
    return count;
}

} // namespace quorvant_annot::links
