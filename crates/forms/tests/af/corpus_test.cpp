// The recognisers on real forms: every field script of the corpus, read by qpdf, and the
// scripts of two forms checked value by value.

#include "quorvant_forms/af/calc.hpp"
#include "quorvant_forms/af/format.hpp"
#include "quorvant_forms/af/script.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "af/qpdf_scripts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace corpus_test {

namespace {

using namespace quorvant_forms::af;
using af_test::FieldScripts;
using af_test::FormScripts;

// An absent event gives nullopt, which callers can tell apart from an event whose script is blank.
// The view borrows the text held in f.scripts, so f has to outlive it.
std::optional<std::string_view> script_of(const FieldScripts& f, const char* event) {
    const auto it = f.scripts.find(event);
    if (it == f.scripts.end()) return std::nullopt;
    return it->second;
}

// The four events go in as format, keystroke, validate and calculate. The parameters share one
// type, so a swapped pair would still compile and only show up as wrong results.
Actions actions_of(const FieldScripts& f) {
    return script::read_actions(script_of(f, "F"), script_of(f, "K"), script_of(f, "V"),
                                script_of(f, "C"));
}

// Gives a pointer into form.fields, valid as long as the form is alive and its list unchanged, or
// null when no field has the name. Of fields with equal names the first is found.
const FieldScripts* field(const FormScripts& form, std::string_view name) {
    for (const auto& f : form.fields)
        if (f.name == name) return &f;
    return nullptr;
}

// The path is taken relative to the corpus directory. The optional comes straight from the reader,
// and callers test it before use.
std::optional<FormScripts> read_corpus_form(const std::string& rel) {
    return af_test::read_form_scripts((quorvant_testkit::corpus_dir() / rel).string());
}

// Writing a recognised value and reading the script back gives the same value.
void expect_round_trip(const Actions& a) {
    // A format that cannot be written as a script is passed over. When the first script of the
    // pair is empty, the format has to come back from the second.
    if (const auto js = script::format_js(a.format)) {
        const auto back = script::parse_format(js->first.empty() ? js->second : js->first);
        EXPECT_EQ(back, a.format) << js->first << " / " << js->second;
    }
    // Unlike a format or a calculation, a validation range that was read must be writable. The
    // ASSERT returns from this helper alone, so a failure here skips the calculation check below
    // but not the caller's remaining fields.
    if (a.validate) {
        const auto js = script::validate_js(a.validate);
        ASSERT_TRUE(js);
        EXPECT_EQ(script::parse_validate(*js), a.validate) << *js;
    }
    if (const auto js = script::calculate_js(a.calculate)) {
        EXPECT_EQ(script::parse_calculate(*js), a.calculate) << *js;
    }
}

// The parameter is a shard index, which lets the corpus be split over several test cases that can
// run apart.
class AfCorpus : public ::testing::TestWithParam<int> {};

// Walks the forms of one shard and requires that no script is lost: a format, validate or
// calculate script is recognised, is blank, or is kept word for word under its custom name. What
// was recognised then goes through the round trip, and calculation scripts through a rename.
TEST_P(AfCorpus, EveryFieldScriptIsRecognisedOrKept) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    // The 4 has to agree with the upper end of the Range that instantiates the suite. With a
    // larger count here, some shards would not be run by any case.
    for (const auto& file : quorvant_testkit::corpus_shard(GetParam(), 4)) {
        const auto& f = file.get();
        // The reader below is given a path and no password, so files that need one are left out
        // along with those that have no form.
        if (!f.has_feature("acroform") || !f.password.empty()) continue;
        SCOPED_TRACE(f.rel);
        const auto form = af_test::read_form_scripts(f.path.string());
        // A form that gives no scripts is skipped without a failure, so a pass does not show that
        // every file was read.
        if (!form) continue;
        for (const auto& fs : form->fields) {
            SCOPED_TRACE(fs.name);
            const Actions a = actions_of(fs);
            // The checks run from cheap to strict. An absent or recognised script is done;
            // anything else has to be white space, or be both listed in a.custom and stored
            // unchanged. An empty `kept` compares unequal to a string, so a script that is listed
            // but not stored fails too.
            const auto accounted = [&](const char* event, bool recognised, const char* custom,
                                       const std::optional<std::string>& kept) {
                const auto s = script_of(fs, event);
                if (!s || recognised) return;
                const bool blank = std::all_of(s->begin(), s->end(), [](char c) {
                    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
                });
                const bool listed =
                    std::find(a.custom.begin(), a.custom.end(), custom) != a.custom.end();
                EXPECT_TRUE(blank || (listed && kept == std::string(*s))) << *s;
            };
            // The F script is parsed again here because a.format may have come from the keystroke
            // script, which would say nothing about F. K has no such check: a standard keystroke
            // call, or one beside a recognised format, may be dropped without being listed.
            accounted("F", script::parse_format(script_of(fs, "F").value_or("")).has_value(),
                      "format", a.format_script);
            accounted("V", a.validate.has_value(), "validate", a.validate_script);
            accounted("C", !std::holds_alternative<Calculate::None>(a.calculate), "calculate",
                      a.calculate_script);
            expect_round_trip(a);
            // The calculate script is examined even when it was not recognised as a whole, since
            // sites and reads are taken from the raw text.
            if (const auto c = script_of(fs, "C")) {
                // The sites and a rename of each name read stay within the script.
                for (const auto& [range, site] : calc::calculation_sites(*c))
                    EXPECT_LE(range.end, c->size());
                const auto reads = calc::calculation_reads(*c);
                if (!reads.empty()) {
                    // Renaming the first name must change that entry of the reads and leave the
                    // others in place. The wanted list goes through calc::unique in case the
                    // script already reads Q.new. A refused rename is accepted here.
                    const auto renamed = calc::rename_in_calculation(*c, reads.front(), "Q.new");
                    if (renamed) {
                        auto want = reads;
                        want.front() = "Q.new";
                        EXPECT_EQ(calc::calculation_reads(*renamed), calc::unique(want));
                    }
                }
            }
        }
    }
}

