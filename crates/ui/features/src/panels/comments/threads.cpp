// What the Comments pane derives from the inspected comment list every frame: the thread map
// and page counts, the kind labels, the search match, a card's status, checkmark, colours,
// icons and initials, and where "Add a comment" puts its note.

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

#include "quorvant_render/text/page_text.hpp"
#include "quorvant_ui/panels/comments_panel.hpp"

namespace quorvant_ui::panels::comments_panel {

namespace inspect = quorvant_render::inspect;

// Sorts a flat annotation list into threads and derives what a card shows from one annotation and
// its replies. thread_map builds a hash index from page and index to list position, then packs the
// replies into one array cut up by offsets; Threads::of hands out slices of it. Those slices hold
// pointers into the annotation list, so the list must outlive the Threads and must not be
// reallocated meanwhile. The remaining functions keep no state, and those that look for the latest
// state rely on replies being in list order.
bool is_thread_top(const Annotation& a) { return !a.in_reply_to && !a.state; }

namespace {

// The mask keeps only low bits, so the shift first folds high bits down into them. Filling and
// lookup must both use this function, and the table size must be a power of two.
std::size_t slot_of(const AnnotKey& k, std::size_t mask) {
    std::uint64_t h = k.first * 0x9E3779B97F4A7C15ull ^ (k.second + 0x632BE59BD9B4E019ull);
    h ^= h >> 29;
    return static_cast<std::size_t>(h) & mask;
}

}  // namespace

// Probes slot by slot until it meets the key or an empty slot. This ends because thread_map leaves
// at least half the slots empty, and an empty slot proves absence because entries are not removed.
std::size_t Threads::position(const AnnotKey& key) const {
    if (slots.empty()) return kNone;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = slot_of(key, mask);; i = (i + 1) & mask) {
        if (slots[i].second == kNone) return kNone;
        if (slots[i].first == key) return slots[i].second;
    }
}

// The replies of the item at list position i lie in flat from offsets[i] up to offsets[i + 1]. An
// unknown annotation gives an empty slice, and a slice is valid only while this Threads keeps its
// flat array.
Replies Threads::of(const Annotation& top) const {
    const std::size_t at = position({top.page, top.index});
    if (at == kNone || at + 1 >= offsets.size()) return {};
    return Replies(flat.data() + offsets[at], offsets[at + 1] - offsets[at]);
}

// page_counts reaches only as far as the last page with a thread top, so later pages count as 0.
std::uint64_t Threads::count_on(std::uint64_t page) const {
    return page < page_counts.size() ? page_counts[page] : 0;
}

Threads thread_map(std::span<const Annotation> annotations) {
    Threads t;
    const std::size_t n = annotations.size();
    // Doubles from 16 until there are at least two slots per annotation: 20 annotations need 40,
    // so the table gets 64.
    std::size_t cap = 16;
    while (cap < 2 * n) cap *= 2;
    t.slots.assign(cap, {AnnotKey{}, Threads::kNone});
    const std::size_t mask = cap - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const AnnotKey key{annotations[i].page, annotations[i].index};
        std::size_t s = slot_of(key, mask);
        while (t.slots[s].second != Threads::kNone && t.slots[s].first != key) s = (s + 1) & mask;
        if (t.slots[s].second == Threads::kNone) t.slots[s] = {key, i};  // the first of a key wins
    }
    // The thread-top lookup is needed only for replies to replies; most lists have none.
    bool nested = false;
    for (const Annotation& a : annotations) {
        if (!a.in_reply_to || a.state) continue;
        const std::size_t parent = t.position(*a.in_reply_to);
        if (parent != Threads::kNone && !is_thread_top(annotations[parent])) {
            nested = true;
            break;
        }
    }
    std::map<AnnotKey, AnnotKey> tops;
    if (nested) tops = inspect::thread_tops(annotations);

    // Holds the list position each annotation is filed under. Thread tops and replies whose target
    // is not in the list keep kNone and appear in no slice.
    std::vector<std::size_t> owner(n, Threads::kNone);
    t.offsets.assign(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const Annotation& a = annotations[i];
        if (is_thread_top(a)) {
            if (a.page >= t.page_counts.size()) t.page_counts.resize(a.page + 1, 0);
            ++t.page_counts[a.page];
            continue;
        }
        // A state record without a reply link has nothing to belong to.
        if (!a.in_reply_to) continue;
        AnnotKey to = *a.in_reply_to;
        // A plain reply moves up to the top of its thread, but a state record stays with the very
        // annotation it names, so a status set on a reply does not become the status of the whole
        // thread.
        if (!a.state && nested) {
            if (const auto it = tops.find({a.page, a.index}); it != tops.end()) to = it->second;
        }
        owner[i] = t.position(to);
        // Counted one place further on, so that the running sum below turns counts into start
        // positions.
        if (owner[i] != Threads::kNone) ++t.offsets[owner[i] + 1];
    }
    // For a top followed by its two replies the counts {0, 2, 0, 0} become {0, 2, 2, 2}: the top
    // owns 0 to 2 and each reply an empty range.
    for (std::size_t i = 0; i < n; ++i) t.offsets[i + 1] += t.offsets[i];
    t.flat.resize(t.offsets[n]);
    // Holds the next free place of each group. Filling in list order keeps every group in list
    // order, which checked and review_status depend on.
    std::vector<std::size_t> fill(t.offsets.begin(), t.offsets.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
        if (owner[i] != Threads::kNone) t.flat[fill[owner[i]]++] = &annotations[i];
    return t;
}

