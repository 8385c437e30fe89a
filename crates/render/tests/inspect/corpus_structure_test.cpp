// Inspection of every corpus file against pdfinfo (Info texts, Tagged, XFA forms) and of the
// pass that served; embedded files against pdfdetach; named destinations against pdfinfo -dests;
// open actions against mutool.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_render/inspect/inspector.hpp"
#include "quorvant_render/inspect/resources.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace corpus_structure_test {

namespace {

using namespace quorvant_render::inspect;
using quorvant_testkit::run_tool;

// A password is read only from text that opens with a single quote, and it ends at the next quote
// or at the first space inside. 'user note' in quotes gives user. A pair of quotes with nothing
// between gives an empty password, which is not the same as nullopt: callers then still pass a
// password option to the tools.
std::optional<std::string> manifest_password(const std::string& text) {
    if (text.size() < 2 || text.front() != '\'') return std::nullopt;
    auto end = text.find('\'', 1);
    if (end == std::string::npos) return std::nullopt;
    // The length end - 1 leaves out both quotes: for 'abc' the closing quote is at 4, so three
    // characters are taken from position 1.
    auto inner = text.substr(1, end - 1);
    if (auto space = inner.find(' '); space != std::string::npos) inner = inner.substr(0, space);
    return inner;
}

// The text goes through a std::string and is copied byte for byte into the shared vector, so NUL
// bytes in a PDF survive.
core::SharedBytes read_bytes(const std::string& path) {
    const std::string file_text = quorvant_testkit::read_file(path);
    return std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
}

std::string trim(std::string s) {
    // NUL counts as blank here, which std::isspace would not accept, so padding NULs at either end
    // of a value are cut as well.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '\0'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    // For an all-blank string the loop above has already emptied s, so b stays 0 and the result is
    // empty.
    std::size_t b = 0;
    while (b < s.size() && blank(s[b])) ++b;
    return s.substr(b);
}

// pdfinfo's fields; a value runs to the next line that starts a known label.
std::map<std::string, std::string> pdfinfo_fields(const std::string& out) {
    // The label set decides where values end. A line with a label not listed here is taken as a
    // continuation of the value before it.
    static const std::vector<std::string> kLabels = {
        "Title", "Subject", "Keywords", "Author", "Creator", "Producer", "CreationDate", "ModDate",
        "Custom Metadata", "Metadata Stream", "Tagged", "UserProperties", "Suspects", "Form",
        "JavaScript", "Pages", "Encrypted", "Page size", "Page rot", "File size", "Optimized",
        "PDF version"};
    std::vector<std::pair<std::size_t, std::string>> starts;
    for (const auto& label : kLabels) {
        // The colon is part of the search text, so a label that is merely the start of a longer
        // word does not match.
        const std::string head = label + ":";
        for (std::size_t at = 0; (at = out.find(head, at)) != std::string::npos; at += head.size()) {
            // A label counts only at the start of a line; the same text inside a value is passed
            // over and the search goes on. The first such line wins, so a label has at most one
            // start.
            if (at == 0 || out[at - 1] == '\n') {
                starts.emplace_back(at, label);
                break;
            }
        }
    }
    // Starts were gathered in the order of kLabels, not of the output. Pairs compare by offset
    // first, so sorting makes the next element the end of the current value.
    std::sort(starts.begin(), starts.end());
    std::map<std::string, std::string> fields;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // The extra 1 steps over the colon. In "Title: A\nPages: 2" Title starts at 0 and Pages at
        // 9, so the slice runs from 6 to 9 and trims to "A".
        const std::size_t from = starts[i].first + starts[i].second.size() + 1;
        const std::size_t to = i + 1 < starts.size() ? starts[i + 1].first : out.size();
        fields[starts[i].second] = trim(out.substr(from, to - from));
    }
    return fields;
}

