#include "crypto/VemCryptoBase.h"

// Defined here so that the class has one home for its virtual table.
VemCryptoBase::~VemCryptoBase() = default;
