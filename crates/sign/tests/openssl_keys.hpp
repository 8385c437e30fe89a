#pragma once
// Keys and signatures made by the openssl tool, for the verification tests.

#include <cstdint>
#include <string>
#include <vector>

#include "quorvant_sign/keys.hpp"

namespace sign_test {

using Bytes = std::vector<std::uint8_t>;

// A private key file made by `openssl genpkey` in the test's folder, kept for the whole run.
struct KeyFile {
    std::string pem;     // path of the private key
    Bytes spki;          // the public key's SubjectPublicKeyInfo, as openssl writes it
    quorvant_sign::keys::PublicKey key;
};

// `args` follow "openssl genpkey"; the same arguments give the same file within one run.
const KeyFile& openssl_key(const std::vector<std::string>& args);
// A file holding `bytes` in the run's folder.
std::string temp_file(const std::string& name, const Bytes& bytes);
// The output file of `openssl <args> -out <file>`; empty when openssl fails.
Bytes openssl_out(std::vector<std::string> args);
std::string run_folder();

}  // namespace sign_test
