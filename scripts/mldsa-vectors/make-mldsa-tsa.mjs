// Writes an ML-DSA-87 time-stamp authority and tokens it signed, for the
// PKI core's token checks: an RSA CA made by openssl, a TSA certificate under
// it whose key is ML-DSA-87 (the TBSCertificate is written here and signed
// with `openssl pkeyutl -sign`), and RFC 3161 tokens whose SignerInfo is
// signed by @noble/post-quantum (pure ML-DSA-87, empty context) and carries
// signingCertificateV2. Run once after `npm ci` here:
//   node make-mldsa-tsa.mjs <output folder>
// Outputs (committed): ca.der, tsa.der, message.txt, ts-mldsa87*.der and
// verdicts.txt ("NAME NOBLE CODE": noble's verdict on the signature over the
// token's signed attributes, and the code parseTimeStampToken gives).
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ml_dsa87 } from '@noble/post-quantum/ml-dsa.js';

const out = process.argv[2] ?? '.';
mkdirSync(out, { recursive: true });
const path = (name) => join(out, name);
const openssl = (...args) => execFileSync('openssl', args, { stdio: ['pipe', 'pipe', 'pipe'] });
const sha = (alg, bytes) => createHash(alg).update(bytes).digest();

// --- DER ---
const cat = (...parts) => Buffer.concat(parts.map((p) => Buffer.from(p)));
function tlv(tag, content) {
  const body = Buffer.from(content);
  const n = body.length;
  let len;
  if (n < 0x80) len = [n];
  else {
    const octets = [];
    for (let v = n; v > 0; v >>= 8) octets.unshift(v & 0xff);
    len = [0x80 | octets.length, ...octets];
  }
  return cat([tag], len, body);
}
const seq = (...parts) => tlv(0x30, cat(...parts));
const set = (...parts) => tlv(0x31, cat(...parts));
const ctx = (n, content) => tlv(0xa0 + n, content);
const int = (bytes) => tlv(0x02, bytes);
const octets = (bytes) => tlv(0x04, bytes);
const nul = Buffer.from([0x05, 0x00]);
function oid(text) {
  const arcs = text.split('.').map(Number);
  const body = [arcs[0] * 40 + arcs[1]];
  for (const arc of arcs.slice(2)) {
    const chunk = [arc & 0x7f];
    for (let v = Math.floor(arc / 128); v > 0; v = Math.floor(v / 128)) chunk.unshift(0x80 | (v & 0x7f));
    body.push(...chunk);
  }
  return tlv(0x06, body);
}
const printable = (s) => tlv(0x13, Buffer.from(s, 'latin1'));
const utf8 = (s) => tlv(0x0c, Buffer.from(s, 'utf8'));
const name = (cn) => seq(set(seq(oid('2.5.4.6'), printable('KR'))),
                         set(seq(oid('2.5.4.10'), utf8('Ovidex Test'))),
                         set(seq(oid('2.5.4.3'), utf8(cn))));
const utcTime = (s) => tlv(0x17, Buffer.from(s, 'latin1'));
const genTime = (s) => tlv(0x18, Buffer.from(s, 'latin1'));
const algorithm = (text, params) => (params ? seq(oid(text), params) : seq(oid(text)));

const ML_DSA_87 = '2.16.840.1.101.3.4.3.19';
const SHA256 = algorithm('2.16.840.1.101.3.4.2.1', nul);
const SHA512 = algorithm('2.16.840.1.101.3.4.2.3', nul);

// --- the CA (RSA, openssl) ---
openssl('genpkey', '-algorithm', 'RSA', '-pkeyopt', 'rsa_keygen_bits:2048', '-out', path('ca.key'));
openssl('req', '-x509', '-new', '-key', path('ca.key'), '-subj', '/C=KR/O=Ovidex Test/CN=Ovidex ML-DSA Test CA',
        '-days', '3650', '-sha256', '-set_serial', '1', '-addext', 'basicConstraints=critical,CA:true',
        '-addext', 'keyUsage=critical,keyCertSign,cRLSign', '-outform', 'DER', '-out', path('ca.der'));
const caDer = readFileSync(path('ca.der'));
const caSubject = (() => {
  // tbsCertificate: [0] version, serial, signature, issuer, validity, subject.
  const seqItems = (buf) => {
    const items = [];
    let at = 0;
    while (at < buf.length) {
      let len = buf[at + 1];
      let hdr = 2;
      if (len & 0x80) {
        const n = len & 0x7f;
        len = buf.subarray(at + 2, at + 2 + n).reduce((a, b) => a * 256 + b, 0);
        hdr += n;
      }
      items.push({ whole: buf.subarray(at, at + hdr + len), body: buf.subarray(at + hdr, at + hdr + len) });
      at += hdr + len;
    }
    return items;
  };
  const tbs = seqItems(seqItems(caDer)[0].body)[0];
  return seqItems(tbs.body)[5].whole;
})();