// The range excludes its end, so this gives shards 0, 1, 2 and 3.
INSTANTIATE_TEST_SUITE_P(Shards, AfCorpus, ::testing::Range(0, 4));

// Loads the form anew for each test. A skip or a fatal failure in SetUp keeps the test body from
// running, which is why the tests can dereference form_ without checking it.
class AfForm160F : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!quorvant_testkit::corpus_available()) {
            // With CI set, a missing corpus is a failure, so that a broken setup there does not
            // pass as a row of skipped tests.
            if (std::getenv("CI")) FAIL() << "corpus missing";
            GTEST_SKIP() << "corpus missing";
        }
        if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
        form_ = read_corpus_form("pdfjs/160F-2019.pdf");
        ASSERT_TRUE(form_);
    }
    // A function that returns a reference cannot use the ASSERT macros, which return void. The
    // exception ends the test and names the missing field instead.
    const FieldScripts& get(std::string_view name) const {
        const FieldScripts* f = field(*form_, name);
        if (!f) throw std::logic_error("no field " + std::string(name));
        return *f;
    }
    std::optional<FormScripts> form_;
};

TEST_F(AfForm160F, FormatsAndKeystrokes) {
    const Actions rem1 = actions_of(get("N.REM1"));
    // Two decimals and separator style 2, which groups with full stops and puts a comma before the
    // decimals. The two calls below are inverses: the typed 1.234,56 is stored as 1234.56 and
    // shown as 1.234,56 again.
    const Format want = Format::Number{2, 2, 0, "", false};
    EXPECT_EQ(rem1.format, want);
    EXPECT_TRUE(rem1.custom.empty());
    EXPECT_EQ(format::keystroke(rem1.format, "N.REM1", "1.234,56"), "1234.56");
    EXPECT_EQ(format::format_value(rem1.format, "1234.56"), "1.234,56");

    const Actions f1 = actions_of(get("F.1"));
    EXPECT_TRUE(std::holds_alternative<Format::Mask>(f1.format));
    EXPECT_EQ(f1.format, (Format{Format::Mask{"9999999999999"}}));

    // The keystroke script beside a recognised format is dropped, not kept as custom.
    const Actions minus = actions_of(get("X.minus1"));
    EXPECT_EQ(minus.format, (Format{Format::Number{2, 0, 0, "", false}}));
    EXPECT_TRUE(minus.custom.empty());
    EXPECT_FALSE(minus.keystroke_script);

    // A custom validation script is kept with its event name.
    const Actions total = actions_of(get("T.TOTREM"));
    EXPECT_EQ(total.custom, std::vector<std::string>{"validate"});
    EXPECT_EQ(total.validate_script, get("T.TOTREM").scripts.at("V"));
}

