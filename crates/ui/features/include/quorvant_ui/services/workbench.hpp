#pragma once
// The services a screen is handed, bundled for a screen that needs several. The application
// builds it once and keeps it for its lifetime; a screen keeps no reference past the call it
// was handed one in, except in a continuation the application itself runs later.

namespace quorvant_ui::services {

class Commands;
class DocJobs;
class Documents;
class FileDialogs;
class Inspector;
class Jobs;
class Notices;
class Tabs;
class ToolPane;

struct Workbench {
    Documents& documents;
    Notices& notices;
    Commands& commands;
    Jobs& jobs;
    FileDialogs& file_dialogs;
    // The panels' services.
    Tabs& tabs;
    ToolPane& tool_pane;
    Inspector& inspector;
    // Jobs on one document's worker (services/doc_jobs.hpp).
    DocJobs& doc_jobs;
};

}  // namespace quorvant_ui::services
