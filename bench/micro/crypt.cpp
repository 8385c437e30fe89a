// Cipher and key-derivation throughput of the standard security handler.
#include <benchmark/benchmark.h>

#include <vector>

#include "quorvant_crypt/aes_cbc.hpp"
#include "quorvant_crypt/handler.hpp"
#include "quorvant_crypt/rc4.hpp"

namespace {

// 1,048,576 bytes, which is exactly 65,536 AES blocks of 16, so the same buffer can stand in as
// ciphertext for the decrypt benchmark.
const std::vector<std::uint8_t> kData(1 << 20, 0x5a);
// The benchmarks take their keys as prefixes of these 32 bytes, so a key length argument must not
// be above 32.
const std::vector<std::uint8_t> kKey(32, 0x11);
const std::uint8_t kIv[16] = {};

void BM_Rc4(benchmark::State& state) {
    // The first 16 bytes make a 128-bit key.
    for (auto _ : state) benchmark::DoNotOptimize(quorvant_crypt::rc4::rc4(std::span(kKey).first(16), kData));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kData.size()));
}
BENCHMARK(BM_Rc4);

// The benchmark argument is the key length in bytes: 16 runs AES-128 and 32 runs AES-256.
void BM_AesCbcDecrypt(benchmark::State& state) {
    const auto key = std::span(kKey).first(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(quorvant_crypt::aes_cbc::aes_cbc_decrypt(key, kIv, kData, true));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kData.size()));
}
BENCHMARK(BM_AesCbcDecrypt)->Arg(16)->Arg(32);

void BM_AesCbcEncrypt(benchmark::State& state) {
    const auto key = std::span(kKey).first(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(quorvant_crypt::aes_cbc::aes_cbc_encrypt(key, kIv, kData, true));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kData.size()));
}
BENCHMARK(BM_AesCbcEncrypt)->Arg(16)->Arg(32);

// One password check of a revision 6 file.
void BM_HashR6(benchmark::State& state) {
    const std::vector<std::uint8_t> pw{'p', 'a', 's', 's', 'w', 'o', 'r', 'd'};
    // In revision 6 the salts are 8 bytes long, and the 48 further bytes match the user entry that
    // only the owner password's hash takes in.
    const std::vector<std::uint8_t> salt(8, 3), udata(48, 4);
    for (auto _ : state) benchmark::DoNotOptimize(quorvant_crypt::hash_r6(6, pw, salt, udata));
}
BENCHMARK(BM_HashR6);

}  // namespace

BENCHMARK_MAIN();
