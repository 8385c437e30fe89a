// The filter and sort step between the Comments pane's search and its cards.

#include "quorvant_ui/panels/comment_filters.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

namespace quorvant_ui::panels::comment_filters {

namespace {

// Decides which comments are shown and in what order. Each filter turns a comment or its replies
// into a text key and drops the comment when that key is in the view's hidden list, so the lists
// have to hold exactly the strings the key functions produce. Sorting then rearranges the caller's
// vector of pointers in place and leaves the annotations untouched. The colour key serves both
// steps.
bool hidden(const std::vector<std::string>& list, std::string_view key) {
    return std::find(list.begin(), list.end(), key) != list.end();
}

// Lowercases by Unicode rules under the root locale, so the result is the same on every system:
// "I" becomes "i" even where the user's locale is Turkish.
std::string lower(std::string_view s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace

std::string status_key(Replies replies) {
    const auto s = comments_panel::review_status(replies);
    return s ? std::string(*s) : std::string("None");
}

std::string checkmark_key(Replies replies) {
    return comments_panel::checked(replies) ? "Checked" : "Unchecked";
}

// Gives two hex digits per component, or an empty string for a comment without a colour, which can
// be listed as hidden like any other key.
std::string colour_key(const Annotation& a) {
    if (!a.color) return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (float c : *a.color) {
        const double v = static_cast<double>(c) * 255.0;
        // The fraction is cut off, not rounded: 0.5 gives 127.5, then 127, then "7F". NaN is
        // replaced by 0 because clamp would let it through, and converting NaN or an out-of-range
        // value to unsigned is undefined.
        const auto n = static_cast<unsigned>(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 255.0));
        out += kHex[n >> 4];
        out += kHex[n & 15];
    }
    return out;
}

// A comment has to get through all five filters. An empty list is tested first, which saves
// building the key when nothing is hidden. A missing author counts as the empty string.
bool passes(const Annotation& top, Replies replies, const CommentView& v) {
    if (!v.hidden_kinds.empty() && hidden(v.hidden_kinds, comments_panel::kind_label(top)))
        return false;
    if (!v.hidden_authors.empty() && hidden(v.hidden_authors, top.author.value_or("")))
        return false;
    if (!v.hidden_statuses.empty() && hidden(v.hidden_statuses, status_key(replies))) return false;
    if (!v.hidden_colours.empty() && hidden(v.hidden_colours, colour_key(top))) return false;
    if (!v.hidden_checkmarks.empty() && hidden(v.hidden_checkmarks, checkmark_key(replies)))
        return false;
    return true;
}

// Page order is the order the caller passed in. The other orders use a stable sort, so comments
// with equal keys stay in that incoming order.
void sort(std::vector<const Annotation*>& shown, SortOrder order) {
    using P = const Annotation*;
    switch (order) {
    case SortOrder::Page: return;
    case SortOrder::Author: {
        // The lowercased names are computed once per comment instead of in each comparison.
        // Comments without an author get an empty key and come first; the others compare by bytes,
        // so "é" sorts after "z".
        std::vector<std::pair<std::string, P>> keyed;
        keyed.reserve(shown.size());
        for (P a : shown) keyed.emplace_back(a->author ? lower(*a->author) : std::string(), a);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = keyed[i].second;
        return;
    }
    case SortOrder::Date:
        std::stable_sort(shown.begin(), shown.end(), [](P x, P y) {
            // Newest first, with undated comments at the end. Two undated ones compare false both
            // ways and so count as equal, which the sort needs for a consistent order.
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
        // Built once per comment as for authors. Comments without a colour have the empty key and
        // come first, and the rest follow by their first component, then the next.
        std::vector<std::pair<std::string, P>> keyed;
        keyed.reserve(shown.size());
        for (P a : shown) keyed.emplace_back(colour_key(*a), a);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = keyed[i].second;
        return;
    }
    }
}

}  // namespace quorvant_ui::panels::comment_filters
