#pragma once
// The form-data library as the engine calls it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_xfdf/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_forms {
class Service;
}  // namespace quorvant_forms

namespace quorvant_xfdf {

using Doc = quorvant_cos::document::Document;
using Pages = std::vector<std::uint64_t>;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
template <class T>
using Result = quorvant_core::Result<T, DataError>;

class Service {
public:
    virtual ~Service() = default;

    // Imports FDF, XFDF, XML, CSV or tab-separated data into the comments and fields; what was
    // done on success. The document is the caller's working copy, dropped when this fails.
    virtual Result<Report> import(Doc& doc, const Bytes& data) = 0;
    virtual Result<std::vector<std::uint8_t>> export_xfdf(const Doc& doc, bool comments,
                                                          bool fields,
                                                          const std::string& name) = 0;
    virtual Result<std::vector<std::uint8_t>> export_fdf(const Doc& doc, bool comments,
                                                         bool fields, const std::string& name) = 0;
    virtual Result<std::vector<std::uint8_t>> export_data(const Doc& doc, Format format) = 0;
    virtual Result<Values> data_values(const Bytes& data) = 0;
    virtual std::string merge_csv(const std::vector<Values>& files) = 0;
};

// The library, setting imported values through `forms`.
std::shared_ptr<Service> library_service(std::shared_ptr<quorvant_forms::Service> forms);
// The library with the form library's own service.
std::shared_ptr<Service> default_service();

}  // namespace quorvant_xfdf
