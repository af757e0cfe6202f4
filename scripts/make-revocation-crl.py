#!/usr/bin/env python3
"""A CRL of an issuer that lists one certificate with a chosen revocation
date, reason and invalidity date: what `openssl ca` cannot write (it gives an
invalidity date only with keyCompromise or CACompromise).

  make-revocation-crl.py ISSUER.crt ISSUER.key CERT.pem REASON REVOKED INVALID OUT.der

REASON names a member of cryptography's ReasonFlags (superseded,
cessation_of_operation, ...);
REVOKED and INVALID are seconds since 1970 (UTC), INVALID "-" for none. The
CRL is current for a day.
"""
import datetime
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization


def at(seconds):
    return datetime.datetime.fromtimestamp(int(seconds), datetime.timezone.utc)


def main(issuer_path, key_path, cert_path, reason, revoked, invalid, out_path):
    issuer = x509.load_pem_x509_certificate(open(issuer_path, "rb").read())
    key = serialization.load_pem_private_key(open(key_path, "rb").read(), None)
    cert = x509.load_pem_x509_certificate(open(cert_path, "rb").read())
    entry = (x509.RevokedCertificateBuilder()
             .serial_number(cert.serial_number)
             .revocation_date(at(revoked))
             .add_extension(x509.CRLReason(x509.ReasonFlags[reason]), critical=False))
    if invalid != "-":
        entry = entry.add_extension(x509.InvalidityDate(at(invalid).replace(tzinfo=None)),
                                    critical=False)
    now = datetime.datetime.now(datetime.timezone.utc)
    crl = (x509.CertificateRevocationListBuilder()
           .issuer_name(issuer.subject)
           .last_update(now - datetime.timedelta(hours=1))
           .next_update(now + datetime.timedelta(days=1))
           .add_revoked_certificate(entry.build())
           .sign(key, hashes.SHA256()))
    open(out_path, "wb").write(crl.public_bytes(serialization.Encoding.DER))


if __name__ == "__main__":
    main(*sys.argv[1:])
