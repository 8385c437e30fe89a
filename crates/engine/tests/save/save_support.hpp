/*
 * Loads files into shared, immutable byte buffers and asks qpdf and pdfinfo about PDFs on disk, so
 * tests can set a peer's answer beside the engine's. The optional from manifest_password feeds the
 * tool wrappers, which pass no password argument for nullopt. No state is kept between calls, so a
 * saved file must be written out before a wrapper is run on it.
 */
#pragma once
// Helpers of the saving tests: bytes of files, the manifest's passwords, peer-tool wrappers.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace save_test {

using quorvant_engine::doc_state::Bytes;

inline Bytes read_bytes(const std::string& path) {
    auto text = quorvant_testkit::read_file(path);
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// Allocates a new buffer per call: equal text still gives different pointers, which matters where
// tests compare buffers by identity.
inline Bytes bytes_of(std::string_view text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

inline std::string text_of(const Bytes& bytes) { return {bytes->begin(), bytes->end()}; }

inline std::string corpus(const std::string& rel) {
    return (quorvant_testkit::corpus_dir() / rel).string();
}

// The manifest's password column: the first quoted word.
inline std::optional<std::string> manifest_password(const std::string& text) {
    // Without an opening and a closing quote there is no password; 'user x' with its quotes gives
    // user.
    if (text.size() < 2 || text.front() != '\'') return std::nullopt;
    auto end = text.find('\'', 1);
    if (end == std::string::npos) return std::nullopt;
    auto inner = text.substr(1, end - 1);
    auto space = inner.find(' ');
    if (space != std::string::npos) inner = inner.substr(0, space);
    return inner;
}

// qpdf's page count, or -1 when qpdf cannot read the file.
inline long qpdf_pages(const std::string& path, const std::optional<std::string>& password) {
    std::vector<std::string> argv{"qpdf", "--show-npages"};
    if (password) argv.push_back("--password=" + *password);
    argv.push_back(path);
    auto r = quorvant_testkit::run_tool(argv);
    // Exit code 3 means warnings only, so the page count is still printed.
    if (r.exit_code != 0 && r.exit_code != 3) return -1;
    return std::stol(r.out);
}

// 0 clean, 1 warnings, 2 errors (qpdf's 0, 3 and 2 put in order of severity).
inline int qpdf_check_rank(int exit_code) {
    // Raw codes would make a change from warnings (3) to errors (2) look like an improvement.
    if (exit_code == 0) return 0;
    if (exit_code == 3) return 1;
    return 2;
}

inline int qpdf_check(const std::string& path, const std::optional<std::string>& password) {
    std::vector<std::string> argv{"qpdf", "--check"};
    if (password) argv.push_back("--password=" + *password);
    argv.push_back(path);
    return quorvant_testkit::run_tool(argv).exit_code;
}

// The rotation pdfinfo reports for page 1, or -1 when it cannot tell.
inline int pdfinfo_rotation(const std::string& path, const std::optional<std::string>& password) {
    auto run = [&](const char* flag) {
        std::vector<std::string> argv{"pdfinfo", "-f", "1", "-l", "1"};
        if (password) argv.insert(argv.end(), {flag, *password});
        argv.push_back(path);
        return quorvant_testkit::run_tool(argv);
    };
    auto r = run("-upw");
    // The password may be the owner's, so it is tried as that second.
    if (r.exit_code != 0 && password) r = run("-opw");
    if (r.exit_code != 0) return -1;
    // The spaces must match pdfinfo's padded page number exactly.
    auto at = r.out.find("Page    1 rot:");
    if (at == std::string::npos) return -1;
    int rot = -1;
    std::sscanf(r.out.c_str() + at, "Page    1 rot: %d", &rot);
    return rot;
}

}  // namespace save_test
