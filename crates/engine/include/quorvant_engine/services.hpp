#pragma once
// The feature libraries a session reaches, each through its own service. A session takes them
// at construction; tests install fakes. Until a library is built its default service answers:
// edits fail as unavailable ("{label} isn't available yet"), reads find nothing.

#include <memory>

namespace quorvant_annot { class Service; }
namespace quorvant_measure { class Service; }
namespace quorvant_edit { class Service; }
namespace quorvant_forms { class Service; }
namespace quorvant_sign { class Service; }
namespace quorvant_organize { class Service; }
namespace quorvant_redact { class Service; }
namespace quorvant_xfa { class Service; }
namespace quorvant_xfdf { class Service; }
namespace quorvant_print { class Service; }
namespace quorvant_create { class Service; }
namespace quorvant_export { class Service; }
namespace quorvant_optimize { class Service; }
namespace quorvant_preflight { class Service; }
namespace quorvant_a11y { class Service; }
namespace quorvant_js { class Service; }

namespace quorvant_engine {

struct Services {
    std::shared_ptr<quorvant_annot::Service> annot;
    std::shared_ptr<quorvant_measure::Service> measure;
    std::shared_ptr<quorvant_edit::Service> edit;
    std::shared_ptr<quorvant_forms::Service> forms;
    std::shared_ptr<quorvant_sign::Service> sign;
    std::shared_ptr<quorvant_organize::Service> organize;
    std::shared_ptr<quorvant_redact::Service> redact;
    std::shared_ptr<quorvant_xfa::Service> xfa;
    std::shared_ptr<quorvant_xfdf::Service> xfdf;
    std::shared_ptr<quorvant_print::Service> print;
    std::shared_ptr<quorvant_create::Service> create;
    std::shared_ptr<quorvant_export::Service> exporting;
    std::shared_ptr<quorvant_optimize::Service> optimize;
    std::shared_ptr<quorvant_preflight::Service> preflight;
    std::shared_ptr<quorvant_a11y::Service> a11y;
    std::shared_ptr<quorvant_js::Service> js;

    // Out of line: copying and dropping every service is compiled once.
    Services() noexcept;
    Services(const Services&);
    Services(Services&&) noexcept;
    Services& operator=(const Services&);
    Services& operator=(Services&&) noexcept;
    ~Services();

    // Each library's factory service.
    static Services defaults();
};

}  // namespace quorvant_engine
