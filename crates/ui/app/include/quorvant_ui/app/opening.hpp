#pragma once
// The records of opening documents and the tabs they become: the outcome of an open, the
// request handed to the open worker, the catalog's opening settings, the remembered view of a
// closed file, the prompts of links, and the calls into subsystems built later (each with a
// default that answers as the finished one would with nothing to do).

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_ui/app/seams.hpp"
#include "quorvant_ui/platform/file_watch.hpp"
#include "quorvant_ui/platform/open_worker.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_organize {
struct InitialView;
}  // namespace quorvant_organize

namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document

namespace quorvant_js {
struct JsOutput;
}  // namespace quorvant_js

namespace quorvant_ui::app {

class QuorvantApp;

enum class OpenOutcome : std::uint8_t {
    Opened,   // adopted on this thread, or a password prompt now asks for it
    Focused,  // already open: its tab became active
    Pending,  // a job for the file waits on the open worker
    Failed,   // a message was shown
};

// One open handed to the open worker.
struct OpenRequest {
    std::string name;
    std::optional<std::string> path;
    platform::open_worker::Input input;
    std::optional<std::string> password;
    std::optional<platform::file_watch::Stamp> stamp;
    std::optional<RemoteDestination> destination;
    std::optional<RecoveryMeta> recovery;
    std::optional<std::string_view> follow_up;  // a registry command id
    bool focus = true;
    std::uint64_t request = 0;  // PendingOpen::request
};

// The catalog's opening settings (ISO 32000-1 §7.7.2, §12.3.2). Names are the PDF names.
struct InitialView {
    enum class OpenKind : std::uint8_t { None, Xyz, Fit, FitB, FitH, FitBH, FitV, FitBV, FitR };
    OpenKind open_kind = OpenKind::None;
    std::optional<double> open_zoom;          // XYZ's zoom when given
    std::optional<std::uint64_t> open_page;   // the open action's page
    std::optional<std::string> page_mode;     // "UseOutlines", "UseThumbs", …
    bool full_screen = false;                 // the page mode is FullScreen
    std::optional<std::string> non_full_screen_page_mode;
    std::optional<std::string> page_layout;   // "SinglePage", "OneColumn", …
};

// The document's own open settings as opening applies them: the magnification as an open
// kind and zoom, the panels and layout by their PDF names.
InitialView opening_view_of(const quorvant_organize::InitialView& read);

namespace persist::last_view {

// How the user last viewed a file, remembered when its tab closed.
struct LastView {
    std::string path;     // absolute
    std::string zoom;     // "fit-page", "fit-width" or a percentage
    std::string display;  // a display token
    std::uint64_t page = 0;
    bool cover = false;
    friend bool operator==(const LastView&, const LastView&) = default;
};

}  // namespace persist::last_view

// Who asked for an address.
enum class UrlRequester : std::uint8_t { Link, Button, Script };

// The consent prompt for a web or mail address.
struct AddressPrompt {
    std::string address;
    UrlRequester requester = UrlRequester::Link;
};

// The consent prompt for a link into another PDF file.
struct LinkedPdfPrompt {
    std::string path;
    RemoteDestination destination;
    quorvant_engine::doc_state::DocId from;
};

// The calls of opening, closing and attaching into subsystems built later.
struct FileSeams {
    // The catalog's open settings; an unreadable catalog gives the empty value.
    std::function<InitialView(const quorvant_engine::document::Document&)> initial_view;
    // The view to remember for a tab; none for a document without a file.
    std::function<std::optional<persist::last_view::LastView>(const QuorvantApp&, std::size_t)>
        view_to_remember;
    // Crash recovery: finish a recovered open; read a snapshot.
    std::function<void(QuorvantApp&, const RecoveryMeta&)> finish_recovery;
    platform::open_worker::SnapshotReader read_snapshot;
    // Turns an image or text source (at `path`, when it has one) into a new tab: none when it
    // does not take the bytes.
    std::function<std::optional<quorvant_core::Result<void, std::string>>(
        QuorvantApp&, const std::string& name, const quorvant_engine::doc_state::Bytes&, bool focus,
        const std::optional<std::string>& path)>
        open_converted;
    // The MIME type of an attachment by its file name.
    std::function<std::optional<std::string>(std::string_view name)> mime_for_name;
    // A reader of a document's embedded file, which decodes it with the document's bytes and
    // password. It copies what it needs when made, so it may run on a worker after the document
    // closed.
    std::function<platform::open_worker::ByteReader(const quorvant_engine::document::Document&,
                                                    std::size_t index)>
        attachment_reader;
    // A plain file name made from an attachment's name.
    std::function<std::string(std::string_view name)> attachment_file_name;
    // The open worker's prepare step (tests hold the worker with their own).
    platform::open_worker::Prepare prepare;

    static FileSeams defaults();
};

}  // namespace quorvant_ui::app