quorvant_testkit::ToolResult pdfinfo(const std::vector<std::string>& extra, const std::string& path,
                                     const std::optional<std::string>& pw) {
    std::vector<std::string> argv{"pdfinfo", "-enc", "UTF-8"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The password pair goes in just before the path, which must stay last: the retry below finds
    // the option by counting from the end.
    if (pw) argv.insert(argv.end(), {"-upw", *pw});
    argv.push_back(path);
    auto r = run_tool(argv);
    if (r.exit_code != 0 && pw) {
        // With a password the tail is option, password, path, so size - 3 is the "-upw" slot. The
        // same password is then tried as the owner's, after any failure of the first run.
        argv[argv.size() - 3] = "-opw";
        r = run_tool(argv);
    }
    return r;
}

// Compares one share of the corpus, the files whose index modulo shards equals shard: share 1 of 4
// takes files 1, 5, 9 and so on. It must be called from a test body, since the skip and the checks
// return from or report to the running test.
void check_corpus_share(int shard, int shards) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
    int index = 0, compared = 0;
    for (const auto& file : quorvant_testkit::corpus_files()) {
        // The index advances before any file is skipped, so a skip in one share never moves files
        // into another.
        if (index++ % shards != shard) continue;
        if (file.rel.starts_with("long/")) continue;
        SCOPED_TRACE(file.rel);
        const auto pw = manifest_password(file.password);
        auto info = core::inspect(read_bytes(file.path.string()), pw);
        // A file that either side refuses is left out rather than failed; the count at the end
        // catches a run where too little was compared.
        if (!info) continue;
        const auto peer = pdfinfo({}, file.path.string(), pw);
        if (peer.exit_code != 0) continue;
        ++compared;
        auto fields = pdfinfo_fields(peer.out);
        const std::pair<const char*, const std::optional<std::string>*> texts[] = {
            {"Title", &info->title},       {"Author", &info->author},   {"Subject", &info->subject},
            {"Keywords", &info->keywords}, {"Creator", &info->creator}, {"Producer", &info->producer}};
        for (const auto& [label, ours] : texts) {
            // An absent entry and an empty one are treated as equal on both sides, because the
            // printed fields cannot tell them apart.
            const std::string theirs = fields.contains(label) ? fields[label] : "";
            EXPECT_EQ(ours->value_or(""), theirs) << label;
        }
        EXPECT_EQ(info->tagged, fields["Tagged"] == "yes");
        // Presence alone is compared: xfa_dynamic holds a value for an XFA form, whether that
        // value is true or false.
        EXPECT_EQ(info->xfa_dynamic.has_value(), fields["Form"] == "XFA");
    }
    // The minimum applies to each share on its own, so raising the number of shards also lowers
    // what each can reach.
    EXPECT_GT(compared, 20);
}

// The four calls must cover shards 0 to 3 with the same total, or part of the corpus goes
// unchecked.
TEST(CorpusStructure, InfoTaggedAndXfaMatchPdfinfo0) { check_corpus_share(0, 4); }
TEST(CorpusStructure, InfoTaggedAndXfaMatchPdfinfo1) { check_corpus_share(1, 4); }
TEST(CorpusStructure, InfoTaggedAndXfaMatchPdfinfo2) { check_corpus_share(2, 4); }
TEST(CorpusStructure, InfoTaggedAndXfaMatchPdfinfo3) { check_corpus_share(3, 4); }

