/*
 * Has a shell script make the test certificates and keys on first use, then serves them by name as
 * raw bytes, parsed certificates or private keys.
 */
#include "pki.hpp"

#include "quorvant_testkit/tool.hpp"

#include "openssl_keys.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace sign_test {

Bytes Pki::bytes(const std::string& name) const {
    const auto text = quorvant_testkit::read_file(path(name));
    return {text.begin(), text.end()};
}

quorvant_sign::x509::Certificate Pki::cert(const std::string& name) const {
    auto c = quorvant_sign::x509::Certificate::parse(bytes(name + ".der"));
    // Thrown, as the return type has no room for an error; gtest reports it as a failure.
    if (!c) throw std::runtime_error("test certificate " + name + ": " + c.error().message());
    return std::move(*c);
}

quorvant_sign::keys::PrivateKey Pki::key(const std::string& name) const {
    auto k = quorvant_sign::keys::PrivateKey::from_pkcs8(bytes(name + ".p8"));
    if (!k) throw std::runtime_error("test key " + name + ": " + k.error().message());
    return std::move(*k);
}

const Pki& pki() {
    // A function-local static, so the script runs once per process.
    static const Pki made = [] {
        Pki p;
        const auto dir = run_folder() + "/pki";
        const auto r = quorvant_testkit::run_tool({"sh", QV_PKI_SCRIPT, dir});
        if (r.exit_code != 0) {
            ADD_FAILURE() << "make_pki.sh failed: " << r.err;
            // Returned without dir set, and not retried by later calls.
            return p;
        }
        p.dir = dir;
        return p;
    }();
    return made;
}

} // namespace sign_test
