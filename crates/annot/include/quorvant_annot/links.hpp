#pragma once
// Link annotations: listing them with their area, look and target; adding, changing and
// removing them; and finding web and mail addresses in page text to make links from. The
// library creates only two kinds of target, a page of the same document and a web address;
// any other target a file holds is listed as a description and never changed or followed here.

#include "quorvant_annot/error.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_annot::links {

using Doc = quorvant_cos::document::Document;
using quorvant_cos::Dict;
using quorvant_cos::ObjRef;
template <class T> using Result = quorvant_core::Result<T, AnnotError>;
using LinkRect = std::array<double, 4>; // x0, y0, x1, y1

// Where a link goes.
struct GoTo {
    std::size_t page = 0; // from 0
    friend bool operator==(const GoTo&, const GoTo&) = default;
};
struct Uri {
    std::string address;
    friend bool operator==(const Uri&, const Uri&) = default;
};
// Any other target, in words: "named destination", "no action", "web address too long", or
// the action type's name ("Launch"). Handed to `set`, it keeps the link's target as it is.
struct Other {
    std::string description;
    friend bool operator==(const Other&, const Other&) = default;
};
using LinkAction = std::variant<GoTo, Uri, Other>;

// What a viewer does while the link is pressed; written as /H N, I, O and P.
enum class LinkHighlight : std::uint8_t { None, Invert, Outline, Push };

struct LinkStyle {
    std::array<double, 3> color{0, 0, 1};
    double width = 1; // the width a border has when drawn
    LinkHighlight highlight = LinkHighlight::Invert;
    bool bordered = false;
    bool dashed = false;
    bool underline = false;
    friend bool operator==(const LinkStyle&, const LinkStyle&) = default;
};

struct LinkItem {
    std::size_t page = 0;
    std::size_t index = 0;        // position in the page's /Annots, every entry counted
    std::optional<ObjRef> object; // absent for a dictionary held directly in /Annots
    LinkRect rect{};              // normalised
    LinkAction action;
    LinkStyle style;
    friend bool operator==(const LinkItem&, const LinkItem&) = default;
};

// One request of `add_many`: a link per rectangle on the page, all opening the address.
struct UrlLink {
    std::size_t page = 0;
    std::vector<LinkRect> rects;
    std::string uri;
};

// An address found in text: characters [start, end) and the address to link to.
struct UrlMatch {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string address;
    friend bool operator==(const UrlMatch&, const UrlMatch&) = default;
};

// Every link of the document, pages in order; a link listed on several pages appears once.
// Never fails: what cannot be read is left out. At most 16 MiB of address text is read in
// all; later addresses read "web address too long".
std::vector<LinkItem> list(const Doc& doc);

// Adds a link to the page; its position in the page's /Annots.
Result<std::size_t> add(Doc& doc, std::size_t page, const LinkRect& rect,
                        const LinkAction& action, const LinkStyle& style);
// Changes what is given of a link; an `Other` action keeps its target. Refuses a link held
// directly in /Annots and an annotation that is not a link; on error nothing changed.
Result<void> set(Doc& doc, std::size_t page, std::size_t index, const std::optional<LinkRect>& rect,
                 const std::optional<LinkAction>& action, const std::optional<LinkStyle>& style);
// Drops the link's entry from the page's /Annots (the object stays, unreferenced).
Result<void> remove(Doc& doc, std::size_t page, std::size_t index);
// Drops every link of the pages (every page when absent); the number dropped. Pages without
// links are not written.
Result<std::size_t> remove_all(Doc& doc, const std::optional<std::vector<std::size_t>>& pages);
// Makes a web-address link per rectangle of every request, after checking them all; each
// page's /Annots is written once. The number of links made.
Result<std::size_t> add_many(Doc& doc, const std::vector<UrlLink>& requests,
                             const LinkStyle& style);

// The page and link references of an entry, refusing inline links and other annotations.
Result<std::pair<ObjRef, ObjRef>> link_at(const Doc& doc, std::size_t page, std::size_t index);
// A new link object on the page; nothing is added on error.
Result<ObjRef> new_link(Doc& doc, ObjRef page, const LinkRect& rect, const LinkAction& action,
                        const LinkStyle& style);
// /BS (the width clamped to 0.5..12 when bordered, else 0), /C and /H; /Border removed.
void write_style(Dict& link, const LinkStyle& style);
// /Dest [page /Fit] or /A << /S /URI /URI (…) >>; `Other` writes nothing.
Result<void> write_action(const Doc& doc, Dict& link, const LinkAction& action);
// The rectangle normalised; refused when not finite, or narrower or lower than 2.
Result<LinkRect> checked_rect(const LinkRect& rect);
// The numbers of a (resolved) array, other elements skipped; empty for anything else.
std::vector<double> nums(const Doc& doc, const quorvant_cos::Object* value);

// The web and mail addresses of a run of characters, in order and never overlapping.
std::vector<UrlMatch> find_urls(std::u32string_view text);

} // namespace quorvant_annot::links
