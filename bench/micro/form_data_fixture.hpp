/*
 * Builds one PDF form in memory, opens such bytes as a document and runs outside programs with
 * their output discarded. The builder records the byte offset of each object as it appends it,
 * then turns the offsets into the cross-reference table, so text and offsets must grow together.
 * The form's bytes are made on the first request and shared by later callers, while opening copies
 * them into a buffer of its own. Functions and constants are inline, so several benchmarks can
 * include the header.
 */
#pragma once
// The generated 5,000-field form the form-data benchmarks share, and the running of peer tools
// beside them.

#include "quorvant_cos/document/document.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace form_data_bench {

using quorvant_cos::document::Document;

inline constexpr int kPages = 100;
inline constexpr int kFieldsPerPage = 50;

// Runs args[0], looked up on PATH, and waits for it. The result is true only for a normal exit
// with status 0; an end by signal counts as failure. The list must hold at least the program name.
inline bool run_quiet(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // The program finds the end of its arguments by this null. The other pointers lead into args,
    // which must stay unchanged until the spawn.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, and after a failure there is no child to wait
    // for.
    if (started != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A classic PDF file of kPages pages with kFieldsPerPage fields each.
inline std::string form_bytes() {
    std::string s = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    auto at = [&](int num, const std::string& body) {
        if (offsets.size() < static_cast<std::size_t>(num))
            offsets.resize(static_cast<std::size_t>(num));
        // Taken before the object is appended, so the offset points at its number. Object 1 uses
        // slot 0.
        offsets[static_cast<std::size_t>(num - 1)] = s.size();
        s += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    // 1 catalog, 2 page tree, 3 form, 4 the check box appearance; page p at 5 + p × 51, its
    // fields after it.
    constexpr int kStride = 1 + kFieldsPerPage;
    std::string kids, fields;
    for (int p = 0; p < kPages; ++p) {
        // Page 0 is object 5 with fields 6 to 55, page 1 is object 56, and the last field of page
        // 99 is object 5104.
        const int page = 5 + p * kStride;
        kids += std::to_string(page) + " 0 R ";
        for (int f = 0; f < kFieldsPerPage; ++f) fields += std::to_string(page + 1 + f) + " 0 R ";
    }
    at(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>");
    at(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
    at(3, "<< /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) >>");
    offsets.resize(4);
    offsets[3] = s.size();
    s += "4 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n";
    for (int p = 0; p < kPages; ++p) {
        const int page = 5 + p * kStride;
        std::string annots;
        for (int f = 0; f < kFieldsPerPage; ++f) {
            const int num = page + 1 + f;
            annots += std::to_string(num) + " 0 R ";
            const std::string name = "page" + std::to_string(p) + ".field" + std::to_string(f);
            // Rows run from y = 750 down to 78; fields 25 to 49 repeat the places of the first 25.
            const std::string widget = " /Type /Annot /Subtype /Widget /Rect [20 " +
                                       std::to_string(750 - (f % 25) * 28) + " 200 " +
                                       std::to_string(770 - (f % 25) * 28) + "] /P " +
                                       std::to_string(page) + " 0 R";
            // A page gets 10 check boxes, 10 lists, 10 UTF-16 texts and 20 plain texts, as
            // remainders 3 and 4 share the default.
            switch (f % 5) {
            case 0:
                at(num, "<< /FT /Btn /T (" + name + ") /V /Yes /AS /Yes /AP << /N << /Yes 4 0 R "
                        "/Off 4 0 R >> >>" + widget + " >>");
                break;
            case 1:
                at(num, "<< /FT /Ch /Ff 2097152 /T (" + name +
                            ") /Opt [(red) (green) (blue)] /V [(red) (blue)]" + widget + " >>");
                break;
            case 2:
                at(num, "<< /FT /Tx /T (" + name + ") /V <FEFF00E9007400E9>" + widget + " >>");
                break;
            default:
                at(num, "<< /FT /Tx /T (" + name + ") /V (value " +
                            std::to_string(p * kFieldsPerPage + f) + " \\(with more\\))" +
                            widget + " >>");
                break;
            }
        }
        // The page comes after its fields because annots is complete only now.
        at(page,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>");
    }
    const std::size_t xref = s.size();
    s += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t off : offsets) {
        std::string n = std::to_string(off);
        // A table entry must be exactly 20 bytes: ten padded digits and ten fixed characters.
        // Offset 9 becomes 0000000009.
        s += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
    s += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return s;
}

inline std::optional<Document> open(const std::string& bytes) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

inline const std::string& form() {
    static const std::string bytes = form_bytes();
    return bytes;
}

// A path in the temporary folder named by the benchmark, this process and the suffix.
inline std::filesystem::path temp_path(const std::string& prefix, const std::string& suffix) {
    return std::filesystem::temp_directory_path() /
           (prefix + std::to_string(getpid()) + suffix);
}

} // namespace form_data_bench
