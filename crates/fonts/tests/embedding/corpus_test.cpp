// The TrueType and OpenType programs that real PDFs embed, most of them subsets written by other
// tools: every check runs on them without fault, and those that pass are embedded again into
// one new document whose text the peer tools read back line by line.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cctype>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace corpus_test {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using quorvant_cos::document::Document;
using quorvant_fonts::embedding::EmbedError;

// A view, not a copy: the string must outlive the span.
std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Copies the file into a shared buffer, so callers may pass a temporary string. A file that
// doesn't open gives no value.
std::optional<Document> open(std::string_view file) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(file.begin(), file.end());
    auto r = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!r) return std::nullopt;
    return std::move(*r);
}

// FontFile2 programs, and FontFile3 programs of subtype OpenType, of every font descriptor.
void collect_programs(const Document& doc, std::set<std::string>& out) {
    const auto numbers = doc.object_numbers();
    for (std::size_t i = 0; i < numbers.size() && i < 50'000; ++i) {
        const auto obj = doc.get(numbers[i]);
        const Dict* d = obj->as_dict();
        if (!d || d->name("Type") != "FontDescriptor") continue;
        for (const char* key : {"FontFile2", "FontFile3"}) {
            const Object* file = d->get(key);
            if (!file) continue;
            const auto s = doc.resolve(*file);
            if (!s->as_stream()) continue;
            // FontFile3 also carries bare CFF programs, which are not OpenType files.
            if (std::string_view(key) == "FontFile3" &&
                s->as_stream()->dict.name("Subtype") != "OpenType")
                continue;
            // Bounds the memory one font may take when unpacked, at 16 MiB; a stream that gives no
            // data is skipped.
            const auto data = s->as_stream()->decoded_within(16'777'216);
            // The set drops identical programs found in several files or descriptors.
            if (data) out.emplace(data->begin(), data->end());
        }
    }
}

// Trims the ends and keeps inner spaces. Form feeds matter at the front too: a tool that ends a
// page with one leaves it at the start of the next line read.
std::string squeeze_line(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\f' || s.back() == '\r'))
        s.pop_back();
    while (!s.empty() && (s.front() == ' ' || s.front() == '\f'))
        s.erase(s.begin());
    return s;
}

// A set ignores order and repeats, so the result doesn't depend on the order in which a tool
// reports lines.
std::set<std::string> lines_of(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line = squeeze_line(line);
        if (!line.empty()) out.insert(line);
    }
    return out;
}

TEST(Corpus, EmbeddedProgramsCheckAndEmbedAgain) {
    QV_REQUIRE_CORPUS();
    std::set<std::string> programs;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        if (f.source == "perf") continue;
        // The corpus index tells which files carry such programs, which saves opening the rest.
        if (f.features.find("FontFile2") == std::string::npos &&
            f.features.find("FontFile3/OpenType") == std::string::npos)
            continue;
        SCOPED_TRACE(f.rel);
        const auto doc = open(quorvant_testkit::read_file(f.path.string()));
        if (doc) collect_programs(*doc, programs);
    }
    // Without enough distinct programs the checks below would prove little.
    ASSERT_GT(programs.size(), 20u);

    // The new document starts as one tall page with an empty content stream. Objects 3 and 4, the
    // page and its content, are filled in by number at the end, so the numbers here and there must
    // agree.
    const std::string page = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 600 3000] /Contents 4 0 R >> endobj
4 0 obj << /Length {{len}} >> stream

