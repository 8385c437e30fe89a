#pragma once
// Storing changed XFA data in the document: the datasets packet found, decoded, merged, checked,
// encoded back in its own form and stored as a stream the AcroForm's XFA entry points at.

#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_xfa/data.hpp"
#include "quorvant_xfa/data/merge.hpp"
#include "quorvant_xfa/data/values.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/types.hpp"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_xfa::data::write {

using Doc = quorvant_cos::document::Document;
using merge::DatasetsChange;

inline constexpr std::size_t kMaxDecodedPacket = 67'108'864;
inline constexpr std::uint64_t kMaxInstancesPerWrite = 200'000;

struct DatasetsWrite {
    std::vector<std::string> notes;
    std::optional<quorvant_cos::ObjRef> stream; // the packet stream written
    bool changed = false; // the AcroForm now points at new data
};

// Every entry point changes the document in place and keeps no state: the caller passes the
// reference its last write returned, so the packet stream it made is overwritten rather than
// added again. The only error is XfaError::Cos from storing the catalog; every other problem
// is a note, and a refused write leaves the document as it was.

// The fields' values; without a template the document's own is read.
Result<DatasetsWrite> write_datasets_with(Doc& doc, const model::Template* form,
                                          const std::vector<values::FieldDatum>& fields,
                                          std::optional<quorvant_cos::ObjRef> remembered);
// The data operations scripts queued, in order.
Result<DatasetsWrite> write_data_ops(Doc& doc, const std::vector<DataOp>& ops,
                                     std::optional<quorvant_cos::ObjRef> remembered);
// A datasets packet's text after changes, merged and checked but not stored, and the packet's
// object number. Made ahead of a write (on another thread, over a copy of the document), it
// stands for what merging those changes into the packet would give while the packet reads as
// it did, which its maker keeps watch of.
struct MergedAhead {
    std::uint32_t packet_num = 0;
    std::string text;
    packets::PacketEncoding encoding;
    // `text` as read for its check, so that a merge into it reads it no more (null when that
    // reading could not be kept).
    std::shared_ptr<const merge::Parsed> parsed;
};

// The datasets packet of an XFA array, held by reference, with `changes` merged into it; none
// when there is no such packet, the changes change nothing, or the merge or its check left a
// note.
std::optional<MergedAhead> merge_ahead(const Doc& doc, std::span<const DatasetsChange> changes);

// With `ahead`, made over the packet as the document holds it now, `changes` are merged into
// its text instead of the packet's, and its text is stored even when they change nothing.
Result<DatasetsWrite> rewrite(Doc& doc, std::span<const DatasetsChange> changes,
                              std::optional<quorvant_cos::ObjRef> remembered,
                              const MergedAhead* ahead = nullptr);

// The packet's decoded text and how it was encoded; none (with a note) when it is no stream,
// does not decode whole or is neither UTF-8 nor UTF-16.
std::optional<std::pair<std::string, packets::PacketEncoding>>
packet_text(const Doc& doc, const quorvant_cos::Object& packet, std::vector<std::string>& notes);
// Stores the bytes Flate-compressed: over the packet's own object when it is the remembered one
// or already changed in memory, else as a new object.
quorvant_cos::ObjRef put_stream(Doc& doc, const quorvant_cos::Object& packet,
                                std::optional<quorvant_cos::ObjRef> remembered,
                                std::span<const std::uint8_t> bytes);
// The reference of the datasets packet stream, when it is held by reference.
std::optional<quorvant_cos::ObjRef> datasets_stream_ref(const Doc& doc);

// The changes a list of data operations makes, and whether instance records were cut at
// kMaxInstancesPerWrite.
std::pair<std::vector<DatasetsChange>, bool> data_op_changes(const std::vector<DataOp>& ops);

} // namespace quorvant_xfa::data::write
