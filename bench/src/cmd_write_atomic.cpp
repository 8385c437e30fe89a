// `qv-bench write-atomic IN OUT`: writes the bytes of IN to OUT the way every saved file is
// written (temporary sibling, flush, rename, folder flush) and prints
// "IN<TAB>ok<TAB>write_ms=W sync_ms=S rename_ms=R bytes=N": the time spent in writes, in the
// flushes of the file and its folder, and in the rename.

#include <cstdio>
#include <string>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_PLATFORM)
#include "quorvant_platform/atomic_write.hpp"
#include "quorvant_platform/atomic_write_calls.hpp"

namespace qv_bench {
namespace {

class TimedCalls final : public quorvant_platform::staging::FileCalls {
  public:
    double write_ms = 0, sync_ms = 0, rename_ms = 0;

    ssize_t write(int fd, const void* buf, std::size_t size) override {
        const double t = now_ms();
        const ssize_t r = FileCalls::write(fd, buf, size);
        write_ms += now_ms() - t;
        return r;
    }
    int fsync(int fd) override {
        const double t = now_ms();
        const int r = FileCalls::fsync(fd);
        sync_ms += now_ms() - t;
        return r;
    }
    int rename(const char* from, const char* to) override {
        const double t = now_ms();
        const int r = FileCalls::rename(from, to);
        rename_ms += now_ms() - t;
        return r;
    }
};

int write_atomic(const Args& args) {
    if (args.files.size() != 2) {
        std::fprintf(stderr, "usage: qv-bench write-atomic IN OUT\n");
        return 2;
    }
    const std::string& in_path = args.files[0];
    const auto buf = read_file_bytes(in_path);
    if (!buf) {
        std::printf("%s\terror\tcannot read the file\n", in_path.c_str());
        return 1;
    }
    TimedCalls calls;
    const auto r = quorvant_platform::staging::write_atomically_with(calls, args.files[1], *buf);
    if (!r) {
        std::printf("%s\terror\t%s\n", in_path.c_str(), r.error().message().c_str());
        return 1;
    }
    std::printf("%s\tok\twrite_ms=%.1f sync_ms=%.1f rename_ms=%.1f bytes=%zu\n", in_path.c_str(),
                calls.write_ms, calls.sync_ms, calls.rename_ms, buf->size());
    return 0;
}

const Registrar kWriteAtomic{
    {.name = "write-atomic", .usage = "IN OUT", .run_whole = write_atomic}};

}  // namespace
}  // namespace qv_bench
#endif
