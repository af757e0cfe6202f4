/*
 * Builds a Diffie-Hellman public key from two inputs. setParam decodes domain parameters and
 * copies their p, g and q as unsigned values, setKey decodes y, and makeX680Object writes p, g, q,
 * y in that order. The decoded parameters stay owned by m_domainParameters until the next setParam
 * replaces them.
 */
#include "ASN1Module/ASN1DHPublicKey.h"

#include <new>

#include "ASN1Module/ASN1Structure.h"

namespace {

const char kClassName[] = "ASN1DHPublicKey";

// Sets `target` from a domain-parameter getter's unsigned octets; a getter
// error records `step` with the parameters' text.
int copyUnsigned(ASN1DHPublicKey& key, X680INTEGER& target,
                 BString& (ASN1DomainParameters::*getter)(), int line, int step,
                 const char* memberName) {
  ASN1DomainParameters& params = *key.m_domainParameters;
  const BString& value = (params.*getter)();
  // The getter signals failure only through the parameters' error code, so that code is checked
  // before the value is used.
  if (params.m_nErrorCode > 0) {
    key.setError(__FILE__, line, kClassName, "setParam", memberName, step,
                 params.m_bstrErrorText.getString());
    return step;
  }
  target.setUnsigned(value.m_pData, value.m_nLength);
  return 0;
}

}  // namespace

int ASN1DHPublicKey::setParam(const BString& der) {
  // Resetting frees any parameters from an earlier call. With nothrow, a failed allocation gives a
  // null pointer, which is handled as step 1.
  m_domainParameters.reset(new (std::nothrow) ASN1DomainParameters);
  if (!m_domainParameters) {
    setError(__FILE__, __LINE__, kClassName, "setParam", "m_domainParameters", 1,
             "Memory Allocation Error");
    return 1;
  }
  if (const int step = decodeMember(*this, *m_domainParameters, der, __FILE__, __LINE__, kClassName,
                                    "setParam", "m_domainParameters")) {
    return step;
  }
  if (const int step =
          copyUnsigned(*this, m_p, &ASN1DomainParameters::getOddPrime, __LINE__, 2, "m_p")) {
    return step;
  }
  // If g fails, only m_p holds this call's value; if q fails, m_p and m_g do. The remaining
  // members keep their earlier values.
  if (const int step =
          copyUnsigned(*this, m_g, &ASN1DomainParameters::getGenerator, __LINE__, 3, "m_g")) {
    return step;
  }
  return copyUnsigned(*this, m_q, &ASN1DomainParameters::getFactor, __LINE__, 4, "m_q");
}

int ASN1DHPublicKey::setKey(const BString& der) {
  return decodeMember(*this, m_y, der, __FILE__, __LINE__, kClassName, "setKey", "m_y");
}

BString& ASN1DHPublicKey::makeX680Object() {
  ASN1SequenceWriter out(*this, __FILE__, kClassName);
  if (!out.add(m_p, __LINE__, 1, "m_p")) return m_bstrOutput;
  if (!out.add(m_g, __LINE__, 2, "m_g")) return m_bstrOutput;
  if (!out.add(m_q, __LINE__, 3, "m_q")) return m_bstrOutput;
  if (!out.add(m_y, __LINE__, 4, "m_y")) return m_bstrOutput;
  return out.finish(__LINE__, 5);
}
