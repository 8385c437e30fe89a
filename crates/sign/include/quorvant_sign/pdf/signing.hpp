#pragma once
// Signing a PDF document as an incremental update: the signature-field walk and the small
// dictionary readers it shares with the listing, the visible appearance, and the signer.
//
// Everything here runs on the calling thread and touches no shared state.

#include "quorvant_cos/object.hpp"
#include "quorvant_sign/service.hpp"
#include "quorvant_sign/types.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_sign::x509 {
struct Certificate;
} // namespace quorvant_sign::x509

namespace quorvant_sign::pdf::listing {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

// One signature field of the AcroForm tree.
struct Field {
    // The /T parts from the root down, joined with ".".
    std::string name;
    // The field dictionary as read (a copy).
    Dict dict;
    // Widget annotations in order; the reference is there for an indirect widget.
    std::vector<std::pair<std::optional<ObjRef>, Dict>> widgets;
    // The field's own reference when it was reached through one.
    std::optional<ObjRef> reference;

    // /V resolved: a dictionary's entries or a stream's dictionary; anything else none.
    std::optional<Dict> signature(const Doc& doc) const;
    // /V is there and resolves to something other than null, a dictionary or a stream.
    bool has_foreign_value(const Doc& doc) const;
};

// Every field of type /Sig with its own /T, in document order. Unreadable objects and wrong
// types give fewer entries, never an error; cycles are walked once.
std::vector<Field> sig_fields(const Doc& doc);

// A text string (or a name as UTF-8) at `key`, resolved; U+0000 and then white space trimmed
// from both ends; empty and other kinds give none.
std::optional<std::string> text(const Doc& doc, const Dict& dict, std::string_view key);
// The numbers of the array at `key`, resolved element by element; non-numbers are skipped.
std::optional<std::vector<double>> nums(const Doc& doc, const Dict& dict, std::string_view key);
// The widget's /MK /R as 0, 90, 180 or 270; anything unusable gives 0.
int mk_rotation(const Doc& doc, const Dict& widget);

// A signature dictionary that is a document timestamp: /SubFilter is the name ETSI.RFC3161 and
// /Type the name Sig or DocTimeStamp (no /Type: not one).
bool is_doc_timestamp(const Dict& dict);

} // namespace quorvant_sign::pdf::listing

namespace quorvant_sign::pdf::appearance {

using Rect = std::array<double, 4>;

// A number for a content stream: two decimals, trailing zeros and point removed ("12.5").
std::string fmt(double value);
// A PDF date as shown: "2024.01.31 12:05:01 +01'00'". Text surgery only: nothing is parsed.
std::string display_date(std::string_view pdf_date);

// The form XObject of the widget's normal appearance (not yet added to `doc`; image and font
// objects it needs are). `rect` is in page space, `rotation` in degrees.
Result<quorvant_cos::Stream> appearance(Doc& doc, const Rect& rect, int rotation,
                                        std::string_view signer_name,
                                        const x509::Certificate& certificate,
                                        const SignOptions& options);

} // namespace quorvant_sign::pdf::appearance

namespace quorvant_sign::pdf {

// The array written as /ByteRange before the offsets are known, and its text in the file.
inline constexpr std::array<std::int64_t, 4> kByteRangePlaceholder = {0, 1111111111, 2222222222,
                                                                      3333333333};
inline constexpr std::string_view kByteRangeText = "0 1111111111 2222222222 3333333333";

struct Placeholders {
    std::size_t byte_range = 0;   // offset of the placeholder text (inside the brackets)
    std::size_t contents = 0;     // offset of the "<" of the reserved /Contents
    std::size_t contents_end = 0; // just past its ">"
};

// Finds the placeholders in the written file; `reserved` is the /Contents size in bytes.
Result<Placeholders> locate(std::span<const std::uint8_t> file, std::size_t reserved);

// The /ByteRange text for [0, a, b, rest], right-padded with spaces to the placeholder's width;
// "the document is too large to sign" when it is wider.
Result<std::string> byte_range_text(std::uint64_t a, std::uint64_t b, std::uint64_t rest);

// /Contents bytes reserved for the CMS of this signer.
std::size_t reservation(const pkcs12::DigitalId& id, bool timestamped);

// The complete signed file. `doc` is only read: every change goes to a copy.
Result<std::vector<std::uint8_t>> sign_inner(const Doc& doc, const pkcs12::DigitalId& id,
                                             const SignOptions& options,
                                             const TimestampFn& timestamp = {});

} // namespace quorvant_sign::pdf
