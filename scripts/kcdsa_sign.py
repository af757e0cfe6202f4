#!/usr/bin/env python3
"""Independent KCDSA signer for the verifier tests (TTAS.KO-12.0001).

    kcdsa_sign.py OUT.txt

Domain parameters p, q, g come from `openssl genpkey -genparam` (DSA: q divides
p - 1 and g has order q); everything else is plain Python: x random in
[1, q - 1], y = g^(x^-1 mod q) mod p, and for each message
    W = g^k mod p, R = h(W as |p| octets), z = y mod 2^512 as 64 octets,
    H = h(z || M), E = (R xor H) mod q, S = x (k - E) mod q.
h is SHA-1, SHA-256 (hashlib) or HAS-160 (librhash through ctypes), as the
engine identifier names. Writes one case a line, fields separated by blanks:
the identifier, the hash selector, then in hex the key (DER), the message
("-" when empty), the signature (DER), r, s and q.
"""
import ctypes
import hashlib
import secrets
import subprocess
import sys

from derutil import encode as der

_rhash = ctypes.CDLL("librhash.so.0")
_rhash.rhash_library_init()
RHASH_HAS160 = 0x2000


def has160(data):
    out = ctypes.create_string_buffer(20)
    if _rhash.rhash_msg(RHASH_HAS160, data, len(data), out) != 0:
        raise RuntimeError("librhash failed")
    return out.raw


HASHES = {
    "sha1": (1, lambda b: hashlib.sha1(b).digest()),
    "sha256": (2, lambda b: hashlib.sha256(b).digest()),
    "has160": (0, has160),
}

# identifier, hash, bits of p, bits of q
IDENTIFIERS = [
    (150002, "sha1", 1024, 160),
    (150003, "sha1", 2048, 160),
    (150004, "sha256", 1024, 160),
    (150005, "sha256", 2048, 256),
    (150006, "has160", 1024, 160),
    (150007, "has160", 2048, 160),
]


def der_integer(v):
    return der(0x02, v.to_bytes(v.bit_length() // 8 + 1, "big"))


def read_integers(data):
    """The INTEGERs of a DER SEQUENCE of INTEGERs."""
    def header(pos):
        tag, first = data[pos], data[pos + 1]
        pos += 2
        if first < 0x80:
            return tag, first, pos
        count = first & 0x7F
        return tag, int.from_bytes(data[pos:pos + count], "big"), pos + count

    tag, _, pos = header(0)
    assert tag == 0x30
    values = []
    while pos < len(data):
        tag, length, pos = header(pos)
        assert tag == 0x02
        values.append(int.from_bytes(data[pos:pos + length], "big"))
        pos += length
    return values


def domain_parameters(pbits, qbits):
    pem = subprocess.run(
        ["openssl", "genpkey", "-genparam", "-algorithm", "DSA",
         "-pkeyopt", f"dsa_paramgen_bits:{pbits}", "-pkeyopt", f"dsa_paramgen_q_bits:{qbits}"],
        check=True, capture_output=True).stdout
    der_params = subprocess.run(["openssl", "dsaparam", "-outform", "DER"], input=pem,
                                check=True, capture_output=True).stdout
    p, q, g = read_integers(der_params)[:3]
    return p, q, g


def sign(p, q, g, x, y, h, message):
    p_octets = (p.bit_length() + 7) // 8
    z = (y % 2**512).to_bytes(64, "big")
    H = int.from_bytes(h(z + message), "big")
    while True:
        k = secrets.randbelow(q - 1) + 1
        R = h(pow(g, k, p).to_bytes(p_octets, "big"))
        E = (int.from_bytes(R, "big") ^ H) % q
        S = x * (k - E) % q
        if S != 0:
            return R, S


def main():
    cases = []
    for identifier, hash_name, pbits, qbits in IDENTIFIERS:
        selector, h = HASHES[hash_name]
        p, q, g = domain_parameters(pbits, qbits)
        x = secrets.randbelow(q - 1) + 1
        y = pow(g, pow(x, -1, q), p)
        key = der(0x30, der_integer(p) + der_integer(q) + der_integer(g) + der_integer(0)
                  + der_integer(y))
        for message in (b"", b"KCDSA message for " + str(identifier).encode(),
                        secrets.token_bytes(1000)):
            R, S = sign(p, q, g, x, y, h, message)
            signature = der(0x30, der(0x03, b"\x00" + R) + der_integer(S))
            fields = [str(identifier), str(selector), key.hex(), message.hex() or "-",
                      signature.hex(), R.hex(), format(S, "x"), format(q, "x")]
            cases.append(" ".join(fields))
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(cases) + "\n")


if __name__ == "__main__":
    main()
