#pragma once
// The overlay of applied marks: the fill boxes and overlay texts drawn where the content was
// removed, written as content-stream operators. The font resources QVHelv, QVTimes and QVCour
// must be bound to Helvetica, Times-Roman and Courier by whoever places the stream; a text
// the standard fonts lack is drawn with covering faces, whose resources `Output::fonts` holds.

#include <cstdint>
#include <string>
#include <string_view>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_redact/types.hpp"

namespace quorvant_redact::overlay {

// The bytes all overlays of one application may take together.
inline constexpr std::uint64_t kAllowance = 8'388'608;

// One page's overlay, charged against an allowance shared by every page of one application.
class Output {
public:
    // `allowance` must outlive the output.
    explicit Output(std::uint64_t& allowance) : allowance_(&allowance) {}

    // Appends `text` and subtracts its length; the budget error when the allowance is too small.
    quorvant_core::Result<void, RedactError> push(std::string_view text);

    const std::string& bytes() const { return bytes_; }
    std::string take() { return std::move(bytes_); }
    std::uint64_t remaining() const { return *allowance_; }

    // The covering-face fonts the text names, as placeholders that
    // `quorvant_annot::appearance::covered::embed_placeholders` turns into embedded subsets;
    // empty when the standard fonts draw every text. Their names start with `cover_prefix`,
    // which the placer chooses so that the page's own fonts keep theirs.
    quorvant_cos::Dict& fonts() { return fonts_; }
    const quorvant_cos::Dict& fonts() const { return fonts_; }
    void set_cover_prefix(std::string prefix) { cover_prefix_ = std::move(prefix); }
    // A prefix of its own for the next mark's covering fonts.
    std::string next_cover_prefix() { return cover_prefix_ + std::to_string(covered_marks_++) + "_"; }

private:
    std::string bytes_;
    std::uint64_t* allowance_;
    quorvant_cos::Dict fonts_;
    std::string cover_prefix_ = "QVRedact";
    std::size_t covered_marks_ = 0;
};

// Appends the overlay of one mark; a mark without a fill draws nothing. Fails with the budget
// error on a number that is not finite or an allowance that can't pay.
quorvant_core::Result<void, RedactError> content(const Mark& mark, Output& out);

// A number as the overlay writes it: three decimals, trailing zeros and point removed.
std::string number(double v);

}  // namespace quorvant_redact::overlay
