#!/usr/bin/env bash
# Makes RFC 3161 time-stamp tokens with `openssl ts -reply`, into
# OUTDIR/timestamps, from the test PKI that make-fixtures.sh left in OUTDIR/pki.
#
#   doc.bin                       the time-stamped bytes
#   sha256, sha384, sha512,       tokens over doc.bin with that imprint, by the
#   sha1, sha3-512, md5           RSA TSA (pki/tsa), carrying the intermediate
#   ess-sha256, ess-sha384,       SHA-256 imprint, by the RSA TSA, its certificate
#   ess-sha512                    bound by an ESS v2 certificate ID of that digest
#   ess-chain-v1, ess-chain-v2    sha256 whose ESS attribute lists the authority's
#                                 chain (ess_cert_id_chain): v1 (SHA-1) over the
#                                 TSA and the intermediate, v2 (SHA-256) over the
#                                 TSA, the intermediate and the root
#   p256                          SHA-256 imprint, by a P-256 TSA of the intermediate
#   untrusted                     SHA-256 imprint, by a self-signed TSA
#   nocert                        as sha256 without any certificate, as an
#                                 authority answers a request whose certReq
#                                 is false
#   nocert-keyid                  nocert naming its signer by key identifier
#   0-recert-tsa.crt              a second certificate of pki/tsa's key, named
#                                 to sort before tsa.crt in a folder
#   rsa-as-ecdsa, as-ed25519,     sha256 with its SignerInfo's signature
#   as-sm2, as-unknown            algorithm renamed (ecdsa-with-SHA256,
#                                 Ed25519, SM2-with-SM3, 1.2.3.4.5.6.7), the
#                                 signature intact
#   stamped.p7s,                signatures/rsa.p7s with a time-stamp attribute:
#   stamped-other.p7s             a token over its signature value, and one over
#                                 doc.bin (another signature's token)
# Each token is NAME.tst (DER, the token alone); TSAs are NAME-tsa.{key,crt}.
set -euo pipefail

scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

out=$(realpath -m "${1:-build/fixtures}")
pki="$out/pki"
ts="$out/timestamps"
rm -rf "$ts"
mkdir -p "$ts"
cd "$pki"

quiet() { "$@" 2>/dev/null >/dev/null || { echo "make-timestamp-fixtures: failed: $*" >&2; "$@"; exit 1; }; }

head -c 3000 /dev/urandom > "$ts/doc.bin"

cat > "$ts/tsa.cnf" <<'CNF'
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = ./tsaserial
default_policy = 1.2.3.4.1
signer_digest = sha256
other_policies = 1.2.3.4.5
digests = sha1, sha256, sha384, sha512, sha3-512, md5
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
[self_tsa]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
CNF
# The same authority with its certificate bound by another ESS v2 digest.
for ess in sha256 sha384 sha512; do
  sed -n '/^\[tsa_config\]/,/^\[self_tsa\]/p' "$ts/tsa.cnf" | sed -e '$d' \
    -e "s/^\[tsa_config\]/[ess_$ess]/" -e "s/^ess_cert_id_alg = .*/ess_cert_id_alg = $ess/" \
    >> "$ts/tsa.cnf"
done
# The same authority listing its chain in a v1 and a v2 ESS attribute.
for ess in sha1 sha256; do
  version=v2; [ "$ess" = sha1 ] && version=v1
  sed -n '/^\[tsa_config\]/,/^\[self_tsa\]/p' "$ts/tsa.cnf" | sed -e '$d' \
    -e "s/^\[tsa_config\]/[ess_chain_$version]/" -e "s/^ess_cert_id_alg = .*/ess_cert_id_alg = $ess/" \
    -e "s/^ess_cert_id_chain = .*/ess_cert_id_chain = yes/" >> "$ts/tsa.cnf"
done
echo 01 > "$ts/tsaserial"

