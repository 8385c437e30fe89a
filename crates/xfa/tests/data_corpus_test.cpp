// The data of the corpus XFA forms: values found through SOM names beside xmllint and an
// independent xml.etree reading, dates typed into a live field, and the AcroForm values of the
// static forms beside qpdf.
#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/data/values.hpp"
#include "quorvant_xfa/lib.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/picture.hpp"
#include "quorvant_xfa/script.hpp"
#include "quorvant_xfa/service.hpp"

#include "corpus_helpers.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace data_corpus_test {

namespace {

using namespace quorvant_xfa::data;
using namespace quorvant_xfa::data::values;
using quorvant_cos::document::Document;
namespace model = quorvant_xfa::model;

const char* kImm = "pdfjs/xfa_filled_imm1344e.pdf";

Document open(const std::string& file) { return xfa_test::open_corpus(file); }

// The file exists for the lifetime of the object, so a tool has to run while it is in scope. The
// process id in the name keeps test programs running at once apart; two files within one process
// need different names.
struct TempFile {
    std::filesystem::path path;
    explicit TempFile(const std::string& name, const std::string& text)
        : path(std::filesystem::temp_directory_path() / (name + "." + std::to_string(::getpid()))) {
        // The stream is a temporary, so the text is flushed and closed by the end of the
        // statement, before a tool opens the path. Binary mode keeps the line ends as they are.
        std::ofstream(path, std::ios::binary) << text;
    }
    ~TempFile() { std::filesystem::remove(path); }
};

// The read can fail, or succeed and find no packets; both add a test failure and give an empty
// text. EXPECT is used because ASSERT cannot stand in a function that returns a value.
std::string xfa_text(const Document& doc) {
    auto read = quorvant_xfa::packets::read_packets(doc);
    EXPECT_TRUE(read && *read);
    return read && *read ? (*read)->text : std::string();
}

// The datasets packet of the text, its bare ampersands escaped.
std::string datasets_packet(const std::string& text) {
    const auto at = text.find("<xfa:datasets");
    const auto end = text.find("</xfa:datasets>");
    if (at == std::string::npos || end == std::string::npos) return {};
    // 15 is the length of the closing tag, which belongs to the packet.
    std::string packet = text.substr(at, end + 15 - at);
    if (auto escaped = quorvant_xfa::escape_bare_ampersands(packet)) packet = *escaped;
    return packet;
}

// The SOM names of every field and exclusion group of the template, as the laid-out form
// names them: named nodes with their index among same-named siblings, unnamed containers as
// "#subform[0]" or "#area[0]".
void walk(const std::vector<model::Node>& nodes, const std::string& prefix,
          std::vector<std::string>& out, int depth) {
    // Bounds the recursion: the root's children are depth 0, and lists deeper than 64 add no
    // names.
    if (depth > 64) return;
    const auto indices = model::SomIndices::of(nodes);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& node = nodes[i];
        const auto& name = node.common().name;
        // Stays null for nodes that are neither subform nor area, which is how the code below
        // tells a leaf from a container.
        std::vector<model::Node> const* kids = nullptr;
        if (const auto* s = node.subform()) kids = &s->children;
        if (const auto* a = node.area()) kids = &a->children;
        // An unnamed container passes its prefix on with index 0 whatever its place among its
        // siblings. An unnamed leaf gets no name and is left out.
        if (!name) {
            if (kids)
                walk(*kids, prefix + (node.area() ? "#area[0]." : "#subform[0]."), out, depth + 1);
            continue;
        }
        // The second "row" under "form1[0]." becomes "form1[0].row[1]". An exclusion group is
        // listed itself, but the fields inside it are not walked.
        const std::string som = prefix + *name + "[" + std::to_string(indices[i]) + "]";
        if (kids)
            walk(*kids, som + ".", out, depth + 1);
        else if (node.field() || node.excl_group())
            out.push_back(som);
    }
}

std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out.push_back(s[i]);
            continue;
        }
        // Taking the next character here stops an escaped backslash from starting another escape:
        // backslash, backslash, n gives a backslash and the letter n, not a line feed.
        const char c = s[++i];
        out.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c);
    }
    return out;
}

