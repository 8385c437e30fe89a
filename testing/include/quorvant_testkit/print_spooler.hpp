#pragma once
// A private print spooler for tests: a scheduler of the printing system started for one test,
// with its own configuration folder, a free loopback port and PDF printers that write into the
// test's folder. The machine's own scheduler and configuration are never used. While it runs,
// the process's CUPS_SERVER, CUPS_SERVERROOT and HOME point at it and LPDEST and PRINTER are
// removed, so that the printing system's tools and the code under test reach only it.
//
// Queues: "Office" (description "Front office", the PDF printer's driver with options) and "Lab"
// (the driver without options), "Lab" the default destination.
//
// It needs root (the PDF printer's backend runs only as root), the scheduler and the backend.
// Use through QV_START_PRINT_SPOOLER: without them the test is skipped with the reason, except
// under CI=true, where it fails.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/tool.hpp"

namespace quorvant_testkit {

class PrintSpooler {
public:
    struct Started;
    // Starts the scheduler and adds the two queues.
    static Started start();

    ~PrintSpooler();  // stops the scheduler and removes everything it made
    PrintSpooler(const PrintSpooler&) = delete;
    PrintSpooler& operator=(const PrintSpooler&) = delete;

    const std::string& root() const { return root_.path(); }
    std::string server_root() const { return root() + "/etc"; }  // the scheduler's folder
    std::string out_dir() const { return root() + "/out"; }      // where printed PDFs land
    std::string home() const { return root() + "/home"; }
    std::string server() const;  // "127.0.0.1:PORT"
    int port() const { return port_; }
    const std::string& instance() const { return instance_; }
    pid_t scheduler_pid() const { return pid_; }
    // The PDF printer's settings file of this instance, the one file outside root().
    const std::string& instance_file() const { return instance_file_; }

    // Adds (or replaces) queue `name` printing to PDF with the PPD file `ppd`; the error text of
    // lpadmin, or nothing.
    std::optional<std::string> add_queue(const std::string& name, const std::string& ppd,
                                         const std::string& description = {});

    // The files in out_dir(), sorted.
    std::vector<std::string> outputs() const;

    // Waits until no job is pending and out_dir() holds a file not in `before` that pdfinfo
    // opens; its path, or nothing when none came within `limit`.
    std::optional<std::string> wait_for_output(const std::vector<std::string>& before,
                                               std::chrono::seconds limit) const;

    // Why this machine cannot run the spooler; empty when it can.
    static std::string missing();

private:
    PrintSpooler() = default;
    std::optional<std::string> run(const std::vector<std::string>& argv) const;
    void stop();

    TempDir root_;
    int port_ = 0;
    std::string instance_;
    std::string instance_file_;
    pid_t pid_ = -1;
    ScopedEnv env_;
};

struct PrintSpooler::Started {
    std::unique_ptr<PrintSpooler> spooler;
    std::string missing;  // this machine lacks something the spooler needs
    std::string error;    // it has everything, but the spooler did not start
};

bool in_ci();

}  // namespace quorvant_testkit

// Starts a private spooler as `var` (a PrintSpooler&) at the top of a test.
#define QV_START_PRINT_SPOOLER(var)                                                       \
    auto var##_started = ::quorvant_testkit::PrintSpooler::start();                        \
    if (!var##_started.missing.empty()) {                                                 \
        if (::quorvant_testkit::in_ci()) FAIL() << var##_started.missing;                 \
        GTEST_SKIP() << var##_started.missing;                                            \
    }                                                                                     \
    ASSERT_TRUE(var##_started.spooler) << var##_started.error;                            \
    ::quorvant_testkit::PrintSpooler& var = *var##_started.spooler;                         \
    (void)var
