// Automatic tagging on real files, saved and read back by peer tools: qpdf's JSON for the
// structure, an independent count of the text objects, pdftotext and mutool for what a reader
// sees; and both operations over every corpus file without a crash.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "quorvant_a11y/autotag.hpp"
#include "quorvant_a11y/autotag_fields.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "checker_support.hpp"
#include "support.hpp"

namespace a11y_test::tag_corpus {
namespace {

namespace tk = quorvant_testkit;
namespace at = quorvant_a11y::autotag;
namespace af = quorvant_a11y::autotag_fields;

// Only builds the path and does not look whether the file is there; the tests that call it run
// QV_REQUIRE_CORPUS first.
std::string corpus(const char* rel) { return (tk::corpus_dir() / rel).string(); }

Doc open_path(const std::string& path) { return open_bytes(tk::read_file(path)); }

// Writes the document as it stands in memory, tagging changes included, and hands `path` back, so
// that one call can both save and name the file the outside tools are run on.
std::string save(const Doc& doc, const std::string& path) {
    const auto bytes = quorvant_cos::writer::write_full(doc, {});
    EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
    tk::write_file(path, std::string(bytes->begin(), bytes->end()));
    return path;
}

// True when every named program is found; the search stops at the first one missing. Callers turn
// false into a skipped test, not a failed one.
bool tools(std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (!tk::tool_exists(n)) return false;
    return true;
}

// Over qpdf's JSON of the tagged file and of the original: "ok" when the root's /K is the
// Document element over the P elements, the pages carry /StructParents 0.. in order, /Nums has
// a key and an array per page, and each page has as many P elements as the original page has
// text objects that show text, counted over qpdf's decoded content; else what differs.
constexpr std::string_view kTextOracle = R"PY(
import re
tagged, original = sys.argv[1], sys.argv[2]
def objects(path):
    sys.argv[1] = path
    return qpdf_json("qpdf")["qpdf"][1]
objs = objects(tagged)
trailer = objs["trailer"]["value"]
root = res(trailer["/Root"])
st = res(root["/StructTreeRoot"])
doc = res(st["/K"])
problems = []
if doc.get("/S") != "/Document": problems.append("root K is not the Document element")
if root.get("/MarkInfo", {}).get("/Marked") is not True: problems.append("not marked")
pages = subprocess.run(["qpdf", "--show-pages", tagged], capture_output=True, text=True).stdout
page_refs = re.findall(r"^page \d+: (\d+ \d+ R)", pages, re.M)
nums = res(res(st["/ParentTree"])["/Nums"])
print("next", st.get("/ParentTreeNextKey"), "nums", len(nums), "pages", len(page_refs))
keys = [get(p).get("/StructParents") if isinstance(get(p), dict) else None for p in page_refs]
print("keys", " ".join(str(k) for k in keys))
def count_shown(data):
    count, inside, shown, i, n = 0, False, False, 0, len(data)
    while i < n:
        c = data[i:i+1]
        if c == b"(":
            depth, i = 1, i + 1
            while i < n and depth:
                if data[i:i+1] == b"\\": i += 2; continue
                if data[i:i+1] == b"(": depth += 1
                elif data[i:i+1] == b")": depth -= 1
                i += 1
            continue
        if c == b"<" and data[i:i+2] != b"<<":
            i = data.find(b">", i) + 1 or n; continue
        if c == b"%":
            while i < n and data[i:i+1] not in b"\r\n": i += 1
            continue
        m = re.match(rb"[^\s()<>\[\]{}/%]+", data[i:])
        if m:
            t = m.group(0)
            if t == b"BT": inside, shown = True, False
            elif t == b"ET":
                if inside and shown: count += 1
                inside = False
            elif t in (b"Tj", b"TJ", b"'", b'"') and inside: shown = True
            i += len(t); continue
        i += 1
    return count
sys.argv[1] = original
orig = subprocess.run(["qpdf", "--show-pages", original], capture_output=True, text=True).stdout
orig_pages = re.split(r"^page \d+: ", orig, flags=re.M)[1:]
for idx, block in enumerate(orig_pages):
    data = b""
    for num in re.findall(r"^\s+(\d+) \d+ R$", block, re.M):
        data += subprocess.run(["qpdf", "--show-object=" + num, "--filtered-stream-data", original],
                               capture_output=True).stdout + b" "
    want = count_shown(data)
    got = len(res(nums[2 * idx + 1])) if 2 * idx + 1 < len(nums) else -1
    if want != got: problems.append("page %d: %d text objects, %d P elements" % (idx + 1, want, got))
print("ok" if not problems else "; ".join(problems))
)PY";

// getline drops the line end and yields no extra empty entry for a final newline, so a script that
// prints three lines gives exactly three entries. The size check in the first test relies on that.
// Empty input gives an empty vector.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Tags one file of 30 pages in memory, saves it, and from there on judges the saved file: its
// syntax, its structure against the original's content, its extracted text, its rendered pages,
// and last what this library's own checker says of it.
TEST(AutoTagCorpus, Good17TaggedAndReadTheSame) {
    QV_REQUIRE_CORPUS();
    if (!tools({"qpdf", "python3", "pdfinfo", "pdftotext", "mutool"})) GTEST_SKIP() << "a peer tool is missing";
    tk::TempDir dir;
    const std::string original = corpus("qpdf/good17.pdf");
    Doc doc = open_path(original);
    auto r = at::autotag_text(doc);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // The page count fixes the numbers expected further down: 30 keys from 0 to 29, and two /Nums
    // entries a page.
    EXPECT_EQ(r->pages, 30u);
    const std::string saved = save(doc, dir.file("tagged.pdf"));

    // qpdf exits with 3 when it has only warnings, so 0 rules out warnings as well as errors.
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", saved}).exit_code, 0);
    // pdfinfo pads its labels to a column, so the run of spaces belongs to the text searched for.
    EXPECT_NE(tk::run_tool({"pdfinfo", saved}).out.find("Tagged:          yes"), std::string::npos);
    // The shared readers must come first: the oracle calls qpdf_json, res and get and uses sys and
    // subprocess without defining or importing them itself.
    tk::write_file(dir.file("oracle.py"), std::string(kQpdfReaders) + std::string(kTextOracle));
    // The order of the arguments matters: the script takes the tagged file first and the original
    // second, and counts the text objects in the second.
    const auto o = tk::run_tool({"python3", dir.file("oracle.py"), saved, original});
    // A Python exception would leave some of the three lines unprinted, so the run stops here with
    // the script's error output before any line is indexed.
    ASSERT_EQ(o.exit_code, 0) << o.err;
    const auto out = lines(o.out);
    ASSERT_EQ(out.size(), 3u) << o.out;
    // With one key a page, 30 pages use keys 0 to 29. The next free key is then 30, and the flat
    // /Nums array holds 30 pairs, which is 60 entries.
    EXPECT_EQ(out[0], "next 30 nums 60 pages 30");
    std::string keys = "keys";
    for (int i = 0; i < 30; ++i) keys += " " + std::to_string(i);
    EXPECT_EQ(out[1], keys);
    // On a mismatch this line holds the list of problems instead, so the failure message names the
    // page and both counts.
    EXPECT_EQ(out[2], "ok");

    // Tagging may add marks around the text but must not change what is extracted, nor its order.
    EXPECT_EQ(tk::run_tool({"pdftotext", saved, "-"}).out, tk::run_tool({"pdftotext", original, "-"}).out);
    // mutool puts the page number, counted from 1, in place of %d, which gives a1.pnm to a30.pnm
    // for the original and b1.pnm to b30.pnm for the tagged file.
    ASSERT_EQ(tk::run_tool({"mutool", "draw", "-r", "72", "-o", dir.file("a%d.pnm"), original}).exit_code, 0);
    ASSERT_EQ(tk::run_tool({"mutool", "draw", "-r", "72", "-o", dir.file("b%d.pnm"), saved}).exit_code, 0);
    for (int p = 1; p <= 30; ++p) {
        SCOPED_TRACE(p);
        const std::string a = tk::read_file(dir.file("a" + std::to_string(p) + ".pnm"));
        // Without this check two empty images would compare as equal and the page would pass.
        EXPECT_FALSE(a.empty());
        // Compared inside EXPECT_TRUE so that a difference does not print two whole images; the
        // trace gives the page number.
        EXPECT_TRUE(a == tk::read_file(dir.file("b" + std::to_string(p) + ".pnm")));
    }

    // The checker finds the document tagged and its content in tags.
    const Doc reread = open_path(saved);
    // Runs on the document read back from disk, so it covers what was written and not just the
    // state in memory.
    const auto report = a11y::check(reread, a11y::Options::defaults());
    // The results are indexed by the rule's enum value. The other rules are left out, as this test
    // makes no claim about them.
    for (const auto rule : {a11y::Rule::TaggedPdf, a11y::Rule::TaggedContent})
        EXPECT_EQ(report.results[static_cast<std::size_t>(rule)].status, a11y::Status::Passed)
            << static_cast<int>(rule);
}

// The exact message is compared, page number included, and after the refusal the document must
// list no modified object.
TEST(AutoTagCorpus, TextRefusals) {
    QV_REQUIRE_CORPUS();
    struct Case {
        const char* file;
        const char* want;
    };
    // The first file is refused on its second page, so the empty list also shows that nothing was
    // kept from page 1. The second file is one that FormFields tags with success through the other
    // operation.
    for (const Case& c : {Case{"pdfjs/tracemonkey.pdf", "page 2: unsupported or painted operator m"},
                          Case{"pdfjs/form_two_pages.pdf",
                               "page 1: form fields need their own tags; this text-only action "
                               "cannot tag them"}}) {
        SCOPED_TRACE(c.file);
        Doc doc = open_path(corpus(c.file));
        auto r = at::autotag_text(doc);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), c.want);
        EXPECT_TRUE(doc.modified_objects().empty());
    }
}

