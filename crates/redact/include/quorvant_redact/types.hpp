#pragma once
// The records of the redaction library: pending marks, the report of an application, the
// hidden-information categories and the library's one error. Plain data: included wherever an
// edit is built or an error is shown.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_cos/error.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_forms/types.hpp"

namespace quorvant_redact {

using quorvant_cos::ObjRef;

// x0 y0 x1 y1 in the page's default user space, x0 <= x1 and y0 <= y1.
using Area = std::array<double, 4>;
using Rgb = std::array<double, 3>;

namespace sanitize {
// One category of hidden information, one byte; the values are stored and passed by number.
enum class Hidden : std::uint8_t {
    Metadata = 0,
    FileAttachments = 1,
    Comments = 2,
    FormFields = 3,
    HiddenText = 4,
    HiddenLayers = 5,
    Bookmarks = 6,
    LinksActionsScripts = 7,
    PrivateData = 8,
};
inline constexpr std::size_t kHiddenCount = 9;
// The label shown to the user for the category.
std::string_view label(Hidden h);
}  // namespace sanitize
using sanitize::Hidden;

// What the removal of hidden information found or removed, per category.
using HiddenCounts = std::vector<std::pair<Hidden, std::uint64_t>>;

// One pending mark: a Redact annotation listed by reference in a page's /Annots.
struct Mark {
    std::uint64_t page = 0;  // 0-based index in the page list
    ObjRef annot;
    std::vector<Area> areas;  // never empty
    std::string overlay_text;
    std::uint8_t align = 1;  // 0 left, 1 centre, 2 right
    std::uint8_t font = 0;   // 0 Helvetica, 1 Times-Roman, 2 Courier
    double font_size = 0;    // 0: chosen to fit the area
    Rgb text_color{1, 0, 0};
    std::optional<Rgb> fill;  // none: no box is painted
    bool repeat = false;

    friend bool operator==(const Mark&, const Mark&) = default;
};

// Every readable mark, and one page index per Redact annotation whose area can't be known.
struct CheckedMarks {
    std::vector<Mark> marks;
    std::vector<std::uint64_t> no_area;

    friend bool operator==(const CheckedMarks&, const CheckedMarks&) = default;
};

// What one successful application of marks did.
struct RedactReport {
    std::vector<ObjRef> stamps;  // overlay stamp streams, one per page with a non-empty overlay
    std::uint64_t marks = 0;
    std::uint64_t pages = 0;
    std::uint64_t annotations = 0;
    std::uint64_t fields = 0;
    std::uint64_t structure_changes = 0;
    bool xfa_removed = false;
    // Content counters advanced by the content rewrite.
    std::uint64_t glyphs_removed = 0;
    std::uint64_t images_removed = 0;
    std::uint64_t images_cleared = 0;
    std::uint64_t paths_removed = 0;
    std::uint64_t forms_copied = 0;
    std::uint64_t forms_removed = 0;
    std::uint64_t properties_cleaned = 0;
    std::uint64_t shadings_clipped = 0;

    friend bool operator==(const RedactReport&, const RedactReport&) = default;
};

// The error of every redaction operation. The texts are shown to the user as they are.
struct RedactError {
    enum class Kind : std::uint8_t {
        NoMarks,
        UnreadableContent,  // count: page number from 1
        MarksWithoutArea,   // count: marks
        NotVerified,        // count: items; text, when known: where and what was found
        Message,            // text
        VerticalText,       // count: page number from 1
        AppearanceBudget,
        TagsRefused,
        NestingRefused,
        EditFailed,  // edit
        FormFailed,  // form
        CosFailed,   // cos
        // Not one of the library's answers: the operation is not built yet.
        Unavailable,
    };
    Kind kind = Kind::Message;
    std::uint64_t count = 0;
    std::string text;
    quorvant_edit::EditError edit;
    quorvant_forms::FormError form;
    quorvant_cos::CosError cos;

    RedactError() = default;
    // Failures of the layers below are wrapped unchanged.
    RedactError(quorvant_cos::CosError e) : kind(Kind::CosFailed), cos(std::move(e)) {}
    RedactError(quorvant_edit::EditError e) : kind(Kind::EditFailed), edit(std::move(e)) {}
    RedactError(quorvant_forms::FormError e) : kind(Kind::FormFailed), form(std::move(e)) {}

    static RedactError of(Kind k, std::uint64_t count = 0) {
        RedactError e;
        e.kind = k;
        e.count = count;
        return e;
    }
    static RedactError no_marks() { return of(Kind::NoMarks); }
    static RedactError unreadable(std::uint64_t page_number) {
        return of(Kind::UnreadableContent, page_number);
    }
    static RedactError budget() { return of(Kind::AppearanceBudget); }
    static RedactError unavailable() { return of(Kind::Unavailable); }
    static RedactError message_of(std::string text) {
        RedactError e = of(Kind::Message);
        e.text = std::move(text);
        return e;
    }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const RedactError&, const RedactError&) = default;
};

}  // namespace quorvant_redact
