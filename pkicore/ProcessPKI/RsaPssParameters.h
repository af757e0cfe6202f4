// The RSASSA-PSS parameters a signature names (RFC 4055 3.1), with hashes as
// PKI algorithm codes. The defaults are those of absent parameters.
#pragma once

#include "ProcessPKI/HashAlgorithmCodes.h"

struct RsaPssParameters {
  int hashAlgorithm = hashcode::kSHA1;
  int maskGenHashAlgorithm = hashcode::kSHA1;  // MGF1 with SHA-1
  int saltLength = 20;
  int trailerField = 1;
};