# token NAME DIGEST SIGNER KEY [CHAIN [SECTION [DATA]]]: a token over doc.bin
# (or DATA).
token() {
  local name=$1 digest=$2 signer=$3 key=$4 chain=${5:-} section=${6:-tsa_config} data=${7:-$ts/doc.bin}
  quiet openssl ts -query -data "$data" "-$digest" -cert -no_nonce -out "$ts/$name.tsq"
  (cd "$ts" && quiet openssl ts -reply -config tsa.cnf -section "$section" -queryfile "$name.tsq" \
    -signer "$signer" -inkey "$key" ${chain:+-chain "$chain"} -token_out -out "$name.tst")
  rm -f "$ts/$name.tsq"
}

for digest in sha256 sha384 sha512 sha1 sha3-512 md5; do
  token "$digest" "$digest" "$pki/tsa.crt" "$pki/tsa.key" "$pki/inter.crt"
done
for ess in sha256 sha384 sha512; do
  token "ess-$ess" sha256 "$pki/tsa.crt" "$pki/tsa.key" "$pki/inter.crt" "ess_$ess"
done
token ess-chain-v1 sha256 "$pki/tsa.crt" "$pki/tsa.key" "$pki/inter.crt" ess_chain_v1
token ess-chain-v2 sha256 "$pki/tsa.crt" "$pki/tsa.key" "$pki/chain.pem" ess_chain_v2

quiet openssl req -new -key "$pki/tsa.key" -subj "/C=KR/O=Ovidex Test/CN=Ovidex Test TSA" \
  -out "$ts/recert-tsa.csr"
quiet openssl ca -batch -config ca.cnf -extfile ext.cnf -extensions tsa_ext \
  -in "$ts/recert-tsa.csr" -out "$ts/0-recert-tsa.crt" -notext
rm -f "$ts/recert-tsa.csr"

quiet openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$ts/p256-tsa.key"
quiet openssl req -new -key "$ts/p256-tsa.key" -subj "/C=KR/O=Ovidex Test/CN=Ovidex Test TSA P-256" \
  -out "$ts/p256-tsa.csr"
quiet openssl ca -batch -config ca.cnf -extfile ext.cnf -extensions tsa_ext \
  -in "$ts/p256-tsa.csr" -out "$ts/p256-tsa.crt" -notext
rm -f "$ts/p256-tsa.csr"
token p256 sha256 "$ts/p256-tsa.crt" "$ts/p256-tsa.key" "$pki/inter.crt"

quiet openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$ts/untrusted-tsa.key"
quiet openssl req -x509 -new -key "$ts/untrusted-tsa.key" -subj "/C=KR/O=Elsewhere/CN=Untrusted TSA" \
  -days 3650 -sha256 -extensions self_tsa \
  -config <(cat "$ts/tsa.cnf"; printf '[req]\ndistinguished_name=dn\n[dn]\n') -out "$ts/untrusted-tsa.crt"
token untrusted sha256 "$ts/untrusted-tsa.crt" "$ts/untrusted-tsa.key"

writer() { quiet python3 "$scripts/cms-fixture-writer.py" "$@"; }
writer drop-certs "$ts/sha256.tst" "$ts/nocert.tst"
writer keyid "$ts/nocert.tst" "$ts/nocert-keyid.tst" "$pki/tsa.crt"
relabel() { writer relabel "$ts/sha256.tst" "$ts/$1.tst" "$2"; }
relabel rsa-as-ecdsa 1.2.840.10045.4.3.2
relabel as-ed25519 1.3.101.112
relabel as-sm2 1.2.156.10197.1.501
relabel as-unknown 1.2.3.4.5.6.7

writer signature-value "$out/signatures/rsa.p7s" "$ts/rsa-value.bin"
token rsa-value sha256 "$pki/tsa.crt" "$pki/tsa.key" "$pki/inter.crt" tsa_config "$ts/rsa-value.bin"
writer add-timestamp "$out/signatures/rsa.p7s" "$ts/stamped.p7s" "$ts/rsa-value.tst"
writer add-timestamp "$out/signatures/rsa.p7s" "$ts/stamped-other.p7s" "$ts/sha256.tst"
rm -f "$ts/rsa-value.bin" "$ts/rsa-value.tst"
