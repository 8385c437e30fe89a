#pragma once
// Runs a peer tool (qpdf, mutool, pdftotext...) without a shell and captures its output.

#include <string>
#include <vector>

namespace quorvant_testkit {

struct ToolResult {
    int exit_code = -1;  // -1 when the tool could not be started or was killed by a signal
    std::string out;
    std::string err;
};

// argv[0] is looked up on PATH. Standard input is empty.
ToolResult run_tool(const std::vector<std::string>& argv);
bool tool_exists(const std::string& name);

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);

}  // namespace quorvant_testkit
