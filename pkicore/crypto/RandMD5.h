// A generator class that adds nothing to its base.
#pragma once

#include "crypto/VemCryptoBase.h"

class RandMD5 : public VemCryptoBase {};
