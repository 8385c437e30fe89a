#pragma once
// Opening the corpus's XFA forms.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace xfa_test {

// A corpus file opened as a document (bug1815476 with its empty user password); throws when it
// does not open.
inline quorvant_cos::document::Document open_corpus(const std::string& file) {
    using quorvant_cos::document::Document;
    const auto path = quorvant_testkit::corpus_dir() / file;
    const auto text = quorvant_testkit::read_file(path.string());
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    quorvant_cos::document::Credentials credentials;
    if (file == "pdfjs/bug1815476.pdf") credentials.password = "";
    auto doc = Document::open_as(bytes, credentials, Document::kMaxDecodeLimit);
    if (!doc) throw std::runtime_error(file + ": " + doc.error().message());
    return std::move(*doc);
}

} // namespace xfa_test
