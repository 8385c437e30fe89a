#pragma once
// Reading exported HTML and office packages back with peer tools, and comparing their words
// with a PDF's.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_testkit/tool.hpp"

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

// The names of a ZIP archive's entries, as zipinfo lists them.
std::vector<std::string> zip_names(const std::string& zip);
// One entry's bytes, as unzip gives them.
std::string zip_entry(const std::string& zip, const std::string& name);
// Every XML part of the package passes xmllint --noout.
void expect_xml_parts_valid(const std::string& zip);
// Whether LibreOffice's converter is installed (skips the test when not; fails under CI).
bool require_soffice();
// `soffice --headless --convert-to <format>` of the file into `folder`, with a profile of its
// own so that parallel runs do not meet; the converted file's path, or "" on failure.
std::string soffice_convert(const std::string& file, const std::string& format, const std::string& folder);
// The same for several files (of stems of their own) in one run: each converted file's path,
// "" where that one failed. A start of the converter costs more than a short conversion.
std::vector<std::string> soffice_convert(const std::vector<std::string>& files,
                                         const std::string& format, const std::string& folder);

// A package written to a file of its own, its XML parts checked by xmllint once.
class Package {
public:
    explicit Package(const std::vector<std::uint8_t>& bytes, const std::string& name);
    std::string part(const std::string& name) const { return zip_entry(path_, name); }
    std::vector<std::string> names() const { return zip_names(path_); }
    const std::string& path() const { return path_; }

private:
    quorvant_testkit::TempDir dir_;
    std::string path_;
};

// How often `what` occurs in `s`.
std::size_t count(const std::string& s, std::string_view what);

}  // namespace office_check
