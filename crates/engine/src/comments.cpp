/*
 * Builds the list of a document's comments and writes that list out as a plain-text summary.
 * Annotation summaries are moved row by row into Annotation records, then the comment_list
 * overload that takes such records makes their dates readable and links replies to their parents.
 * comment_summary works on a finished list: it groups replies by in_reply_to, prints the modified
 * text as it stands, and nests each thread under its top-level comment. No state is kept between
 * calls.
 */
#include "quorvant_engine/comments.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "quorvant_annot/info.hpp"
#include "quorvant_annot/kept_summaries.hpp"
#include "quorvant_render/inspect_core.hpp"

namespace quorvant_engine::comments {

using quorvant_render::inspect::AnnotKey;

namespace {

// Fills `a` (a new row) from `s`, whose texts and lists it takes.
void fill_annotation(Annotation& a, quorvant_annot::info::Summary& s) {
    a.page = s.page;
    a.index = s.index;
    a.subtype = std::move(s.subtype);
    a.rect = {s.rect[0], s.rect[1], s.rect[2], s.rect[3]};
    a.color = s.color;
    a.quad_points = std::move(s.quads);
    a.vertices.reserve(s.points.size());
    for (const auto& p : s.points) a.vertices.emplace_back(p[0], p[1]);
    a.author = std::move(s.author);
    a.contents = std::move(s.contents);
    a.modified = std::move(s.modified);
    a.name = std::move(s.nm);
    // The (page, index) pair becomes the key under which comment_summary later files this row as a
    // reply.
    if (s.reply_to) a.in_reply_to = AnnotKey{s.reply_to->first, s.reply_to->second};
    a.reply_to_name = std::move(s.reply_to_nm);
    a.group_reply = s.grouped;
    a.state = std::move(s.state);
    a.intent = std::move(s.intent);
    a.locked = s.locked;
    a.fill_sign = s.fill_sign;
    a.no_rotate = s.upright;
}

}  // namespace

namespace {

// Takes the rows by value because filling the list moves the texts out of them; they are hollow
// afterwards.
std::vector<Annotation> list_from_summaries(std::vector<quorvant_annot::info::Summary> rows) {
    std::vector<Annotation> list;
    list.reserve(rows.size());
    // Each row is made in its place: thousands of rows built aside and moved in cost a
    // second pass over the list.
    for (auto& row : rows) fill_annotation(list.emplace_back(), row);
    // The argument type picks the overload for finished annotations, which handles dates and reply
    // links, so both document overloads end in the same steps.
    return comment_list(std::move(list));
}

}  // namespace

std::vector<Annotation> comment_list(const quorvant_cos::document::Document& doc) {
    return list_from_summaries(quorvant_annot::info::summaries(doc));
}

std::vector<Annotation> comment_list(const quorvant_cos::document::Document& doc,
                                     quorvant_annot::info::KeptSummaries& kept) {
    return list_from_summaries(kept.read(doc));
}

// Expects raw dates, since each one present is rewritten in place; passing a finished list again
// would feed pretty_date its own output. Linking runs over the whole list at once, as a reply and
// its parent are separate rows.
std::vector<Annotation> comment_list(std::vector<Annotation> summaries) {
    for (auto& a : summaries)
        if (a.modified) a.modified = quorvant_render::inspect::core::pretty_date(*a.modified);
    quorvant_render::inspect::link_replies(summaries);
    return summaries;
}

// Matches case-sensitively. "Square" gives "Rectangle", while a subtype not in the table comes
// back unchanged.
std::string comment_type_name(std::string_view subtype) {
    static const std::pair<std::string_view, std::string_view> kNames[] = {
        {"Text", "Sticky Note"},      {"Ink", "Pencil"},
        {"Line", "Line"},             {"Stamp", "Stamp"},
        {"Caret", "Inserted Text"},   {"Sound", "Sound"},
        {"Square", "Rectangle"},      {"Circle", "Oval"},
        {"Redact", "Redaction"},      {"Polygon", "Polygon"},
        {"FreeText", "Text Box"},     {"Squiggly", "Squiggly"},
        {"PolyLine", "Polygonal Line"}, {"Highlight", "Highlight"},
        {"Underline", "Underline"},   {"StrikeOut", "Strikethrough"},
        {"FileAttachment", "File Attachment"},
    };
    for (const auto& [key, name] : kNames)
        if (key == subtype) return std::string(name);
    return std::string(subtype);
}

std::string comment_kind(const Annotation& annotation) {
    // A known intent wins over the subtype; any other intent falls through to the subtype's name.
    if (annotation.intent) {
        namespace intents = quorvant_annot::info::intents;
        if (*annotation.intent == intents::kCallout) return "Callout";
        if (*annotation.intent == intents::kTypewriter) return "Typewriter";
        if (*annotation.intent == intents::kCloud) return "Cloud";
    }
    return comment_type_name(annotation.subtype);
}

namespace {

// Replies by their parent's (page, position): positions count within one page.
using Replies = std::map<AnnotKey, std::vector<const Annotation*>>;

// Bounds the recursion. Direct replies are depth 0, so depths 0 to 64 are written, the deepest
// indented by 4 * 65 = 260 spaces.
constexpr std::size_t kMaxReplyDepth = 65;

void write_replies(std::string& out, const Replies& replies, const Annotation& parent,
                   std::size_t depth) {
    if (depth >= kMaxReplyDepth) return;
    auto it = replies.find({parent.page, parent.index});
    if (it == replies.end()) return;
    std::string indent(4 * (depth + 1), ' ');
    for (const Annotation* reply : it->second) {
        out += indent + "Author: " + reply->author.value_or("") +
               "  Subject: Reply  Date: " + reply->modified.value_or("") + "\n";
        if (reply->contents) {
            std::string_view rest = *reply->contents;
            // Writes the text line by line so that each line gets the indent. "a\r\nb" gives "a"
            // and "b": a carriage return is dropped only right before a newline. Empty contents
            // still write one line holding just the indent.
            while (true) {
                auto nl = rest.find('\n');
                std::string_view line = rest.substr(0, nl);
                if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
                out += indent;
                out += line;
                out += "\n";
                if (nl == std::string_view::npos) break;
                rest.remove_prefix(nl + 1);
            }
        }
        // Recursing before the next sibling keeps each thread together, depth first.
        write_replies(out, replies, *reply, depth + 1);
    }
}

// Absent texts first, then by bytes.
bool text_less(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // Two absent texts compare as equal, which the strict ordering needed by stable_sort demands.
    if (!a || !b) return !a && b;
    return *a < *b;
}

}  // namespace

std::string comment_summary(std::string_view title, const std::vector<Annotation>& comments,
                            SummaryOrder order) {
    // Points into the caller's list, which stays untouched while the entries are sorted.
    struct Top {
        const Annotation* a;
        std::size_t number;
    };
    std::vector<Top> tops;
    Replies replies;
    for (const auto& c : comments) {
        // Rows carrying a state are neither printed nor numbered.
        if (c.state) continue;
        if (c.in_reply_to) {
            replies[*c.in_reply_to].push_back(&c);
        } else {
            // Numbers are given before sorting and restart when the page differs from the previous
            // top-level comment's. Pages 0, 0, 1 give 1, 2, 1, which relies on the list being
            // grouped by page.
            std::size_t number = 1;
            if (!tops.empty() && tops.back().a->page == c.page) number = tops.back().number + 1;
            tops.push_back({&c, number});
        }
    }
    // Sorting is stable, so equal entries keep their list order, and each keeps the number it got
    // on its page.
    switch (order) {
    case SummaryOrder::Page: break;
    case SummaryOrder::Author:
        std::stable_sort(tops.begin(), tops.end(), [](const Top& x, const Top& y) {
            return text_less(x.a->author, y.a->author);
        });
        break;
    case SummaryOrder::Date:
        std::stable_sort(tops.begin(), tops.end(), [](const Top& x, const Top& y) {
            return text_less(x.a->modified, y.a->modified);
        });
        break;
    case SummaryOrder::Type:
        std::stable_sort(tops.begin(), tops.end(), [](const Top& x, const Top& y) {
            return comment_kind(*x.a) < comment_kind(*y.a);
        });
        break;
    }
    std::string out = "Summary of Comments on " + std::string(title) + "\n\n";
    if (tops.empty()) return out + "This document has no comments.\n";
    std::optional<std::uint64_t> previous_page;
    for (const auto& [a, number] : tops) {
        // previous_page starts empty, so even page 0 gets its heading, printed as "Page: 1". The
        // other orders mix pages and name the page on each entry instead.
        if (order == SummaryOrder::Page && previous_page != a->page)
            out += "Page: " + std::to_string(a->page + 1) + "\n";
        previous_page = a->page;
        out += "Number: " + std::to_string(number) + "  Author: " + a->author.value_or("") +
               "  Subject: " + comment_kind(*a);
        if (order != SummaryOrder::Page) out += "  Page: " + std::to_string(a->page + 1);
        out += "  Date: " + a->modified.value_or("") + "\n";
        if (a->contents && !a->contents->empty()) out += *a->contents + "\n";
        write_replies(out, replies, *a, 0);
        out += "\n";
    }
    return out;
}

}  // namespace quorvant_engine::comments
