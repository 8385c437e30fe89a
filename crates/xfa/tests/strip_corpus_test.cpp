// Taking the XFA out of every XFA form of the corpus and saving it through the writer, with
// qpdf as the judge of what the saved file still holds.
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/pdf/strip.hpp"
#include "quorvant_xfa/testing/fixture.hpp"

#include "corpus_helpers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace strip_corpus_test {

namespace {

using quorvant_cos::document::Document;
using quorvant_testkit::run_tool;
namespace strip = quorvant_xfa::pdf::strip;

// The manifest's XFA forms.
std::vector<std::string> xfa_files() {
    std::vector<std::string> out;
    for (const auto& f : quorvant_testkit::corpus_files())
        if (f.has_feature("xfa")) out.push_back(f.rel);
    return out;
}

std::vector<std::string> qpdf_args(const std::string& file) {
    std::vector<std::string> args{"qpdf"};
    if (file == "pdfjs/bug1815476.pdf") args.push_back("--password=");
    return args;
}

// The AcroForm's /XFA as qpdf's JSON shows it, resolved once.
nlohmann::json xfa_of(const nlohmann::json& objects) {
    const auto resolve = [&](const nlohmann::json& v) -> nlohmann::json {
        if (!v.is_string()) return v;
        const std::string s = v.get<std::string>();
        if (s.size() < 2 || s.substr(s.size() - 2) != " R") return v;
        const auto& entry = objects.at("obj:" + s);
        if (entry.contains("value")) return entry.at("value");
        return entry.at("stream");
    };
    const auto catalog = resolve(objects.at("trailer").at("value").at("/Root"));
    const auto form = resolve(catalog.at("/AcroForm"));
    return resolve(form.at("/XFA"));
}

// qpdf's check as a rank: no problem, warnings, errors.
int check_rank(const std::vector<std::string>& base, const std::string& path) {
    auto args = base;
    args.insert(args.end(), {"--check", path});
    const int code = run_tool(args).exit_code;
    return code == 0 ? 0 : code == 3 ? 1 : 2;
}

// The file's bytes with every stream written out unfiltered, so a text inside shows.
std::string uncompressed(const std::vector<std::string>& base, const std::string& path,
                         const std::string& out) {
    auto args = base;
    args.insert(args.end(), {"--decrypt", "--stream-data=uncompress", "--object-streams=disable",
                             path, out});
    const auto r = run_tool(args);
    EXPECT_NE(r.exit_code, 2) << r.err;
    return quorvant_testkit::read_file(out);
}

class StripCorpus : public ::testing::TestWithParam<int> {};

TEST_P(StripCorpus, SavedWithoutItsXfa) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    const auto files = xfa_files();
    ASSERT_EQ(files.size(), 10u);
    const std::string& file = files[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE(file);
    const std::string source = (quorvant_testkit::corpus_dir() / file).string();
    const auto base = qpdf_args(file);
    quorvant_testkit::TempDir dir;

    auto json_args = base;
    json_args.insert(json_args.end(), {"--json=2", "--json-key=qpdf", source});
    const auto before = run_tool(json_args);
    ASSERT_EQ(before.exit_code == 2, false) << before.err;
    const auto xfa = xfa_of(nlohmann::json::parse(before.out).at("qpdf").at(1));

    Document doc = xfa_test::open_corpus(file);
    const bool had_ur = before.out.find("\"/UR3\"") != std::string::npos;
    auto stripped = strip::strip(doc);
    ASSERT_TRUE(stripped) << stripped.error().message();
    if (xfa.is_array()) {
        std::vector<std::string> names;
        for (const auto& e : xfa)
            if (e.is_string() && e.get<std::string>().starts_with("u:"))
                names.push_back(e.get<std::string>().substr(2));
        EXPECT_EQ(stripped->packets, names);
    } else {
        EXPECT_FALSE(stripped->packets.empty());
    }
    EXPECT_EQ(stripped->usage_rights_removed, had_ur);
    EXPECT_FALSE(stripped->notes().empty());

    auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    ASSERT_TRUE(bytes) << bytes.error().message();
    const std::string saved = dir.file("saved.pdf");
    quorvant_testkit::write_file(saved, std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                                         bytes->size()));
    // A full rewrite: the removed packets survive in no earlier revision.
    const std::string text = quorvant_testkit::read_file(saved);
    EXPECT_EQ(text.find("%%EOF"), text.rfind("%%EOF"));

    json_args.back() = saved;
    const auto after = run_tool(json_args);
    ASSERT_NE(after.exit_code, 2) << after.err;
    for (const char* key : {"/XFA", "/NeedsRendering", "/QVSom", "/QVXfaClick", "/QVXfaImage",
                            "/QVXfaNode", "/QVItems", "/QVXfaLayout", "/QVXfaOverrides", "/UR3"})
        EXPECT_EQ(after.out.find("\"" + std::string(key) + "\""), std::string::npos) << key;
    EXPECT_LE(check_rank(base, saved), check_rank(base, source));

