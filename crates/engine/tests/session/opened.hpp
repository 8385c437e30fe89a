#pragma once
// A session holding one document opened from bytes, for the session tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/session.hpp"

namespace session_test {

inline quorvant_engine::doc_state::Bytes bytes_of(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

struct Opened {
    quorvant_engine::Session session;
    quorvant_engine::doc_state::DocId id{};
    explicit Opened(const std::string& bytes) {
        auto opened = session.open("in.pdf", {}, bytes_of(bytes), std::nullopt);
        EXPECT_TRUE(opened) << opened.error().message();
        if (opened) id = *opened;
    }
    quorvant_engine::document::Document& doc() { return **session.find(id); }
    // The document as a full save writes it.
    std::string saved() {
        auto s = session.save_full_bytes(id);
        EXPECT_TRUE(s) << s.error().message();
        return s ? std::string((*s)->begin(), (*s)->end()) : std::string();
    }
};

}  // namespace session_test
