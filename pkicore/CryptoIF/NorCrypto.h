// The crypto engine: plain, stateless entry points that select an algorithm
// by an engine algorithm id, and the mapping from the PKI core's algorithm
// codes to those ids. The engine verifies only.
#pragma once

#include <cstdint>

// Engine result codes.
constexpr int NORCRYPTO_SUCCESS = 0;
constexpr int NORCRYPTO_NOT_SUPPORTED = 1;
constexpr int NORCRYPTO_ASN1_ERROR = 8;
constexpr int NORCRYPTO_BUFFER_TOO_SMALL = 10;
constexpr int NORCRYPTO_VERIFY_FAILED = 12;
constexpr int NORCRYPTO_MLDSA_BAD_KEY_LENGTH = 63;
constexpr int NORCRYPTO_MLDSA_BAD_SIGNATURE_LENGTH = 66;
constexpr int NORCRYPTO_MLDSA_VERIFY_FAILED = 67;

// The salt length RSASSA-PSS takes when its parameters are absent (RFC 4055).
constexpr int NORCRYPTO_PSS_DEFAULT_SALT = 20;

// The engine id of a PKI algorithm code, or -1 when it has none.
int toEngineAlgID(int pkiAlgorithmCode);

// Hashes `data` into `out`. `*length` is the capacity of `out` on entry and
// the digest length on success (the SHAKE ids fill the whole capacity and
// leave it). Returns 0, 1 (id not served) or 10 (capacity below the digest
// length, or no work area; nothing written).
int NORCRYPTO_DigestData(int engineId, uint8_t* out, int* length, const uint8_t* data,
                         int dataLength);

// Pure ML-DSA verification with an empty context. Returns 0, 1 (id not
// served), 63 (key length), 66 (signature length) or 67 (does not verify).
int NORCRYPTO_VerifyMLDSA(int engineId, const uint8_t* key, int keyLength, const uint8_t* data,
                          int dataLength, const uint8_t* signature, int signatureLength);

// Verifies `signature` over the signed `data` (the entry hashes it) with a
// DER public key: RSAPublicKey for RSA, the KCDSA key SEQUENCE for KCDSA, the
// P-256 SubjectPublicKeyInfo or its 69-byte INTEGER form for ECDSA.
// `pssSaltLength` is the RSASSA-PSS salt length, used by the PSS ids only
// (-1: the default of absent parameters). Returns 0, 1 (id not served, MD5,
// or an RSA modulus under 1024 bits), 8 (key or signature does not decode)
// or 12 (does not verify).
int NORCRYPTO_VerifyData(const uint8_t* key, int keyLength, int engineId, const uint8_t* signature,
                         int signatureLength, const uint8_t* data, int dataLength,
                         int pssSaltLength = -1);

// The English name of a result code; the empty text for codes without one.
const char* NORCRYPTO_GetErrorName(int code);
