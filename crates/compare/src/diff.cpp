// The word diff: common ends trimmed, small middles by Myers' greedy O(ND) search, large ones
// split at unique words that keep their order.

#include "quorvant_compare/compare.hpp"

#include <algorithm>
#include <unordered_map>

#include "quorvant_crypt/hash64.hpp"

namespace quorvant_compare {

namespace {

using Digests = std::span<const std::uint64_t>;

// Middles up to this many words in total are diffed exactly; the trace then stays within a few
// tens of megabytes even when every word differs.
constexpr std::size_t kExactLimit = 3000;
// Anchor splits go this many levels deep at most.
constexpr unsigned kMaxDepth = 9;

void repeat(std::vector<Op>& out, Op op, std::size_t count) { out.insert(out.end(), count, op); }

// Myers on two non-empty middles of at most kExactLimit words in total. Each pass keeps a copy
// of V for its diagonals −(D+1)…D+1, which is all the backtrack reads.
void myers(Digests a, Digests b, std::vector<Op>& out) {
    const auto f = static_cast<std::int64_t>(a.size());
    const auto g = static_cast<std::int64_t>(b.size());
    const std::int64_t h = f + g;
    std::vector<std::uint32_t> v(static_cast<std::size_t>(2 * h + 3), 0);
    auto at = [&](std::int64_t k) -> std::uint32_t& { return v[static_cast<std::size_t>(k + h + 1)]; };
    // One buffer a pass, so that the trace never moves as it grows: the peak is the trace
    // itself, not a copy of it beside a larger one.
    std::vector<std::vector<std::uint32_t>> trace;
    std::int64_t d_end = 0;
    for (std::int64_t d = 0;; ++d) {
        const auto first = v.begin() + static_cast<std::ptrdiff_t>(-(d + 1) + h + 1);
        trace.emplace_back(first, first + static_cast<std::ptrdiff_t>(2 * d + 3));
        bool done = false;
        for (std::int64_t k = -d; k <= d; k += 2) {
            std::int64_t x;
            if (k == -d || (k != d && at(k - 1) < at(k + 1)))
                x = at(k + 1);
            else
                x = static_cast<std::int64_t>(at(k - 1)) + 1;
            std::int64_t y = x - k;
            while (x < f && y < g && y >= 0 && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            at(k) = static_cast<std::uint32_t>(x);
            if (x >= f && y >= g) {
                done = true;
                break;
            }
        }
        if (done) {
            d_end = d;
            break;
        }
    }
    std::vector<Op> ops;
    ops.reserve(static_cast<std::size_t>(h));
    std::int64_t x = f, y = g;
    for (std::int64_t d = d_end; d >= 0; --d) {
        const std::uint32_t* t = trace[static_cast<std::size_t>(d)].data();
        // Diagonal k of pass d sits at t[k + d + 1].
        auto tr = [&](std::int64_t k) { return static_cast<std::int64_t>(t[k + d + 1]); };
        const std::int64_t k = x - y;
        const std::int64_t pk = (k == -d || (k != d && tr(k - 1) < tr(k + 1))) ? k + 1 : k - 1;
        const std::int64_t px = tr(pk);
        const std::int64_t py = px - pk;
        while (x > px && y > py) {
            ops.push_back(Op::Same);
            --x;
            --y;
        }
        if (d > 0) {
            ops.push_back(x == px ? Op::Added : Op::Removed);
            x = px;
            y = py;
        }
    }
    out.insert(out.end(), ops.rbegin(), ops.rend());
}

struct Counts {
    std::uint32_t old_count = 0;
    std::uint32_t new_count = 0;
    std::size_t old_at = 0;
    std::size_t new_at = 0;
};

struct Anchor {
    std::size_t a = 0;
    std::size_t b = 0;
};

// Words seen exactly once in each middle, sorted by old position, cut down to the longest run
// whose new positions increase (patience method with predecessors).
std::vector<Anchor> anchors(Digests a, Digests b) {
    std::unordered_map<std::uint64_t, Counts> seen;
    seen.reserve(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto& c = seen[a[i]];
        ++c.old_count;
        c.old_at = i;
    }
    for (std::size_t j = 0; j < b.size(); ++j) {
        const auto it = seen.find(b[j]);
        if (it == seen.end()) continue;
        ++it->second.new_count;
        it->second.new_at = j;
    }
    std::vector<Anchor> pairs;
    for (const auto& [digest, c] : seen)
        if (c.old_count == 1 && c.new_count == 1) pairs.push_back({c.old_at, c.new_at});
    std::sort(pairs.begin(), pairs.end(),
              [](const Anchor& l, const Anchor& r) { return l.a != r.a ? l.a < r.a : l.b < r.b; });
    if (pairs.empty()) return pairs;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> tops;
    std::vector<std::size_t> before(pairs.size(), kNone);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::size_t y = pairs[i].b;
        const auto r = static_cast<std::size_t>(
            std::partition_point(tops.begin(), tops.end(),
                                 [&](std::size_t top) { return pairs[top].b < y; }) -
            tops.begin());
        if (r > 0) before[i] = tops[r - 1];
        if (r == tops.size())
            tops.push_back(i);
        else
            tops[r] = i;
    }
    std::vector<Anchor> kept;
    for (std::size_t i = tops.back(); i != kNone; i = before[i]) kept.push_back(pairs[i]);
    std::reverse(kept.begin(), kept.end());
    return kept;
}

}  // namespace

std::uint64_t hash(std::string_view text) {
    quorvant_crypt::SipHasher13 hasher(0, 0);
    hasher.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    hasher.write_u8(0xFF);
    return hasher.finish();
}

void diff(Digests old_digests, Digests new_digests, std::vector<Op>& out, unsigned depth) {
    const std::size_t n = old_digests.size(), m = new_digests.size();
    std::size_t p = 0;
    while (p < n && p < m && old_digests[p] == new_digests[p]) ++p;
    repeat(out, Op::Same, p);
    std::size_t s = 0;
    const std::size_t most = std::min(n, m) - p;
    while (s < most && old_digests[n - 1 - s] == new_digests[m - 1 - s]) ++s;
    const Digests a = old_digests.subspan(p, n - s - p);
    const Digests b = new_digests.subspan(p, m - s - p);
    const std::size_t f = a.size(), g = b.size();
    if (f + g <= kExactLimit) {
        if (f == 0 || g == 0) {
            repeat(out, Op::Removed, f);
            repeat(out, Op::Added, g);
        } else {
            myers(a, b, out);
        }
    } else {
        std::vector<Anchor> kept;
        if (depth < kMaxDepth && f > 0) kept = anchors(a, b);
        if (kept.empty()) {
            repeat(out, Op::Removed, f);
            repeat(out, Op::Added, g);
        } else {
            std::size_t w = 0, v = 0;
            for (const auto& [ai, bi] : kept) {
                diff(a.subspan(w, ai - w), b.subspan(v, bi - v), out, depth + 1);
                out.push_back(Op::Same);
                w = ai + 1;
                v = bi + 1;
            }
            diff(a.subspan(w), b.subspan(v), out, depth + 1);
        }
    }
    repeat(out, Op::Same, s);
}

}  // namespace quorvant_compare
