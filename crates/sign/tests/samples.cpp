/*
 * Runs pdfsig over a fixed list of signed PDFs and pairs each dumped signature with the
 * certificates openssl prints from it. The work is done once per process: the first request for
 * the signatures fills a function-local static, and later requests share that vector. A missing
 * corpus or tool gives an empty list instead of a failure, so a test that needs samples has to
 * check for that itself.
 */
#include "samples.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace sign_test {

namespace {

namespace fs = std::filesystem;
using quorvant_testkit::read_file;
using quorvant_testkit::run_tool;

// Keeps both marker lines and drops the text openssl prints around the blocks. A block without its
// end marker stops the scan.
std::vector<std::string> pem_blocks(const std::string& text) {
    std::vector<std::string> out;
    const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
    std::size_t at = 0;
    while ((at = text.find(begin, at)) != std::string::npos) {
        const auto stop = text.find(end, at);
        if (stop == std::string::npos) break;
        out.push_back(text.substr(at, stop + end.size() - at) + "\n");
        at = stop + end.size();
    }
    return out;
}

std::vector<Signature> load() {
    std::vector<Signature> out;
    if (!quorvant_testkit::corpus_available() || !quorvant_testkit::tool_exists("pdfsig") ||
        !quorvant_testkit::tool_exists("openssl")) {
        return out;
    }
    quorvant_testkit::TempDir dir;
    for (const auto& rel : signed_files()) {
        const auto path = (quorvant_testkit::corpus_dir() / rel).string();
        const auto sub = dir.file(fs::path(rel).stem().string());
        fs::create_directory(sub);
        // pdfsig writes its dumps into the working folder.
        const auto dumped = run_tool({"env", "-C", sub, "pdfsig", "-dump", path});
        if (dumped.exit_code != 0) continue;
        // The listing is complete before the loop below writes .pem and .der files into the same
        // folder; iterating live could take those for dumps.
        std::vector<fs::path> dumps;
        for (const auto& entry : fs::directory_iterator(sub)) dumps.push_back(entry.path());
        // directory_iterator gives no fixed order. The sort is by text, so ".sig10" would come
        // before ".sig2".
        std::sort(dumps.begin(), dumps.end());
        for (const auto& dump : dumps) {
            Signature sig;
            const auto ext = dump.extension().string();  // ".sig0"
            sig.name = rel + " " + ext.substr(1);
            const auto bytes = read_file(dump.string());
            sig.cms.assign(bytes.begin(), bytes.end());
            const auto certs = run_tool(
                {"openssl", "pkcs7", "-inform", "DER", "-in", dump.string(), "-print_certs"});
            int n = 0;
            for (const auto& pem : pem_blocks(certs.out)) {
                const auto pem_path = dump.string() + ".c" + std::to_string(n) + ".pem";
                // The increment sits in the second name only, so the .pem and .der of one
                // certificate share a number.
                const auto der_path = dump.string() + ".c" + std::to_string(n++) + ".der";
                quorvant_testkit::write_file(pem_path, pem);
                const auto conv = run_tool({"openssl", "x509", "-in", pem_path, "-outform", "DER",
                                            "-out", der_path});
                // Only this certificate is left out; the signature is still returned with the
                // others.
                if (conv.exit_code != 0) continue;
                const auto der = read_file(der_path);
                sig.certificates.emplace_back(der.begin(), der.end());
            }
            out.push_back(std::move(sig));
        }
    }
    return out;
}

}  // namespace

const std::vector<std::string>& signed_files() {
    static const std::vector<std::string> files = {
        "qpdf/digitally-signed.pdf", "pdfjs/bug854315.pdf", "pdfjs/issue16553.pdf",
        "pdfjs/xfa_filled_imm1344e.pdf", "qpdf/minimal-signed-restricted.pdf"};
    return files;
}

const std::vector<Signature>& corpus_signatures() {
    static const std::vector<Signature> sigs = load();
    return sigs;
}

}  // namespace sign_test
