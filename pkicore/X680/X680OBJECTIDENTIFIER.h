// X680OBJECTIDENTIFIER: an OBJECT IDENTIFIER. The PKI core compares OIDs in
// the text form of getOID: decimal arcs separated by single blanks.
#pragma once

#include "X680/X680OBJECT.h"

class X680OBJECTIDENTIFIER : public X680OBJECT {
 public:
  static constexpr int kMaxSubidentifiers = 19;

  X680OBJECTIDENTIFIER() : X680OBJECT(X680_TAG_OID) {}
  using X680OBJECT::setValue;
  int parseX680Object(const BString& bsData) override;

  // Sets the value from an OID text of `length` bytes: runs of decimal digits
  // are the arcs, anything else separates them ("1 2 840", "1.2.840").
  // Returns 0, 1 (more than 19 arcs, an arc above 2147483647, or a first pair
  // of arcs X.660 forbids) or 2 (fewer than two arcs); the value is kept on failure.
  int setOID(const char* text, int length);

  // The OID as text ("1 2 840 113549 1 9 16 2 12") in m_bstrOutput.
  // m_nErrorCode: 0, 1 (too many or malformed subidentifiers) or 2 (empty value).
  BString& getOID();

 private:
  // Records setOID's report that `text` is not an OID and returns `code`.
  int formatError(int line, const BString& text, int code);
};