    // The template's namespace is written in its packet only.
    const std::string marker = "http://www.xfa.org/schema/xfa-template/";
    ASSERT_NE(uncompressed(base, source, dir.file("source.pdf")).find(marker), std::string::npos);
    EXPECT_EQ(uncompressed(base, saved, dir.file("plain.pdf")).find(marker), std::string::npos);

    if (file == "pdfjs/xfa_filled_imm1344e.pdf") {
        EXPECT_TRUE(stripped->usage_rights_removed);
        EXPECT_NE(after.out.find("\"/DocMDP\""), std::string::npos);
        ASSERT_TRUE(stripped->unshown_values.has_value());
    }
}

// Renames the /XFA array's "template" packet so that nothing names it: the template is then
// found only in the whole XDP. False when the form has no such array entry.
bool unname_template_packet(Document& doc) {
    using quorvant_cos::Object;
    const auto rename = [](Object& xfa) {
        auto* array = xfa.as_array_mut();
        if (!array) return false;
        for (std::size_t i = 0; i < array->size(); i += 2) {
            const auto* name = (*array)[i].as_string();
            if (!name || name->to_text() != "template") continue;
            (*array)[i] = quorvant_cos::PdfString::text("unnamed");
            return true;
        }
        return false;
    };
    // Edits `holder`'s `key` where the value is stored: in place, or in the object it refers to.
    const auto edit = [&](Object& holder, std::string_view key, const auto& change) {
        auto* dict = holder.as_dict_mut();
        if (!dict && holder.as_stream_mut()) dict = &holder.as_stream_mut()->dict;
        Object* value = dict ? dict->get_mut(key) : nullptr;
        if (!value) return false;
        if (const auto ref = value->as_ref()) {
            Object target = *doc.get(ref->num);
            if (!change(target)) return false;
            doc.set(ref->num, ref->generation, std::move(target));
            return true;
        }
        return change(*value);
    };
    const auto root = doc.root();
    if (!root) return false;
    Object catalog = *doc.get(root->num);
    const bool changed = edit(catalog, "AcroForm", [&](Object& form) {
        return edit(form, "XFA", rename);
    });
    // A direct AcroForm was changed inside the catalog's copy.
    if (changed) doc.set(root->num, root->generation, std::move(catalog));
    return changed;
}

// The count of unshown values is the same whether the template is read from its own packet
// or from the whole XDP.
TEST_P(StripCorpus, UnshownCountSameFromTemplatePacketAlone) {
    QV_REQUIRE_CORPUS();
    const auto files = xfa_files();
    ASSERT_EQ(files.size(), 10u);
    const std::string& file = files[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE(file);
    Document alone = xfa_test::open_corpus(file);
    Document whole = xfa_test::open_corpus(file);
    if (!unname_template_packet(whole)) GTEST_SKIP() << "no packet named template";
    const auto from_packet = strip::strip(alone);
    const auto from_xdp = strip::strip(whole);
    ASSERT_TRUE(from_packet) << from_packet.error().message();
    ASSERT_TRUE(from_xdp) << from_xdp.error().message();
    EXPECT_EQ(from_packet->unshown_values, from_xdp->unshown_values);
    if (file == "pdfjs/xfa_filled_imm1344e.pdf") {
        ASSERT_TRUE(from_packet->unshown_values.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Xfa, StripCorpus, ::testing::Range(0, 10));

// One XFA stream holding the packets of a real form, whole and damaged.
TEST(StripCorpusNaming, OneStreamOfARealFormsPackets) {
    QV_REQUIRE_CORPUS();
    const Document doc = xfa_test::open_corpus("pdfjs/annotation-text-widget.pdf");
    const auto packets = quorvant_xfa::packets::read_packets(doc);
    ASSERT_TRUE(packets && *packets);
    const std::string& whole = (**packets).text;
    const std::vector<std::string> expected{"config", "template", "localeSet",
                                            "xmpmeta", "form", "datasets"};
    const auto names = [](const std::string& xdp) {
        quorvant_xfa::testing::XfaPdf pdf;
        pdf.xdp = xdp;
        Document one = quorvant_xfa::testing::open_xfa_pdf(pdf);
        auto s = strip::strip(one);
        EXPECT_TRUE(s);
        return s ? s->packets : std::vector<std::string>{};
    };
    EXPECT_EQ(names(whole), expected);
    EXPECT_EQ(names(whole.substr(0, whole.size() / 2)), std::vector<std::string>{"xdp"});
}

} // namespace

} // namespace strip_corpus_test
