#pragma once
// The kinds of the long operations on one document that run on a worker (services/doc_jobs.hpp
// starts them; the application runs them).

#include <cstdint>

namespace quorvant_ui::services {

// Scripts applies a fill whose field scripts run on a worker's copy; its notice stops the
// scripts instead of cancelling. RedactSearch, HiddenScan and FindUrls only read the document; they can be cancelled from
// their progress notice. PageEdit, ApplyRedactions, RemoveHidden, Sanitize and AttachFile apply
// one edit to a worker's copy of the document; AttachFile (embedding a large file) can be
// cancelled too, as nothing of its copy is taken in then. SpaceAudit reads a copy and leaves
// the document free (see start_reading_work); it runs while the properties dialog is open,
// under which the notice takes no clicks, so it has no notice: its tab shows its progress and
// stops it (cancel_document_job). TextLeft counts, for the Apply redactions dialog, what
// still holds the text searched for; it too reads a copy and has no notice. PdfaVerify
// verifies a copy for the PDF/A dialog, which shows that it runs (no notice); PdfaConvert
// applies the PDF/A conversion to a worker's copy. ExportOffice converts a copy to an office
// or HTML file; it leaves the document free and can be cancelled. Accessibility checks a copy
// or lists its tagged figures, leaving the document free. RewriteText applies a finished
// paragraph editor's edit.
enum class DocJobKind : std::uint8_t { Save, Revert, Reload, Split, Extract, RedactSearch, HiddenScan,
                                      ExportData, Sign, FindUrls, PageEdit, ApplyRedactions,
                                      RemoveHidden, Sanitize, AttachFile, SpaceAudit, Scripts,
                                      TextLeft, PdfaVerify, PdfaConvert, ExportOffice,
                                      BookmarksFromStructure,
                                      PageMarks,
                                      Accessibility,
                                      AutoTagText, TagFormFields,
                                      TagList, RewriteText };

}  // namespace quorvant_ui::services
