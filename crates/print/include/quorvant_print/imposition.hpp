#pragma once
// The PDF that is printed: one page per sheet of the layout, each placed page drawn through one
// shared form XObject that also carries the appearances of the annotations that print, with
// frames and cut marks stroked on top. Built on a copy; the source document never changes, and
// the result is a new, unencrypted file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_print/error.hpp"
#include "quorvant_print/progress.hpp"
#include "quorvant_print/settings.hpp"

namespace quorvant_print::imposition {

// The bytes of the print PDF: one page per sheet, in sheet order. Layout errors as layout gives
// them; Impose for a page whose content passes its decode allowance, and with the text
// kStopped once `progress` is stopped (looked at before each sheet, each of which it reports as
// a step); Pdf when writing fails.
quorvant_core::Result<std::vector<std::uint8_t>, PrintError> impose(
    const quorvant_cos::document::Document& doc, const settings::Settings& settings,
    const Progress& progress = {});

// Whether `annot` is drawn under `content`: /F must carry Print and not Hidden; links and
// pop-ups never print, widgets always, stamps with the two stamp choices, the rest (but
// invisible annotations of unknown kinds) only with DocumentAndMarkups.
bool prints(const quorvant_cos::document::Document& doc, const quorvant_cos::Dict& annot,
            settings::Content content);

// Drops from every page the annotations that do not print under `content`, and with
// FormFieldsOnly the page content too. Changes `doc` in place.
void keep_printed(quorvant_cos::document::Document& doc, settings::Content content);

// The page's content streams decoded in order, each followed by a line feed; a stream that does
// not decode is left out. Nothing when the budget ran out.
std::optional<std::vector<std::uint8_t>> decoded_contents(
    const quorvant_cos::document::Document& doc, const quorvant_cos::Dict& page,
    quorvant_cos::budget::DecodeBudget& budget);

// Four decimals at most, without trailing zeros or point; negative zero as "0".
std::string n(double value);
// The number as the object writer writes a real.
std::string geometry_number(double value);

}  // namespace quorvant_print::imposition
