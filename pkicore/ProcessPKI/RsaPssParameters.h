// The RSASSA-PSS parameters a signature names (RFC 4055 3.1), with hashes as
// PKI algorithm codes. The defaults are those of absent parameters.
#pragma once

struct RsaPssParameters {
  int hashAlgorithm = 1004;         // SHA-1
  int maskGenHashAlgorithm = 1004;  // MGF1 with SHA-1
  int saltLength = 20;
  int trailerField = 1;
};
