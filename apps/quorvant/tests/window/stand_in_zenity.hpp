#pragma once
// A zenity on PATH for the program's save dialogs: it records each call's arguments and answers
// with the path last given to `answer_with` (a folder dialog with the one given to
// `answer_folders_with`, when there is one), with no session bus so that the program asks
// zenity rather than the desktop portal. With it, what the export tests share: opening the one
// document they export and reading the notice the export leaves.

#include "quorvant_testkit/tool.hpp"

#include "control_driver.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace quorvant_test {

struct StandInZenity {
    quorvant_testkit::TempDir dir;
    std::string calls = dir.file("calls");
    std::string answer;

    explicit StandInZenity(const std::string& name = "out.html") {
        const std::string exe = dir.file("zenity");
        // A folder dialog takes the folder answer when one is given.
        quorvant_testkit::write_file(exe, "#!/bin/sh\necho \"$@\" >> '" + calls + "'\nfor a in \"$@\"; do\n"
                                              "  if [ \"$a\" = --directory ] && [ -f '" + dir.file("folder") +
                                              "' ]; then cat '" + dir.file("folder") + "'; exit 0; fi\ndone\ncat '" +
                                              dir.file("answer") + "'\n");
        ::chmod(exe.c_str(), 0755);
        answer_with(dir.file(name));
    }
    void answer_with(const std::string& path) {
        answer = path;
        quorvant_testkit::write_file(dir.file("answer"), path + "\n");
    }
    // Folder dialogs answer `path` from now on; the others keep their answer.
    void answer_folders_with(const std::string& path) {
        quorvant_testkit::write_file(dir.file("folder"), path + "\n");
    }
    std::map<std::string, std::string> env() const {
        const char* path_now = std::getenv("PATH");
        return {{"PATH", dir.path() + ":" + (path_now ? path_now : "/usr/bin:/bin")},
                {"DBUS_SESSION_BUS_ADDRESS", ""},
                {"XDG_RUNTIME_DIR", dir.path()},
                {"QUORVANT_LOG", "warn,quorvant_toolkit::frame=debug"}};
    }
    bool called() const { return std::filesystem::exists(calls); }
};

// Opens `file` as the program's one document; a test assertion fails when it does not open.
inline void open_doc(ControlledProgram& p, const std::string& file) {
    using namespace std::chrono_literals;
    ASSERT_EQ(p.run("open", {file}).status, 0);
    ASSERT_FALSE(p.wait_state([](const nlohmann::json& s) {
                      return s["documents"].size() == 1 && s["active"].is_object();
                  }, 180s)
                     .is_null())
        << p.log();
}

inline std::string notice_of(const nlohmann::json& s) {
    return s["notice"].is_string() ? s["notice"].get<std::string>() : "";
}

}  // namespace quorvant_test