TEST_F(AfForm160F, Calculations) {
    const Actions total = actions_of(get("T.TOTREM"));
    EXPECT_EQ(total.calculate,
              (Calculate{Calculate::Simple{0, {"N.REM1", "N.REM2", "N.REM3", "N.REM4"}}}));

    const auto& cotded_script = get("T.COTDED").scripts.at("C");
    const Actions cotded = actions_of(get("T.COTDED"));
    // The notation keeps its backslashes: an escaped full stop belongs to the name, while the bare
    // minus is the operator. The reads below carry the plain names.
    EXPECT_EQ(cotded.calculate, (Calculate{Calculate::FieldNotation{"N\\.CASS-N\\.CASSNONDED"}}));
    EXPECT_EQ(calc::calculation_reads(cotded_script),
              (std::vector<std::string>{"N.CASS", "N.CASSNONDED"}));
    // Both the notation and the getField calls name the fields.
    std::size_t notation = 0;
    std::size_t field_sites = 0;
    // Two names at two places each make four sites, yet calculation_reads lists each name once.
    for (const auto& [range, site] : calc::calculation_sites(cotded_script)) {
        notation += site.kind == calc::Site::Kind::Notation;
        field_sites += site.kind == calc::Site::Kind::Field;
    }
    EXPECT_EQ(notation, 2u);
    EXPECT_EQ(field_sites, 2u);

    const auto inter = calc::calculation_reads(
        get("X.minusinterCOTDED+10+11+12+13+14+17+18+19+21+22+23").scripts.at("C"));
    ASSERT_FALSE(inter.empty());
    EXPECT_EQ(inter.back(), "T.COTDED");

    const auto& t21 = get("T.21");
    const Actions t21a = actions_of(t21);
    ASSERT_TRUE(std::holds_alternative<Calculate::FieldNotation>(t21a.calculate));
    const auto reads = calc::calculation_reads(t21.scripts.at("C"));
    // The count is asserted before the list is indexed: two totals come first, then twelve fields
    // below N.
    ASSERT_EQ(reads.size(), 14u);
    EXPECT_EQ(reads[0], "T.TOTREM");
    EXPECT_EQ(reads[1], "T.COTDED");
    for (std::size_t i = 2; i < reads.size(); ++i)
        EXPECT_TRUE(reads[i].starts_with("N."));
}

// Runs the form's calculations in its own order, writing each result back so that later fields can
// read it. T.TOTREM becomes 3000 from the one filled field, T.COTDED becomes 500 because
// N.CASSNONDED has no value, and T.21 then takes 3000 - 500 = 2500.
TEST_F(AfForm160F, CalculateInOrder) {
    std::map<std::string, std::string> values = {{"N.REM1", "3000"}, {"N.CASS", "500"}};
    // The map is captured by reference so that results stored during the loop are seen. A name
    // stands for itself and the fields below it. The full stop must follow directly, so N.CASS
    // does not pick up N.CASSNONDED. Empty values are left out.
    const calc::Lookup lookup = [&values](std::string_view name) {
        std::vector<std::string> out;
        for (const auto& [full, v] : values) {
            const bool below =
                full.size() > name.size() && full.starts_with(name) && full[name.size()] == '.';
            if ((full == name || below) && !v.empty()) out.push_back(v);
        }
        return out;
    };
    ASSERT_FALSE(form_->order.empty());
    for (const auto& ref : form_->order) {
        const auto name = form_->names.find(ref);
        ASSERT_NE(name, form_->names.end()) << ref;
        const FieldScripts* f = field(*form_, name->second);
        // The order may name a field that is not in the list of fields; there is nothing to
        // calculate for it.
        if (!f) continue;
        const Actions a = actions_of(*f);
        // A calculation without a result leaves the earlier value in place.
        if (auto v = calc::calculate(a.calculate, lookup)) values[name->second] = *v;
    }
    EXPECT_EQ(values["T.TOTREM"], "3000");
    EXPECT_EQ(values["T.COTDED"], "500");
    EXPECT_EQ(values["T.21"], "2500");
}

