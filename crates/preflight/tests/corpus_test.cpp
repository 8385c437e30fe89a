// Verification and the declared identification on real files: the PDF/A test files at the
// level their names give, the declaration against what xmllint reads from pdfinfo's packet,
// and every corpus file at both levels and converted without a crash or a hang.

#include "quorvant_preflight/convert.hpp"
#include "quorvant_preflight/verify.hpp"
#include "quorvant_preflight/xmp.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace preflight_corpus_test {
namespace {

using namespace preflight_test;
namespace pf = quorvant_preflight;
namespace tk = quorvant_testkit;
using pf::PdfaLevel;

// The PDF/A test file whose name ends with `suffix`.
std::string verapdf(std::string_view suffix) {
    // Directory order is unspecified and the first match wins, so a suffix has to be long enough
    // to fit one file only.
    for (const auto& e : std::filesystem::directory_iterator(tk::corpus_dir() / "verapdf")) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(suffix)) return "verapdf/" + name;
    }
    // ADD_FAILURE records the failure without leaving the function, so the empty string still goes
    // back to the caller, which carries on with it.
    ADD_FAILURE() << "no file ends with " << suffix;
    return {};
}

// The paths are relative to the corpus directory and sorted, so each run visits the files in the
// same order whatever the file system returns.
std::vector<std::string> verapdf_files() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(tk::corpus_dir() / "verapdf"))
        if (e.path().extension() == ".pdf") out.push_back("verapdf/" + e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A name with neither marker gives nullopt, and the loops over the suite pass over such a file.
std::optional<PdfaLevel> named_level(std::string_view rel) {
    if (rel.find("PDF_A-2b") != std::string_view::npos) return PdfaLevel::A2b;
    if (rel.find("PDF_A-3b") != std::string_view::npos) return PdfaLevel::A3b;
    return std::nullopt;
}

bool any_of_clause(const std::vector<pf::Issue>& issues, std::string_view clause) {
    return std::any_of(issues.begin(), issues.end(), [&](const pf::Issue& i) { return i.clause == clause; });
}

TEST(CorpusVerify, NamedFindingsOfTheTestFiles) {
    QV_REQUIRE_CORPUS();
    {
        const auto issues = pf::verify(open_corpus(verapdf("6-3-2-t01-fail-v.pdf")), PdfaLevel::A2b);
        const auto l = lines(issues);
        EXPECT_NE(std::find(l.begin(), l.end(), "6.3.2|A TrapNet annotation isn't set to print, or is hidden|p0"),
                  l.end())
            << testing::PrintToString(l);
    }
    {
        const auto l = lines(pf::verify(open_corpus(verapdf("6-2-4-3-t02-fail-d.pdf")), PdfaLevel::A2b));
        const auto row5 = std::find(l.begin(), l.end(),
                                    "6.2.4.3|Device colour is used, but there is no PDF/A output intent|no fix");
        // Both assertions must stop the block on failure: the next check reads the line after
        // row5, which exists only if row5 was found and isn't the last line. Reading row5[1] also
        // fixes the order, with the CMYK finding directly after the one on the missing output
        // intent.
        ASSERT_NE(row5, l.end()) << testing::PrintToString(l);
        ASSERT_NE(row5 + 1, l.end());
        EXPECT_EQ(row5[1], "6.2.4.3|DeviceCMYK is used: it needs a CMYK output intent (not added automatically)|no fix");
    }
    {
        // One document is verified at both levels, because the same embedded file breaks a
        // different rule at each: at A3b it lacks a relationship, at A2b it isn't a PDF/A file.
        const Doc doc = open_corpus(verapdf("6-8-t01-fail-a.pdf"));
        const auto at3 = lines(pf::verify(doc, PdfaLevel::A3b));
        const auto at2 = lines(pf::verify(doc, PdfaLevel::A2b));
        EXPECT_NE(std::find(at3.begin(), at3.end(), "6.8|An embedded file has no AFRelationship"), at3.end())
            << testing::PrintToString(at3);
        EXPECT_NE(std::find(at2.begin(), at2.end(),
                            "6.8|Embedded files must be PDF/A files themselves (use PDF/A-3 for others)|no fix"),
                  at2.end())
            << testing::PrintToString(at2);
    }
    // For the passing files only the clause under test has to be free of findings; issues under
    // other clauses don't fail these checks.
    EXPECT_FALSE(any_of_clause(pf::verify(open_corpus(verapdf("6-8-t02-pass-a.pdf")), PdfaLevel::A3b), "6.8"));
    EXPECT_FALSE(any_of_clause(pf::verify(open_corpus(verapdf("6-2-3-t02-pass-a.pdf")), PdfaLevel::A2b), "6.2.3"));
    EXPECT_FALSE(
        any_of_clause(pf::verify(open_corpus(verapdf("6-2-4-3-t01-pass-d.pdf")), PdfaLevel::A2b), "6.2.4.3"));
}

// The clause a suite file tests and whether it conforms, from its name ("..._6-2-4-3-t01-pass-d.pdf").
std::optional<std::pair<std::string, bool>> named_verdict(std::string_view rel) {
    const auto pass = rel.rfind("-pass-");
    const auto fail = rel.rfind("-fail-");
    const auto verdict = pass != std::string_view::npos ? pass : fail;
    if (verdict == std::string_view::npos) return std::nullopt;
    // Searching backwards from the verdict keeps a "-t" or '_' later in the name from being picked
    // up. If no "-t" exists, the '_' search covers the whole name, but the check below then
    // rejects the result.
    const auto t = rel.rfind("-t", verdict);
    const auto start = rel.rfind('_', t);
    if (t == std::string_view::npos || start == std::string_view::npos) return std::nullopt;
    std::string clause(rel.substr(start + 1, t - start - 1));
    std::replace(clause.begin(), clause.end(), '-', '.');
    return std::pair{clause, pass != std::string_view::npos};
}

TEST(CorpusVerify, VerdictsAgreeWithTheNamesInEveryClaimedClause) {
    // The clauses verification files findings under; a file testing one of them conforms in it
    // exactly when its name says "pass".
    static const std::set<std::string> claimed = {"6.1.3", "6.1.7.1", "6.1.7.2", "6.2.4.3", "6.2.8",
                                                  "6.2.9",  "6.2.11.4.1", "6.3.1", "6.3.2", "6.3.3",
                                                  "6.4.1",  "6.5.1",   "6.5.2",   "6.6.2.1", "6.6.3",
                                                  "6.6.4",  "6.8"};
    QV_REQUIRE_CORPUS();
    int checked = 0;
    for (const std::string& rel : verapdf_files()) {
        const auto level = named_level(rel);
        const auto named = named_verdict(rel);
        // A file counts only if its name gives a level and a verdict and its clause is in the set.
        // The first two tests must come before named-> is read.
        if (!level || !named || !claimed.contains(named->first)) continue;
        SCOPED_TRACE(rel);
        ++checked;
        const auto issues = pf::verify(open_corpus(rel), *level);
        // The check works in both directions: a "pass" file with a finding in its clause fails,
        // and so does a "fail" file without one.
        EXPECT_EQ(!any_of_clause(issues, named->first), named->second) << testing::PrintToString(lines(issues));
    }
    // Without a minimum, the test would pass with nothing checked if the names stopped parsing and
    // the loop skipped every file.
    EXPECT_GE(checked, 10);
}

TEST(CorpusVerify, TestFilesIdentifyThemselvesAtTheirLevel) {
    // Every PDF/A-2b and -3b file of the suite declares its level; none is reported as
    // unidentified or without metadata.
    QV_REQUIRE_CORPUS();
    for (const std::string& rel : verapdf_files()) {
        const auto level = named_level(rel);
        if (!level) continue;
        SCOPED_TRACE(rel);
        const auto issues = pf::verify(open_corpus(rel), *level);
        EXPECT_FALSE(any_of_clause(issues, "6.6.4"));
        EXPECT_FALSE(any_of_clause(issues, "6.6.2.1"));
    }
}

// What xmllint reads from pdfinfo's packet: the property as an attribute or an element of the
// namespace, the first in document order, trimmed.
std::optional<std::string> oracle(const std::string& packet_file, std::string_view ns, std::string_view name) {
    // Matching on namespace URI and local name makes the result independent of the prefix a packet
    // happens to use, and spares binding a prefix in the XPath expression.
    const std::string sel = "namespace-uri()='" + std::string(ns) + "' and local-name()='" + std::string(name) + "'";
    // The count in front of the colon tells a missing property from an empty one: "0:" means
    // absent, "1:" present but empty, "1:2" present with the value 2. The parentheses before [1]
    // pick the first node of the whole union; without them [1] would apply to each step
    // separately.
    const auto r = tk::run_tool({"xmllint", "--xpath",
                                 "concat(count(//@*[" + sel + "] | //*[" + sel + "]), ':', normalize-space((//@*[" +
                                     sel + "] | //*[" + sel + "])[1]))",
                                 packet_file});
    // A packet xmllint can't process is treated as one without the property, so the declaration is
    // then expected to have none either.
    if (r.exit_code != 0) return std::nullopt;
    const auto colon = r.out.find(':');
    if (colon == std::string::npos || r.out.substr(0, colon) == "0") return std::nullopt;
    std::string v = r.out.substr(colon + 1);
    while (!v.empty() && (v.back() == '\n' || v.back() == ' ')) v.pop_back();
    return v;
}

TEST(CorpusDeclared, AgreesWithXmllintOverPdfinfoPackets) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdfinfo") || !tk::tool_exists("xmllint")) GTEST_SKIP() << "pdfinfo or xmllint missing";
    std::vector<std::string> files = verapdf_files();
    files.push_back("pdfjs/bug816075.pdf");
    files.push_back("pdfjs/issue16553.pdf");
    tk::TempDir dir;
    int with_part = 0;
    for (const std::string& rel : files) {
        SCOPED_TRACE(rel);
        const std::string path = (tk::corpus_dir() / rel).string();
        const pf::Declared d = pf::declared(open_corpus(rel));
        const auto meta = tk::run_tool({"pdfinfo", "-meta", path});
        const std::string file = dir.file("packet.xml");
        tk::write_file(file, meta.out);
        const auto part = oracle(file, pf::kPdfaIdNs, "part");
        const auto conformance = oracle(file, pf::kPdfaIdNs, "conformance");
        const auto ua = oracle(file, pf::kPdfuaIdNs, "part");
        // The text xmllint finds goes through the library's own part_number, so this compares
        // where and how the property is found, not how its text becomes a number.
        EXPECT_EQ(d.part, part ? pf::xmp::part_number(*part) : std::nullopt);
        if (d.part) {
            ++with_part;
            // An absent conformance is expected as an empty string and a lower-case one in
            // capitals, so "b" in the packet must come back as "B".
            std::string upper = conformance.value_or("");
            // The cast to unsigned char is needed because toupper has undefined behaviour for
            // negative values, which a plain char can hold for non-ASCII bytes.
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(d.conformance, upper);
        }
        // The PDF/UA part is compared outside the block above, so it is checked even for a file
        // that declares no PDF/A part.
        EXPECT_EQ(d.ua_part, ua ? pf::xmp::part_number(*ua) : std::nullopt);
    }
    // If both readers found nothing, the comparisons in the loop would still agree; this makes
    // sure that enough files really declare a part.
    EXPECT_GT(with_part, 30);
    // The display form uses a lower-case letter although the loop above expects the stored
    // conformance in capitals: part 1 with "A" is shown as "PDF/A-1a".
    const pf::Declared a1 = pf::declared(open_corpus("pdfjs/bug816075.pdf"));
    EXPECT_EQ(pf::shown_conformance(a1), "PDF/A-1a");
    const pf::Declared a3 = pf::declared(open_corpus("pdfjs/issue16553.pdf"));
    EXPECT_EQ(pf::shown_conformance(a3), "PDF/A-3b");
}