// Over qpdf's JSON: the widgets' /StructParent values in page order, the Form elements under
// the root's Document element, the /Nums pairs and /MarkInfo.
constexpr std::string_view kFieldOracle = R"PY(
objs = qpdf_json("qpdf")["qpdf"][1]
root = res(objs["trailer"]["value"]["/Root"])
st = res(root["/StructTreeRoot"])
doc = res(st["/K"])
kids = doc["/K"] if isinstance(doc["/K"], list) else [doc["/K"]]
forms = [k for k in kids if isinstance(get(k), dict) and get(k).get("/S") == "/Form"]
nums = res(res(st["/ParentTree"])["/Nums"])
sp = sorted(v["value"]["/StructParent"] for k, v in objs.items()
            if "value" in v and isinstance(v["value"], dict) and v["value"].get("/Subtype") == "/Widget"
            and "/StructParent" in v["value"])
pairs = all(nums[2 * i] == sp[i] and get(nums[2 * i + 1]).get("/S") == "/Form" for i in range(len(sp)))
print(doc.get("/S"), len(forms), " ".join(map(str, sp)), len(nums), pairs, root["/MarkInfo"].get("/Marked"))
)PY";

// Tags the widgets of two files and checks the saved results with the oracle script, then takes
// two files whose existing structure tree does not have the shape the operation can extend.
TEST(AutoTagCorpus, FormFields) {
    QV_REQUIRE_CORPUS();
    if (!tools({"qpdf", "python3"})) GTEST_SKIP() << "qpdf or python3 missing";
    tk::TempDir dir;
    tk::write_file(dir.file("fields.py"), std::string(kQpdfReaders) + std::string(kFieldOracle));
    // `oracle` has two uses: in the first loop it is the line the script must print, in the second
    // the error text. `widgets` is read in the first loop only, hence the 0 in the refused cases.
    struct Case {
        const char* file;
        std::uint64_t widgets;
        const char* oracle;
    };
    // Read the first expected line as: the root's kid is a Document, it has 6 Form elements, the
    // widgets carry keys 0 to 5, /Nums has 6 * 2 = 12 entries, each pair fits its widget, and the
    // file is marked. The second line does the same for 11 widgets and 22 entries.
    for (const Case& c : {Case{"pdfjs/form_two_pages.pdf", 6, "/Document 6 0 1 2 3 4 5 12 True True"},
                          Case{"qpdf/form-document-defaults.pdf", 11,
                               "/Document 11 0 1 2 3 4 5 6 7 8 9 10 22 True True"}}) {
        SCOPED_TRACE(c.file);
        Doc doc = open_path(corpus(c.file));
        auto r = af::tag_form_fields(doc);
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(*r, c.widgets);
        const std::string saved = save(doc, dir.file("fields.pdf"));
        EXPECT_EQ(tk::run_tool({"qpdf", "--check", saved}).exit_code, 0);
        const auto o = tk::run_tool({"python3", dir.file("fields.py"), saved});
        // The exit code needs no check of its own: the script prints once, at its end, so an
        // exception before that leaves the output different from the expected line.
        EXPECT_EQ(o.out, std::string(c.oracle) + "\n") << o.err;
        Doc again = open_path(saved);
        // A second run on the saved file finds nothing left to tag, which shows that the
        // /StructParent keys survived the save.
        EXPECT_EQ(af::tag_form_fields(again).error(), "the AcroForm has no untagged page widgets");
    }
    for (const Case& c : {Case{"qpdf/need-appearances-utf8.pdf", 0,
                               "the structure tree root K must be an indirect reference"},
                          Case{"pdfjs/issue12706.pdf", 0,
                               "the structure tree root must point directly to a Document element"}}) {
        SCOPED_TRACE(c.file);
        Doc doc = open_path(corpus(c.file));
        auto r = af::tag_form_fields(doc);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.oracle);
        EXPECT_TRUE(doc.modified_objects().empty());
    }
}

