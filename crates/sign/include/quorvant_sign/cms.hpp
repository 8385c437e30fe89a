#pragma once
// CMS and PKCS #7 certificate sets.

#include "quorvant_sign/x509.hpp"

#include <vector>

namespace quorvant_sign::cms {

// The certificates of a certificates-only SignedData ContentInfo, read with BER leniency; fails
// when the bytes are not one, hold no certificate or are followed by further data.
x509::Result<std::vector<x509::Certificate>> certificate_bundle(x509::View bytes);
// The X.509 certificates of a SignedData's [0] certificate set, in order; elements that are no
// certificate or do not parse are skipped.
std::vector<x509::Certificate> carried_certificates(const der::Tlv& set);

} // namespace quorvant_sign::cms