// Two strings, neither empty: what a file identifier must be.
bool has_identifier(const quorvant_cos::Dict& trailer) {
    // A missing entry and one that isn't an array both end as a null pointer, which the return
    // below turns into false. Inside the lambda the type test comes first, so bytes are read only
    // from a real string.
    const quorvant_cos::Object* id = trailer.get("ID");
    const auto* a = id ? id->as_array() : nullptr;
    return a && a->size() == 2 && std::all_of(a->begin(), a->end(), [](const quorvant_cos::Object& o) {
               return o.as_string() && !o.as_string()->bytes.empty();
           });
}

// Used both to split the corpus and to set the range of test parameters; if the two differed, some
// shards would never run or wouldn't exist.
constexpr int kShards = 8;
class EveryFile : public ::testing::TestWithParam<int> {};

TEST_P(EveryFile, VerifiesAtBothLevelsReadsTheDeclarationAndConverts) {
    QV_REQUIRE_CORPUS();
    for (const tk::CorpusFile& f : tk::corpus_shard(GetParam(), kShards)) {
        SCOPED_TRACE(f.rel);
        const std::string raw = tk::read_file(f.path.string());
        auto doc = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()), {},
                                Doc::kMaxDecodeLimit);
        // A file that doesn't open is passed over, so for such a file the test shows only that the
        // attempt returns.
        if (!doc) continue;
        const auto two = pf::verify(*doc, PdfaLevel::A2b);
        const auto three = pf::verify(*doc, PdfaLevel::A3b);
        // The levels differ only in the identification and embedded-file checks.
        auto others = [](const std::vector<pf::Issue>& v) {
            std::vector<pf::Issue> out;
            for (const auto& i : v)
                if (i.clause != "6.6.4" && i.clause != "6.8") out.push_back(i);
            return out;
        };
        // Vectors compare element by element, so the remaining issues must be equal and also come
        // in the same order at both levels.
        EXPECT_EQ(others(two), others(three));
        (void)pf::declared(*doc);

        // Conversion ends on any file; when it succeeds the file is identified and no longer
        // encrypted, the header version is the file's own, and so is the file identifier when
        // the file gives one (a missing or empty one is made).
        const std::string version = doc->version();
        const quorvant_cos::Object* id = doc->trailer().get("ID");
        // The identifier is copied, not kept as a pointer, because convert works on this same
        // document and may replace the trailer entry. The version and the identified flag are
        // taken beforehand for the same reason.
        const std::optional<quorvant_cos::Object> given_id = id ? std::optional(*id) : std::nullopt;
        const bool identified = has_identifier(doc->trailer());
        const auto report = pf::convert(*doc, PdfaLevel::A2b);
        if (!report) {
            // Conversion may refuse a file, but only with one of these two error kinds. The checks
            // on a converted document are then skipped.
            EXPECT_TRUE(report.error().kind == quorvant_cos::CosError::Kind::NotDictionary ||
                        report.error().kind == quorvant_cos::CosError::Kind::Syntax)
                << report.error().message();
            continue;
        }
        // Other issues may remain in the report; only these three clauses must be clear after a
        // successful conversion.
        for (const auto& i : report->issues) {
            EXPECT_NE(i.clause, "6.6.4");
            EXPECT_NE(i.clause, "6.1.3");
            EXPECT_NE(i.clause, "6.6.2.1");
        }
        EXPECT_EQ(doc->version(), version);
        const quorvant_cos::Object* after = doc->trailer().get("ID");
        // An identifier that was already well formed must survive unchanged. Otherwise only the
        // form of the new one is checked, by the has_identifier call below.
        if (identified) {
            EXPECT_EQ(after ? std::optional(*after) : std::nullopt, given_id);
        }
        EXPECT_TRUE(has_identifier(doc->trailer()));
        // The declaration is read back from the converted document itself, and part 2 matches the
        // A2b level asked for above.
        EXPECT_EQ(pf::declared(*doc).part, std::optional<std::uint8_t>(2));
    }
}
// Range leaves out its end, so the parameters run from 0 to 7, one for each shard.
INSTANTIATE_TEST_SUITE_P(Corpus, EveryFile, ::testing::Range(0, kShards));

}  // namespace
}  // namespace preflight_corpus_test
