// The quorvant executable. The window does not exist yet: the program answers --version and
// --help, and names the files it would open.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/log.hpp"

namespace {

// The three escaped bytes are the UTF-8 form of the ellipsis character.
constexpr std::string_view kUsage = "quorvant [options] [files\xe2\x80\xa6]";

void print_help() {
    // A string_view need not end in a null, so its size is passed as the precision, which printf
    // takes as an int.
    std::printf("%.*s\n\n", static_cast<int>(kUsage.size()), kUsage.data());
    std::printf("Options:\n"
                "  -h, --help     show this help and exit\n"
                "  --version      print the version and exit\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Only an unset variable selects the default; an empty value is passed on as it is.
    const char* filter = std::getenv("QUORVANT_LOG");
    quorvant_core::log::set_filter(filter ? filter : quorvant_core::log::kDefaultFilter);

    std::vector<std::string> files;
    // Arguments act in order: "--version --bad" prints the version and returns 0, while "--bad
    // --version" returns 2.
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--version") {
            std::printf("%s\n", QV_VERSION);
            return 0;
        }
        if (a == "-h" || a == "--help") {
            print_help();
            return 0;
        }
        // A lone "-" also ends up here, as does "--".
        if (a.starts_with("-")) {
            std::fprintf(stderr, "quorvant: unknown option %s\n%.*s\n", argv[i],
                         static_cast<int>(kUsage.size()), kUsage.data());
            return 2;
        }
        files.emplace_back(a);
    }
    if (files.empty()) {
        print_help();
        return 0;
    }
    // Reached only with at least one file name, so naming files ends with status 1.
    for (const auto& f : files) {
        std::fprintf(stderr, "quorvant: cannot open %s yet: the document window is not built\n",
                     f.c_str());
    }
    return 1;
}