TEST(CorpusStructure, EmbeddedFilesMatchPdfdetach) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdfdetach")) GTEST_SKIP() << "pdfdetach missing";
    std::vector<std::pair<std::string, std::optional<std::string>>> files = {
        {"qpdf/copy-attachments-2.pdf", std::nullopt},
        {"qpdf/remove-multiple-attachments.pdf", std::nullopt},
        {"qpdf/enc-XI-R6_V5_U_attachment_encrypted-attachments.pdf", std::nullopt},
    };
    for (const auto& f : quorvant_testkit::corpus_files()) {
        // files[2] is the encrypted file of the list above, whose password is known only from the
        // manifest. Reordering that list would give the password to another file.
        if (f.rel.rfind("qpdf/enc-XI-R6_V5_U_attachment", 0) == 0) files[2].second = manifest_password(f.password);
        if (f.rel.starts_with("verapdf/PDF_A-3b_6.8_Embedded_files") && f.has_feature("attachments"))
            files.emplace_back(f.rel, manifest_password(f.password));
    }
    int checked = 0;
    for (const auto& [rel, pw] : files) {
        SCOPED_TRACE(rel);
        const auto path = (quorvant_testkit::corpus_dir() / rel).string();
        const auto bytes = read_bytes(path);
        auto info = core::inspect(bytes, pw);
        ASSERT_TRUE(info) << info.error().message();
        std::vector<std::string> pass_args;
        if (pw) pass_args = {"-upw", *pw};
        std::vector<std::string> list_argv{"pdfdetach", "-enc", "UTF-8", "-list"};
        list_argv.insert(list_argv.end(), pass_args.begin(), pass_args.end());
        list_argv.push_back(path);
        const auto listed = run_tool(list_argv);
        ASSERT_EQ(listed.exit_code, 0) << listed.err;
        // "N embedded files" then "1: name" lines.
        std::vector<std::string> names;
        std::istringstream lines(listed.out);
        std::string line;
        // The first line holds the count and is dropped.
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            // Cutting at the first ": " removes the number and keeps any later colon, so "1: a: b"
            // gives "a: b".
            if (auto colon = line.find(": "); colon != std::string::npos) names.push_back(line.substr(colon + 2));
        }
        std::vector<std::string> ours;
        for (const auto& a : info->attachments) ours.push_back(a.name);
        // Order is ignored but repeated names must occur equally often.
        EXPECT_EQ(std::multiset<std::string>(ours.begin(), ours.end()),
                  std::multiset<std::string>(names.begin(), names.end()));
        quorvant_testkit::TempDir dir;
        // The comparison above does not stop the test on a mismatch, so the loop is bounded by
        // both lists.
        for (std::size_t i = 0; i < info->attachments.size() && i < names.size(); ++i) {
            const auto out = dir.file("a" + std::to_string(i));
            // pdfdetach counts from 1, hence i + 1.
            std::vector<std::string> save{"pdfdetach", "-save", std::to_string(i + 1), "-o", out};
            save.insert(save.end(), pass_args.begin(), pass_args.end());
            save.push_back(path);
            ASSERT_EQ(run_tool(save).exit_code, 0);
            std::string saved = quorvant_testkit::read_file(out);
            // pdfdetach cannot undo a crypt filter of its own (it writes nothing): qpdf can.
            if (saved.empty() && pw)
                saved = run_tool({"qpdf", "--password=" + *pw, "--show-attachment=" + names[i], path}).out;
            // pdfdetach numbers the files in its own order: one of ours by that name matches.
            bool same = false;
            for (std::size_t k = 0; k < ours.size() && !same; ++k) {
                // Several attachments may share a name, so the search continues past one whose
                // bytes differ.
                if (ours[k] != names[i]) continue;
                auto data = attachment_data(bytes, pw, info->attachments[k]);
                ASSERT_TRUE(data) << data.error();
                same = std::string(data->begin(), data->end()) == saved;
            }
            EXPECT_TRUE(same) << names[i];
            ++checked;
        }
    }
    EXPECT_GE(checked, 4);
}

