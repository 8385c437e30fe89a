#pragma once
// Builds small PDF files for tests from readable text. The template is the file as written,
// with placeholders the builder computes:
//
//   {{len}}        in a stream's dictionary: the byte count between the "stream" line end and
//                  the end-of-line before the next "endstream"
//   {{xref}}       a classic cross-reference table of every "N G obj" written since the last
//                  {{xref}} (the first one also lists object 0 as the head of the free list)
//   {{startxref}}  the offset of the newest {{xref}} table
//   {{prev}}       the offset of the {{xref}} table before the newest one
//   {{off:N}}      the offset of the newest "N G obj" header, ten digits (forward uses allowed)
//   {{size}}       one more than the highest object number written so far
//
// Everything else is copied byte for byte, so damaged files are written by writing the damage.
//
//   auto pdf = quorvant_testkit::build_pdf(R"(%PDF-1.7
//   1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
//   2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj
//   {{xref}}trailer << /Size {{size}} /Root 1 0 R >>
//   startxref
//   {{startxref}}
//   %%EOF
//   )");

#include <string>
#include <string_view>

namespace quorvant_testkit {

std::string build_pdf(std::string_view tmpl);

// Replaces every "\n" by "\r\n" (or the reverse), as a file transfer in text mode would.
std::string to_crlf(std::string_view bytes);
std::string crlf_to_lf(std::string_view bytes);

}  // namespace quorvant_testkit
