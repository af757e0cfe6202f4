#!/usr/bin/env python3
"""cms-fixture-writer.py: CMS messages and time-stamp tokens that the openssl
CLI cannot write, made by editing the DER of ones it wrote and signing the
changed parts again with `openssl dgst -sign`.

  countersign IN OUT KEY CERT [VARIANT]   add a countersignature to signer 0
  drop-attr IN OUT KEY OID                remove a signed attribute, sign again
  double-value IN OUT KEY OID             give a signed attribute a second value
  ess-other-cert IN OUT KEY CERT          point the ESS certHash at CERT, sign again
  pss IN OUT KEY                          sign signer 0 again with RSASSA-PSS (SHA-256, salt 32)
  relabel IN OUT OID                      name OID as signer 0's signature algorithm, leaving
                                          its signature as it is
  resign IN OUT KEY CERT OLD DATA ALG     make CERT (replacing OLD) signer 0, signing DATA with
                                          ALG (ed25519, ed448 or sm2) as RFC 8419 and GM/T 0010
                                          lay out, with `openssl pkeyutl -rawin`
  swap-cert IN OUT OLD NEW                replace certificate OLD by NEW
  drop-certs IN OUT                       carry no certificates (a token asked without certReq)
  keyid IN OUT CERT                       name signer 0 by CERT's subject key identifier
  signature-value IN OUT                  write signer 0's signature value (what its
                                          time-stamp token stamps)
  add-timestamp IN OUT TOKEN              give signer 0 the time-stamp token attribute TOKEN
  tsa-name IN OUT KEY KIND                give the TSTInfo another tsa name (uri or
                                          other-dn), digest and sign again
  flip-imprint IN OUT DATA                change one octet of the TSTInfo's imprint
  flip-signature IN OUT                   change the last octet of signer 0's signature
  flip-signing-time IN OUT                change one digit of the signing time

VARIANT of countersign: good (default), wrong-digest, no-attrs (no signed
attributes, with a failing countersignature nested in it), nested-bad (signed
attributes, with a failing countersignature nested in it), no-digest (signed
attributes without message-digest).
Certificates are PEM or DER files; keys are PEM files.
"""
import hashlib
import subprocess
import sys
import tempfile

from derutil import encode

OID_CONTENT_TYPE = "1.2.840.113549.1.9.3"
OID_MESSAGE_DIGEST = "1.2.840.113549.1.9.4"
OID_SIGNING_TIME = "1.2.840.113549.1.9.5"
OID_COUNTERSIGNATURE = "1.2.840.113549.1.9.6"
OID_SIGNING_CERT = "1.2.840.113549.1.9.16.2.12"
OID_SIGNING_CERT_V2 = "1.2.840.113549.1.9.16.2.47"
OID_TIMESTAMP_TOKEN = "1.2.840.113549.1.9.16.2.14"
OID_DATA = "1.2.840.113549.1.7.1"


# --- DER ---

def header(data, at):
    """(tag, content start, content end) of the element at `at`."""
    tag, length, pos = data[at], data[at + 1], at + 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[pos:pos + count], "big")
        pos += count
    return tag, pos, pos + length


def split(content):
    """The whole encodings of the elements of a constructed value's content."""
    parts, at = [], 0
    while at < len(content):
        _, _, end = header(content, at)
        parts.append(content[at:end])
        at = end
    return parts


def inner(element):
    _, start, end = header(element, 0)
    return element[start:end]


def build(tag, parts):
    return encode(tag, b"".join(parts))


def oid(text):
    arcs = [int(a) for a in text.split(".")]
    body = bytes([arcs[0] * 40 + arcs[1]])
    for arc in arcs[2:]:
        chunk = [arc & 0x7F]
        arc >>= 7
        while arc:
            chunk.insert(0, 0x80 | (arc & 0x7F))
            arc >>= 7
        body += bytes(chunk)
    return encode(0x06, body)


def der_set(parts):
    return build(0x31, sorted(parts))


def attribute(type_oid, values):
    return build(0x30, [oid(type_oid), build(0x31, values)])


def attr_type(attr):
    return split(inner(attr))[0]


SHA256_ALG = build(0x30, [oid("2.16.840.1.101.3.4.2.1"), b"\x05\x00"])
RSA_ALG = build(0x30, [oid("1.2.840.113549.1.1.1"), b"\x05\x00"])
PSS_ALG = build(0x30, [
    oid("1.2.840.113549.1.1.10"),
    build(0x30, [
        encode(0xA0, SHA256_ALG),
        encode(0xA1, build(0x30, [oid("1.2.840.113549.1.1.8"), SHA256_ALG])),
        encode(0xA2, encode(0x02, b"\x20")),
    ]),
])


