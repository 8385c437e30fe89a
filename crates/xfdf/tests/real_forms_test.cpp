// Exports of real forms beside an independent reader of their fields, and read back.

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "form_fields.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfdf/table.hpp"
#include "quorvant_xfdf/xfdf.hpp"
#include "support.hpp"
#include "table_read.hpp"

namespace {

using quorvant_xfdf::Format;
using quorvant_xfdf::Values;

struct PeerField {
    std::string type;
    std::string name;
    std::uint32_t flags = 0;
    std::vector<std::string> values;
};

// The fields as `pdftk FILE dump_data_fields_utf8` lists them.
std::vector<PeerField> peer_fields(const std::string& path) {
    const auto r = quorvant_testkit::run_tool({"pdftk", path, "dump_data_fields_utf8"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<PeerField> out;
    std::istringstream in(r.out);
    std::string line;
    auto take = [&](std::string_view key) -> std::optional<std::string> {
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        if (line == "---") {
            out.emplace_back();
        } else if (out.empty()) {
            continue;
        } else if (auto v = take("FieldType: ")) {
            out.back().type = *v;
        } else if (auto n = take("FieldName: ")) {
            out.back().name = *n;
        } else if (auto f = take("FieldFlags: ")) {
            out.back().flags = static_cast<std::uint32_t>(std::stoul(*f));
        } else if (auto val = take("FieldValue: ")) {
            // A value stored as UTF-8 after a byte-order mark is printed undecoded, the mark as
            // three Latin-1 characters.
            const std::string mark = "\xC3\xAF\xC2\xBB\xC2\xBF";
            if (val->rfind(mark, 0) == 0) val->erase(0, mark.size());
            out.back().values.push_back(*val);
        }
    }
    return out;
}

// (name, value text) of every field a data export carries, by the peer's reading.
Values peer_rows(const std::vector<PeerField>& fields) {
    Values rows;
    for (const auto& f : fields) {
        const bool button = f.type == "Button";
        if ((button && (f.flags & (1u << 16))) || f.type == "Signature") continue;
        std::string value;
        for (std::size_t i = 0; i < f.values.size(); ++i) value += (i ? ", " : "") + f.values[i];
        if (f.values.empty() && button) value = "Off";
        rows.push_back({f.name, {value}});
    }
    return rows;
}

TEST(RealForms, ExportsHoldWhatAPeerReadsAndReadBack) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdftk")) {
        if (std::getenv("CI")) FAIL() << "pdftk is missing";
        GTEST_SKIP() << "pdftk is missing";
    }
    quorvant_testkit::TempDir dir;
    for (const char* rel : {"qpdf/need-appearances-utf8.pdf", "pdfjs/form_two_pages.pdf"}) {
        SCOPED_TRACE(rel);
        const std::string path = (quorvant_testkit::corpus_dir() / rel).string();
        const auto peer = peer_rows(peer_fields(path));
        ASSERT_FALSE(peer.empty());
        auto doc = xfdf_test::open_bytes(quorvant_testkit::read_file(path));

        for (const Format f : {Format::Csv, Format::Text, Format::Xml}) {
            SCOPED_TRACE(static_cast<int>(f));
            const std::string text = quorvant_xfdf::export_data(doc, f);
            const auto back = quorvant_xfdf::table::read_table(text);
            ASSERT_TRUE(back.has_value()) << back.error().message();
            EXPECT_EQ(*back, peer);
            if (f == Format::Xml) {
                const std::string file = dir.file("export.xml");
                quorvant_testkit::write_file(file, text);
                const auto lint = quorvant_testkit::run_tool({"xmllint", "--noout", file});
                EXPECT_EQ(lint.exit_code, 0) << lint.err;
            }

            // Imported into the same form, every row reaches the form library once, in order.
            xfdf_test::RecordingForms forms;
            const auto report = quorvant_xfdf::import_table(doc, text, forms);
            ASSERT_TRUE(report.has_value());
            EXPECT_EQ(report->values, peer.size());
            ASSERT_EQ(forms.calls.size(), peer.size());
            for (std::size_t i = 0; i < peer.size(); ++i)
                EXPECT_EQ(forms.calls[i].name, peer[i].first);
        }
    }
}

TEST(RealForms, XfdfFieldsFillAPeersCopy) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdftk")) {
        if (std::getenv("CI")) FAIL() << "pdftk is missing";
        GTEST_SKIP() << "pdftk is missing";
    }
    namespace tk = quorvant_testkit;
    tk::TempDir dir;
    const std::string path = (tk::corpus_dir() / "qpdf/need-appearances-utf8.pdf").string();
    const auto original = peer_fields(path);
    auto doc = xfdf_test::open_bytes(tk::read_file(path));
    const std::string xfdf = quorvant_xfdf::xfdf::export_xfdf(doc, false, true, "form.pdf");
    tk::write_file(dir.file("values.xfdf"), xfdf);

    // A copy with every value removed, which the peer fills from the export.
    for (const auto& f : quorvant_xfdf::fields::read(doc)) {
        if (!f.ref) continue;
        (void)doc.update_dict(f.ref->num, f.ref->generation,
                              [](quorvant_cos::Dict& d) { d.remove("V"); });
    }
    const auto bytes = quorvant_cos::writer::write_full(doc, {});
    ASSERT_TRUE(bytes.has_value());
    tk::write_file(dir.file("reset.pdf"), std::string(bytes->begin(), bytes->end()));
    const auto reset = peer_fields(dir.file("reset.pdf"));
    ASSERT_EQ(reset.size(), original.size());
    std::size_t emptied = 0;
    for (const auto& f : reset) emptied += f.values.empty() ? 1 : 0;
    EXPECT_GT(emptied, 0u);

    const auto fill = tk::run_tool({"pdftk", dir.file("reset.pdf"), "fill_form", dir.file("values.xfdf"),
                                    "output", dir.file("filled.pdf")});
    ASSERT_EQ(fill.exit_code, 0) << fill.err;
    const auto filled = peer_fields(dir.file("filled.pdf"));
    ASSERT_EQ(filled.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        SCOPED_TRACE(original[i].name);
        EXPECT_EQ(filled[i].name, original[i].name);
        EXPECT_EQ(filled[i].values, original[i].values);
    }
}

}  // namespace
