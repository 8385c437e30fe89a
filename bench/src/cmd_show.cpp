// `qv-bench show --object N [--filtered] [--password P] FILE`: object N as the writer
// serializes it, or with --filtered its decoded stream data, on standard output.

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_COS)
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer.hpp"

namespace qv_bench {
namespace {

using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;

// Checks the object number before reading the file, then collects the output in one buffer, so an
// error on the way returns before anything reaches standard output.
std::optional<std::string> show(const Args& args, const std::string& file, Fields& fields) {
    const auto num_text = args.get("--object");
    if (!num_text) return "--object N is required";
    std::uint32_t num = 0;
    const auto [ptr, ec] =
        std::from_chars(num_text->data(), num_text->data() + num_text->size(), num);
    // The whole argument must be a number: for "12x" parsing stops at the x and the text is
    // refused.
    if (ec != std::errc() || ptr != num_text->data() + num_text->size())
        return "--object needs an object number";
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    Credentials cred;
    if (auto p = args.get("--password")) cred.password = *p;
    auto doc = Document::open_as(buf, cred, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    auto obj = doc->try_get(num);
    if (!obj) return obj.error().message();
    std::vector<std::uint8_t> out;
    if (args.has("--filtered")) {
        // Only a stream has data to decode, so --filtered on any other kind of object ends with a
        // message instead of falling back to the serialized form.
        const auto* s = (*obj)->as_stream();
        if (!s) return "object is not a stream";
        auto data = s->decoded_strict();
        if (!data) return data.error().message();
        out = std::move(*data);
    } else {
        quorvant_cos::writer::serialize(**obj, out);
    }
    // Written by length and not as a C string, because decoded data may contain zero bytes. No
    // newline is added.
    std::fwrite(out.data(), 1, out.size(), stdout);
    fields.emplace_back("bytes", std::to_string(out.size()));
    return std::nullopt;
}

// data_on_stdout is set because show writes the object itself to standard output.
const Registrar kShow{{.name = "show",
                       .usage = "--object N [--filtered] [--password P] FILE",
                       .valued_options = {"--object", "--password"},
                       .run_file = show,
                       .data_on_stdout = true}};

}  // namespace
}  // namespace qv_bench
#endif
