// The time-limited command runner and the printer listing, against stub commands placed first on
// the search path.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>

#include "morvo_print/print.hpp"
#include "morvo_print/process.hpp"
#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/tool.hpp"

namespace process_test {

namespace {

using namespace std::chrono_literals;
using quorvant_testkit::write_script;

// The stub directory goes in front of the search path and does not replace it, so the scripts
// still find the real seq and sleep. dir is declared before env because the constructor needs its
// path, and it outlives env.
struct Stubs {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::ScopedEnv env;
    Stubs() { env.prepend_path(dir.path()); }
    void add(const std::string& name, const std::string& body) {
        write_script(dir.path(), name, body);
    }
};

// Exit status 3 and the text on standard error do not make the call fail. The arguments reach the
// program without a shell in between: "a b" stays one argument and "$(x)" is not expanded.
TEST(OutputWithin, OutputWithoutStatusOrErrors) {
    Stubs stubs;
    stubs.add("talk", "echo \"$1|$2\"; echo noise >&2; exit 3");
    auto out = morvo_print::output_within({"talk", {"a b", "$(x)"}, {}}, 5s);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(*out, "a b|$(x)\n");
}

TEST(OutputWithin, KeepsTheFirst4MiBOfALongOutput) {
    Stubs stubs;
    stubs.add("flood", "exec seq 1 3000000");  // about 20 MiB
    auto out = morvo_print::output_within({"flood", {}, {}}, 60s);
    ASSERT_TRUE(out) << out.error();
    std::string want;
    // Rebuilds the start of seq's output and cuts it at the same byte, which may fall inside a
    // number.
    for (int i = 1; want.size() < morvo_print::kOutputLimit; ++i) want += std::to_string(i) + "\n";
    want.resize(morvo_print::kOutputLimit);
    EXPECT_EQ(out->size(), morvo_print::kOutputLimit);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 4 MiB.
    EXPECT_TRUE(*out == want);
}

TEST(OutputWithin, KillsACommandAtTheLimit) {
    Stubs stubs;
    const std::string pid_file = stubs.dir.file("pid");
    // With exec the sleep takes over the shell's process, so the pid in the file is that of the
    // very process to be killed.
    stubs.add("slow", "echo $$ > '" + pid_file + "'; exec sleep 60");
    auto out = morvo_print::output_within({"slow", {}, {}}, 200ms);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "the command did not answer within 200ms");
    // Killed and waited for: the process is gone, not left behind as a zombie.
    const long pid = std::stol(quorvant_testkit::read_file(pid_file));
    // Signal 0 delivers nothing and only tests whether the pid exists. A killed process that
    // nobody has waited for would still be found.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(OutputWithin, MissingProgram) {
    auto out = morvo_print::output_within({"qv-no-such-command", {}, {}}, 1s);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "No such file or directory");
}

TEST(OutputWithin, EnvironmentAdditions) {
    Stubs stubs;
    stubs.add("envs", "echo \"$QV_A|$QV_B|$QV_KEEP\"");
    quorvant_testkit::ScopedEnv env;
    env.set("QV_A", "inherited").set("QV_KEEP", "kept");
    // An addition replaces the inherited value, of two additions with the same name the later one
    // wins, and variables not mentioned are passed on.
    auto out = morvo_print::output_within(
        {"envs", {}, {{"QV_A", "one"}, {"QV_B", "x"}, {"QV_B", "two"}}}, 5s);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(*out, "one|two|kept\n");
}

// Whole seconds lose the fraction, 1500 ms keeps it as "1.5s", and anything under a second, zero
// included, stays in milliseconds.
TEST(DurationText, Forms) {
    EXPECT_EQ(morvo_print::duration_text(10'000ms), "10s");
    EXPECT_EQ(morvo_print::duration_text(200ms), "200ms");
    EXPECT_EQ(morvo_print::duration_text(1'500ms), "1.5s");
    EXPECT_EQ(morvo_print::duration_text(0ms), "0ms");
}

TEST(Printers, RunsLpstatTwiceInTheCLocale) {
    Stubs stubs;
    const std::string log = stubs.dir.file("calls");
    // The listing run exits with 1 and its printers still count. Lab/draft is known only to the
    // "-e" run and is appended. The log shows the C locale in both runs; the parser looks for
    // English words such as "printer" and would miss translated output.
    stubs.add("lpstat",
              "echo \"$*|$LC_ALL|$LANG|$SOFTWARE\" >> '" + log + "'\n"
              "if [ \"$1\" = -e ]; then printf 'Office\\nLab\\nLab/draft\\n'; exit 0; fi\n"
              "printf 'printer Office is idle.\\n\\tDescription: Front office\\n"
              "printer Lab is idle.\\nsystem default destination: Lab\\n'\n"
              "exit 1");
    EXPECT_THAT(morvo_print::printers(),
                testing::ElementsAre(morvo_print::Printer{"Office", "Front office", false},
                                     morvo_print::Printer{"Lab", "", true},
                                     morvo_print::Printer{"Lab/draft", "", false}));
    EXPECT_EQ(quorvant_testkit::read_file(log), "-l -p -d|C|C|Morvo\n-e|C|C|Morvo\n");
}

TEST(Printers, ASchedulerThatHangsCannotHoldTheCaller) {
    // The second run never answers: it is killed at the limit and counts as one that could not
    // be started, so the first run's printers stand alone.
    Stubs stubs;
    stubs.add("lpstat",
              "if [ \"$1\" = -e ]; then exec sleep 600; fi\n"
              "printf 'printer Office is idle.\\nsystem default destination: Office\\n'");
    EXPECT_THAT(morvo_print::printers(),
                testing::ElementsAre(morvo_print::Printer{"Office", "", true}));
}

TEST(Printers, NoLpstatGivesNoPrinters) {
    quorvant_testkit::TempDir empty;
    quorvant_testkit::ScopedEnv env;
    // PATH is replaced, not extended, so an lpstat installed on the machine is not found either.
    env.set("PATH", empty.path());
    EXPECT_TRUE(morvo_print::printers().empty());
}

}  // namespace

}  // namespace process_test
