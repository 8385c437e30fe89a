#pragma once
// Owning handles for libcrypto's elliptic-curve groups and points, shared by the key reading,
// signing and verifying code, and the check that turns a failed libcrypto call into bad_alloc.

#include <openssl/ec.h>

#include <memory>
#include <new>

namespace quorvant_sign::keys::ec_handles {

struct GroupFree {
    void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};
struct PointFree {
    void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
using Group = std::unique_ptr<EC_GROUP, GroupFree>;
using EcPoint = std::unique_ptr<EC_POINT, PointFree>;

// libcrypto's arithmetic fails only when it can't allocate.
inline void check(int ok) {
    if (ok != 1) throw std::bad_alloc();
}

} // namespace quorvant_sign::keys::ec_handles