# --- the token or message ---

class Message:
    """A ContentInfo holding a SignedData, opened for editing."""

    def __init__(self, der):
        self.content_type, wrapper = split(inner(der))
        self.parts = split(inner(inner(wrapper)))

    def der(self):
        signed_data = build(0x30, self.parts)
        return build(0x30, [self.content_type, encode(0xA0, signed_data)])

    def signer(self):
        return split(inner(self.parts[-1]))[0]

    def set_signer(self, signer_info):
        others = split(inner(self.parts[-1]))[1:]
        self.parts[-1] = build(0x31, [signer_info] + others)

    def certificates(self):
        return next(p for p in self.parts if p[0] == 0xA0)

    def drop_certificates(self):
        self.parts = [p for p in self.parts if p[0] != 0xA0]

    def set_certificates(self, certs):
        index = next(i for i, p in enumerate(self.parts) if p[0] == 0xA0)
        self.parts[index] = build(0xA0, certs)


class Signer:
    """A SignerInfo's fields by name."""

    def __init__(self, der):
        fields = split(inner(der))
        self.version, self.sid, self.digest_alg = fields[:3]
        rest = fields[3:]
        self.signed = split(inner(rest.pop(0))) if rest[0][0] == 0xA0 else None
        self.sig_alg, self.signature = rest[0], rest[1]
        self.unsigned = split(inner(rest[2])) if len(rest) > 2 else None

    def der(self):
        fields = [self.version, self.sid, self.digest_alg]
        if self.signed is not None:
            fields.append(build(0xA0, self.signed))
        fields += [self.sig_alg, self.signature]
        if self.unsigned is not None:
            fields.append(build(0xA1, self.unsigned))
        return build(0x30, fields)

    def sign_attributes(self, key, pss=False):
        """Signs the signed attributes in the order they stand."""
        self.signature = encode(0x04, sign(build(0x31, self.signed), key, pss))


def sign(data, key, pss=False):
    command = ["openssl", "dgst", "-sha256", "-sign", key]
    if pss:
        command += ["-sigopt", "rsa_padding_mode:pss", "-sigopt", "rsa_pss_saltlen:32"]
    return subprocess.run(command, input=data, capture_output=True, check=True).stdout


def read_cert(path):
    data = open(path, "rb").read()
    if data.startswith(b"-----"):
        data = subprocess.run(["openssl", "x509", "-outform", "DER", "-in", path],
                              capture_output=True, check=True).stdout
    return data


def issuer_and_serial(cert):
    tbs = split(inner(split(inner(cert))[0]))
    if tbs[0][0] == 0xA0:
        tbs = tbs[1:]
    return build(0x30, [tbs[2], tbs[0]])


def signature_alg(key):
    text = open(key).read()
    if "EC PRIVATE KEY" in text or b"\x2a\x86\x48\xce\x3d" in subprocess.run(
            ["openssl", "pkey", "-in", key, "-outform", "DER"], capture_output=True).stdout:
        return build(0x30, [oid("1.2.840.10045.4.3.2")])
    return RSA_ALG


# --- counter-signatures ---

def counter_signer(countersigned, key, cert, signed=True, digest_of=None, nested=None,
                   with_digest=True):
    fields = [encode(0x02, b"\x01"), issuer_and_serial(read_cert(cert)), SHA256_ALG]
    if signed:
        attrs = [attribute(OID_CONTENT_TYPE, [oid(OID_DATA)])]
        if with_digest:
            digest = hashlib.sha256(digest_of if digest_of is not None else countersigned)
            attrs.append(attribute(OID_MESSAGE_DIGEST, [encode(0x04, digest.digest())]))
        else:
            attrs.append(attribute(OID_SIGNING_TIME, [encode(0x17, b"260101000000Z")]))
        attrs = sorted(attrs)
        fields.append(build(0xA0, attrs))
        signature = sign(build(0x31, attrs), key)
    else:
        signature = sign(countersigned, key)
    fields += [signature_alg(key), encode(0x04, signature)]
    der = build(0x30, fields)
    if nested is not None:
        bad = counter_signer(b"not this signature", key, cert, digest_of=b"other octets")
        fields.append(build(0xA1, [attribute(OID_COUNTERSIGNATURE, [bad])]))
        der = build(0x30, fields)
    return der


