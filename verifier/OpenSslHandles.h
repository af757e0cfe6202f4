// Owning handles for the OpenSSL objects the library uses.
#pragma once

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <vector>

namespace ovidex {

template <auto FreeFn>
struct OpenSslFree {
  template <class T>
  void operator()(T* p) const {
    FreeFn(p);
  }
};

using X509Ptr = std::unique_ptr<X509, OpenSslFree<X509_free>>;
using X509CrlPtr = std::unique_ptr<X509_CRL, OpenSslFree<X509_CRL_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSslFree<BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, OpenSslFree<CMS_ContentInfo_free>>;
using X509StorePtr = std::unique_ptr<X509_STORE, OpenSslFree<X509_STORE_free>>;
using X509StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, OpenSslFree<X509_STORE_CTX_free>>;
using DigestPtr = std::unique_ptr<EVP_MD, OpenSslFree<EVP_MD_free>>;

// A certificate store in memory: the certificates a signature carries, or
// one of the user's stores.
using CertList = std::vector<X509Ptr>;

inline X509Ptr UpRef(X509* cert) {
  if (cert) X509_up_ref(cert);
  return X509Ptr(cert);
}

// The certificates of a stack that an OpenSSL "get1" call handed over; the
// references move into the list and the stack is freed.
inline CertList TakeCertificates(STACK_OF(X509) * certs) {
  CertList list;
  for (int i = 0; i < sk_X509_num(certs); ++i) list.emplace_back(sk_X509_value(certs, i));
  sk_X509_free(certs);
  return list;
}

inline X509CrlPtr UpRef(X509_CRL* crl) {
  if (crl) X509_CRL_up_ref(crl);
  return X509CrlPtr(crl);
}

}  // namespace ovidex
