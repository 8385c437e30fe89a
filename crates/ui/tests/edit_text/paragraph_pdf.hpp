#pragma once
// Small documents with paragraphs of page text for the paragraph editor's tests.

#include <string>
#include <vector>

#include "quorvant_testkit/fixture.hpp"

namespace edit_text_test {

// Pages of 612 × 792 points, page i drawing contents[i] with /F1 the standard Helvetica.
inline std::string pages_pdf(const std::vector<std::string>& contents) {
    const int pages = static_cast<int>(contents.size());
    std::string kids, objects;
    for (int i = 0; i < pages; ++i) {
        const std::string& content = contents[static_cast<std::size_t>(i)];
        const int num = 4 + 2 * i;
        kids += std::to_string(num) + " 0 R ";
        objects += std::to_string(num) +
                   " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                   std::to_string(num + 1) +
                   " 0 R /Resources << /Font << /F1 3 0 R >> >> >> endobj\n" +
                   std::to_string(num + 1) + " 0 obj << /Length " +
                   std::to_string(content.size()) + " >> stream\n" + content +
                   "\nendstream endobj\n";
    }
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
        " >> endobj\n"
        "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n" + objects +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// `pages` pages, each drawing `content`.
inline std::string content_pdf(int pages, const std::string& content) {
    return pages_pdf(std::vector<std::string>(static_cast<std::size_t>(pages), content));
}

// The content of a paragraph of these rows in 12-point Helvetica from (72, 700) down.
inline std::string paragraph_content(const std::vector<std::string>& rows) {
    std::string content = "BT /F1 12 Tf 14.4 TL 72 700 Td";
    for (std::size_t i = 0; i < rows.size(); ++i) content += (i ? " T* (" : " (") + rows[i] + ") Tj";
    return content + " ET";
}

// Pages showing the rows of `rows` in 12-point Helvetica from (72, 700) down, 14.4 points apart,
// as one paragraph.
inline std::string paragraph_pdf(int pages, const std::vector<std::string>& rows) {
    return content_pdf(pages, paragraph_content(rows));
}

}  // namespace edit_text_test