def countersign(msg, key, cert, variant):
    signer = Signer(msg.signer())
    signature = inner(signer.signature)
    if variant == "good":
        value = counter_signer(signature, key, cert)
    elif variant == "wrong-digest":
        value = counter_signer(signature, key, cert, digest_of=b"other octets")
    elif variant == "no-attrs":
        value = counter_signer(signature, key, cert, signed=False, nested=True)
    elif variant == "nested-bad":
        value = counter_signer(signature, key, cert, nested=True)
    elif variant == "no-digest":
        value = counter_signer(signature, key, cert, with_digest=False)
    else:
        raise SystemExit("unknown variant " + variant)
    signer.unsigned = (signer.unsigned or []) + [attribute(OID_COUNTERSIGNATURE, [value])]
    msg.set_signer(signer.der())


# --- edits of signer 0 ---

def drop_attr(msg, key, type_oid):
    signer = Signer(msg.signer())
    signer.signed = [a for a in signer.signed if attr_type(a) != oid(type_oid)]
    signer.sign_attributes(key)
    msg.set_signer(signer.der())


def double_value(msg, key, type_oid):
    signer = Signer(msg.signer())
    for i, attr in enumerate(signer.signed):
        if attr_type(attr) == oid(type_oid):
            values = split(inner(split(inner(attr))[1]))
            signer.signed[i] = attribute(type_oid, values + values)
    signer.sign_attributes(key)
    msg.set_signer(signer.der())


def ess_other_cert(msg, key, cert):
    signer = Signer(msg.signer())
    other = read_cert(cert)
    for i, attr in enumerate(signer.signed):
        kind = attr_type(attr)
        if kind == oid(OID_SIGNING_CERT):
            ess_id = build(0x30, [encode(0x04, hashlib.sha1(other).digest())])
        elif kind == oid(OID_SIGNING_CERT_V2):
            ess_id = build(0x30, [encode(0x04, hashlib.sha256(other).digest())])
        else:
            continue
        value = build(0x30, [build(0x30, [ess_id])])
        signer.signed[i] = build(0x30, [kind, build(0x31, [value])])
    signer.sign_attributes(key)
    msg.set_signer(signer.der())


def subject_key_id(cert):
    text = subprocess.run(["openssl", "x509", "-noout", "-ext", "subjectKeyIdentifier", "-in", cert],
                          capture_output=True, check=True, text=True).stdout
    return bytes.fromhex(text.splitlines()[1].strip().replace(":", ""))


def keyid(msg, cert):
    """Signer 0 named by key identifier: SignerInfo and SignedData version 3."""
    signer = Signer(msg.signer())
    signer.version = encode(0x02, b"\x03")
    signer.sid = encode(0x80, subject_key_id(cert))
    msg.parts[0] = encode(0x02, b"\x03")
    msg.set_signer(signer.der())


def add_timestamp(msg, token):
    signer = Signer(msg.signer())
    signer.unsigned = (signer.unsigned or []) + [attribute(OID_TIMESTAMP_TOKEN, [token])]
    msg.set_signer(signer.der())


def relabel(msg, sig_oid):
    signer = Signer(msg.signer())
    rsa = sig_oid.startswith("1.2.840.113549.1.1.")  # PKCS #1 algorithms carry NULL parameters
    signer.sig_alg = build(0x30, [oid(sig_oid)] + ([b"\x05\x00"] if rsa else []))
    msg.set_signer(signer.der())


def resign_pss(msg, key):
    signer = Signer(msg.signer())
    signer.sig_alg = PSS_ALG
    signer.sign_attributes(key, pss=True)
    msg.set_signer(signer.der())


# signature OID, digest OID, digest parameter (output bits), pkeyutl options
RESIGN_ALGS = {
    "ed25519": ("1.3.101.112", "2.16.840.1.101.3.4.2.3", None, []),
    "ed448": ("1.3.101.113", "2.16.840.1.101.3.4.2.18", 512, []),
    "sm2": ("1.2.156.10197.1.501", "1.2.156.10197.1.401", None, ["-digest", "sm3"]),
}


def resign_digest(alg, data):
    if alg == "ed25519":
        return hashlib.sha512(data).digest()
    if alg == "ed448":
        return hashlib.shake_256(data).digest(64)
    return subprocess.run(["openssl", "dgst", "-sm3", "-binary"], input=data,
                          capture_output=True, check=True).stdout


