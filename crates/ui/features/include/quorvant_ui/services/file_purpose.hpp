#pragma once
// What the files of a file-dialog request are for, and the text selection of a view as the
// redaction and comment steps take it: the plain values a screen hands the application's
// commands.

#include <cstdint>
#include <vector>

namespace quorvant_ui::services {

// What the files of a file-dialog request are for; the answer is routed by it. Only
// `SourceFont` carries data: the page (0-based) whose text the line editor edits, for which the
// font file is registered.
struct FilePurpose {
    enum Kind : std::uint8_t {
        SourceFont,
        Combine,
        InsertPages,
        Replacement,
        OcrFiles,
        OnePdf,
        PdfPerFile,
        WordList,
    };
    Kind kind = Combine;
    std::uint64_t page = 0;

    constexpr FilePurpose(Kind k) : kind(k) {}  // NOLINT(google-explicit-constructor)
    static constexpr FilePurpose source_font(std::uint64_t page) {
        FilePurpose p(SourceFont);
        p.page = page;
        return p;
    }
    friend constexpr bool operator==(const FilePurpose&, const FilePurpose&) = default;
};

// The text selection of a view as user-space quadrilaterals (eight numbers each) on one page.
struct SelectionQuads {
    std::uint64_t page = 0;
    std::vector<double> quads;
};

}  // namespace quorvant_ui::services
