// Chooses the verification path of a signature and checks CMS signatures;
// holds the certificate routines that every path uses.
#pragma once

#include <openssl/x509.h>

#include "verifier/CrlStore.h"
#include "verifier/OpenSslHandles.h"
#include "verifier/OvidexCommon.h"
#include "verifier/VerifyResult.h"

namespace ovidex {

// Runs the path the request needs and leaves the outcome in the result.
void VerifySignatureRequest(CrlStore& crlStore, VerifyResult& result, const VerifyRequest& request);

// Checks a detached CMS SignedData over the signed bytes.
void VerifyCmsSignature(CrlStore& crlStore, VerifyResult& result, const VerifyRequest& request);

// A fresh entry filled from the certificate; defaults for a null one.
void FillChainEntry(CertChainEntry& entry, const X509* cert);

// Appends the authority's certificate and up to two issuers to the TSA chain.
void BuildTsaChain(X509* tsaCert, const CertList* store, VerifyResult& result);

// The issuer of a certificate from the store, else the user's "CA" and
// "ROOT" stores; nullptr when none is found.
X509Ptr FindIssuerCertificate(X509* cert, const CertList* store);

// "YYYY-MM-DD hh:mm:ss" from characters 3 to 16 of a PDF date "D:...";
// empty when the text is shorter or does not begin with "D:".
std::u16string PdfDateText(const char16_t* pdfDate);

}  // namespace ovidex
