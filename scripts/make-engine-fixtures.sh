#!/usr/bin/env bash
# make-engine-fixtures.sh OUTDIR: keys, certificates and signatures for the
# crypto engine and the certificate and public-key utilities, made with the
# openssl CLI:
#
#   data.bin                        the signed bytes
#   rsaN.{key,der}                  self-signed RSA certificates, N = 512, 1024,
#                                   2048, 3072, 4096 bits
#   rsaN-H.sig, rsaN-H-pss.sig      PKCS #1 v1.5 and RSASSA-PSS (salt 20, 32, 48
#                                   for sha1, sha256, sha512; MGF1 with the
#                                   signature's hash) signatures of
#                                   data.bin, H = sha1, sha256, sha512 (512 bits:
#                                   PKCS #1 v1.5 with sha1, sha256 only)
#   rsa1024-md5.sig                 PKCS #1 v1.5 with MD5
#   rsa2048-bare-sha1.sig           a PKCS #1 v1.5 block holding the bare SHA-1 digest
#   rsa2048-extra-sha1.sig          ... holding the SHA-1 DigestInfo and one more octet
#   p256.{key,der}, p256-H.sig      ECDSA P-256 and its signatures (H = sha1, sha256)
#   pss-cert.der                    RSA-2048 certificate signed with RSASSA-PSS
#                                   (SHA-256, MGF1-SHA-256, salt 32)
#   ext-eku.der                     v3: basic constraints, key usage, extended key
#                                   usage (serverAuth, timeStamping), key ids
#   ext-client.der                  v3 whose extended key usage is clientAuth only
#   ext-unknown11.der               v3 with 11 extensions of private OIDs
#   ext-dup.der                     v3 with one private extension twice
#   v1.der                          version 1, no extensions
#   dsa1024.spki, dh2048.spki       SubjectPublicKeyInfo (DER) of a DSA key and of
#                                   an X9.42 Diffie-Hellman key (RFC 5114 group 2)
# Re-running remakes everything.
set -euo pipefail

out=${1:-build/fixtures/engine}
rm -rf "$out"
mkdir -p "$out"
cd "$out"

quiet() { "$@" 2>/dev/null >/dev/null || { echo "make-engine-fixtures: failed: $*" >&2; "$@"; exit 1; }; }

head -c 777 /dev/urandom > data.bin

cat > ext.cnf <<'CNF'
[req]
distinguished_name = dn
[dn]
[eku]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[client]
keyUsage = critical, digitalSignature
extendedKeyUsage = clientAuth
[unknown11]
1.3.6.1.4.1.55555.1 = ASN1:NULL
1.3.6.1.4.1.55555.2 = ASN1:UTF8String:two
1.3.6.1.4.1.55555.3 = ASN1:INTEGER:3
1.3.6.1.4.1.55555.4 = critical, ASN1:NULL
1.3.6.1.4.1.55555.5 = ASN1:NULL
1.3.6.1.4.1.55555.6 = ASN1:NULL
1.3.6.1.4.1.55555.7 = ASN1:NULL
1.3.6.1.4.1.55555.8 = ASN1:NULL
1.3.6.1.4.1.55555.9 = ASN1:NULL
1.3.6.1.4.1.55555.10 = ASN1:NULL
1.3.6.1.4.1.55555.11 = ASN1:NULL
[twins]
basicConstraints = CA:false
1.3.6.1.4.1.55555.1 = ASN1:NULL
1.3.6.1.4.1.55555.2 = ASN1:NULL
CNF

# cert NAME KEY [req options...]: a self-signed certificate NAME.der.
cert() {
  local name=$1 key=$2
  shift 2
  quiet openssl req -x509 -new -config ext.cnf -key "$key" -subj "/C=KR/O=Ovidex Test/CN=$name" \
    -days 3650 -outform DER -out "$name.der" "$@"
}

# PSS salt lengths: one per hash, all within what a 1024-bit key holds.
declare -A salt=([sha1]=20 [sha256]=32 [sha512]=48)
for bits in 512 1024 2048 3072 4096; do
  quiet openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:$bits -out rsa$bits.key
  cert rsa$bits rsa$bits.key -sha256
  hashes="sha1 sha256 sha512"
  [ $bits -ge 1024 ] || hashes="sha1 sha256"  # a 512-bit block has no room for SHA-512
  for h in $hashes; do
    quiet openssl dgst -$h -sign rsa$bits.key -out rsa$bits-$h.sig data.bin
    if [ $bits -ge 1024 ]; then
      quiet openssl dgst -$h -sign rsa$bits.key -sigopt rsa_padding_mode:pss \
        -sigopt rsa_pss_saltlen:${salt[$h]} -sigopt rsa_mgf1_md:$h -out rsa$bits-$h-pss.sig data.bin
    fi
  done
done

quiet openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out p256.key
cert p256 p256.key -sha256
quiet openssl dgst -md5 -sign rsa1024.key -out rsa1024-md5.sig data.bin

# Raw PKCS #1 v1.5 blocks (pkeyutl pads, we choose the payload): the bare
# SHA-1 digest, and the SHA-1 DigestInfo followed by one more octet.
openssl dgst -sha1 -binary data.bin > sha1.bin
{ printf '\x30\x21\x30\x09\x06\x05\x2b\x0e\x03\x02\x1a\x05\x00\x04\x14'; cat sha1.bin; printf '\x00'; } > extra.bin
quiet openssl pkeyutl -sign -inkey rsa2048.key -in sha1.bin -out rsa2048-bare-sha1.sig
quiet openssl pkeyutl -sign -inkey rsa2048.key -in extra.bin -out rsa2048-extra-sha1.sig
rm -f sha1.bin extra.bin
for h in sha1 sha256; do quiet openssl dgst -$h -sign p256.key -out p256-$h.sig data.bin; done

cert pss-cert rsa2048.key -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32 \
  -sigopt rsa_mgf1_md:sha256
cert ext-eku p256.key -extensions eku
cert ext-client p256.key -extensions client
cert ext-unknown11 p256.key -extensions unknown11
cert v1 p256.key

quiet openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -out dsa.param
quiet openssl genpkey -paramfile dsa.param -out dsa1024.key
quiet openssl pkey -in dsa1024.key -pubout -outform DER -out dsa1024.spki
quiet openssl genpkey -genparam -algorithm DHX -pkeyopt dh_rfc5114:2 -out dh.param
quiet openssl genpkey -paramfile dh.param -out dh2048.key
quiet openssl pkey -in dh2048.key -pubout -outform DER -out dh2048.spki
rm -f dsa.param dh.param

# Two extensions of one OID: the second private OID (arc 2) is rewritten to
# the first (arc 1), which keeps every length.
cert ext-twins p256.key -extensions twins
python3 - <<'PY'
data = open("ext-twins.der", "rb").read()
second = bytes.fromhex("06092b0601040183b20302")
first = bytes.fromhex("06092b0601040183b20301")
assert data.count(second) == 1, "private OID not found"
open("ext-dup.der", "wb").write(data.replace(second, first))
PY
rm -f ext-twins.der
