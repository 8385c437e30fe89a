#pragma once
// What the signing tests share: digital IDs of the test PKI, documents from bytes, pictures,
// and the peer tools' views of a file.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_sign/pkcs12.hpp"
#include "quorvant_sign/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <optional>
#include <string>
#include <vector>

// The corpus and the peer tools the signing tests compare with.
#define QV_REQUIRE_TOOLS_AND_CORPUS()                                                              \
    do {                                                                                           \
        QV_REQUIRE_CORPUS();                                                                       \
        for (const char* tool : {"pdfsig", "qpdf", "openssl", "pdftoppm"})                         \
            if (!::quorvant_testkit::tool_exists(tool)) GTEST_SKIP() << tool << " missing";        \
    } while (false)

namespace sign_test {

using Bytes = std::vector<std::uint8_t>;

// "rsa", "p256" or "p384": the test signer with the sub CA and the root as its chain.
const quorvant_sign::pkcs12::DigitalId& digital_id(const std::string& name);

Bytes read_path(const std::string& path);
Bytes corpus_bytes(const std::string& rel);
std::optional<quorvant_cos::document::Document> open_bytes(const Bytes& bytes,
                                                           const std::string& password = "");
quorvant_cos::ObjRef first_page(const quorvant_cos::document::Document& doc);

// A visible signature on `page` at (50, 50)-(250, 110), dated 31 January 2024.
quorvant_sign::SignOptions options_at(std::uint32_t page);
quorvant_sign::Graphic drawn_graphic();
quorvant_sign::Graphic outline_graphic();
// A red-to-blue picture whose every pixel has the given alpha.
quorvant_sign::Graphic image_graphic(std::uint32_t w, std::uint32_t h, std::uint8_t alpha);

// `qpdf --json` of the file.
std::string qpdf_json(const std::string& path);
// The file with every page turned by `degrees` (by qpdf).
Bytes rotated_copy(const Bytes& file, int degrees);

// The first page rendered by pdftoppm in grey at 72 dpi.
struct Gray {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    int gray(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};
Gray render_page(const Bytes& file, const std::string& tag);

// The test authority's answer to a request.
Bytes tsa_reply(const Bytes& request);

} // namespace sign_test
