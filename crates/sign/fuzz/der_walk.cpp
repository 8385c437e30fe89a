// Reads arbitrary bytes as one element in DER and in BER mode and walks every element inside
// without recursion, calling each typed accessor. Checks what callers rely on: every view lies
// inside the input, content inside raw, and children tile their parent's content.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "quorvant_sign/der.hpp"

namespace {

using quorvant_sign::der::Tlv;
using quorvant_sign::der::View;

bool inside(View part, View whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

void walk(View input, bool ber) {
    const auto top = Tlv::read(input, ber, 0);
    if (!top) return;
    std::vector<Tlv> stack = {top->first};
    while (!stack.empty()) {
        const Tlv t = stack.back();
        stack.pop_back();
        if (!inside(t.raw, input) || !inside(t.content, t.raw) || t.ber != ber) std::abort();
        (void)t.oid();
        (void)t.u64();
        (void)t.bits();
        (void)t.text();
        (void)t.time();
        if (const auto joined = t.join("fuzz")) {
            if (!joined->owned() && !inside(joined->bytes(), t.raw)) std::abort();
            if (joined->bytes().size() > t.content.size()) std::abort();
        }
        const auto kids = t.children();
        if (!kids) continue;
        std::size_t covered = 0;
        for (const auto& k : *kids) {
            if (k.raw.data() != t.content.data() + covered) std::abort();
            covered += k.raw.size();
        }
        if (covered != t.content.size()) std::abort();
        if ((t.tag & 0x20) != 0) stack.insert(stack.end(), kids->begin(), kids->end());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const View input(data, size);
    walk(input, false);
    walk(input, true);
    // Whatever reads in DER reads the same in BER.
    const auto der = Tlv::read(input, false, 0);
    if (der) {
        const auto ber = Tlv::read(input, true, 0);
        if (!ber || ber->first.raw.size() != der->first.raw.size()) std::abort();
    }
    return 0;
}
