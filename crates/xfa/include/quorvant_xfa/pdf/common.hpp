#pragma once
// The small, exact pieces of PDF the XFA emitter writes again and again: numbers and colours of
// page content, box outlines, the facts of a JPEG that decide how it is embedded, appearance
// state names, standard-font resources, empty form XObjects and JavaScript actions.

#include "quorvant_cos/object.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_cos::document {
class Document;
}

namespace quorvant_xfa::pdf::common {

// Three decimals, correctly rounded, trailing zeros and point removed, never an exponent;
// non-finite values and magnitudes below 0.0005 are 0.
std::string n(double x);
// The same, appended to `out`.
void append_n(std::string& out, double x);

// The three components separated by single spaces, without an operator.
std::string rgb(double r, double g, double b);

// A box given with y measured down from the top of the page.
struct Box {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Path construction operators for the box's outline in page space (y flipped against
// `page_height`); corners 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left. A box open at
// the bottom goes on to the next page, one open at the top comes from the previous one. Each
// operator is followed by one space; the caller appends the painting operators.
std::string outline(const Box& box, const std::array<double, 4>& radii,
                    const std::array<bool, 4>& inverted, bool open_top, bool open_bottom,
                    double page_height);

// Path construction operators for an arc of the ellipse inscribed in the box, in page space:
// from `start` degrees counterclockwise from its rightmost point through `sweep` degrees
// (negative: clockwise, at most one turn), as Bézier curves of at most a quarter turn each,
// its radii grown by `grow` (shrunk when negative, never below 0). Each operator is followed
// by one space; empty for an ellipse of no size, a sweep of 0 or a non-finite number.
std::string arc_path(const Box& box, double start, double sweep, double grow, double page_height);

struct JpegInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t components = 0;
    // An APP14 segment before the frame header carries the "Adobe" mark.
    bool adobe = false;
    friend bool operator==(const JpegInfo&, const JpegInfo&) = default;
};

// The first frame header's facts, found by walking the markers (no pixel is decoded); none for
// anything that is not a JPEG with a readable frame header within 10,000 steps.
std::optional<JpegInfo> jpeg_info(std::span<const std::uint8_t> bytes);

// An appearance-state name: trimmed, white space, controls and PDF delimiters as "_"; "Yes"
// for an empty result or "Off".
std::string state_name(std::string_view text);

// /Type /Font /Subtype /Type1 /BaseFont base /Encoding /WinAnsiEncoding.
quorvant_cos::Object standard_font(std::string_view base_font);

struct Face {
    std::string_view resource;
    std::string_view base_font;
};
// The twelve standard faces, Helvetica, Courier and Times in four faces each.
std::span<const Face> all_faces();

// A new empty form XObject of the given size in the document.
quorvant_cos::ObjRef empty_form(quorvant_cos::document::Document& doc, double width, double height);

// /S /JavaScript /JS (the script's UTF-8 bytes).
quorvant_cos::Object js_action(std::string_view script);

// The entries of `dict` whose value is a dictionary or stream held directly, with a copy of that
// dictionary (a stream's own dictionary), in order.
std::vector<std::pair<std::string, quorvant_cos::Dict>>
inline_dictionaries(const quorvant_cos::Dict& dict);

// Each text as a PDF text string, in order.
std::vector<quorvant_cos::Object> warning_strings(const std::vector<std::string>& warnings);

} // namespace quorvant_xfa::pdf::common
