#pragma once
// Real signatures for the codec and key tests: the CMS of every signature in five signed
// corpus files, as pdfsig dumps it, and the certificates openssl finds inside each.

#include <cstdint>
#include <string>
#include <vector>

namespace sign_test {

struct Signature {
    std::string name;               // "qpdf/digitally-signed.pdf sig0"
    std::vector<std::uint8_t> cms;  // the dumped /Contents, zero padding included
    std::vector<std::vector<std::uint8_t>> certificates;  // DER, as openssl writes them
};

// The five signed corpus files.
const std::vector<std::string>& signed_files();
// Every signature of those files; empty when the corpus or the tools are missing.
const std::vector<Signature>& corpus_signatures();

}  // namespace sign_test
