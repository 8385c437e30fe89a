// The standard AF scripts of form fields, read and evaluated without a script host.
//
//   bench_forms_af [--benchmark_filter=...]
//
// BM_CalculationSites tokenizes a generated calculation script (getField calls, notation
// comments and many "/" characters) of 256 KiB and of four times that, and finds its field
// sites: the two figures show the pass is linear. BM_Recognise160F reads every AA script of
// pdfjs/160F-2019.pdf (collected once, before the loop) through the recognisers.
// BM_DatesRoundTrip reads and writes back 100,000 dates in four patterns.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/af/calc.hpp"
#include "quorvant_forms/af/format.hpp"
#include "quorvant_forms/af/script.hpp"
#include "quorvant_forms/field_walk.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quorvant_forms::af;
using quorvant_cos::document::Document;

// The environment variable QV_CORPUS_DIR wins over the folder compiled in under the same name, so
// the corpus can be moved without a rebuild.
std::filesystem::path corpus(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    return std::filesystem::path(dir ? dir : QV_CORPUS_DIR) / rel;
}

// A file that cannot be opened gives an empty string, not an error, so the caller must notice that
// itself.
std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Repeats a block of a notation comment, a getField call and a line of divisions. The length is
// tested before each block, so the script ends with a whole block and runs over the requested size
// by less than one.
std::string calculation_script(std::size_t bytes) {
    std::string s;
    for (int i = 0; s.size() < bytes; ++i) {
        // The running number gives each block a field name of its own, used in both the comment
        // and the call.
        s += "/** BVCALC N\\.A" + std::to_string(i) + " / 2 - B EVCALC **/\n";
        s += "event.value = AFMakeNumber(this.getField(\"N.A" + std::to_string(i) +
             "\").value) / 2 / 3 / (x) / [y] / 4;\n";
        s += "var r = a / b / c / d / e / f / g / h / i / j / k / l / m;\n";
    }
    return s;
}

void BM_CalculationSites(benchmark::State& state) {
    // The argument is in KiB: 256 gives at least 262,144 bytes. For a linear pass the bytes per
    // second stay about equal at both sizes.
    const std::string script = calculation_script(static_cast<std::size_t>(state.range(0)) * 1024);
    std::size_t sites = 0;
    for (auto _ : state) {
        auto found = calc::calculation_sites(script);
        sites = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["sites"] = static_cast<double>(sites);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(script.size()));
}
BENCHMARK(BM_CalculationSites)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// A script may be held as a string or a stream, directly or by reference. Anything else, and a
// missing entry, gives an empty text, which later counts as no script.
std::string script_text(const Document& doc, const quorvant_cos::Object* js) {
    if (!js) return {};
    const auto value = doc.resolve(*js);
    if (const auto* s = value->as_string()) return s->to_text();
    if (const auto* st = value->as_stream()) {
        // Decoding is limited to 1 MiB (1 << 20 bytes); a stream that fails to decode within it is
        // treated as having no script.
        auto bytes = st->decoded_within(1 << 20);
        if (!bytes) return {};
        // Wrapping the bytes as a PDF string sends them through the same to_text conversion as
        // scripts stored as strings.
        const quorvant_cos::PdfString text{std::string(bytes->begin(), bytes->end()), false};
        return text.to_text();
    }
    return {};
}

void BM_Recognise160F(benchmark::State& state) {
    const std::string bytes = read(corpus("pdfjs/160F-2019.pdf"));
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) {
        state.SkipWithError("does not open");
        return;
    }
    // F, K, V, C of every field, in field order; an empty text where there is none.
    std::vector<std::array<std::string, 4>> fields;
    quorvant_forms::store::walk_fields(*doc, [&](const quorvant_forms::store::FieldNode& f) {
        const auto* aa_entry = f.dict.get("AA");
        // Leaves only this field out; the walk goes on. A field with an AA dictionary but no
        // scripts is still stored, with four empty texts.
        if (!aa_entry) return;
        const auto aa = doc->dict(*aa_entry);
        if (!aa) return;
        std::array<std::string, 4> scripts;
        // The order fixes the slots 0 to 3, which the loop below passes to read_actions in the
        // same order, so the two must change together.
        const char* keys[] = {"F", "K", "V", "C"};
        for (std::size_t i = 0; i < 4; ++i) {
            const auto* action = aa->get(keys[i]);
            if (!action) continue;
            const auto d = doc->dict(*action);
            if (d) scripts[i] = script_text(*doc, d->get("JS"));
        }
        fields.push_back(std::move(scripts));
    });
    std::size_t count = 0;
    for (const auto& f : fields)
        for (const auto& s : f)
            count += !s.empty();
    // Turns an empty text into "no script". The view points into the stored string, so fields must
    // stay unchanged while the views are in use.
    const auto opt = [](const std::string& s) -> std::optional<std::string_view> {
        if (s.empty()) return std::nullopt;
        return s;
    };
    for (auto _ : state) {
        for (const auto& f : fields) {
            auto a = script::read_actions(opt(f[0]), opt(f[1]), opt(f[2]), opt(f[3]));
            benchmark::DoNotOptimize(a);
        }
    }
    state.counters["scripts"] = static_cast<double>(count);
}
BENCHMARK(BM_Recognise160F)->Unit(benchmark::kMicrosecond);

void BM_DatesRoundTrip(benchmark::State& state) {
    const std::array<std::string_view, 4> patterns = {"m/d/yyyy", "dd-mmm-yy", "yyyymmdd",
                                                      "mmmm d, yyyy h:MM tt"};
    std::vector<std::pair<std::string, std::string_view>> dates;
    // The dates are formatted before timing starts. Index 3 gives 4 April 1953, 3:03, in the
    // fourth pattern, the only one that shows the time.
    for (int i = 0; i < 100'000; ++i) {
        const std::string_view p = patterns[static_cast<std::size_t>(i) % patterns.size()];
        const format::DateTime d{1950 + i % 100,
                                 static_cast<std::uint32_t>(1 + i % 12),
                                 static_cast<std::uint32_t>(1 + i % 28),
                                 static_cast<std::uint32_t>(i % 24),
                                 static_cast<std::uint32_t>(i % 60),
                                 0};
        dates.emplace_back(format::format_date(d, p), p);
    }
    std::size_t read_back = 0;
    for (auto _ : state) {
        read_back = 0;
        for (const auto& [text, pattern] : dates) {
            const auto d = format::parse_date(text, pattern);
            // A text that does not parse is skipped and not counted, so a dates counter below
            // 100,000 reveals failures. The count starts again in each pass.
            if (!d) continue;
            ++read_back;
            auto out = format::format_date(*d, pattern);
            benchmark::DoNotOptimize(out);
        }
    }
    state.counters["dates"] = static_cast<double>(read_back);
}
BENCHMARK(BM_DatesRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
