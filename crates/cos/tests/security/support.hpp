#pragma once
// Helpers for the encryption tests: opening bytes, a minimal full save through the walk, and a
// comparison of every object with qpdf's decryption (its JSON output, keyed by object number).

#include <optional>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"

namespace quorvant_cos::security::test {

using document::Document;

document::Result<Document> open_bytes(const std::string& bytes,
                                      std::optional<std::string> password = std::nullopt);

// Every object of the document written as one new file with a classic cross-reference table:
// objects pass through the walk with the writing handler (or are written plain when there is
// none); object and cross-reference streams are left out, their members are written directly.
std::string save_full(const Document& doc);

// Differences between the document's objects and qpdf's reading of `path` with `password`
// (one run of qpdf). Stream data are compared raw (decrypted, not decoded). Empty when equal;
// `compared` receives the number of objects compared.
std::vector<std::string> differences_from_qpdf(const Document& doc, const std::string& path,
                                               const std::string& password,
                                               std::size_t* compared = nullptr);

// qpdf --show-encryption: the "P = " value and whether the password was the owner's.
struct QpdfEncryption {
    bool ok = false;
    std::int64_t p = 0;
    bool owner = false;
};
QpdfEncryption qpdf_show_encryption(const std::string& path, const std::string& password);

std::string qpdf_encrypt(const std::string& plain, const std::vector<std::string>& args);

// A small unencrypted file with strings (literal and non-ASCII), a content stream, an info
// dictionary, an XMP metadata stream and an embedded file.
std::string plain_pdf();

}  // namespace quorvant_cos::security::test