std::string_view subtype_label(std::string_view subtype) {
    static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
        {"Text", "Note"},          {"Ink", "Drawing"},       {"Caret", "Insert text"},
        {"Square", "Rectangle"},   {"Circle", "Oval"},       {"FreeText", "Text box"},
        {"PolyLine", "Polyline"},  {"StrikeOut", "Strikethrough"},
        {"FileAttachment", "Attachment"},
    };
    for (const auto& [name, label] : kLabels)
        if (name == subtype) return label;
    // A subtype without an entry is its own label. The view then points at the caller's text and
    // must not outlive it.
    return subtype;
}

// The intent decides before the subtype, so a polygon with the intent PolygonCloud is a "Cloud";
// any intent not named here falls back to the subtype.
std::string_view kind_label(const Annotation& a) {
    if (a.intent) {
        const std::string_view it = *a.intent;
        if (it == "PolygonCloud") return "Cloud";
        if (it == "FreeTextCallout") return "Callout";
        if (it == "StrikeOutTextEdit") return "Replace text";
        if (it == "FreeTextTypeWriter") return "Typewriter";
    }
    return subtype_label(a.subtype);
}

namespace {

// Whether the UTF-8 text holds a code point that is not white space (an invalid byte counts as
// a character).
bool has_non_space(std::string_view s) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
    for (std::int32_t i = 0; i < u.length();) {
        const UChar32 c = u.char32At(i);
        if (!u_isUWhiteSpace(c)) return true;
        // A code point beyond the basic plane takes two UTF-16 units, and a step of one would land
        // in its middle.
        i += U16_LENGTH(c);
    }
    return false;
}

}  // namespace

// An open field holding only white space is no search, so it filters nothing out.
bool search_active(const std::optional<std::string>& search) {
    return search && has_non_space(*search);
}

namespace {

// The text folded as fold_case folds it, into `out`; text of plain ASCII, the usual case, is
// lower-cased here without the general path's allocations.
void fold_into(std::string_view text, std::string& out) {
    // char may be signed, and without the cast a byte such as 0xC3 would be negative and pass for
    // ASCII.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        out = quorvant_render::text::fold_case(text);
        return;
    }
    out.assign(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
}

}  // namespace

// The query must already be folded, as only the annotation's text is folded here. scratch is
// overwritten for each text and passed in so that its memory is reused over a long list.
bool matches_folded(const Annotation& a, std::string_view folded_query, std::string& scratch) {
    const auto in = [&](std::string_view text) {
        fold_into(text, scratch);
        return scratch.find(folded_query) != std::string::npos;
    };
    if (a.author && in(*a.author)) return true;
    if (a.contents && in(*a.contents)) return true;
    return in(kind_label(a));
}

// Folds the query on every call; a loop over many annotations should fold it once and call
// matches_folded.
bool matches(const Annotation& a, std::string_view query) {
    std::string q, scratch;
    fold_into(query, q);
    return matches_folded(a, q, scratch);
}

// Reads from the last reply backwards, and the first checkmark record met decides. Marked,
// Accepted, Unmarked gives false; review states are passed over.
bool checked(Replies replies) {
    for (auto it = replies.rbegin(); it != replies.rend(); ++it) {
        const Annotation& r = **it;
        if (!r.state) continue;
        if (*r.state == "Marked") return true;
        if (*r.state == "Unmarked") return false;
    }
    return false;
}

// The last state that is not a checkmark wins. A recorded "None" is returned as such, unlike
// nullopt, which means there was no review record.
std::optional<std::string_view> review_status(Replies replies) {
    for (auto it = replies.rbegin(); it != replies.rend(); ++it) {
        const Annotation& r = **it;
        if (r.state && *r.state != "Marked" && *r.state != "Unmarked") return *r.state;
    }
    return std::nullopt;
}

