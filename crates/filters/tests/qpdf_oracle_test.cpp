// Our encoders checked by a peer decoder: one PDF holding a stream per case, decoded by qpdf in
// a single run.

#include "quorvant_filters/filters.hpp"
#include "quorvant_testkit/tool.hpp"

#include "test_util.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qpdf_oracle_test {

namespace {

using namespace quorvant_filters;

// The data is kept unencoded, because it is both what pdf_of encodes and what the decoded stream
// is compared with. A case's position in the vector fixes its object number.
struct Case {
    Filter filter;
    Params params;
    ByteVec data;
};

// Serves as the stream's /DecodeParms and as the label in failure traces. Every key is written,
// even one at its default, so the peer's own defaults play no part.
std::string params_text(const Params& p) {
    return fmt::format("<< /Predictor {} /Colors {} /BitsPerComponent {} /Columns {} "
                       "/EarlyChange {} >>",
                       p.predictor, p.colors, p.bits_per_component, p.columns, p.early_change);
}

// A minimal file with a classic cross-reference table (ISO 32000-1 §7.5.4); objects 3 onward
// are the streams.
std::string pdf_of(const std::vector<Case>& cases) {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    // The offset is recorded before the object is written, and the count after that push is the
    // object's number. Numbers therefore follow call order: the catalog must come first and the
    // page tree second, since "2 0 R" and the trailer's "1 0 R" are fixed text.
    const auto object = [&](std::string body) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n", offsets.size());
        out += body;
        out += "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [] /Count 0 >>");
    for (const Case& c : cases) {
        const auto encoded = encode(c.filter, c.params, c.data);
        // Throws because gtest's ASSERT macros need a function returning void; gtest reports the
        // exception as a test failure.
        if (!encoded) throw std::runtime_error(encoded.error().message());
        // qpdf leaves a filter alone when it has parameters the filter does not take.
        const bool takes_params = c.filter == Filter::FlateDecode || c.filter == Filter::LZWDecode;
        // Length counts the encoded bytes alone, not the newline put before endstream.
        std::string body = fmt::format(
            "<< /Length {} /Filter /{} {} >>\nstream\n", encoded->size(), c.filter.name(),
            takes_params ? "/DecodeParms " + params_text(c.params) : std::string());
        body.append(encoded->begin(), encoded->end());
        body += "\nendstream";
        object(std::move(body));
    }
    const std::size_t xref = out.size();
    // Object 0 heads the free list, so the table has one entry more than there are objects. Each
    // entry must be exactly 20 bytes, counting the space before the newline, because readers find
    // entries by position.
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
    for (std::size_t off : offsets)
        out += fmt::format("{:010} 00000 n \n", off);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                       offsets.size() + 1, xref);
    return out;
}

// Decodes qpdf's inline stream data. For "TW", 19 and 22 make 1238 in 12 bits; shifting right by 4
// gives 77, 'M', and 4 bits wait for the next character.
ByteVec base64(std::string_view in) {
    ByteVec out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        if (c >= '0' && c <= '9') v = c - '0' + 52;
        if (c == '+') v = 62;
        if (c == '/') v = 63;
        // Skips padding and anything else outside the alphabet; leftover bits after the last full
        // byte are dropped.
        if (v < 0) continue;
        // Old bits are never masked off: they fall out of the unsigned accumulator, and the cast
        // to a byte below keeps just the low eight.
        acc = acc << 6 | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    return out;
}

TEST(EncodersAgainstQpdf, QpdfDecodesWhatWeEncode) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    qv_filters_test::Rng rng(5);
    std::vector<Case> cases;
    // Noise long enough to fill the LZW table several times.
    ByteVec noise;
    for (int i = 0; i < 40000; ++i)
        noise.push_back(static_cast<std::uint8_t>(rng.next() >> 56));
    // EarlyChange decides whether the code width grows one code sooner, so a mismatch shows only
    // once the data is long enough to widen the codes.
    for (std::int64_t early : {0, 1}) {
        cases.push_back({Filter::LZWDecode, {.early_change = early}, noise});
        cases.push_back(
            {Filter::LZWDecode, {.early_change = early}, qv_filters_test::sample_data(rng, 30000)});
    }
    for (const Filter& f : {Filter::ASCIIHexDecode, Filter::ASCII85Decode, Filter::RunLengthDecode,
                            Filter::FlateDecode}) {
        for (int i = 0; i < 3; ++i) {
            cases.push_back({f, {}, qv_filters_test::sample_data(rng, 1 + rng.below(5000))});
        }
    }
    for (const Filter& f : {Filter::FlateDecode, Filter::LZWDecode}) {
        for (std::int64_t p : {2, 10, 11, 12, 13, 14, 15}) {
            for (std::int64_t bpc : {1, 4, 8, 16}) {
                for (std::int64_t colors : {1, 3}) {
                    const Params params{
                        .predictor = p, .colors = colors, .bits_per_component = bpc, .columns = 17};
                    // Whole rows: peers differ on a short last row.
                    const auto row = static_cast<std::size_t>((17 * colors * bpc + 7) / 8);
                    // Between them the combinations give rows from 3 bytes (17 bits) to 102 bytes
                    // (3 colors at 16 bits).
                    ByteVec data = qv_filters_test::sample_data(rng, row * (1 + rng.below(60)));
                    // qpdf clears the unused bits at the end of a TIFF row; we keep them as
                    // they are. They carry no sample, so compare with them clear.
                    const auto bits = static_cast<unsigned>(17 * colors * bpc % 8);
                    // At 1 bit and 1 color, one bit of the last byte is used, so the mask is 80
                    // hex; at 4 bits and 1 color it is F0. Clearing happens before the case is
                    // stored, so the encoder's input and the expected output stay the same.
                    if (p == 2 && bits != 0) {
                        for (std::size_t end = row; end <= data.size(); end += row) {
                            data[end - 1] &= static_cast<std::uint8_t>(0xFF << (8 - bits));
                        }
                    }
                    cases.push_back({f, params, std::move(data)});
                }
            }
        }
    }

    quorvant_testkit::TempDir dir;
    const std::string file = dir.file("encoded.pdf");
    quorvant_testkit::write_file(file, pdf_of(cases));
    // The specialized level is needed for RunLengthDecode, which qpdf leaves encoded at its
    // generalized level.
    const auto r = quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=qpdf",
                                               "--json-stream-data=inline",
                                               "--decode-level=specialized", file});
    // qpdf exits with 3 when it only warns, so a file it had to repair fails here too.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    // The "qpdf" value is an array with header data first and the object map second.
    const auto& objects = json["qpdf"][1];
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(
            fmt::format("object {}: {} {}", i + 3, c.filter.name(), params_text(c.params)));
        const auto& stream = objects[fmt::format("obj:{} 0 R", i + 3)]["stream"];
        // A filter still present means the data is still encoded, which separates a stream qpdf
        // gave up on from one it decoded to different bytes.
        EXPECT_FALSE(stream["dict"].contains("/Filter")) << "qpdf did not decode it";
        EXPECT_EQ(base64(stream["data"].get<std::string>()), c.data);
    }
}

} // namespace

}  // namespace qpdf_oracle_test
