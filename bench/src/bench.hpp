#pragma once
// The subcommand registry of qv-bench.
//
// A per-file subcommand runs once per file in a child process and fills `fields` with
// key=value pairs (printed in the order added). It returns an error message on failure.
// Subcommands that print data write it to standard output; the harness then prints status
// and summary lines to standard error.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv_bench {

struct Args {
    // Options as given ("--dpi" -> "150"); flags map to "".
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> files;
    std::optional<std::string> get(std::string_view name) const;
    bool has(std::string_view name) const { return get(name).has_value(); }
};

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Subcommand {
    std::string_view name;
    std::string_view usage;  // "[--dpi D] FILE..."
    // Options that take a value; anything else starting with "--" is a flag.
    std::vector<std::string_view> valued_options;
    // Per file, in a child. Returns an error message, or nullopt when fine.
    std::optional<std::string> (*run_file)(const Args& args, const std::string& file,
                                           Fields& fields) = nullptr;
    // Whole command, in this process (for commands that take no files).
    int (*run_whole)(const Args& args) = nullptr;
    bool data_on_stdout = false;  // status lines go to standard error
    bool report_rss = false;      // append rss_kb=N (the child's peak resident memory)
    bool hidden = false;
    // When set, the subcommand is run by this program beside qv-bench (same arguments, same
    // output): for subcommands whose libraries would slow every other child's start.
    std::string_view program;
};

void register_subcommand(Subcommand cmd);

struct Registrar {
    explicit Registrar(Subcommand cmd) { register_subcommand(std::move(cmd)); }
};

// Milliseconds since an arbitrary start, for ms= fields.
double now_ms();

// Maps the memory pages of [data, data + size) at once, before they are first written.
void prefault(void* data, std::size_t size);

// The whole file as one shared buffer, or nullptr when it cannot be read.
std::shared_ptr<const std::vector<std::uint8_t>> read_file_bytes(const std::string& path);

}  // namespace qv_bench
