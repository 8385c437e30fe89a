#pragma once
// The steps a workflow screen takes around the current document before it starts a job: the
// typing put down, the document's permission asked, a folder asked for, and a frame asked for
// when the job's first word is ready.

#include <functional>
#include <string>

namespace quorvant_engine::doc_state {
struct DocId;
}
namespace quorvant_ui::platform::pickers {
struct Ask;
}

namespace quorvant_ui::services {

struct Workbench;

class ScreenSteps {
public:
    virtual ~ScreenSteps() = default;
    // Puts down what is being typed into a form field; false when that failed (the toast says
    // why) and the screen should not go on.
    virtual bool commit_form_typing() = 0;
    // Whether the document's permissions let its content be copied; on refusal the toast says
    // why.
    virtual bool may_copy(quorvant_engine::doc_state::DocId doc) = 0;
    // Asks the next frame to draw, from the main thread.
    virtual void request_repaint() = 0;
    // A continuation that wants one path, with the services again, on a later frame.
    using OnePath =
        std::function<void(Workbench& bench, ScreenSteps& steps, const std::string& path)>;
    // Asks for a path not tied to any document; a cancelled dialog calls nothing.
    virtual void ask_one(platform::pickers::Ask ask, OnePath then) = 0;
};

}  // namespace quorvant_ui::services
