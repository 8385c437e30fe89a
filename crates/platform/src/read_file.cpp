#include "quorvant_platform/read_file.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvant_platform {
namespace {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::unexpected<ReadFileError> fail(ReadFileError::Kind kind, int code = 0) {
    return std::unexpected(ReadFileError{kind, code});
}

} // namespace

quorvant_core::Result<std::vector<std::uint8_t>, ReadFileError>
read_regular_file(const std::string& path, std::uint64_t limit) {
    using Kind = ReadFileError::Kind;
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return fail(Kind::System, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(Kind::System, errno);
    if (!S_ISREG(st.st_mode)) return fail(Kind::NotRegularFile);
    // A regular file reads as usual from here; some file systems would answer "try again".
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return fail(Kind::System, errno);
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > limit) return fail(Kind::TooLarge);

    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (true) {
        if (got == data.size()) {
            // Larger than its size said (a growing file, or one the kernel sizes as 0): read on
            // in steps, one byte past the limit at most.
            if (got > limit) break;
            const auto room = std::min<std::uint64_t>(limit + 1 - got, 1 << 20);
            data.resize(got + static_cast<std::size_t>(room));
        }
        const ssize_t n = ::read(fd.get(), data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Kind::System, errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > limit) return fail(Kind::TooLarge);
    data.resize(got);
    return data;
}

} // namespace quorvant_platform
