#pragma once
// The progress stages an installation reports to its caller.

#include <cstdint>

namespace morvo_update::protocol {

struct JobPhase {
    enum class Kind : unsigned char {
        Receiving,  // download progress: bytes done, bytes total
        Waiting,    // the download waits before its next attempt: bytes held, bytes expected
        Downloaded, // the download is complete and verified
        Verifying,  // not reported by this updater
        Installing, // the installation proper begins
    };
    Kind kind = Kind::Receiving;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    bool operator==(const JobPhase&) const = default;
};

} // namespace morvo_update::protocol
