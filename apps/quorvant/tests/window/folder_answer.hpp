#pragma once
// A stand-in zenity on PATH that answers every file dialog with one folder, with no session bus
// so that the program asks zenity rather than the desktop portal; for the life of the object.

#include "quorvant_testkit/tool.hpp"

#include "env_var.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quorvant_test {

class FolderAnswer {
public:
    // The folder `dir`/out (made here) is the answer, or `file` when one is given; the stand-in
    // lives in `dir`/bin.
    explicit FolderAnswer(const quorvant_testkit::TempDir& dir, const std::string& file = {})
        : folder(dir.file("out")),
          bus_("DBUS_SESSION_BUS_ADDRESS", ""),
          runtime_("XDG_RUNTIME_DIR", dir.file("run").c_str()),
          path_("PATH", search_path(dir, file.empty() ? folder : file).c_str()) {
        std::filesystem::create_directories(folder);
    }

    const std::string folder;

private:
    static std::string search_path(const quorvant_testkit::TempDir& dir, const std::string& answer) {
        std::filesystem::create_directories(dir.file("bin"));
        const std::string zenity = dir.file("bin/zenity");
        quorvant_testkit::write_file(zenity, "#!/bin/sh\necho '" + answer + "'\n");
        ::chmod(zenity.c_str(), 0755);
        const char* now = std::getenv("PATH");
        return dir.file("bin") + ":" + (now ? now : "/usr/bin:/bin");
    }

    EnvVar bus_;
    EnvVar runtime_;
    EnvVar path_;
};

}  // namespace quorvant_test