// --- the TSA (ML-DSA-87 key, TBSCertificate signed by the CA with openssl) ---
const { publicKey, secretKey } = ml_dsa87.keygen(new Uint8Array(32).fill(0x87));
const tsaSerial = Buffer.from([0x87, 0x01]);
const tsaSubject = name('Ovidex Test TSA ML-DSA-87');
const spki = seq(algorithm(ML_DSA_87), tlv(0x03, cat([0x00], publicKey)));
const extensions = ctx(3, seq(
  seq(oid('2.5.29.19'), octets(seq())),
  seq(oid('2.5.29.15'), tlv(0x01, [0xff]), octets(tlv(0x03, [0x06, 0xc0]))),
  seq(oid('2.5.29.37'), tlv(0x01, [0xff]), octets(seq(oid('1.3.6.1.5.5.7.3.8')))),
  seq(oid('2.5.29.14'), octets(octets(sha('sha1', publicKey)))),
));
const sha256WithRsa = algorithm('1.2.840.113549.1.1.11', nul);
const tbs = seq(ctx(0, int([2])), int(cat([0x00], tsaSerial)), sha256WithRsa, caSubject,
                seq(utcTime('260101000000Z'), utcTime('360101000000Z')), tsaSubject, spki, extensions);
writeFileSync(path('tbs.der'), tbs);
openssl('dgst', '-sha256', '-sign', path('ca.key'), '-out', path('tbs.sig'), path('tbs.der'));
const tsaDer = seq(tbs, sha256WithRsa, tlv(0x03, cat([0x00], readFileSync(path('tbs.sig')))));
writeFileSync(path('tsa.der'), tsaDer);
// The CA's signature over the TBSCertificate must hold for openssl too.
openssl('x509', '-inform', 'DER', '-in', path('ca.der'), '-pubkey', '-noout', '-out', path('ca.pub'));
openssl('dgst', '-sha256', '-verify', path('ca.pub'), '-signature', path('tbs.sig'), path('tbs.der'));

// --- tokens ---
const message = Buffer.from('Ovidex ML-DSA-87 time-stamp test message\n');
writeFileSync(path('message.txt'), message);
function tstInfo(serial) {
  return seq(int([1]), oid('1.2.3.4.1'), seq(SHA256, octets(sha('sha256', message))), int([serial]),
             genTime('20260101120000Z'), int([0x4e, 0x6f, 0x6e, 0x63, 0x65]),
             ctx(0, ctx(4, tsaSubject)));
}
function token({ serial, signingCert = true, tamper }) {
  let content = tstInfo(serial);
  const attrs = [
    seq(oid('1.2.840.113549.1.9.3'), set(oid('1.2.840.113549.1.9.16.1.4'))),
    seq(oid('1.2.840.113549.1.9.4'), set(octets(sha('sha512', content)))),
  ];
  if (signingCert)
    attrs.push(seq(oid('1.2.840.113549.1.9.16.2.47'), set(seq(seq(seq(octets(sha('sha256', tsaDer))))))));
  attrs.sort(Buffer.compare);
  const signedAttrs = set(...attrs);
  let signature = Buffer.from(ml_dsa87.sign(signedAttrs, secretKey, { extraEntropy: false }));
  if (tamper === 'signature') signature[100] ^= 0x01;
  if (tamper === 'tstinfo') {
    content = Buffer.from(content);  // after the digest: the attributes still verify
    content[content.length - 3] ^= 0x01;
  }
  const noble = ml_dsa87.verify(signature, signedAttrs, publicKey);
  const signerInfo = seq(int([1]), seq(caSubject, int(cat([0x00], tsaSerial))), SHA512,
                         tlv(0xa0, cat(...attrs)), algorithm(ML_DSA_87), octets(signature));
  const signedData = seq(int([3]), set(SHA512),
                         seq(oid('1.2.840.113549.1.9.16.1.4'), ctx(0, octets(content))),
                         ctx(0, cat(tsaDer, caDer)), set(signerInfo));
  return { der: seq(oid('1.2.840.113549.1.7.2'), ctx(0, signedData)), noble };
}
const verdicts = [];
for (const [file, options, code] of [
  ['ts-mldsa87', { serial: 1 }, 0],
  ['ts-mldsa87-no-ess', { serial: 2, signingCert: false }, 17],
  ['ts-mldsa87-signature', { serial: 3, tamper: 'signature' }, 3],
  ['ts-mldsa87-tstinfo', { serial: 4, tamper: 'tstinfo' }, 3],
]) {
  const { der, noble } = token(options);
  writeFileSync(path(`${file}.der`), der);
  verdicts.push(`${file} ${noble ? 'valid' : 'invalid'} ${code}`);
}
writeFileSync(path('verdicts.txt'), verdicts.join('\n') + '\n');
for (const scratch of ['ca.key', 'ca.pub', 'tbs.der', 'tbs.sig']) rmSync(path(scratch), { force: true });
