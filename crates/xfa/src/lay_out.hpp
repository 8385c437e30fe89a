#pragma once
// The steps every layout of a form shares, at open and when the form is laid out again: the
// packets read, the datasets taken from them, the presence and access scripts set put on a copy
// of the template, the layout; and the report made of what the writer returned.

#include "quorvant_xfa/layout/items.hpp"
#include "quorvant_xfa/model.hpp"
#include "quorvant_xfa/pdf/emit.hpp"
#include "quorvant_xfa/types.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_xfa::relayout {

struct LaidOut {
    layout::items::Form form;
    // The template's notes when it was read here, then the layout's warnings.
    std::vector<std::string> warnings;
    // The length of the document's XFA text.
    std::uint64_t xfa_bytes = 0;
};

// Lays the document's form out: `given` when there is one, else the template read from the
// packets (a blank XFA text failing with "the XFA packets hold no template"). Fails with
// NotXfa without XFA, with the readers' and the layout's errors, and with "the template laid
// out to no pages". The document is not touched.
Result<LaidOut> lay_out(const quorvant_cos::document::Document& doc, const model::Template* given);

// The report of a layout written: `warnings`, then the writer's notes and the usage-rights
// sentence when it removed them, runs of one text reduced to one.
Report report_of(std::vector<std::string> warnings, pdf::Written written, std::uint64_t xfa_bytes);

} // namespace quorvant_xfa::relayout
