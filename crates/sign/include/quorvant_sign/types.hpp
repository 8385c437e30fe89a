#pragma once
// Signature records shared by the session and its documents.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_sign/error.hpp"

namespace quorvant_sign {

// One signature field as listed: its full name, whether it holds a signature (its /V is a
// signature dictionary with /ByteRange), and the signed byte ranges as (offset, length) pairs.
struct SignatureInfo {
    std::string field;
    bool is_signed = false;
    std::vector<std::array<std::int64_t, 2>> byte_range;
    std::optional<std::string> signer;
    std::optional<std::string> date;
};

// The user's trusted certificates (DER), shared by the session and every document.
struct TrustStore {
    std::vector<std::vector<std::uint8_t>> certificates;
};

// Digests of signed byte ranges, kept between validations of one document.
class DigestCache {
public:
    std::optional<std::vector<std::uint8_t>> find(const std::string& key) const {
        std::lock_guard lock(mutex_);
        auto it = digests_.find(key);
        if (it == digests_.end()) return std::nullopt;
        return it->second;
    }
    void store(std::string key, std::vector<std::uint8_t> digest) {
        std::lock_guard lock(mutex_);
        digests_[std::move(key)] = std::move(digest);
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<std::uint8_t>> digests_;
};

// The private key with its certificate chain; opaque to the engine.
class Identity {
public:
    virtual ~Identity() = default;
};

struct SignOptions {
    std::string field;
    std::string reason;
    std::string location;
    std::string contact;
    std::string date;  // a PDF date text; the engine fills it when empty
};

}  // namespace quorvant_sign