// Lines are compared with the Python output as text, so the spacing counts: a[0].b[2] must come
// out as [["a", 0], ["b", 2]].
std::string json_path(const DataPath& path) {
    std::string s = "[";
    for (const auto& step : path) {
        if (s.size() > 1) s += ", ";
        s += "[\"" + step.name + "\", " + std::to_string(step.index) + "]";
    }
    return s + "]";
}

// A path with no node gives null and an empty node gives "", so the comparison tells the two
// apart. Bytes from 0x80 up pass unchanged, which leaves UTF-8 intact; reading them as unsigned
// keeps them out of the control character branch.
std::string json_text(const std::optional<std::string>& v) {
    if (!v) return "null";
    std::string s = "\"";
    for (const unsigned char c : *v) {
        if (c == '"' || c == '\\')
            s += std::string("\\") + static_cast<char>(c);
        else if (c == '\n')
            s += "\\n";
        else if (c == '\r')
            s += "\\r";
        else if (c == '\t')
            s += "\\t";
        else if (c < 0x20) {
            // The escape takes six characters and the terminator one, so eight bytes are enough.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            s += buf;
        } else
            s.push_back(static_cast<char>(c));
    }
    return s + "\"";
}

} // namespace

TEST(DataCorpus, ImmValuesBesideXmllint) {
    if (!quorvant_testkit::tool_exists("xmllint")) GTEST_SKIP() << "xmllint missing";
    const auto doc = open(kImm);
    const auto text = xfa_text(doc);
    auto form = quorvant_xfa::script::template_of(doc);
    ASSERT_TRUE(form) << form.error().message();
    const auto tree = path::parse_datasets(text);
    ASSERT_TRUE(tree);
    const std::string packet = datasets_packet(text);
    ASSERT_FALSE(packet.empty());
    // xmllint refuses bare ampersands, so it gets the escaped packet, while the tree above was
    // parsed from the text as read.
    const TempFile file("qv_imm_datasets.xml", packet);

    const std::string base = "form1[0].Part1[0].SponsorDetails[0].";
    const auto& cases = xfa_test::imm_sponsor_values();
    for (const auto& [som, expected] : cases) {
        const auto p = path::data_path(*form, base + som);
        const auto value = tree->value_at(p);
        EXPECT_EQ(value, expected) << som;
        // The same element path read by xmllint.
        std::string xpath = "string(/*[local-name()='datasets']/*[local-name()='data']";
        // XPath counts positions from one and the steps from zero, so index 0 asks for [1].
        // Matching on local names leaves prefixes and namespaces out of it.
        for (const auto& step : p)
            xpath += "/*[local-name()='" + step.name + "'][" + std::to_string(step.index + 1) + "]";
        xpath += ")";
        const auto lint =
            quorvant_testkit::run_tool({"xmllint", "--xpath", xpath, file.path.string()});
        // xmllint ends what it prints with a line feed.
        std::string shown = lint.out;
        // Takes off one line feed at most, so a value that itself ends in one still compares in
        // full.
        if (shown.ends_with('\n')) shown.pop_back();
        EXPECT_EQ(shown, expected) << som << " " << lint.err;
    }
}

