// The filter and sort step between the Comments pane's search and its cards.

#include "quorvant_ui/panels/comment_filters.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

#include "quorvant_ui/tools/comments/swatches.hpp"

namespace quorvant_ui::panels::comment_filters {

namespace {

// The lists name what is hidden, so an empty list hides nothing and a value not seen before is
// shown. Keys are compared exactly, including case.
bool hidden(const std::vector<std::string>& list, std::string_view key) {
    return std::find(list.begin(), list.end(), key) != list.end();
}

std::string lower(std::string_view s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
    // The root locale keeps the result, and with it the author order, independent of the user's
    // language.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace

// A thread without a review status gets the key "None", so it can be filtered like the others.
std::string status_key(Replies replies) {
    const auto s = comments_panel::review_status(replies);
    return s ? std::string(*s) : std::string("None");
}

std::string checkmark_key(Replies replies) {
    return comments_panel::checked(replies) ? "Checked" : "Unchecked";
}

// Two hex digits per component, or an empty key when there is no colour. The same key serves
// filtering, sorting and the list of values, so they group colours alike.
std::string colour_key(const Annotation& a) {
    if (!a.color) return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (float c : *a.color) {
        const double v = static_cast<double>(c) * 255.0;
        // NaN becomes 0 and values outside the range are clamped before the cast, which keeps n
        // within 0 to 255 and both digit lookups inside kHex. The fraction is dropped: 0.5 gives
        // 127.5, then 127, then "7F".
        const auto n = static_cast<unsigned>(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 255.0));
        out += kHex[n >> 4];
        out += kHex[n & 15];
    }
    return out;
}

// A thread must pass all five filters. The list is tested for being empty first, so the key is not
// built for a filter that is not in use.
bool passes(const Annotation& top, Replies replies, const CommentView& v) {
    if (!v.hidden_kinds.empty() && hidden(v.hidden_kinds, comments_panel::kind_label(top)))
        return false;
    // A missing author is looked up as an empty string, the same value that values() lists for it.
    if (!v.hidden_authors.empty() && hidden(v.hidden_authors, top.author.value_or("")))
        return false;
    if (!v.hidden_statuses.empty() && hidden(v.hidden_statuses, status_key(replies))) return false;
    if (!v.hidden_colours.empty() && hidden(v.hidden_colours, colour_key(top))) return false;
    if (!v.hidden_checkmarks.empty() && hidden(v.hidden_checkmarks, checkmark_key(replies)))
        return false;
    return true;
}

// Reorders the pointers in place. The sorts are stable, so comments with equal keys keep the order
// in which they came in.
void sort(std::vector<const Annotation*>& shown, SortOrder order) {
    using P = const Annotation*;
    switch (order) {
    // Leaves the incoming order as it is, so page order depends on the caller passing the comments
    // that way.
    case SortOrder::Page: return;
    case SortOrder::Author: {
        std::vector<std::pair<std::string, P>> keyed;
        keyed.reserve(shown.size());
        // The lowered name is built once per comment instead of in each comparison. Comments
        // without an author get an empty key and come first.
        for (P a : shown) keyed.emplace_back(a->author ? lower(*a->author) : std::string(), a);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = keyed[i].second;
        return;
    }
    case SortOrder::Date:
        std::stable_sort(shown.begin(), shown.end(), [](P x, P y) {
            // Dated comments come before undated ones, and two undated ones count as equal, which
            // the sort needs for a consistent order. Among dated ones the greater value comes
            // first.
            if (!x->modified || !y->modified) return x->modified.has_value() && !y->modified;
            return *x->modified > *y->modified;
        });
        return;
    case SortOrder::Type:
        std::stable_sort(shown.begin(), shown.end(), [](P x, P y) {
            return comments_panel::kind_label(*x) < comments_panel::kind_label(*y);
        });
        return;
    case SortOrder::Colour: {
        std::vector<std::pair<std::string, P>> keyed;
        keyed.reserve(shown.size());
        // Orders by the hex text, so by the first component, then the next; comments without a
        // colour have an empty key and lead.
        for (P a : shown) keyed.emplace_back(colour_key(*a), a);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = keyed[i].second;
        return;
    }
    }
}

Values values(std::span<const Annotation> annotations) {
    Values out;
    for (const Annotation& a : annotations) {
        // Only comments that start a thread supply values, so an author who has only replied is
        // not listed.
        if (!comments_panel::is_thread_top(a)) continue;
        out.kinds.emplace_back(comments_panel::kind_label(a));
        out.authors.push_back(a.author.value_or(""));
        out.colours.push_back(ColourEntry{colour_key(a), a.color});
    }
    auto unique_sorted = [](std::vector<std::string>& v) {
        // unique removes only neighbouring duplicates, so the sort has to come first.
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    unique_sorted(out.kinds);
    unique_sorted(out.authors);
    // Stable, so each key keeps the colour of its first comment in list order.
    auto& c = out.colours;
    std::stable_sort(c.begin(), c.end(), [](const ColourEntry& x, const ColourEntry& y) { return x.key < y.key; });
    c.erase(std::unique(c.begin(), c.end(), [](const ColourEntry& x, const ColourEntry& y) { return x.key == y.key; }),
            c.end());
    return out;
}

std::string colour_label(const ColourEntry& entry) {
    if (entry.key.empty() || !entry.colour) return "No colour";
    const auto& rgb = *entry.colour;
    const quorvant_ui::tools::comments::menu::Colour c{rgb[0], rgb[1], rgb[2]};
    // The first palette colour that matches gives the name; a colour matching none is shown by its
    // key, such as "#7F0000".
    for (const auto& named : quorvant_ui::tools::comments::menu::kPalette) {
        if (quorvant_ui::tools::comments::menu::matches(named.colour, c)) return std::string(named.name);
    }
    return "#" + entry.key;
}

bool shown(const std::vector<std::string>& list, std::string_view key) { return !hidden(list, key); }

void set_shown(std::vector<std::string>& list, std::string_view key, bool show) {
    if (show) {
        // Removes every copy of the key, while the branch below adds it only if absent, so
        // repeating either call changes nothing.
        std::erase(list, key);
    } else if (!hidden(list, key)) {
        list.emplace_back(key);
    }
}

// Covers the same five lists as passes() and show_all(); a new filter list has to be added to all
// three.
bool any_hidden(const CommentView& v) {
    return !v.hidden_kinds.empty() || !v.hidden_authors.empty() || !v.hidden_statuses.empty() ||
           !v.hidden_colours.empty() || !v.hidden_checkmarks.empty();
}

void show_all(CommentView& v) {
    v.hidden_kinds.clear();
    v.hidden_authors.clear();
    v.hidden_statuses.clear();
    v.hidden_colours.clear();
    v.hidden_checkmarks.clear();
}

// Unlike values(), this takes replies into account too. The result is in ascending order with each
// page once: pages 3, 1, 3 give 1, 3.
std::vector<std::uint64_t> comment_pages(std::span<const Annotation> annotations) {
    std::vector<std::uint64_t> out;
    for (const Annotation& a : annotations) out.push_back(a.page);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace quorvant_ui::panels::comment_filters
