#pragma once
// The comment list of a document, the names shown for comment kinds, and the plain-text summary
// of all comments.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_render/inspect.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_annot::info {
class KeptSummaries;
}  // namespace quorvant_annot::info

namespace quorvant_engine::comments {

using Annotation = quorvant_render::inspect::Annotation;

enum class SummaryOrder : std::uint8_t { Page = 0, Author = 1, Date = 2, Type = 3 };

// Every comment of the document, by page and from the top of each page down, with dates in
// display form and replies linked to their parents. Reads only; never fails.
std::vector<Annotation> comment_list(const quorvant_cos::document::Document& doc);
// The same list, with the rows of comments whose objects read as they did taken from `kept`
// (which keeps the rest for the next list of the same document).
std::vector<Annotation> comment_list(const quorvant_cos::document::Document& doc,
                                     quorvant_annot::info::KeptSummaries& kept);
// The same for comments already read: dates in display form, replies linked, order kept.
std::vector<Annotation> comment_list(std::vector<Annotation> summaries);
// "Sticky Note" for Text, "Inserted Text" for Caret, …; other subtypes unchanged.
std::string comment_type_name(std::string_view subtype);
// The type name refined by the intent (Callout, Typewriter, Cloud).
std::string comment_kind(const Annotation& annotation);
// "Summary of Comments on {title}" followed by every comment and its replies.
std::string comment_summary(std::string_view title, const std::vector<Annotation>& comments,
                            SummaryOrder order);

}  // namespace quorvant_engine::comments
