#pragma once
// The XFA library as the engine calls it.

#include "quorvant_core/result.hpp"
#include "quorvant_xfa/data.hpp"
#include "quorvant_xfa/pdf/stripped.hpp"
#include "quorvant_xfa/types.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_xfa {

using Doc = quorvant_cos::document::Document;
using Pages = std::vector<std::uint64_t>;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The removal's record, under the name the seam has always used.
using Stripped = pdf::strip::Stripped;

using script::ScriptEvent;

class Service {
  public:
    virtual ~Service() = default;

    // None when the AcroForm has no XFA.
    virtual Result<std::optional<Packets>> read_packets(const Doc& doc) = 0;
    // Null when the form has no template to run.
    virtual Result<std::shared_ptr<const Template>> template_of(const Doc& doc) = 0;
    // None without XFA.
    virtual std::optional<XfaShape> xfa_shape(const Doc& doc) = 0;
    virtual std::optional<Report> existing_layout(const Doc& doc) = 0;
    // Whether the datasets hold a value typed into a password field.
    virtual bool has_password_values(const Doc& doc) = 0;
    // Writes each password field's default over its data; the number of values cleared. Fails
    // unless none is left afterwards.
    virtual Result<std::uint64_t> clear_password_values(Doc& doc) = 0;
    virtual Result<Report> render_into(Doc& doc) = 0;
    // Lays the form out again with its current data and the overrides scripts set, in place of
    // the earlier layout's pages and fields.
    virtual Result<Report> rerender(Doc& doc, const Template& form) = 0;
    virtual Result<ImportOutcome> import_data(Doc& doc, const std::string& text,
                                              const std::optional<std::string>& data_name,
                                              std::optional<DataState> state) = 0;
    virtual Result<ImportOutcome> write_data_image(Doc& doc, const data::DataPath& data_path,
                                                   const std::string& content_type,
                                                   const Bytes& image,
                                                   std::optional<DataState> state) = 0;
    virtual Result<std::vector<std::uint8_t>> export_data(const Doc& doc, bool xdp,
                                                          const std::string& name) = 0;
    // Takes the XFA out of the form; an empty result that changes nothing when there is none.
    // On failure the document may be half changed: the caller discards its copy.
    virtual Result<Stripped> strip(Doc& doc);
    // AcroForm field names and their scripting-object paths.
    virtual std::vector<std::pair<std::string, std::string>> fields_by_som(const Doc& doc) {
        (void)doc;
        return {};
    }
    // The script events of a live form's tree, in form order; none until the form tree is read.
    virtual std::vector<ScriptEvent> script_events(const Doc& doc, const Template& form) {
        (void)doc;
        (void)form;
        return {};
    }
    // The data path of a field given by its scripting-object path: matched against the
    // template when there is one, else read from the path alone.
    virtual data::DataPath data_path(const Template* form, const std::string& som);
};

std::shared_ptr<Service> default_service();

} // namespace quorvant_xfa
