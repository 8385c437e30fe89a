#pragma once
// Reading exported HTML back with peer parsers, and comparing its words with a PDF's.

#include <string>
#include <vector>

namespace office_check {

// xmllint --html and a strict HTML5 parse both accept the file (skipped without the tools).
void expect_valid_html(const std::string& path);
// The text of the HTML file's body as a strict HTML5 parser reads it, blocks apart.
std::string html_text(const std::string& path);
// Lower-cased words stripped of punctuation.
std::vector<std::string> words(const std::string& text);
// pdftotext's words of the PDF.
std::vector<std::string> pdf_words(const std::string& pdf);
// The length of the longest common subsequence of two word lists.
std::size_t common_in_order(const std::vector<std::string>& a, const std::vector<std::string>& b);
// How many words of `a` `b` holds, in any order.
std::size_t common_any_order(const std::vector<std::string>& a, const std::vector<std::string>& b);

}  // namespace office_check