TEST_F(AfForm160F, RenameCarriesIntoTheScript) {
    const auto& script = get("T.COTDED").scripts.at("C");
    // N.CASS is also the beginning of N.CASSNONDED, so this shows that whole names are replaced
    // and not matching text.
    const auto renamed = calc::rename_in_calculation(script, "N.CASS", "N.CASH");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(calc::calculation_reads(*renamed),
              (std::vector<std::string>{"N.CASH", "N.CASSNONDED"}));
    EXPECT_NE(renamed->find("getField(\"N.CASH\")"), std::string::npos);
    // Inside a name a full stop needs no escape.
    EXPECT_NE(renamed->find("BVCALC N.CASH-N\\.CASSNONDED EVCALC"), std::string::npos);
    // Renaming a name the script does not use gives nullopt, not an unchanged copy.
    EXPECT_EQ(calc::rename_in_calculation(script, "N.REM1", "N.X"), std::nullopt);
}

TEST(AfFormDates, StoredValuesFormatBackToThemselves) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    const auto form = read_corpus_form("pdfjs/dates_save.pdf");
    ASSERT_TRUE(form);
    struct Row {
        std::string_view name;
        Format format;
        std::string_view value;
    };
    const Row rows[] = {
        {"Date1_af_date", Format::Date{"dd-mmm-yy"}, "01-Jul-25"},
        {"Date2_af_date", Format::Time{"HH:MM:ss"}, "00:34:56"},
        {"Date3_af_date", Format::Date{"m/d/yyyy HH:MM"}, "7/2/2025 12:34"},
    };
    // The stored value is already in display form, so formatting it and entering it again must
    // both leave it as it is. Date3 shows that a date pattern may carry a time as well.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name));
        const FieldScripts* f = field(*form, r.name);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->value, std::string(r.value));
        const Actions a = actions_of(*f);
        EXPECT_EQ(a.format, r.format);
        EXPECT_TRUE(a.custom.empty());
        EXPECT_EQ(format::format_value(a.format, r.value), r.value);
        EXPECT_EQ(format::keystroke(a.format, r.name, r.value), std::string(r.value));
    }
}

// These scripts are written inline, so the rules are checked even where the corpus or qpdf is
// missing.
TEST(AfReadActions, KeystrokeAndBlankRules) {
    const auto none = std::nullopt;
    // A mask keystroke beside a missing or blank format script becomes the format.
    EXPECT_EQ(script::read_actions(none, "AFSpecial_KeystrokeEx('999')", none, none).format,
              (Format{Format::Mask{"999"}}));
    const Actions blank_f = script::read_actions(" \n", "AFSpecial_KeystrokeEx('999')", none, none);
    EXPECT_EQ(blank_f.format, (Format{Format::Mask{"999"}}));
    EXPECT_TRUE(blank_f.custom.empty());
    // Beside a number format the keystroke script is not examined.
    EXPECT_EQ(script::read_actions("AFNumber_Format(1)", "AFSpecial_KeystrokeEx('999')", none, none)
                  .format,
              (Format{Format::Number{1, 0, 0, "", true}}));
    // Another standard keystroke call gives no format and is dropped.
    const Actions other = script::read_actions(none, "AFNumber_Format(1)", none, none);
    EXPECT_EQ(other.format, Format{});
    EXPECT_TRUE(other.custom.empty());
    // Custom scripts are kept in event order.
    const Actions custom =
        script::read_actions("event.value = 1;", "if (x) y();", "event.rc = false;", "f();");
    EXPECT_EQ(custom.custom,
              (std::vector<std::string>{"format", "keystroke", "validate", "calculate"}));
    EXPECT_EQ(custom.keystroke_script, "if (x) y();");
    EXPECT_EQ(custom.calculate_script, "f();");
}

} // namespace

}  // namespace corpus_test
