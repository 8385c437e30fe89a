// Reading an XFA form: the packets and the template model of the corpus's largest XFA form
// beside `xmllint --noout` of the same text, so that the two compare as a ratio in one run.
//
//   bench_xfa_model [--benchmark_filter=...]
//
// BM_ReadAndParse reads the packets of pdfjs/xfa_filled_imm1344e.pdf (2.4 MB of XFA text) from
// the opened document and parses the template into the model, the saved form state and page
// roles included. BM_Xmllint times `xmllint --noout` over the same text as our reader takes it
// (its bare "&" escaped, as the second reading does), process start included.
//
// BM_ParseDatasets reads the form's 481 KB datasets packet into the data tree; BM_XmllintDatasets
// times `xmllint --noout` over the same packet (escaped). BM_DataPathsAndValues finds the data
// path of every field and exclusion group of the template and reads its value; its "per_field"
// counter is the time for one field.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/lib.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/parse.hpp"

#include "run_quiet.hpp"

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using quorvant_cos::document::Document;
using qv_bench::run_quiet;

const char* kFile = QV_CORPUS_DIR "/pdfjs/xfa_filled_imm1344e.pdf";

std::shared_ptr<const std::vector<std::uint8_t>> file_bytes() {
    std::ifstream in(kFile, std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
}

void BM_ReadAndParse(benchmark::State& state) {
    auto doc = Document::open_as(file_bytes(), {}, Document::kMaxDecodeLimit);
    if (!doc) {
        state.SkipWithError("the corpus file does not open");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto packets = quorvant_xfa::packets::read_packets(*doc);
        if (!packets || !*packets) {
            state.SkipWithError("no packets");
            return;
        }
        auto parsed = quorvant_xfa::parse::parse((*packets)->text);
        if (!parsed) {
            state.SkipWithError(parsed.error().message().c_str());
            return;
        }
        bytes = (*packets)->text.size();
        benchmark::DoNotOptimize(parsed->first.root.children.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReadAndParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Xmllint(benchmark::State& state) {
    auto doc = Document::open_as(file_bytes(), {}, Document::kMaxDecodeLimit);
    auto packets = doc ? quorvant_xfa::packets::read_packets(*doc)
                       : std::unexpected(quorvant_xfa::XfaError::not_xfa());
    if (!packets || !*packets) {
        state.SkipWithError("no packets");
        return;
    }
    const std::string text =
        quorvant_xfa::escape_bare_ampersands((*packets)->text).value_or((*packets)->text);
    const auto path = std::filesystem::temp_directory_path() / "qv_bench_xfa_model.xml";
    std::ofstream(path, std::ios::binary) << text;
    for (auto _ : state) {
        if (!run_quiet({"xmllint", "--noout", path.string()})) {
            state.SkipWithError("xmllint failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_Xmllint)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string datasets_packet() {
    auto doc = Document::open_as(file_bytes(), {}, Document::kMaxDecodeLimit);
    if (!doc) return {};
    auto packets = quorvant_xfa::packets::read_packets(*doc);
    if (!packets || !*packets) return {};
    const auto& text = (*packets)->text;
    const auto at = text.find("<xfa:datasets");
    const auto end = text.find("</xfa:datasets>");
    if (at == std::string::npos || end == std::string::npos) return {};
    return text.substr(at, end + 15 - at);
}

void BM_ParseDatasets(benchmark::State& state) {
    const std::string packet = datasets_packet();
    if (packet.empty()) {
        state.SkipWithError("no datasets packet");
        return;
    }
    for (auto _ : state) {
        auto tree = quorvant_xfa::data::path::parse_datasets(packet);
        if (!tree) {
            state.SkipWithError("the datasets do not read");
            return;
        }
        benchmark::DoNotOptimize(tree->children.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packet.size()));
}
BENCHMARK(BM_ParseDatasets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XmllintDatasets(benchmark::State& state) {
    const std::string raw = datasets_packet();
    if (raw.empty()) {
        state.SkipWithError("no datasets packet");
        return;
    }
    const std::string packet = quorvant_xfa::escape_bare_ampersands(raw).value_or(raw);
    const auto path = std::filesystem::temp_directory_path() / "qv_bench_xfa_datasets.xml";
    std::ofstream(path, std::ios::binary) << packet;
    for (auto _ : state) {
        if (!run_quiet({"xmllint", "--noout", path.string()})) {
            state.SkipWithError("xmllint failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packet.size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_XmllintDatasets)->Unit(benchmark::kMillisecond)->UseRealTime();

// The SOM names of every field and exclusion group, as the laid-out form names them.
void som_names(const std::vector<quorvant_xfa::model::Node>& nodes, const std::string& prefix,
               std::vector<std::string>& out, int depth) {
    if (depth > 64) return;
    const auto indices = quorvant_xfa::model::SomIndices::of(nodes);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& node = nodes[i];
        const std::vector<quorvant_xfa::model::Node>* kids = nullptr;
        if (const auto* s = node.subform()) kids = &s->children;
        if (const auto* a = node.area()) kids = &a->children;
        const auto& name = node.common().name;
        if (!name) {
            if (kids) som_names(*kids, prefix + "#subform[0].", out, depth + 1);
            continue;
        }
        const std::string som = prefix + *name + "[" + std::to_string(indices[i]) + "]";
        if (kids) som_names(*kids, som + ".", out, depth + 1);
        else if (node.field() || node.excl_group()) out.push_back(som);
    }
}

void BM_DataPathsAndValues(benchmark::State& state) {
    auto doc = Document::open_as(file_bytes(), {}, Document::kMaxDecodeLimit);
    auto packets = doc ? quorvant_xfa::packets::read_packets(*doc)
                       : std::unexpected(quorvant_xfa::XfaError::not_xfa());
    if (!packets || !*packets) {
        state.SkipWithError("no packets");
        return;
    }
    auto parsed = quorvant_xfa::parse::parse((*packets)->text);
    auto tree = quorvant_xfa::data::path::parse_datasets((*packets)->text);
    if (!parsed || !tree) {
        state.SkipWithError("the template or the datasets do not read");
        return;
    }
    const auto& form = parsed->first;
    std::vector<std::string> soms;
    som_names(form.root.children, form.root.common.name.value_or("") + "[0].", soms, 0);
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& som : soms)
            found += tree->value_at(quorvant_xfa::data::path::data_path(form, som)).has_value();
        benchmark::DoNotOptimize(found);
    }
    state.counters["fields"] = static_cast<double>(soms.size());
    state.counters["per_field"] = benchmark::Counter(
        static_cast<double>(state.iterations() * soms.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DataPathsAndValues)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
