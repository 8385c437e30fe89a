// `qv-bench images [--dpi D] [--out F] FILE...`: one PDF from the image files, a page each, the
// way the Create › From Images screen makes it (JPEGs go in as they are). Reading the files is
// timed too, since the peer it is compared with reads them as well.

#include <fmt/core.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sys/resource.h>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_ENGINE)
#include "quorvant_engine/conversion.hpp"
#include "quorvant_engine/session.hpp"

namespace qv_bench {
namespace {

int images(const Args& args) {
    if (args.files.empty()) {
        fmt::print(stderr, "usage: qv-bench images [--dpi D] [--out F] FILE...\n");
        return 2;
    }
    std::optional<double> dpi;
    if (auto d = args.get("--dpi")) {
        double v = 0;
        const auto [end, ec] = std::from_chars(d->data(), d->data() + d->size(), v);
        if (ec != std::errc() || end != d->data() + d->size() || !(v > 0)) {
            fmt::print(stderr, "--dpi wants a positive number\n");
            return 2;
        }
        dpi = v;
    }
    const double start = now_ms();
    quorvant_engine::sources::Images files;
    std::uint64_t in_bytes = 0;
    for (const auto& file : args.files) {
        auto bytes = read_file_bytes(file);
        if (!bytes) {
            fmt::print("images error=cannot read {}\n", file);
            return 1;
        }
        in_bytes += bytes->size();
        files.emplace_back(file, std::move(bytes));
    }
    quorvant_engine::Session session;
    auto made = quorvant_engine::sources::create_from_images_with_resolution(session, files, dpi);
    if (!made) {
        fmt::print("images error={}\n", made.error().message());
        return 1;
    }
    const double ms = now_ms() - start;
    if (auto out = args.get("--out")) {
        std::ofstream f(*out, std::ios::binary);
        f.write(reinterpret_cast<const char*>((*made)->data()),
                static_cast<std::streamsize>((*made)->size()));
        if (!f) {
            fmt::print("images error=cannot write {}\n", *out);
            return 1;
        }
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    fmt::print("images files={} in_bytes={} ms={:.1f} out_bytes={} rss_kb={}\n", files.size(),
               in_bytes, ms, (*made)->size(), usage.ru_maxrss);
    return 0;
}

const Registrar kImages{{.name = "images",
                         .usage = "[--dpi D] [--out F] FILE...",
                         .valued_options = {"--dpi", "--out"},
                         .run_whole = images}};

}  // namespace
}  // namespace qv_bench
#endif
