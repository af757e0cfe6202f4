// Fixtures and hand-built encodings for the structure-class tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../X680/X680TestUtil.h"
#include "X680/X680SEQUENCE.h"

namespace structuretest {

using x680test::fixture;
using x680test::fixtureBs;

// The components of a SEQUENCE (or SET, or tagged wrapper) as hex texts.
inline std::vector<std::string> componentsOf(const BString& der) {
  X680SEQUENCE seq;
  BString copy(der);
  if (copy.m_nLength > 0) copy.m_pData[0] = 0x30;
  EXPECT_EQ(seq.parseX680Object(copy), 0);
  std::vector<std::string> parts;
  for (int i = 0; i < seq.m_nComponentCount; ++i)
    parts.push_back(x680test::hex(seq.getComponent(i)));
  return parts;
}

// DER of a SEQUENCE of the given hex components; `identifier` replaces 0x30.
inline BString sequenceOf(const std::vector<std::string>& parts, unsigned char identifier = 0x30) {
  X680SEQUENCE seq;
  for (const std::string& part : parts) seq.addComponent(x680test::hexBs(part));
  BString der(seq.makeX680Object());
  if (der.m_nLength > 0) der.m_pData[0] = static_cast<char>(identifier);
  return der;
}

inline std::string hexSequenceOf(const std::vector<std::string>& parts,
                                 unsigned char identifier = 0x30) {
  return x680test::hex(sequenceOf(parts, identifier));
}

}  // namespace structuretest