// Used both for the parameter range and as the shard count, so the two must stay the same value;
// otherwise shard numbers would go unused or fall out of range.
constexpr int kShards = 8;
class AutoTagEveryFile : public ::testing::TestWithParam<int> {};

// Both operations finish on every file, succeeding or refusing; a text refusal changes nothing.
TEST_P(AutoTagEveryFile, FinishesWithoutCrashing) {
    QV_REQUIRE_CORPUS();
    for (const tk::CorpusFile& f : tk::corpus_shard(GetParam(), kShards)) {
        SCOPED_TRACE(f.rel);
        const std::string raw = tk::read_file(f.path.string());
        auto doc = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()),
                                {}, Doc::kMaxDecodeLimit);
        // A file that cannot be opened is passed over, not failed: the subject is the two
        // operations, and they need a document.
        if (!doc) continue;
        // Each operation gets its own clone. Tagging the text first on a shared document would
        // leave a structure tree behind, and the field operation would no longer see the file as
        // it was opened.
        Doc text = doc->clone();
        if (!at::autotag_text(text)) {
            EXPECT_TRUE(text.modified_objects().empty());
        }
        // The result is dropped on purpose, since success and refusal are both fine here; what
        // counts is that the call returns.
        Doc fields = doc->clone();
        (void)af::tag_form_fields(fields);
    }
}
// Range excludes its end, so the shards run from 0 to 7.
INSTANTIATE_TEST_SUITE_P(Corpus, AutoTagEveryFile, ::testing::Range(0, kShards));

}  // namespace
}  // namespace a11y_test::tag_corpus