std::optional<Badge> status_badge(std::string_view state) {
    constexpr theme::Rgba kGreen{0x2D, 0x9D, 0x5B, 255}, kRed{0xD3, 0x2F, 0x2F, 255},
        kGrey{0x8E, 0x8E, 0x8E, 255};
    if (state == "Accepted") return Badge{"thumbs-up", kGreen};
    if (state == "Rejected") return Badge{"thumbs-down", kRed};
    if (state == "Completed") return Badge{"check", kGreen};
    if (state == "Cancelled") return Badge{"circle-x", kGrey};
    return std::nullopt;
}

std::string_view kind_icon(std::string_view subtype) {
    static constexpr std::pair<std::string_view, std::string_view> kIcons[] = {
        {"Text", "message-square-text"}, {"FreeText", "type"},
        {"Highlight", "highlighter"},    {"Underline", "underline"},
        {"StrikeOut", "strikethrough"},  {"Squiggly", "spline"},
        {"Ink", "pencil"},               {"Line", "move-right"},
        {"Square", "square"},            {"Circle", "circle"},
        {"Polygon", "pen-tool"},         {"PolyLine", "pen-tool"},
        {"Stamp", "stamp"},              {"Caret", "text-select"},
        {"Redact", "rectangle-horizontal"}, {"FileAttachment", "paperclip"},
    };
    for (const auto& [name, icon] : kIcons)
        if (name == subtype) return icon;
    return "message-square-text";
}

theme::Rgba card_colour(const Annotation& a, theme::Rgba accent) {
    if (!a.color) return accent;
    const auto channel = [](float c) {
        // Rounds where key_channel in the header truncates: 0.5 becomes 128 here and 127 there.
        const double v = std::round(static_cast<double>(c) * 255.0);  // half away from zero
        return static_cast<std::uint8_t>(std::isnan(v) ? 0 : std::clamp(v, 0.0, 255.0));
    };
    return {channel((*a.color)[0]), channel((*a.color)[1]), channel((*a.color)[2]), 255};
}

theme::Rgba icon_colour(theme::Rgba c, bool dark) {
    if (dark) return c;
    // Weighted by how bright each channel looks. Yellow (255, 255, 0) scores about 237 and is
    // darkened to (140, 140, 0), while pure red scores about 54 and is kept.
    const double brightness = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    if (brightness <= 150) return c;
    const auto d = [](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::clamp(v * 0.55, 0.0, 255.0));
    };
    return {d(c.r), d(c.g), d(c.b), 255};
}

// Takes the first character of the first two words, so "anna maria lee" gives "AM". A missing,
// empty or blank author gives "?".
std::string initials(std::optional<std::string_view> author) {
    if (!author) return "?";
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(author->data(), static_cast<std::int32_t>(author->size())));
    icu::UnicodeString first;
    int words = 0;
    bool in_word = false;
    for (std::int32_t i = 0; i < u.length() && words < 2;) {
        const UChar32 c = u.char32At(i);
        if (u_isUWhiteSpace(c)) {
            in_word = false;
        } else if (!in_word) {
            in_word = true;
            first.append(c);
            ++words;
        }
        i += U16_LENGTH(c);
    }
    if (words == 0) return "?";
    // The root locale keeps the result independent of the user's language; Turkish rules, for one,
    // would turn i into a dotted capital.
    first.toUpper(icu::Locale::getRoot());
    std::string out;
    first.toUTF8String(out);
    return out;
}

std::array<double, 2> note_point(const PageInfo& page) {
    // The lower bound avoids dividing by zero for a page without size.
    const double w = std::max(static_cast<double>(page.size.first), 0.001);
    const double h = std::max(static_cast<double>(page.size.second), 0.001);
    const double fx = (w - 44) / w, fy = 24 / h;
    double ux = fx, uy = fy;
    // fx and fy are fractions of the page as it is seen, from its top left; this turns them back
    // into fractions of the unrotated page.
    switch (page.rotation) {
    case 90: ux = fy, uy = 1 - fx; break;
    case 180: ux = 1 - fx, uy = 1 - fy; break;
    case 270: ux = 1 - fy, uy = fx; break;
    default: break;
    }
    const inspect::Rect& b = page.visible_box;
    const double x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
    // uy counts down from the top while page coordinates go up, hence the subtraction from y1. An
    // unrotated 612 by 792 page with its box at the origin gives (568, 768).
    return {x0 + (x1 - x0) * ux, y1 - (y1 - y0) * uy};
}

}  // namespace quorvant_ui::panels::comments_panel
