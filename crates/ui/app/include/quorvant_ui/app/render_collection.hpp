#pragma once
// The end of each frame for the documents: a finished text copy goes to the clipboard, tabs not
// on screen let go of their pictures, and each shown tab hands its pool the queue built from
// this frame's plan and takes finished renders into its caches. The only place where a
// document's pool gets new work and where its results are read (a view still waiting for its
// first picture also reads them before its pages are drawn).

#include <quorvant_render/inspect.hpp>
#include <quorvant_ui/canvas/doc_view.hpp>
#include <quorvant_ui/canvas/render_port.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvant_engine::session {
class Session;
}
namespace quorvant_toolkit {
class Context;
}

namespace quorvant_ui::app {

using canvas::DocId;

inline constexpr std::chrono::nanoseconds kCopyPollDelay{50000000};
inline constexpr std::chrono::nanoseconds kQueuePollDelay{30000000};

// The open documents as the collection needs them.
class RenderDocuments {
  public:
    virtual ~RenderDocuments() = default;
    struct Doc {
        canvas::cache::RenderPort* pool = nullptr; // lives until the next call
        std::span<const quorvant_render::inspect::PageInfo> pages;
    };
    // The document when it is still open.
    virtual std::optional<Doc> find(DocId id) = 0;
    // The Combine tab's own thumbnails, planned and collected with its own pools.
    virtual void combine_thumbs_frame() {}
};

// The engine session's documents, each with a port over its pool (made once per pool).
class SessionDocuments final : public RenderDocuments {
  public:
    explicit SessionDocuments(quorvant_engine::session::Session& session);
    ~SessionDocuments() override;
    std::optional<Doc> find(DocId id) override;
    void combine_thumbs_frame() override;

    // What the Combine tab's thumbnails do at the end of the frame; set by the application
    // for the length of one frame's end.
    std::function<void()> combine_frame;

  private:
    quorvant_engine::session::Session* session_;
    struct Port;
    std::map<std::uint64_t, std::unique_ptr<Port>> ports_;
};

// What the frame sent out, as the text copy and the repaints need it.
class FrameOutput {
  public:
    virtual ~FrameOutput() = default;
    // A copy-text, copy-image or open-link output was already sent in this frame.
    virtual bool copies_or_opens() const = 0;
    virtual void copy_text(std::string text) = 0;
    virtual void repaint() = 0;
    virtual void repaint_after(std::chrono::nanoseconds delay) = 0;
    // The render queue's poll: one pending at most, moved by each request and withdrawn once
    // no shown tab waits for a render, so a view that became sharp is not woken again.
    virtual void poll_after(std::chrono::nanoseconds delay) = 0;
    virtual void cancel_poll() = 0;
};

class ContextOutput final : public FrameOutput {
  public:
    explicit ContextOutput(quorvant_toolkit::Context& ctx) : ctx_(&ctx) {}
    bool copies_or_opens() const override;
    void copy_text(std::string text) override;
    void repaint() override;
    void repaint_after(std::chrono::nanoseconds delay) override;
    void poll_after(std::chrono::nanoseconds delay) override;
    void cancel_poll() override;

  private:
    quorvant_toolkit::Context* ctx_;
};

// A running text copy of a whole document as the frame's end sees it: its worker hands the
// text over once and waits until it is taken (or the copy is dropped).
class TextCopyJob {
  public:
    virtual ~TextCopyJob() = default;
    enum class Poll { Pending, Text, Closed };
    virtual DocId doc() const = 0;
    // Takes the text without waiting; Closed when the worker ended without sending one.
    virtual Poll try_take(std::string& text) = 0;
    // Tells the worker to stop and lets go of the receiving end (a waiting worker is freed).
    virtual void cancel() = 0;
};

// A pair of ends of a one-time text handover with no buffer: `send` waits until the text was
// taken or the receiving end let go of it.
class TextHandover final : public TextCopyJob {
  public:
    struct Shared;
    class Sender {
      public:
        explicit Sender(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
        Sender(Sender&&) noexcept = default;
        Sender& operator=(Sender&&) noexcept;
        ~Sender(); // closes: a receiver polling later sees Closed
        // Hands `text` over; false when the receiving end was dropped first.
        bool send(std::string text);
        bool cancelled() const;

      private:
        std::shared_ptr<Shared> s_;
    };
    // The receiving end for document `doc`, and its sender for the worker thread.
    static std::pair<std::unique_ptr<TextHandover>, Sender> make(DocId doc);
    ~TextHandover() override;
    DocId doc() const override { return doc_; }
    Poll try_take(std::string& text) override;
    void cancel() override;

  private:
    TextHandover(DocId doc, std::shared_ptr<Shared> s) : doc_(doc), s_(std::move(s)) {}
    DocId doc_;
    std::shared_ptr<Shared> s_;
};

// A side-by-side or single comparison of two documents.
struct CompareShown {
    DocId base;  // the document that was active when the comparison ran
    DocId other;
    bool side_by_side = false;
};

struct RenderFrame {
    std::span<canvas::DocView> docs; // one per tab, in tab order
    std::optional<std::size_t> active;
    std::optional<CompareShown> compare;
    std::unique_ptr<TextCopyJob>* document_copy = nullptr; // the app's running copy, if any
    // Told, with the text to show, when the running copy's worker ended without handing text
    // over (it failed or could not start).
    std::function<void(std::string_view)> copy_failed;
    float pixels_per_point = 1.0f;
    // The monotonic clock that bounds each tab's intake; steady_clock when empty.
    std::function<std::chrono::nanoseconds()> now;
};

// The tabs on screen this frame: the active one, and the compared one beside it.
std::vector<std::size_t> shown_tabs(const RenderFrame& f);

// The collection, called once per frame after everything was drawn. Main thread only.
// `textures` is the window's one sink for the views' caches and previews: at the end it frees
// every texture it made that no view holds any more (closed tabs, replaced views, edits).
void finish_render_frame(RenderFrame& f, RenderDocuments& docs,
                         canvas::cache::TextureSink& textures, FrameOutput& out);

// Before the pages are drawn: each shown view that has asked its pool for renders and holds no
// picture yet takes in those already made, so that the opening page is drawn in the frame that
// finds it rather than in the one after. Views with a picture wait for the frame's end.
// With `wait`, such a view whose most wanted render is in flight first waits for it, once in its
// life and for `wait` at most in all (the frame's views share it): the first frame presented
// then shows the page instead of the window without it.
void take_in_first_pictures(RenderFrame& f, RenderDocuments& docs,
                            canvas::cache::TextureSink& textures,
                            std::chrono::nanoseconds wait = {});

// How long the first drawn frame waits for the opening page's picture: about a frame.
inline constexpr std::chrono::nanoseconds kFirstPictureWait{16000000};

// A tab not on screen: frees its pictures and previews and stops its pool's work (the view
// keeps its text).
void release_view(canvas::DocView& view, canvas::cache::RenderPort* pool,
                  canvas::cache::TextureSink& textures);

} // namespace quorvant_ui::app
