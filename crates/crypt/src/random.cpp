#include "quorvant_crypt/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace quorvant_crypt {

void random_bytes(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    // getrandom blocks only until the kernel pool is first seeded; a signal may cut a request
    // short, so the loop asks again for the rest. The bound stops a broken kernel from spinning.
    for (int tries = 0; done < out.size(); ++tries) {
        if (tries > 1000) throw std::runtime_error("the system random source is unavailable");
        const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("the system random source is unavailable");
        }
        done += static_cast<std::size_t>(got);
    }
}

}  // namespace quorvant_crypt