endstream endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    auto out = open(page);
    ASSERT_TRUE(out);
    Dict fonts;
    std::string content;
    std::set<std::string> shown;
    std::map<std::string, int> tally;
    // Baselines run from 2980 down to 20 in steps of 20, room for 149 lines.
    int y = 2980;
    int embedded = 0;
    for (const std::string& program : programs) {
        const auto valid = quorvant_fonts::embedding::validate(bytes(program));
        // Counts programs by outcome, with the error message as the key, for the summary printed
        // after the loop.
        tally[valid ? std::string("valid") : valid.error().message()]++;
        (void)quorvant_fonts::embedding::validate_document_input(bytes(program));
        // A text of line breaks is covered by any single face, valid or not.
        EXPECT_EQ(quorvant_fonts::embedding::covers(bytes(program), "\n"),
                  valid || valid.error().kind != EmbedError::Kind::NotSingleFace);
        // Once the page is full, later programs are still validated above but no longer embedded.
        if (!valid || y < 20) continue;
        // A valid font may lack a family name, but reading its names may fail for no other reason.
        const auto names = quorvant_fonts::embedding::names(bytes(program));
        EXPECT_TRUE(names || names.error().kind == EmbedError::Kind::NoFamilyName);

        const std::string name = fmt::format("Corpus{}", ++embedded);
        const auto resource = quorvant_fonts::embedding::embed(*out, fonts, bytes(program), name);
        if (!resource) {
            // Only a face without outline bounds may fail once it is valid.
            EXPECT_EQ(resource.error().kind, EmbedError::Kind::NoOutlineBounds);
            continue;
        }
        // Counted after the first embedding: the second call must return the same resource name
        // and add no objects.
        const auto objects = out->object_numbers().size();
        EXPECT_EQ(quorvant_fonts::embedding::embed(*out, fonts, bytes(program), name).value(),
                  *resource);
        EXPECT_EQ(out->object_numbers().size(), objects);

        // A line of the ASCII letters and digits this font has codes for, at most 12.
        const auto metrics =
            quorvant_fonts::pdf::Metrics::from_dict(*out, *out->dict(*fonts.get(*resource)));
        // Digits sort before capitals in ASCII, so a font with codes for them all shows
        // 0123456789AB.
        std::string text, hex;
        for (char c = '0'; c <= 'z' && text.size() < 12; ++c) {
            if (!std::isalnum(static_cast<unsigned char>(c))) continue;
            const auto code = metrics.encode(std::string(1, c));
            // A code in the encoding is not enough: the program must also cover the character, or
            // the line would show missing glyphs.
            if (!code || !quorvant_fonts::embedding::covers(bytes(program), std::string(1, c)))
                continue;
            text.push_back(c);
            // The cast keeps bytes from 0x80 up from being formatted as negative numbers where
            // char is signed.
            for (const char b : *code)
                hex += fmt::format("{:02X}", static_cast<unsigned char>(b));
        }
        // Two lines with the same text could not be told apart; keep the first.
        if (text.size() < 3 || !shown.insert(text).second) continue;
        content += fmt::format("BT /{} 10 Tf 10 {} Td <{}> Tj ET\n", *resource, y, hex);
        y -= 20;
    }
    for (const auto& [what, n] : tally)
        std::cout << n << " programs: " << what << "\n";
    std::cout << shown.size() << " shown\n";
    ASSERT_GT(shown.size(), 10u);

    // Done after the loop, when the font dictionary holds an entry for each font that was
    // embedded.
    ASSERT_TRUE(out->update_dict(3, 0, [&](Dict& p) {
        Dict res;
        res.set("Font", Object(fonts));
        p.set("Resources", Object(std::move(res)));
    }));
    out->set(4, 0, Object(Stream::from_raw(Dict(), {content.begin(), content.end()})));
    const auto saved = quorvant_cos::writer::write_full(*out, {});
    ASSERT_TRUE(saved);
    // The tools are looked for this late so that validation, embedding and saving are tested even
    // where they are missing.
    for (const char* tool : {"qpdf", "pdftotext", "mutool"}) {
        if (!quorvant_testkit::tool_exists(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    quorvant_testkit::TempDir dir;
    const std::string path = dir.file("refonted.pdf");
    quorvant_testkit::write_file(path, std::string(saved->begin(), saved->end()));
    const auto check = quorvant_testkit::run_tool({"qpdf", "--check", path});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const auto poppler = quorvant_testkit::run_tool({"pdftotext", path, "-"});
    // Comparing whole sets catches both a line that was lost or garbled and one that shouldn't be
    // there.
    EXPECT_EQ(lines_of(poppler.out), shown);
    const auto mupdf =
        quorvant_testkit::run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", path});
    EXPECT_EQ(lines_of(mupdf.out), shown);
}

} // namespace

}  // namespace corpus_test
