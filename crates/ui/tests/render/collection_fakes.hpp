/*
 * Stands in for the open documents and the frame's output, so a test can run the end-of-frame
 * collection in memory. The test opens documents with add, the collection reaches them through
 * find, and whatever it asks for is recorded in FakeOutput's fields to be checked afterwards.
 */
#pragma once
// Documents and frame output for the end-of-frame collection, in memory.

#include "fakes.hpp"

#include <quorvant_ui/app/render_collection.hpp>

#include <map>

namespace qv_render_test {

using quorvant_ui::app::DocId;

struct FakeDocs final : quorvant_ui::app::RenderDocuments {
    struct Entry {
        FakePort port;
        std::vector<quorvant_render::inspect::PageInfo> pages;
    };
    // A map never moves its entries, so pointers and references handed out earlier stay good when
    // more documents are added.
    std::map<std::uint64_t, Entry> open;
    int combine_frames = 0;
    Entry& add(std::uint64_t id, std::size_t pages) {
        auto& e = open[id];
        e.pages.resize(pages);
        return e;
    }
    std::optional<Doc> find(DocId id) override {
        auto it = open.find(id.value);
        if (it == open.end()) return std::nullopt;
        return Doc{&it->second.port, it->second.pages};
    }
    void combine_thumbs_frame() override { ++combine_frames; }
};

struct FakeOutput final : quorvant_ui::app::FrameOutput {
    bool copied_or_opened = false;
    std::vector<std::string> clipboard;
    int repaints = 0;
    std::vector<std::chrono::nanoseconds> delays;
    bool poll_pending = false;  // the render queue's one poll, as the context would hold it
    bool copies_or_opens() const override { return copied_or_opened; }
    void copy_text(std::string text) override { clipboard.push_back(std::move(text)); }
    void repaint() override { ++repaints; }
    void repaint_after(std::chrono::nanoseconds d) override { delays.push_back(d); }
    // The delay goes into the same list as those of repaint_after.
    void poll_after(std::chrono::nanoseconds d) override {
        delays.push_back(d);
        poll_pending = true;
    }
    // Clears only the pending flag; the recorded delay stays, so polls_after still counts it.
    void cancel_poll() override { poll_pending = false; }
    int polls_after(std::chrono::nanoseconds d) const {
        return static_cast<int>(std::count(delays.begin(), delays.end(), d));
    }
};

inline quorvant_ui::canvas::DocView view_of(std::uint64_t id, std::uint64_t pages) {
    quorvant_ui::canvas::DocView v;
    v.doc = DocId{id};
    // The view and its render cache must carry the same id.
    v.render.doc = id;
    v.page_count = pages;
    v.render.page_count = static_cast<std::uint32_t>(pages);
    return v;
}

} // namespace qv_render_test