TEST(DataCorpus, ImmEveryFieldBesideAnIndependentReading) {
    if (!quorvant_testkit::tool_exists("python3")) GTEST_SKIP() << "python3 missing";
    const auto doc = open(kImm);
    const auto text = xfa_text(doc);
    auto form = quorvant_xfa::script::template_of(doc);
    ASSERT_TRUE(form);
    const auto tree = path::parse_datasets(text);
    ASSERT_TRUE(tree);
    std::vector<std::string> soms;
    // The walk starts at the root's children, so the root's own step is put in front by hand. This
    // needs a root with a name.
    walk(form->root.children, *form->root.common.name + "[0].", soms, 0);
    ASSERT_GT(soms.size(), 200u);

    std::string list, ours;
    std::size_t with_value = 0;
    for (const auto& som : soms) {
        list += som + "\n";
        const auto p = path::data_path(*form, som);
        const auto v = tree->value_at(p);
        // Counted because two readings that both found nothing would also agree line by line; the
        // check after the loop demands more than 50 real values.
        if (v && !v->empty()) ++with_value;
        ours += "[" + json_text(som) + ", " + json_path(p) + ", " + json_text(v) + "]\n";
    }
    EXPECT_GT(with_value, 50u);
    const TempFile xfa("qv_imm_xfa.xml", text), names("qv_imm_soms.txt", list);
    const auto theirs = quorvant_testkit::run_tool(
        {"python3", QV_XFA_ORACLE, "values", xfa.path.string(), names.path.string()});
    ASSERT_EQ(theirs.exit_code, 0) << theirs.err;
    // Line by line, so that a difference names its field.
    std::istringstream a(ours), b(theirs.out);
    // A differing line is reported and the loop goes on, but a missing one ends the test, since
    // nothing after it could be paired.
    std::string la, lb;
    std::size_t lines = 0;
    while (std::getline(a, la)) {
        ASSERT_TRUE(std::getline(b, lb)) << "the oracle stopped at " << la;
        EXPECT_EQ(la, lb);
        ++lines;
    }
    // json_text escapes line feeds, so a value cannot break its line in two and the counts must
    // match.
    EXPECT_EQ(lines, soms.size());
}

TEST(DataCorpus, ImmTypedDates) {
    const auto doc = open(kImm);
    auto form = quorvant_xfa::script::template_of(doc);
    ASSERT_TRUE(form);
    const std::string som = "form1[0].Part1[0].SponsorDetails[0].q7New[0].DateStatInCan[0]";
    using quorvant_xfa::picture::typed_date;
    // Eight digits and the slashed form, both year first, give the dashed date. Text already
    // dashed and text with the year last both give nothing, so a caller cannot tell these two
    // apart by the result.
    EXPECT_EQ(typed_date(*form, som, "18000101"), "1800-01-01");
    EXPECT_EQ(typed_date(*form, som, "1800/01/01"), "1800-01-01");
    EXPECT_EQ(typed_date(*form, som, "1800-01-01"), std::nullopt);
    EXPECT_EQ(typed_date(*form, som, "01/01/1800"), std::nullopt);
}

TEST(DataCorpus, ImmDataPathsThroughTheEngineService) {
    const auto doc = open(kImm);
    const auto service = quorvant_xfa::default_service();
    auto form = service->template_of(doc);
    ASSERT_TRUE(form && *form);
    const auto p = service->data_path(
        form->get(), "form1[0].Part1[0].SponsorDetails[0].q8New[0].c[0].GivenName[0]");
    EXPECT_EQ(p, (DataPath{{"form1", 0},
                           {"Part1", 0},
                           {"SponsorDetails", 0},
                           {"q8New", 0},
                           {"c", 0},
                           {"GivenName", 0}}));
    // Without a form the path comes from the name alone: the "#subform" step is dropped and the
    // missing index on b reads as 0.
    EXPECT_EQ(service->data_path(nullptr, "a[1].#subform[0].b"), (DataPath{{"a", 1}, {"b", 0}}));
}

// The static forms: their AcroForm fields as the engine would hand them in.
class StaticForms : public ::testing::TestWithParam<const char*> {};

