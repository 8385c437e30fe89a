/*
 * Checks exported HTML and zipped XML documents with outside tools, and reduces texts to word
 * lists that can be compared. A tool's failure is recorded in the running test, and the helpers
 * still return what they have, so a caller may get empty or partial results. Text from HTML or PDF
 * goes through words, and two such lists are then measured in order or as bags of words. Package
 * writes an archive to disk and checks its XML parts while it is being constructed.
 */
#include "export/office_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "quorvant_testkit/tool.hpp"

namespace office_check {
namespace {

// Debian's own interpreter, which python3-html5lib installs into.
constexpr const char* kPython = "/usr/bin/python3";

// In strict mode the parser raises an exception at the first error, and Python then exits with a
// non-zero code.
constexpr const char* kStrictParse = R"(import sys, html5lib
html5lib.HTMLParser(strict=True).parse(open(sys.argv[1], 'rb').read())
)";

// A newline follows each block element, so neighbouring cells don't run together: cells "a" and
// "b" give "a", newline, "b". An element's text comes before its children and its tail after it,
// which keeps the reading order.
constexpr const char* kBodyText = R"(import sys, html5lib
doc = html5lib.parse(open(sys.argv[1], 'rb').read(), treebuilder='etree', namespaceHTMLElements=False)
blocks = {'p', 'h1', 'h2', 'td', 'tr', 'table', 'hr', 'body'}
out = []
def walk(e):
    out.append(e.text or '')
    for c in e:
        walk(c)
        if c.tag in blocks:
            out.append('\n')
        out.append(c.tail or '')
walk(doc.find('body'))
sys.stdout.write(''.join(out))
)";

bool have_html5lib() {
    return quorvant_testkit::run_tool({kPython, "-c", "import html5lib"}).exit_code == 0;
}

}  // namespace

void expect_valid_html(const std::string& path) {
    if (!quorvant_testkit::tool_exists("xmllint") || !have_html5lib()) {
        if (std::getenv("CI")) FAIL() << "xmllint or python3-html5lib missing";
        GTEST_SKIP() << "xmllint or python3-html5lib missing";
    }
    const auto lint = quorvant_testkit::run_tool({"xmllint", "--html", "--noout", path});
    EXPECT_EQ(lint.exit_code, 0) << lint.err;
    // The exit code is not enough, as the linter can print complaints about HTML and still exit
    // with 0.
    EXPECT_EQ(lint.err, "");
    const auto strict = quorvant_testkit::run_tool({kPython, "-c", kStrictParse, path});
    EXPECT_EQ(strict.exit_code, 0) << strict.err;
}

std::string html_text(const std::string& path) {
    const auto r = quorvant_testkit::run_tool({kPython, "-c", kBodyText, path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

// Splits at white space alone. ASCII punctuation is dropped without ending the word, so "Re-use,
// don't" gives "reuse" and "dont", and a lone dash gives nothing. Bytes from 0x80 up are kept,
// which holds UTF-8 letters together.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    const auto flush = [&] {
        if (!word.empty()) out.push_back(std::move(word));
        // A moved-from string has no specified content, so it is cleared before the next word.
        word.clear();
    };
    for (const char ch : text) {
        // A negative char passed to the character functions is undefined behaviour, hence the
        // cast.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isspace(c)) {
            flush();
        } else if (c >= 0x80 || std::isalnum(c)) {
            word += static_cast<char>(std::tolower(c));
        }
    }
    flush();
    return out;
}

