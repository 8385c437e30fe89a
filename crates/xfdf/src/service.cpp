/*
 * Puts the module's import and export functions behind one Service object and turns failures into
 * user-facing text. Library passes each call on to the free functions, and only import uses the
 * form library it holds. The XFDF and table exporters return text, which is copied into a byte
 * vector unchanged, while the FDF exporter returns a result that may carry an error. The factories
 * hand the class out as a shared Service.
 */
#include "quorvant_xfdf/service.hpp"

#include "quorvant_forms/library.hpp"
#include "quorvant_xfdf/fdf.hpp"
#include "quorvant_xfdf/import.hpp"
#include "quorvant_xfdf/table.hpp"
#include "quorvant_xfdf/xfdf.hpp"

namespace quorvant_xfdf {

// Only Unreadable and ExportLimit build text into a sentence; Cos lets the wrapped error speak.
// The return after the switch gives the bare text for a kind without a case.
std::string DataError::message() const {
    switch (kind) {
    case Kind::NotFormData: return "this file isn't XFDF, FDF, XML or text form data";
    case Kind::Unreadable: return "the file can't be read: " + text;
    case Kind::NothingMatches: return "nothing in the file matches this document";
    case Kind::ExportLimit: return "FDF export exceeds the " + text + " limit; no data was exported";
    case Kind::Cos: return cos.message();
    }
    return text;
}

// Expects the extension without its dot. Only ASCII capitals are lowered, so the locale has no
// effect: "TSV" becomes "tsv" and gives Text.
std::optional<Format> Format::from_extension(std::string_view extension) {
    std::string e(extension);
    for (char& c : e)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (e == "xfdf") return Format::Xfdf;
    if (e == "fdf") return Format::Fdf;
    if (e == "xml") return Format::Xml;
    if (e == "csv") return Format::Csv;
    if (e == "txt" || e == "tab" || e == "tsv") return Format::Text;
    if (e == "xdp") return Format::Xdp;
    return std::nullopt;
}

namespace {

class Library final : public Service {
public:
    // The pointer must not be null, because import dereferences it without a test.
    explicit Library(std::shared_ptr<quorvant_forms::Service> forms) : forms_(std::move(forms)) {}

    Result<Report> import(Doc& doc, const Bytes& data) override {
        return quorvant_xfdf::import(doc, data, *forms_);
    }

    Result<std::vector<std::uint8_t>> export_xfdf(const Doc& doc, bool comments, bool fields,
                                                  const std::string& name) override {
        const std::string text = xfdf::export_xfdf(doc, comments, fields, name);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }

    Result<std::vector<std::uint8_t>> export_fdf(const Doc& doc, bool comments, bool fields,
                                                 const std::string& name) override {
        return fdf::export_fdf(doc, comments, fields, name);
    }

    Result<std::vector<std::uint8_t>> export_data(const Doc& doc, Format format) override {
        const std::string text = quorvant_xfdf::export_data(doc, format);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }

    Result<Values> data_values(const Bytes& data) override {
        return quorvant_xfdf::data_values(data);
    }

    std::string merge_csv(const std::vector<Values>& files) override {
        return quorvant_xfdf::merge_csv(files);
    }

private:
    std::shared_ptr<quorvant_forms::Service> forms_;
};

}  // namespace

std::shared_ptr<Service> library_service(std::shared_ptr<quorvant_forms::Service> forms) {
    return std::make_shared<Library>(std::move(forms));
}

std::shared_ptr<Service> default_service() {
    return library_service(quorvant_forms::library_service());
}

}  // namespace quorvant_xfdf