TEST_P(StaticForms, ValuesBesideQpdf) {
    if (!quorvant_testkit::tool_exists("qpdf") || !quorvant_testkit::tool_exists("python3"))
        GTEST_SKIP() << "qpdf or python3 missing";
    const std::string file = GetParam();
    const auto doc = open(file);
    const auto listed = quorvant_forms::read::fields_with_adopted(doc);
    std::vector<FieldDatum> data;
    std::map<std::string, quorvant_forms::FieldKind> kinds;
    for (const auto& f : listed.fields) {
        // Kept by full name so that the last part of the test can pick out the text fields.
        kinds[f.name] = f.kind;
        data.push_back(xfa_test::datum_of(f));
    }
    ASSERT_FALSE(data.empty());

    std::vector<std::string> args = {"python3", QV_XFA_ORACLE, "fields",
                                     (quorvant_testkit::corpus_dir() / file).string()};
    if (file == "pdfjs/bug1815476.pdf") args.push_back("");
    const auto qpdf = quorvant_testkit::run_tool(args);
    ASSERT_EQ(qpdf.exit_code, 0) << qpdf.err;
    std::map<std::string, std::string> shown;
    std::istringstream lines(qpdf.out);
    for (std::string line; std::getline(lines, line);) {
        // A line is name, tab, type, tab, value. It is split before unescaping, because an
        // unescaped tab inside a name would move the columns.
        const auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        const auto type = line.substr(t1 + 1, t2 - t1 - 1);
        if (type == "/Tx" || type == "/Ch")
            shown[unescape(line.substr(0, t1))] = unescape(line.substr(t2 + 1));
    }
    const bool buttons = file == "pdfjs/annotation-button-widget.pdf";
    // Button rows were skipped above, so an empty map is right for the button form alone. For the
    // other forms this stops the loop below from passing with nothing to compare.
    EXPECT_EQ(shown.empty(), buttons);

    std::map<std::string, FieldData> read;
    for (auto& [name, value] : read_values_with(doc, data, nullptr))
        read[name] = value;
    for (const auto& [name, value] : shown) {
        // A field the datasets hold no node for reads as nothing, as an absent /V does.
        const auto found = read.find(name);
        const FieldData got = found == read.end() ? FieldData{FieldData::Text{}} : found->second;
        EXPECT_EQ(got, FieldData{FieldData::Text{value}}) << name;
    }
    if (file == "pdfjs/annotation-text-widget.pdf") {
        // A name missing from the map would give an empty string here and fail as well.
        EXPECT_NE(shown["formulier1[0].#subform[0].Tekstveld7[0]"].find('\r'), std::string::npos);
    }
    if (file == "pdfjs/annotation-choice-widget.pdf") {
        // Several chosen entries are compared as one text joined by line feeds.
        EXPECT_EQ(shown["formulier1[0].#subform[0].Keuzelijst2[0]"],
                  "Ipsum\nAmet\nConsectetur\nElit");
    }
    if (buttons) {
        const std::string at = "formulier1[0].#subform[0].";
        EXPECT_EQ(read[at + "Selectievakje1[0]"], FieldData{FieldData::Check{false}});
        EXPECT_EQ(read[at + "Selectievakje2[0]"], FieldData{FieldData::Check{false}});
        EXPECT_EQ(read[at + "Selectievakje3[0]"], FieldData{FieldData::Check{true}});
    }

    // What the text fields would write is what the datasets already hold.
    auto form = quorvant_xfa::script::template_of(doc);
    const auto tree = path::parse_datasets(xfa_text(doc));
    ASSERT_TRUE(tree);
    const auto wants = wanted(doc, data, form ? &*form : nullptr);
    std::size_t texts = 0;
    for (const auto& w : wants) {
        const auto kind = kinds.find(w.som);
        // Choice and button fields are passed over, as are wants whose name is not among the
        // listed fields.
        if (kind == kinds.end() || kind->second != quorvant_forms::FieldKind::Text) continue;
        ++texts;
        EXPECT_EQ(tree->value_at(w.path), w.value) << w.som;
    }
    const bool has_texts = std::any_of(kinds.begin(), kinds.end(), [](const auto& k) {
        return k.second == quorvant_forms::FieldKind::Text;
    });
    // Guards the loop above against passing unused: a form with text fields must give at least one
    // text want, and a form without them none.
    EXPECT_EQ(texts > 0, has_texts);
}

INSTANTIATE_TEST_SUITE_P(Corpus, StaticForms,
                         ::testing::Values("pdfjs/annotation-text-widget.pdf",
                                           "pdfjs/annotation-choice-widget.pdf",
                                           "pdfjs/annotation-button-widget.pdf",
                                           "pdfjs/bug1815476.pdf"));

} // namespace data_corpus_test