std::vector<std::string> pdf_words(const std::string& pdf) {
    const auto r = quorvant_testkit::run_tool({"pdftotext", "-enc", "UTF-8", pdf, "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return words(r.out);
}

// Length of the longest common subsequence, in two rows instead of a full table. For x y z against
// y x z it is 2, where common_any_order gives 3. An empty list gives 0.
std::size_t common_in_order(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // row[j] is the best count for the words of a so far against the first j of b. Slot 0 is never
    // written, so it stays 0 in both rows.
    std::vector<std::uint32_t> row(b.size() + 1, 0), next(b.size() + 1, 0);
    for (const auto& w : a) {
        for (std::size_t j = 0; j < b.size(); ++j)
            next[j + 1] = w == b[j] ? row[j] + 1 : std::max(row[j + 1], next[j]);
        std::swap(row, next);
    }
    return row.back();
}

std::size_t common_any_order(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::map<std::string, std::size_t> have;
    for (const auto& w : b) ++have[w];
    std::size_t n = 0;
    for (const auto& w : a) {
        auto it = have.find(w);
        if (it != have.end() && it->second > 0) {
            // Uses up one occurrence, so repeats count as often as both lists have them: x x y
            // against x y y gives 2.
            --it->second;
            ++n;
        }
    }
    return n;
}

std::vector<std::string> zip_names(const std::string& zip) {
    const auto r = quorvant_testkit::run_tool({"zipinfo", "-1", zip});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < r.out.size()) {
        // On a last line without a newline, end is npos; substr cuts the huge length to what is
        // left and the loop stops.
        const std::size_t end = r.out.find('\n', at);
        out.push_back(r.out.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

std::string zip_entry(const std::string& zip, const std::string& name) {
    // unzip reads its names as patterns: a bracket stands for itself only as "[[]".
    std::string pattern;
    // "[Content_Types].xml" becomes "[[]Content_Types].xml".
    for (const char c : name) pattern += c == '[' ? std::string("[[]") : std::string(1, c);
    const auto r = quorvant_testkit::run_tool({"unzip", "-p", zip, pattern});
    EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
    return r.out;
}

void expect_xml_parts_valid(const std::string& zip) {
    quorvant_testkit::TempDir dir;
    std::size_t checked = 0;
    for (const std::string& name : zip_names(zip)) {
        if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
        // Numbered names are used because part names contain folders that don't exist in the
        // temporary one.
        const std::string path = dir.file("part" + std::to_string(checked++) + ".xml");
        quorvant_testkit::write_file(path, zip_entry(zip, name));
        const auto lint = quorvant_testkit::run_tool({"xmllint", "--noout", path});
        EXPECT_EQ(lint.exit_code, 0) << name << ": " << lint.err;
    }
    // An archive without a single XML part must not pass.
    EXPECT_GT(checked, 0u);
}

// path_ is built from dir_, so dir_ must be declared before it in the class.
Package::Package(const std::vector<std::uint8_t>& bytes, const std::string& name) : path_(dir_.file(name)) {
    quorvant_testkit::write_file(path_, std::string(bytes.begin(), bytes.end()));
    expect_xml_parts_valid(path_);
}

std::size_t count(const std::string& s, std::string_view what) {
    std::size_t n = 0;
    // Moving on by one character counts overlapping matches: "aa" occurs twice in "aaa".
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

bool require_soffice() {
    if (quorvant_testkit::tool_exists("soffice")) return true;
    if (std::getenv("CI")) ADD_FAILURE() << "soffice missing (libreoffice-writer-nogui, libreoffice-impress-nogui)";
    return false;
}

std::string soffice_convert(const std::string& file, const std::string& format, const std::string& folder) {
    // The list form returns one entry per file, so front() exists even after a failed conversion.
    return soffice_convert(std::vector<std::string>{file}, format, folder).front();
}

std::vector<std::string> soffice_convert(const std::vector<std::string>& files,
                                         const std::string& format, const std::string& folder) {
    // A profile of its own keeps the run apart from the user's LibreOffice settings. The folder
    // must be an absolute path to form a valid file URL.
    const std::string profile = "-env:UserInstallation=file://" + folder + "/profile";
    std::vector<std::string> argv{"soffice", profile, "--headless", "--convert-to", format,
                                  "--outdir", folder};
    argv.insert(argv.end(), files.begin(), files.end());
    const auto r = quorvant_testkit::run_tool(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // A format may name a filter after a colon; the part before it is the extension.
    const std::string ext = format.substr(0, format.find(':'));
    std::vector<std::string> outs;
    for (const std::string& file : files) {
        // Outputs are named by stem in one folder, so the inputs need different stems.
        const std::string stem = std::filesystem::path(file).stem().string();
        const std::string out = folder + "/" + stem + "." + ext;
        if (r.exit_code != 0 || !std::filesystem::exists(out)) {
            ADD_FAILURE() << "soffice made no " << out << ": " << r.out << r.err;
            // The empty entry keeps the results lined up with the files.
            outs.emplace_back();
        } else {
            outs.push_back(out);
        }
    }
    return outs;
}

}  // namespace office_check
