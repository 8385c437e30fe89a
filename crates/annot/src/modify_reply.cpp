// Replies, review states and the two-part text replacement.

#include "quorvant_annot/create.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_cos/document/document.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>

namespace quorvant_annot {

// The enum value is the index, so the names must stay in the order of ReviewState. A value beyond
// the range gives the last entry instead of reading past the array.
std::string_view review_state_name(ReviewState state) {
    static constexpr std::array<std::string_view, kReviewStateCount> kNames{
        "None", "Accepted", "Rejected", "Cancelled", "Completed"};
    return kNames[std::min<std::size_t>(std::to_underlying(state), kReviewStateCount - 1)];
}

} // namespace quorvant_annot

namespace quorvant_annot::modify {
namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;

Object text(std::string_view s) {
    return Object(PdfString::text(s));
}

// The metadata is not part of the result; add_annotation takes it separately, which lets the
// strikeout and the caret have different ones.
NewAnnotation styled(std::uint64_t page, Shape shape, const MarkStyle& style,
                     std::string_view contents, std::string_view author) {
    NewAnnotation a;
    a.page = page;
    a.shape = std::move(shape);
    a.color = style.color;
    a.fill = style.fill;
    a.opacity = style.opacity;
    a.width = style.width;
    a.contents = std::string(contents);
    a.author = std::string(author);
    return a;
}

} // namespace

// Appends a /Text annotation that points to the answered comment through /IRT and returns its
// position in the page's list. With a state, the same annotation also records a review decision.
quorvant_core::Result<std::uint64_t, AnnotError>
reply(quorvant_cos::document::Document& doc, std::uint64_t page, std::uint64_t position,
      std::string_view contents, std::string_view author, const Meta& meta,
      std::optional<ReviewState> state) {
    auto found = lookup::annot_ref(doc, page, position);
    if (!found) return std::unexpected(found.error());
    const auto [page_ref, target] = *found;
    const Dict answered = lookup::annot_dict(doc, target);
    if (answered.name("Subtype") == std::string_view("Popup"))
        return std::unexpected(AnnotError::invalid("pop-ups can't be replied to"));

    Dict d = create::base_dict("Text", Rect{0, 0, 0, 0}, page_ref, contents, author, meta);
    // Copied as stored, so the reply sits where the comment does; without a /Rect the zero
    // rectangle from base_dict stays.
    if (const Object* rect = answered.get("Rect")) {
        d.set("Rect", *rect);
    }
    d.set("IRT", Object(target));
    // Set after base_dict, so these flags are the ones that end up in the reply.
    d.set("F", Object::integer(kPrint | kNoZoom | kNoRotate));
    d.set("Name", Object::name("Comment"));
    if (const Object* c = answered.get("C")) d.set("C", *c);
    if (state) {
        // /StateModel tells which set of states the name belongs to, so the two are written
        // together.
        d.set("State", text(review_state_name(*state)));
        d.set("StateModel", text("Review"));
        d.set("Subj", text("Status"));
    }
    // The normal appearance is a form with no content and an empty /BBox, so a viewer that uses it
    // draws nothing for the reply on top of the comment.
    Dict form;
    form.set("Type", Object::name("XObject"));
    form.set("Subtype", Object::name("Form"));
    form.set("BBox", Object(create::num_array(Rect{0, 0, 0, 0})));
    const ObjRef empty = doc.add(Object(quorvant_cos::Stream(std::move(form), {})));
    Dict ap;
    ap.set("N", Object(empty));
    d.set("AP", Object(std::move(ap)));

    // The object has to be in the document before the page's list can refer to it.
    const ObjRef added = doc.add(Object(std::move(d)));
    std::vector<Object> list = lookup::annots(doc, page_ref);
    // Taken before the reply is appended: with three entries in the list, the reply gets position
    // 3.
    const std::uint64_t at = list.size();
    list.emplace_back(added);
    QV_TRY(lookup::set_annots(doc, page_ref, std::move(list)));
    return at;
}

// A review state is stored as a reply whose text names it. Accepted with an empty author reads
// "Accepted set by unknown", while the author itself is passed on empty.
quorvant_core::Result<std::uint64_t, AnnotError>
set_review_state(quorvant_cos::document::Document& doc, std::uint64_t page, std::uint64_t position,
                 ReviewState state, std::string_view author, const Meta& meta) {
    const std::string contents = fmt::format("{} set by {}", review_state_name(state),
                                             author.empty() ? std::string_view("unknown") : author);
    return reply(doc, page, position, contents, author, meta, state);
}

// Builds a pair: a strikeout over the old text and a caret that carries the new one. The strikeout
// comes first because the caret's /IRT needs its reference.
quorvant_core::Result<std::uint64_t, AnnotError>
add_text_replacement(quorvant_cos::document::Document& doc, const TextReplacement& request) {
    if (request.quads.empty())
        return std::unexpected(AnnotError::invalid("select the text to replace first"));
    const std::uint64_t strike =
        QV_TRY(create::add_annotation(doc,
                                      styled(request.page,
                                             shape::Markup{MarkupKind::StrikeOut, request.quads},
                                             request.strike_style, "", request.author),
                                      request.strike_meta));
    const auto strike_ref = QV_TRY(lookup::annot_ref(doc, request.page, strike)).second;
    QV_TRY(doc.update_dict(strike_ref.num, strike_ref.generation,
                           [](Dict& d) { d.set("IT", Object::name("StrikeOutTextEdit")); }));

    // The caret stands at the end of the last quadrilateral, sized by its height.
    const Quad& q = request.quads.back();
    // The x values are at even positions and the y values at odd ones. Taking the largest and
    // smallest makes the order of the corners irrelevant.
    const double xmax = std::max({q[0], q[2], q[4], q[6]});
    const double ymin = std::min({q[1], q[3], q[5], q[7]});
    const double ymax = std::max({q[1], q[3], q[5], q[7]});
    // A quadrilateral 20 high gives 12. Very low text still gets 4, and anything from a height of
    // 40 up gets 24.
    const double s = std::clamp(0.6 * (ymax - ymin), 4.0, 24.0);
    // Centred on the right end, with 0.6 of the size below the bottom of the text: xmax 100, ymin
    // 50 and s 12 give {94, 42.8, 106, 54.8}.
    const Rect box{xmax - s / 2, ymin - 0.6 * s, xmax + s / 2, ymin + 0.4 * s};
    const std::uint64_t caret = QV_TRY(create::add_annotation(
        doc,
        styled(request.page, shape::Caret{box}, request.caret_style, request.text, request.author),
        request.caret_meta));
    const auto caret_ref = QV_TRY(lookup::annot_ref(doc, request.page, caret)).second;
    // /RT /Group makes the caret and the strikeout one unit; without it, /IRT alone would make the
    // caret an ordinary reply.
    QV_TRY(doc.update_dict(caret_ref.num, caret_ref.generation, [&](Dict& d) {
        d.set("IRT", Object(strike_ref));
        d.set("RT", Object::name("Group"));
        d.set("Subj", text("Replace Text"));
    }));
    // The strikeout heads the group, so its position stands for the pair.
    return strike;
}

} // namespace quorvant_annot::modify
