/*
 * Supplies the signing tests with inputs and with outside opinions on the results. Identities are
 * built from the shared key store pki() and kept for the whole run, while options and graphics are
 * made anew for each call. The helpers that turn, render or timestamp work on files: they write
 * the bytes to a temporary file, run the tool, and read its output from the run folder. There a
 * failing tool is recorded as a test failure, but the helper carries on and the test isn't
 * stopped.
 */
#include "sign_support.hpp"

#include "openssl_keys.hpp"
#include "pki.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

namespace sign_test {

using quorvant_cos::document::Document;
using quorvant_testkit::run_tool;

const quorvant_sign::pkcs12::DigitalId& digital_id(const std::string& name) {
    // Kept for the whole run, so each name is built once. Callers hold on to the returned
    // reference, which stays valid when more names are added because a std::map doesn't move its
    // elements.
    static std::map<std::string, quorvant_sign::pkcs12::DigitalId> made;
    auto it = made.find(name);
    if (it == made.end()) {
        const auto& p = pki();
        // The chain goes upward from the signer: "sub" first, then "root". The signer's own
        // certificate is not part of it.
        quorvant_sign::pkcs12::DigitalId id{
            p.key(name), p.cert(name), {p.cert("sub"), p.cert("root")}, name};
        it = made.emplace(name, std::move(id)).first;
    }
    return it->second;
}

Bytes read_path(const std::string& path) {
    const std::string file_text = quorvant_testkit::read_file(path);
    return {file_text.begin(), file_text.end()};
}

Bytes corpus_bytes(const std::string& rel) {
    return read_path((quorvant_testkit::corpus_dir() / rel).string());
}

std::optional<Document> open_bytes(const Bytes& bytes, const std::string& password) {
    // The bytes are copied into a shared buffer, so the caller's vector may go away while the
    // document is still in use.
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    quorvant_cos::document::Credentials cred;
    // An empty password means that none is given, and the credentials stay unset.
    if (!password.empty()) cred.password = password;
    auto doc = Document::open_as(buf, cred, Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

quorvant_cos::ObjRef first_page(const Document& doc) {
    const auto catalog = doc.dict(quorvant_cos::Object(*doc.root()));
    auto node = doc.dict(*catalog->get("Pages"));
    // Follows the first kid of each node downward until a /Page is met. The bound of 32 levels
    // ends the walk on a tree that loops, and an empty reference is returned then.
    for (int depth = 0; depth < 32; ++depth) {
        const auto kids = doc.resolve(*node->get("Kids"));
        const auto first = (*kids->as_array())[0];
        auto d = doc.dict(first);
        if (d->name("Type") == "Page") return *first.as_ref();
        node = d;
    }
    return {};
}

quorvant_sign::SignOptions options_at(std::uint32_t page) {
    quorvant_sign::SignOptions o;
    o.page = page;
    // 200 by 60 points. The date is fixed as well, so expected texts and positions can be written
    // out in the tests.
    o.rect = std::array<double, 4>{50, 50, 250, 110};
    o.date = "D:20240131120501+01'00'";
    return o;
}

quorvant_sign::Graphic drawn_graphic() {
    quorvant_sign::Graphic::Drawn d;
    std::vector<quorvant_sign::Graphic::Point> wave;
    // 41 points from x = 0 to 200, with the height swinging between -20 and 20. The strokes added
    // after it are the edge cases: a single point, and a level line with no height.
    for (int i = 0; i <= 40; ++i)
        wave.push_back({i * 5.0, 20 * std::sin(i / 4.0)});
    d.strokes = {wave, {{100, 10}}, {{0, -25}, {200, -25}}};
    return {d};
}

quorvant_sign::Graphic outline_graphic() {
    quorvant_sign::Graphic::Outlines o;
    // A rectangle, a triangle and a pair of points that encloses no area.
    o.outlines = {
        {{0, 0}, {60, 0}, {60, 40}, {0, 40}}, {{80, 0}, {140, 0}, {110, 50}}, {{1, 1}, {2, 2}}};
    return {o};
}

quorvant_sign::Graphic image_graphic(std::uint32_t w, std::uint32_t h, std::uint8_t alpha) {
    auto px = std::make_shared<std::vector<std::uint8_t>>();
    px->reserve(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // Red rises from left to right and blue falls, so a mirrored picture would show: with
            // w = 3 red is 0, 127, 255 and blue 255, 128, 0. The max keeps the division from being
            // by zero when the image is one pixel wide.
            px->push_back(static_cast<std::uint8_t>(255 * x / std::max(w - 1, 1u)));
            px->push_back(40);
            px->push_back(static_cast<std::uint8_t>(255 - 255 * x / std::max(w - 1, 1u)));
            px->push_back(alpha);
        }
    }
    return {quorvant_sign::Graphic::Image{w, h, std::move(px)}};
}

std::string qpdf_json(const std::string& path) {
    // The objects alone: what the tests look for are entries of the objects.
    return run_tool({"qpdf", "--json", "--json-key=qpdf", path}).out;
}

Bytes rotated_copy(const Bytes& file, int degrees) {
    static int n = 0;
    const auto in = temp_file("to-turn" + std::to_string(n) + ".pdf", file);
    // The counter goes up only here, after the input name has used it, so both files of a call
    // share a number and the next call gets new ones.
    const auto out = run_folder() + "/turned" + std::to_string(n++) + ".pdf";
    // The plus sign makes qpdf add the angle to the rotation a page already has instead of
    // replacing it.
    const auto r = run_tool({"qpdf", in, "--rotate=+" + std::to_string(degrees), out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_path(out);
}

Gray render_page(const Bytes& file, const std::string& tag) {
    const auto in = temp_file(tag + ".pdf", file);
    const auto out = run_folder() + "/" + tag;
    // At 72 dots per inch one pixel is one PDF point, so rectangles can be compared with pixels
    // directly. With -singlefile the output name gets no page number, only the .pgm that is read
    // below.
    const auto r =
        run_tool({"pdftoppm", "-gray", "-r", "72", "-f", "1", "-l", "1", "-singlefile", in, out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto pgm = read_path(out + ".pgm");
    Gray g;
    // P5 <w> <h> <max>\n<bytes>
    std::size_t pos = 0;
    int fields[3] = {0, 0, 0};
    // Stays at -1 until the 5 of "P5" has been seen. Otherwise that digit would be taken for the
    // width.
    int got = -1;
    while (pos < pgm.size() && got < 3) {
        const char c = static_cast<char>(pgm[pos]);
        if (c == '#') {
            while (pos < pgm.size() && pgm[pos] != '\n')
                ++pos;
        } else if (c >= '0' && c <= '9' && got >= 0) {
            int v = 0;
            while (pos < pgm.size() && pgm[pos] >= '0' && pgm[pos] <= '9')
                v = v * 10 + (pgm[pos++] - '0');
            fields[got++] = v;
            continue;
        } else if (c == '5' && got < 0) {
            got = 0;
        }
        ++pos;
    }
    g.width = fields[0];
    g.height = fields[1];
    g.pixels.assign(pgm.begin() + static_cast<std::ptrdiff_t>(pos), pgm.end());
    // A short picture is reported and emptied, size included, so that a loop over width and height
    // does nothing instead of reading past the pixels.
    if (g.pixels.size() < static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height)) {
        ADD_FAILURE() << "short render of " << tag;
        g.width = g.height = 0;
        g.pixels.clear();
    }
    return g;
}

Bytes tsa_reply(const Bytes& request) {
    static int serial = 0;
    const auto& p = pki();
    const auto n = std::to_string(serial++);
    const auto q = temp_file("sign-ts" + n + ".tsq", request);
    const auto out = run_folder() + "/sign-ts" + n + ".tsr";
    // The configuration is given by a bare file name, so env -C first changes to the key store's
    // folder. The query and reply paths are opened from there too and must not be relative to the
    // test's own folder.
    const auto r = run_tool({"env", "-C", p.dir, "openssl", "ts", "-reply", "-config", "tsa.cnf",
                             "-queryfile", q, "-out", out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_path(out);
}

} // namespace sign_test
