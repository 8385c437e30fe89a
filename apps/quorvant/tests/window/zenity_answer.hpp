#pragma once
// A stand-in zenity, first on the program's PATH, that records the arguments of every call and
// answers each with one path; with no session bus, so that the program asks zenity rather than
// the desktop portal. Its environment goes to ControlledProgram.

#include "quorvant_testkit/tool.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace quorvant_test {

struct StandInZenity {
    quorvant_testkit::TempDir dir;
    std::string calls = dir.file("calls");
    std::string answer;
    // `answer_name`: the file in the stand-in's folder every dialog answers.
    explicit StandInZenity(const std::string& answer_name) : answer(dir.file(answer_name)) {
        const std::string exe = dir.file("zenity");
        quorvant_testkit::write_file(exe, "#!/bin/sh\necho \"$@\" >> '" + calls + "'\necho '" + answer + "'\n");
        ::chmod(exe.c_str(), 0755);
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

}  // namespace quorvant_test
