// X680SEQUENCE: a SEQUENCE split into its components.
//
// Decoding records, for each top-level element of the value, its offset, its
// whole length and a tag code; encoding appends already encoded components and
// wraps them with makeX680Object.
#pragma once

#include <cstdint>
#include <memory>

#include "X680/X680OBJECT.h"

struct ComponentInfo {
  std::int32_t offset;  // first identifier octet within m_bstrValue
  std::int32_t length;  // identifier, length and contents octets
  // Negated tag number of a universal identifier, plain tag number of any
  // other class; -1 for a component added by addComponent.
  std::int32_t tag;
};

class X680SEQUENCE : public X680OBJECT {
 public:
  static constexpr int kTableGrowth = 20;

  X680SEQUENCE();
  ~X680SEQUENCE() override;

  using X680OBJECT::setValue;
  // Decodes and splits; returns 0, 1 (element), 2 (tag) or 3 (splitting).
  int parseX680Object(const BString& bsData) override;
  // A copy of component `index` in m_bstrOutput; m_nErrorCode 1 when out of range.
  BString& getComponent(int index);
  // Appends an encoded component; returns 0, or 1 when the table cannot grow.
  int addComponent(const BString& encoded);
  // Fills the table from the current value; returns 0 or the failing step (1 to 5).
  int ExtractComponentInfo();
  // Grows the table by 20 entries; returns 0 or 1.
  int ReallocCompontntInfo();
  // Grows the table, by whole steps of 20 entries, to hold `count` entries;
  // returns 0 or 1.
  int ReserveComponentInfo(std::int64_t count);

  std::int32_t m_nComponentCount = 0;
  std::int32_t m_nComponentCapacity = kTableGrowth;
  std::unique_ptr<ComponentInfo[]> m_pComponentInfo;

 protected:
  explicit X680SEQUENCE(std::uint8_t universalTag);
  // The decoder of X680SEQUENCE and X680SET; they differ in names only.
  int parseConstructed(const BString& bsData, const char* file, int line, const char* className,
                       const char* wrongTagFormat);

 private:
  int growComponentInfo(int entries);
};
