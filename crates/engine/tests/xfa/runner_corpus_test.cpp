// The XFA runner on a real dynamic form: the opening batch of imm1344e as the session runs it,
// initialize and docReady scripts in form order, then the calculations.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_engine/xfa_runner.hpp"
#include "quorvant_js/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/script.hpp"

namespace xfa_runner_corpus_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;

doc_state::Bytes bytes_of(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

}  // namespace

TEST(XfaRunnerCorpus, TheOpeningScriptsOfImm1344eRunToTheirEnd) {
    QV_REQUIRE_CORPUS();
    // The form as laid out, before the session's own opening run: this batch is that run.
    Session session;
    session.javascript_off = true;
    const std::string file = "pdfjs/xfa_filled_imm1344e.pdf";
    auto id = session.open("imm.pdf", {}, bytes_of(tk::read_file((tk::corpus_dir() / file).string())),
                           std::nullopt).value();
    auto& opened = *session.find(id).value();
    ASSERT_TRUE(opened.editor);
    quorvant_cos::document::Document doc = opened.editor->doc;
    const auto tmpl = xfa::scripted_template(doc);
    ASSERT_TRUE(tmpl);

    quorvant_js::JsOutput out;
    xfa::XfaCtx ctx;
    ctx.output = &out;
    ctx.page_count = 1;
    xfa::Runner runner(doc, *tmpl, ctx, xfa::kBatchMs);
    std::vector<xfa::ScriptEvent> opening;
    for (const auto& e : runner.live().scripts)
        if (e.activity == "initialize" || e.activity == "docReady") opening.push_back(e);
    ASSERT_FALSE(opening.empty());
    std::string message_som;
    for (const auto& e : opening) {
        if (e.som.ends_with("JavaScriptMessage[0]")) message_som = e.som;
        auto run = runner.run(e, "");
        ASSERT_TRUE(run) << run.error();
        ASSERT_TRUE(*run) << "skipped: " << e.som;
    }
    ASSERT_TRUE(runner.calculates());
    auto changes = std::move(runner).finish();
    ASSERT_TRUE(changes) << changes.error();
    EXPECT_FALSE(ctx.stopped);
    for (const auto& line : out.errors) {
        EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr("The form's scripts were stopped")));
        EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr("internal error")));
    }
    // The form's script objects are defined for every script.
    for (const auto& line : out.errors)
        for (const char* name : {"'val'", "'LOVUtils'", "'globValidatePressed'", "'BC'"})
            EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr(
                                  std::string("ReferenceError: identifier ") + name)));
    // The scripts that call the form's own script objects end with the interpreter's text.
    EXPECT_TRUE(std::any_of(out.errors.begin(), out.errors.end(), [](const std::string& l) {
        return l.find("(initialize): TypeError") != std::string::npos;
    })) << ::testing::PrintToString(out.errors);
    ASSERT_FALSE(message_som.empty());
    const auto overrides = quorvant_xfa::script::overrides(doc);
    ASSERT_TRUE(overrides.presence.contains(message_som));
    EXPECT_EQ(overrides.presence.at(message_som), "hidden");
    EXPECT_GE(changes->objects, 1u);
    EXPECT_THAT(changes->describe(), ::testing::HasSubstr("shown, hidden or locked object"));
}

}  // namespace xfa_runner_corpus_test