def resign(msg, key, cert, old, data_path, alg):
    sig_oid, digest_oid, bits, options = RESIGN_ALGS[alg]
    swap_cert(msg, old, cert)
    signer = Signer(msg.signer())
    signer.sid = issuer_and_serial(read_cert(cert))
    params = [encode(0x02, bits.to_bytes(2, "big"))] if bits else []
    signer.digest_alg = build(0x30, [oid(digest_oid)] + params)
    signer.sig_alg = build(0x30, [oid(sig_oid)])
    digest = attribute(OID_MESSAGE_DIGEST,
                       [encode(0x04, resign_digest(alg, open(data_path, "rb").read()))])
    ess = (oid(OID_SIGNING_CERT), oid(OID_SIGNING_CERT_V2))
    signer.signed = sorted(digest if attr_type(a) == oid(OID_MESSAGE_DIGEST) else a
                           for a in signer.signed if attr_type(a) not in ess)
    signed = build(0x31, signer.signed)
    with tempfile.NamedTemporaryFile() as attrs:  # EdDSA signs in one shot: a file of known size
        attrs.write(signed)
        attrs.flush()
        command = ["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", attrs.name]
        signature = subprocess.run(command + options, capture_output=True, check=True).stdout
    signer.signature = encode(0x04, signature)
    msg.parts[1] = build(0x31, [signer.digest_alg])
    msg.set_signer(signer.der())


def swap_cert(msg, old, new):
    old_der, new_der = read_cert(old), read_cert(new)
    certs = [new_der if c == old_der else c for c in split(inner(msg.certificates()))]
    msg.set_certificates(certs)


def tsa_name(msg, key, kind):
    if kind == "uri":
        name = encode(0x86, b"http://tsa.example.invalid/")
    else:
        cn = build(0x30, [oid("2.5.4.3"), encode(0x0C, b"Another TSA")])
        name = encode(0xA4, build(0x30, [build(0x31, [cn])]))
    content_type, wrapper = split(inner(msg.parts[2]))
    fields = [f for f in split(inner(inner(inner(wrapper)))) if f[0] not in (0xA0, 0xA1)]
    tst = build(0x30, fields + [encode(0xA0, name)])
    msg.parts[2] = build(0x30, [content_type, encode(0xA0, encode(0x04, tst))])
    signer = Signer(msg.signer())
    digest = attribute(OID_MESSAGE_DIGEST, [encode(0x04, hashlib.sha256(tst).digest())])
    signer.signed = [digest if attr_type(a) == oid(OID_MESSAGE_DIGEST) else a for a in signer.signed]
    signer.sign_attributes(key)
    msg.set_signer(signer.der())


def flip(der, at):
    return der[:at] + bytes([der[at] ^ 0x01]) + der[at + 1:]


def main():
    command, source, target, *args = sys.argv[1:]
    der = open(source, "rb").read()
    msg = Message(der)
    if command == "countersign":
        countersign(msg, args[0], args[1], args[2] if len(args) > 2 else "good")
    elif command == "drop-attr":
        drop_attr(msg, args[0], args[1])
    elif command == "double-value":
        double_value(msg, args[0], args[1])
    elif command == "ess-other-cert":
        ess_other_cert(msg, args[0], args[1])
    elif command == "pss":
        resign_pss(msg, args[0])
    elif command == "relabel":
        relabel(msg, args[0])
    elif command == "tsa-name":
        tsa_name(msg, args[0], args[1])
    elif command == "resign":
        resign(msg, *args[:5])
    elif command == "swap-cert":
        swap_cert(msg, args[0], args[1])
    elif command == "drop-certs":
        msg.drop_certificates()
    elif command == "keyid":
        keyid(msg, args[0])
    elif command == "signature-value":
        open(target, "wb").write(inner(Signer(msg.signer()).signature))
        return
    elif command == "add-timestamp":
        add_timestamp(msg, open(args[0], "rb").read())
    elif command == "flip-imprint":
        imprint = hashlib.sha256(open(args[0], "rb").read()).digest()
        at = der.index(imprint) + len(imprint) - 1
        open(target, "wb").write(flip(der, at))
        return
    elif command == "flip-signature":
        signature = Signer(msg.signer()).signature
        at = der.index(signature) + len(signature) - 1
        open(target, "wb").write(flip(der, at))
        return
    elif command == "flip-signing-time":
        at = der.index(oid(OID_SIGNING_TIME)) + len(oid(OID_SIGNING_TIME)) + 6
        open(target, "wb").write(flip(der, at))
        return
    else:
        raise SystemExit("unknown command " + command)
    open(target, "wb").write(msg.der())


if __name__ == "__main__":
    main()