TEST(CorpusStructure, NamedDestinationsMatchPdfinfo) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
    const auto path = (quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf").string();
    const auto peer = run_tool({"pdfinfo", "-dests", path});
    ASSERT_EQ(peer.exit_code, 0);
    // The structure as the store reads it, through the inspector's map.
    auto doc = quorvant_cos::document::Document::open_as(read_bytes(path), {}, std::uint64_t{256} << 20);
    ASSERT_TRUE(doc);
    // build takes the document by move; doc must not be used after this line.
    auto s = LazyStructure::build(std::move(*doc));
    ASSERT_TRUE(s);
    Inspector ins(**s);
    // "  PAGE [ KIND ... ] "NAME"" lines after the header.
    std::istringstream lines(peer.out);
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
        const auto q = line.find('"');
        // The npos test comes first: a quote was found, so the line is not empty when back() is
        // called.
        if (q == std::string::npos || line.back() != '"') continue;
        std::istringstream head(line.substr(0, q));
        std::string page_text, bracket, kind;
        head >> page_text >> bracket >> kind;
        // A page shown as "?" is skipped here, before std::stoull would throw on it.
        if (page_text == "?" || bracket != "[") continue;
        // Both quotes are left out: in a 14-character line with the first quote at 10, the name
        // has 14 - 10 - 2 = 2 characters.
        const std::string name = line.substr(q + 1, line.size() - q - 2);
        SCOPED_TRACE(name);
        auto d = ins.dest(InspObject{InspString{name, false}});
        ASSERT_TRUE(d);
        // Page indexes here start at 0 and the tool's at 1.
        EXPECT_EQ(d->first + 1, std::stoull(page_text));
        const bool fit = d->second.get<DestView::Fit>() != nullptr;
        const bool xyz = d->second.get<DestView::Xyz>() != nullptr;
        // The view is checked for Fit and XYZ; for other kinds the page alone is compared.
        if (kind == "Fit") {
            EXPECT_TRUE(fit);
        }
        if (kind == "XYZ") {
            EXPECT_TRUE(xyz);
        }
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

TEST(CorpusStructure, OpenActionMatchesMutool) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("mutool")) GTEST_SKIP() << "mutool missing";
    for (const char* rel : {"perf/pdf-spec-1-100.pdf", "pdfjs/160F-2019.pdf", "pdfjs/issue16553.pdf"}) {
        SCOPED_TRACE(rel);
        const auto path = (quorvant_testkit::corpus_dir() / rel).string();
        auto info = core::inspect(read_bytes(path), std::nullopt);
        ASSERT_TRUE(info);
        const auto shown = run_tool({"mutool", "show", path, "trailer/Root/OpenAction"});
        // mutool prints the action (an array "[N 0 R /Kind …]" or a dictionary) or nothing.
        const std::string out = trim(shown.out);
        if (out.empty() || out == "null") {
            EXPECT_FALSE(info->open_action);
            continue;
        }
        std::string array = out;
        // In a dictionary the search for the array starts after /D, so a bracket in an earlier
        // entry is not mistaken for the destination.
        if (const auto d = out.find("/D"); out.starts_with("<<") && d != std::string::npos) array = out.substr(d + 2);
        const auto open = array.find('[');
        ASSERT_NE(open, std::string::npos) << out;
        std::istringstream items(array.substr(open + 1));
        std::uint32_t num = 0, gen = 0;
        std::string r, kind;
        // Reads "3 0 R /Fit" into 3, 0, "R" and "/Fit"; the object number is turned into a page
        // number below.
        items >> num >> gen >> r >> kind;
        ASSERT_TRUE(info->open_action) << out;
        const auto pages = run_tool({"mutool", "show", path, "pages"});
        // mutool lists "page N = M 0 R": the page whose object is num.
        std::istringstream pl(pages.out);
        std::string l;
        std::optional<std::uint64_t> page;
        while (std::getline(pl, l)) {
            // The "= " before and " R" after make the match exact: object 3 does not match a line
            // for object 13.
            if (l.find("= " + std::to_string(num) + " " + std::to_string(gen) + " R") != std::string::npos) {
                // "page " is five characters long, so in "page 12 = 7 0 R" the digits run from 5
                // to the space at 7.
                page = std::stoull(l.substr(5, l.find(' ', 5) - 5));
                break;
            }
        }
        ASSERT_TRUE(page) << pages.out.substr(0, 200);
        EXPECT_EQ(info->open_action->first + 1, *page);
        if (kind == "/Fit") {
            EXPECT_TRUE(info->open_action->second.get<DestView::Fit>());
        }
        if (kind == "/XYZ") {
            EXPECT_TRUE(info->open_action->second.get<DestView::Xyz>());
        }
    }
}

}  // namespace

}  // namespace corpus_structure_test
