// The field reader on the corpus's forms, against qpdf's view of the same files: every
// (full name, field type, widget) triple, values, pages, quadding and flags.

#include "quorvant_forms/read.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "form_fixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace corpus_test {

namespace {

namespace read = quorvant_forms::read;
using quorvant_forms::FieldKind;
using Json = nlohmann::json;

// Gives qpdf's acroform object for one file, or nothing when qpdf fails or its output can't be
// used. The test takes nothing as a reason to pass over the file, not as a mismatch.
std::optional<Json> qpdf_acroform(const std::filesystem::path& path) {
    const auto run = quorvant_testkit::run_tool(
        {"qpdf", "--json=2", "--json-key=acroform", path.string()});
    // qpdf exits with 3 when it finished with warnings, so its JSON is still complete enough to
    // compare.
    if (run.exit_code != 0 && run.exit_code != 3) return std::nullopt;
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
    // must test before any lookup.
    auto j = Json::parse(run.out, nullptr, false);
    if (j.is_discarded() || !j.contains("acroform")) return std::nullopt;
    return j["acroform"];
}

// Several kinds share one /FT name, so the triples can't tell a radio from a check box; the flags
// comparison further down covers that difference.
std::string type_of(FieldKind kind) {
    switch (kind) {
    case FieldKind::Text: return "/Tx";
    case FieldKind::CheckBox:
    case FieldKind::Radio:
    case FieldKind::PushButton: return "/Btn";
    case FieldKind::Combo:
    case FieldKind::List: return "/Ch";
    case FieldKind::Signature: return "/Sig";
    }
    return "";
}

// qpdf's value as our value list: "u:text" a text, "/Name" a name's text, a button's /Off
// nothing; none for what qpdf writes in another form (arrays, streams).
std::optional<std::vector<std::string>> qpdf_value(const Json& v, bool button) {
    // An empty list means "no value" and is compared; nullopt means "can't be compared" and skips
    // the check.
    if (v.is_null()) return std::vector<std::string>{};
    if (!v.is_string()) return std::nullopt;
    const auto s = v.get<std::string>();
    std::string text;
    if (s.starts_with("u:"))
        text = s.substr(2);
    else if (s.starts_with("/"))
        text = quorvant_forms::name_text(quorvant_forms::name_bytes(s.substr(1)));
    else
        return std::nullopt;
    // For a button "/Off" gives an empty list, while "u:Off" on a text field stays {"Off"}.
    if (text.empty() || (button && text == "Off")) return std::vector<std::string>{};
    return std::vector<std::string>{text};
}

using Triple = std::tuple<std::string, std::string, std::string>;

// Files where the two readers differ by rule, with the reason.
const std::map<std::string, std::string>& differ_by_rule() {
    static const std::map<std::string, std::string> files = {
        {"pdfjs/issue15096.pdf",
         "the radio group Group1 has kids with a /T of their own, which makes it a branch whose "
         "kids are the fields Group1.Group1, each with its own /V; qpdf takes the kids as widgets "
         "of Group1"},
        {"qpdf/button-set-broken.pdf",
         "r1's kid 22 0 R has neither /T nor /Rect but kids of its own: it is r1's widget here, "
         "while qpdf descends to its kid 197 0 R"},
    };
    return files;
}

// The parameter is a shard index. The count 4 passed to corpus_shard and the end of the Range
// below must stay equal, or some shards would go unread.
class FieldsCorpus : public ::testing::TestWithParam<int> {};

TEST_P(FieldsCorpus, FieldsAgreeWithQpdf) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    std::size_t compared = 0;
    for (const auto& entry : quorvant_testkit::corpus_shard(GetParam(), 4)) {
        const auto& file = entry.get();
        if (!file.has_feature("acroform")) continue;
        SCOPED_TRACE(file.rel);
        const auto doc = form_fixture::open_file(file.path);
        if (!doc) continue;
        const auto json = qpdf_acroform(file.path);
        if (!json) continue;
        const auto read = read::fields_with_adopted(*doc);

        std::set<Triple> ours;
        // Maps a widget's reference text to pointers into read.fields, so read must stay alive and
        // unchanged while the map is used.
        std::map<std::string, std::pair<const quorvant_forms::Field*, const quorvant_forms::Widget*>> by_widget;
        // qpdf lists the widgets that page annotation lists hold: a field whose widgets are on
        // no page (a signature in /Fields only) is not in its list.
        for (const auto& f : read.fields)
            for (const auto& w : f.widgets) {
                if (!w.page) continue;
                ours.emplace(f.name, type_of(f.kind), w.reference.to_string());
                by_widget[w.reference.to_string()] = {&f, &w};
            }
        std::set<Triple> theirs;
        for (const auto& f : (*json)["fields"])
            theirs.emplace(f.value("fullname", ""), f.value("fieldtype", ""),
                           f["annotation"].value("object", ""));
        // Leaves out the whole file, the values, pages and flags included, not just the comparison
        // of triples.
        if (differ_by_rule().contains(file.rel)) continue;
        EXPECT_EQ(ours, theirs);
        for (const auto& f : (*json)["fields"]) {
            const auto at = by_widget.find(f["annotation"].value("object", ""));
            // A widget only qpdf lists has already failed the set comparison, so it needs no
            // second report.
            if (at == by_widget.end()) continue;
            const auto& [field, widget] = at->second;
            SCOPED_TRACE(field->name);
            ++compared;
            // Push buttons are left out here, so an "Off" from qpdf would be kept as a value for
            // them.
            const bool button = field->kind == FieldKind::CheckBox || field->kind == FieldKind::Radio;
            if (const auto value = qpdf_value(f["value"], button)) {
                EXPECT_EQ(field->value, *value);
            }
            // qpdf counts pages from 1 and the reader from 0: page 3 there is 2 here. A missing or
            // zero position is not compared.
            const int page = f.value("pageposfrom1", 0);
            if (page >= 1) {
                EXPECT_EQ(widget->page, static_cast<std::uint64_t>(page - 1));
            }
            EXPECT_EQ(field->quadding, f.value("quadding", 0));
            // The default 0u makes value() return an unsigned number, the type the flags are
            // compared in.
            EXPECT_EQ(field->flags, f.value("fieldflags", 0u));
        }
    }
    RecordProperty("widgets", static_cast<int>(compared));
    // Files that fail to open or that qpdf can't list are skipped silently, so this catches a
    // shard that compared nothing.
    EXPECT_GT(compared, 0u);
}

INSTANTIATE_TEST_SUITE_P(Shards, FieldsCorpus, ::testing::Range(0, 4));

} // namespace

}  // namespace corpus_test
