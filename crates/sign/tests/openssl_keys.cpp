/*
 * Runs the openssl tool for the tests and keeps what it makes in one temporary folder. The folder
 * and the file counter are shared by the helpers here: making a key takes one number for the
 * private key file, then goes through the output helper, which takes another, to get the public
 * half. Both are plain statics without a lock, so calls must not overlap.
 */
#include "openssl_keys.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "quorvant_testkit/tool.hpp"

namespace sign_test {

namespace {

quorvant_testkit::TempDir& folder() {
    static quorvant_testkit::TempDir dir;
    return dir;
}

int counter = 0;

}  // namespace

std::string run_folder() { return folder().path(); }

std::string temp_file(const std::string& name, const Bytes& bytes) {
    const auto path = folder().file(name);
    quorvant_testkit::write_file(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

Bytes openssl_out(std::vector<std::string> args) {
    const auto out = folder().file("out" + std::to_string(counter++));
    // Options go before the file operands of dgst.
    args.insert(args.begin() + 1, {"-out", out});
    args.insert(args.begin(), "openssl");
    const auto r = quorvant_testkit::run_tool(args);
    if (r.exit_code != 0) {
        ADD_FAILURE() << "openssl failed: " << r.err;
        return {};
    }
    const auto text = quorvant_testkit::read_file(out);
    return {text.begin(), text.end()};
}

const KeyFile& openssl_key(const std::vector<std::string>& args) {
    static std::map<std::vector<std::string>, std::unique_ptr<KeyFile>> made;
    // A slot is filled once, even when openssl fails. The KeyFile sits on the heap, so references
    // handed out stay valid as more keys are added.
    auto& slot = made[args];
    if (!slot) {
        slot = std::make_unique<KeyFile>();
        slot->pem = folder().file("key" + std::to_string(counter++) + ".pem");
        std::vector<std::string> gen = {"openssl", "genpkey"};
        gen.insert(gen.end(), args.begin(), args.end());
        gen.push_back("-out");
        gen.push_back(slot->pem);
        const auto r = quorvant_testkit::run_tool(gen);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        slot->spki = openssl_out({"pkey", "-in", slot->pem, "-pubout", "-outform", "DER"});
        const auto t = quorvant_sign::der::Tlv::only(slot->spki, false);
        EXPECT_TRUE(t);
        if (t) {
            const auto k = quorvant_sign::keys::PublicKey::from_spki(*t);
            EXPECT_TRUE(k);
            if (k) slot->key = *k;
        }
    }
    return *slot;
}

}  // namespace sign_test
