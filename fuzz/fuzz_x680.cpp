// Fuzz target for the BER decoder, the SEQUENCE/SET walk and the accessors of
// the universal types. Any input must decode or fail cleanly; what decodes
// must encode again into DER that decodes to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "X680/X680BITSTRING.h"
#include "X680/X680INTEGER.h"
#include "X680/X680OBJECTIDENTIFIER.h"
#include "X680/X680OCTETSTRING.h"
#include "X680/X680SEQUENCE.h"
#include "X680/X680SET.h"

namespace {

constexpr int kMaxDepth = 12;

void check(bool condition) {
  if (!condition) std::abort();
}

bool sameBytes(const BString& a, const BString& b) { return !a.differs(b); }

// A decoded value with a fixed universal tag survives make and parse. (A high
// tag number written in more octets than needed comes back in the short
// form, which may read differently; such inputs are left out.)
void checkReencoding(X680OBJECT& decoded, const BString& input) {
  if (decoded.m_ucPrimitiveTag == X680_TAG_ANY) return;
  const BString der(decoded.makeX680Object());
  if (decoded.m_nErrorCode != 0 || der.m_pData[0] != input.m_pData[0]) return;
  X680OBJECT again;
  check(again.parseX680Object(der) == 0);
  check(sameBytes(again.getValue(), decoded.getValue()));
}

void exerciseElement(const BString& input, int depth);

void walk(X680SEQUENCE& seq, const BString& input, int depth) {
  if (seq.parseX680Object(input) != 0) return;
  for (int i = 0; i < seq.m_nComponentCount; ++i) {
    const ComponentInfo& entry = seq.m_pComponentInfo[i];
    check(entry.offset >= 0 && entry.length > 0 &&
          entry.offset + static_cast<std::int64_t>(entry.length) <= seq.getValue().m_nLength);
    const BString component(seq.getComponent(i));
    check(seq.m_nErrorCode == 0 && component.m_nLength == entry.length);
    exerciseElement(component, depth + 1);
  }
  seq.getComponent(seq.m_nComponentCount);
  check(seq.m_nErrorCode == 1);
}

void exerciseElement(const BString& input, int depth) {
  if (depth > kMaxDepth) return;
  X680OBJECT plain;
  if (plain.parseX680Object(input) == 0) checkReencoding(plain, input);

  X680INTEGER integer;
  if (integer.parseX680Object(input) == 0) {
    integer.getInt();
    BString magnitude;
    integer.getUnsigned(magnitude, false);
  }
  X680OBJECTIDENTIFIER oid;
  if (oid.parseX680Object(input) == 0) {
    const BString& text = oid.getOID();
    check(oid.m_nErrorCode != 0 ||
          std::strlen(text.getString()) == static_cast<size_t>(text.m_nLength));
  }
  X680BITSTRING bits;
  int unused = 0;
  if (bits.parseX680Object(input) == 0) bits.getBitString(unused);
  X680OCTETSTRING octets;
  if (octets.parseX680Object(input) == 0) {
    check(octets.m_ucConstructed == 0);
    checkReencoding(octets, input);
  }
  X680SEQUENCE seq;
  walk(seq, input, depth);
  X680SET set;
  walk(set, input, depth);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  BString input;
  input.assign(reinterpret_cast<const char*>(data), static_cast<int>(size));
  exerciseElement(input, 0);
  return 0;
}
