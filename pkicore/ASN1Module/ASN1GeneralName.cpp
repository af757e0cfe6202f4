/*
 * Reads a GeneralName. When the object's own tagging is set, it unwraps the explicit tag first; it
 * then keeps the chosen alternative's encoding in m_bstrName and sets m_ucBitMask to its tag
 * number plus one. getDNformDirectoryName decodes m_bstrName as an RDN sequence and turns it into
 * text.
 */
#include "ASN1Module/ASN1GeneralName.h"

#include "ASN1Module/ASN1RDNSequence.h"
#include "ASN1Module/ASN1UtilDNSet.h"
#include "X680/X680SEQUENCE.h"

namespace {
const char kClassName[] = "ASN1GeneralName";
}

int ASN1GeneralName::parseX680Object(const BString& der) {
  m_ucBitMask = 0;
  m_bstrName.setString(nullptr);
  if (m_ucTaggedType != X680_TAGGING_NONE) {
    // Read the wrapper as a SEQUENCE and take the element inside it.
    m_bstrOutput.assign(der);
    // Rewriting the identifier octet to 0x30 lets the SEQUENCE parser read the wrapper whatever
    // its tag. m_bstrOutput serves as scratch and loses its earlier value.
    if (m_bstrOutput.m_nLength > 0) m_bstrOutput.m_pData[0] = 0x30;
    X680SEQUENCE asnSeq;
    if (asnSeq.parseX680Object(m_bstrOutput) != 0) {
      setError(__FILE__, __LINE__, kClassName, "parseX680Object", "asnSeq", 1,
               asnSeq.m_bstrErrorText.getString());
      return 1;
    }
    m_bstrName.assign(asnSeq.getComponent(0));
  } else {
    m_bstrName.assign(der);
  }
  X680OBJECT asnObj;
  if (asnObj.parseX680Object(m_bstrName) != 0) {
    setError(__FILE__, __LINE__, kClassName, "parseX680Object", "asnObj", 2,
             asnObj.m_bstrErrorText.getString());
    return 2;
  }
  // Only tagged elements numbered 0 to 8, the nine GeneralName alternatives, are accepted. For
  // example, a directoryName [4] gives 5, which is kDirectoryName.
  if (asnObj.m_ucTaggedType == X680_TAGGING_NONE || asnObj.m_nOptionTagNo < 0 ||
      asnObj.m_nOptionTagNo > 8) {
    setError(__FILE__, __LINE__, kClassName, "parseX680Object", "m_ucBitMask", 3,
             "Any component is not chosen.");
    return 3;
  }
  m_ucBitMask = static_cast<std::uint8_t>(asnObj.m_nOptionTagNo + 1);
  return 0;
}

BString& ASN1GeneralName::getDNformDirectoryName() {
  m_bstrOutput.setString(nullptr);
  m_nErrorCode = 0;
  ASN1RDNSequence rdnSequence(m_bstrName);
  if (rdnSequence.m_nErrorCode > 0) {
    setError(__FILE__, __LINE__, kClassName, "getDNformDirectoryName", "rdnSequence", 1,
             rdnSequence.m_bstrErrorText.getString());
    m_nErrorCode = 1;
    return m_bstrOutput;
  }
  if (ASN1UtilDNSet::RDN2Str(rdnSequence, m_bstrOutput) != 0) m_nErrorCode = 1;
  return m_bstrOutput;
}
