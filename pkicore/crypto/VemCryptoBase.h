// Base class of the generator classes; it has no data and no operation but
// its virtual destructor.
#pragma once

class VemCryptoBase {
 public:
  VemCryptoBase() = default;
  VemCryptoBase(const VemCryptoBase&) = default;
  VemCryptoBase& operator=(const VemCryptoBase&) = default;
  virtual ~VemCryptoBase();
};
