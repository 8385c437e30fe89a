#pragma once
// The engine's glue between XFA forms and the document's AcroForm fields: the field values and
// the XFA data kept in step, the redraw after a layout, the engine document's XFA state, and
// the decisions edits take on data files, pictures and the conversion to a static form.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/origin.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/open.hpp"
#include "quorvant_xfa/data/values.hpp"
#include "quorvant_xfa/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document
namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_engine::edit::run {
struct EditCtx;
}  // namespace quorvant_engine::edit::run

namespace quorvant_engine::xfa_form {

using Doc = quorvant_cos::document::Document;
using quorvant_xfa::data::values::FieldDatum;

// Notices of a conversion to a static form begin with this; they outlive refreshes while the
// document carries no layout record.
inline constexpr std::string_view kRemovedPrefix = "XFA removed: ";

// One record per AcroForm field, in field order: lists joined with line feeds, a check box on
// when it holds a value, a radio group's first value, nothing for push buttons and signatures.
std::vector<FieldDatum> xfa_field_data(const Services& services, const Doc& doc);

// Made as an open of a laid-out form ends, on a thread of its own: what the first write of
// every field's value would read of each field's objects, and `parsed`, the open's own reading
// of the form's template (null when it made none), are kept for the document, so that the
// first commit after the open reads the objects of the fields it changed alone and parses no
// template.
using PacketOrigin = std::pair<std::uint32_t, quorvant_cos::document::ObjectOrigin>;
void keep_for_data_writes(const Services& services, const Doc& doc,
                          std::shared_ptr<const quorvant_xfa::Template> parsed,
                          std::optional<PacketOrigin> parsed_from);
// Where the template packet `doc` holds reads from now, when its XFA entry holds it by
// reference: what `keep_for_data_writes` is given beside a template parsed from it.
std::optional<PacketOrigin> template_origin(const Doc& doc);

// Writes the AcroForm values into the XFA datasets: the writer's notes, or its error's text.
// `remembered` is the datasets stream an earlier write of this edit made, updated here.
// A write over the stream an earlier one stored, through the same template, writes only the
// records whose values or field objects changed since; the data it stores is the same.
quorvant_core::Result<std::vector<std::string>, std::string> xfa_sync_datasets(
    const Services& services, Doc& doc, const std::shared_ptr<const quorvant_xfa::Template>& form,
    std::optional<quorvant_cos::ObjRef>& remembered);

// Sets the AcroForm fields from the XFA datasets, all in one write: the names of the fields it
// changed, in order. A write the form library refuses comes back as its error's text, so that
// the caller says so instead of showing the old values as if they were the data's.
quorvant_core::Result<std::vector<std::string>, std::string> xfa_values_from_datasets(
    const Services& services, Doc& doc);

// The form brought in line after its datasets changed (`imported`: a whole data import rather
// than one picture written): fields set from the data, and after an import into a form without
// a template the filled fields the data leaves out emptied. A form with scripts (the edit's
// template) is laid out again first and, after an import, calculated. Problems become the
// edit's error lines.
quorvant_core::Result<void, EditError> xfa_after_data_change(Doc& doc, edit::run::EditCtx& ctx,
                                                             bool imported);

// Keeps the engine document's stored layout report, its cached template of a form with
// scripts and its "XFA removed: " notices in step with its working PDF.
void sync_xfa_state(const Services& services, document::Document& doc);

// Whether a data file's text is XFA data rather than XFDF, HTML or a plain field list, judged
// by its first element within the first 64 KiB.
bool is_xfa_data_file(std::string_view text);

// The content type of an XFA picture ("image/png", ...), none for bytes of no known kind.
std::optional<std::string> image_content_type(std::span<const std::uint8_t> bytes);

// Converts a laid-out XFA form to a plain AcroForm; what went with the XFA joins the edit's
// notes, with a count of the data values the fields did not show.
quorvant_core::Result<void, EditError> strip_xfa(Doc& doc, edit::run::EditCtx& ctx);

// A running budget: started when made, asked between the steps of one layout.
class LayoutDeadline {
public:
    explicit LayoutDeadline(const open::LayoutBudget& budget);
    // The sentence that ends the layout once the budget is spent or Cancel was pressed, else none.
    std::optional<std::string> spent() const;
    // Whether Cancel was pressed; any thread.
    bool cancelled() const;
    // Tells the watcher, if any, that `share` (0…1) of the layout is done.
    void report(float share) const;

private:
    std::chrono::steady_clock::time_point now() const;
    const open::LayoutBudget& budget_;
    std::chrono::steady_clock::time_point start_;
};

// Gives every field's widgets a new normal appearance, in field order; a signed signature keeps
// its own. Fails with "{field}: {error}" at the first field that cannot be drawn; the fields
// before it stay redrawn.
quorvant_core::Result<void, std::string> xfa_redraw(quorvant_cos::document::Document& doc);
// The same, giving `undrawn_field_warnings` of the redrawn form from the one reading of its
// fields the redraw made. With a deadline the redraw stops with its sentence, before the next
// field, once the deadline is spent.
// A form of many fields has its text appearances drawn on `threads` threads (this one among
// them; 0: as many as the machine has, at most four) before they are stored in field order:
// the same objects, numbered the same, as a redraw on one thread.
quorvant_core::Result<std::vector<std::string>, std::string> xfa_redraw_warned(
    quorvant_cos::document::Document& doc, const LayoutDeadline* deadline = nullptr,
    unsigned threads = 0);

// One warning per field whose drawn text left out a character its font lacks, in field order.
std::vector<std::string> undrawn_field_warnings(const quorvant_cos::document::Document& doc);

}  // namespace quorvant_engine::xfa_form
