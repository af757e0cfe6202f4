// ASN1RDNSequence: a distinguished name (X.501 Name), a SEQUENCE OF
// RelativeDistinguishedName kept encoded in m_SEQ, most significant first.
#pragma once

#include "X680/ASN1ErrorBase.h"
#include "X680/X680SEQUENCE.h"

class ASN1RDNSequence : public ASN1ErrorBase {
 public:
  ASN1RDNSequence() = default;
  // Decodes `der` at once; the result is the error code.
  explicit ASN1RDNSequence(const BString& der);

  // 0 or 1 (member "m_SEQ").
  int parseX680Object(const BString& der);
  // The encoding of RDN `index`; error code 1 when out of range.
  BString& get(int index);
  // 0 when `other` names the same entity attribute by attribute (in any
  // order, each RDN matched once); otherwise a code 1 to 16.
  int compare(ASN1RDNSequence& other);

  X680SEQUENCE m_SEQ;
};
