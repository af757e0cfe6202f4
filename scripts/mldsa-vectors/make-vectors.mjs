// Writes ML-DSA verification vectors in the Wycheproof "MlDsaVerify" schema,
// signed by @noble/post-quantum with deterministic keys and signatures.
// Run once after `npm ci` here:  node make-vectors.mjs <output folder>
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { sha512 } from '@noble/hashes/sha2.js';
import { ml_dsa44, ml_dsa65, ml_dsa87 } from '@noble/post-quantum/ml-dsa.js';

const hex = (b) => Buffer.from(b).toString('hex');
const seedOf = (byte) => new Uint8Array(32).fill(byte);
const text = (s) => new TextEncoder().encode(s);
const pattern = (n) => Uint8Array.from({ length: n }, (_, i) => (i * 7 + 3) & 0xff);

function vectorsFor(name, dsa, seedByte) {
  const { publicKey, secretKey } = dsa.keygen(seedOf(seedByte));
  const det = { extraEntropy: false };
  const tests = [];
  const add = (comment, msg, sig, result, flags, ctx) =>
    tests.push({ tcId: tests.length + 1, comment, msg: hex(msg), ...(ctx ? { ctx: hex(ctx) } : {}),
                 sig: hex(sig), result, flags });

  for (const [comment, msg] of [['empty message', new Uint8Array(0)], ['short message', text('abc')],
                                ['long message', pattern(3000)]]) {
    add(comment, msg, dsa.sign(msg, secretKey, det), 'valid', ['ValidSignature']);
  }
  const msg = text('Ovidex ML-DSA vector');
  const context = text('context');
  add('signed with a non-empty context', msg, dsa.sign(msg, secretKey, { ...det, context }),
      'valid', ['ValidSignature'], context);
  add('HashML-DSA (SHA-512) signature', msg, dsa.prehash(sha512).sign(msg, secretKey, det),
      'invalid', ['PreHashSignature']);
  const modified = dsa.sign(msg, secretKey, det);
  modified[modified.length >> 1] ^= 0x10;
  add('bit flipped inside z', msg, modified, 'invalid', ['ModifiedSignature']);

  return {
    algorithm: name,
    header: ['Signatures from @noble/post-quantum with deterministic keys and signing.'],
    numberOfTests: tests.length,
    schema: 'mldsa_verify_schema.json',
    testGroups: [{ type: 'MlDsaVerify', publicKey: hex(publicKey), tests }],
  };
}

const out = process.argv[2] ?? '.';
for (const [file, name, dsa, seedByte] of [['mldsa_44_noble_verify.json', 'ML-DSA-44', ml_dsa44, 0x44],
                                          ['mldsa_65_noble_verify.json', 'ML-DSA-65', ml_dsa65, 0x65],
                                          ['mldsa_87_noble_verify.json', 'ML-DSA-87', ml_dsa87, 0x87]]) {
  const vectors = vectorsFor(name, dsa, seedByte);
  for (const g of vectors.testGroups) {
    for (const t of g.tests) {
      // Self-check against noble's own verifier before writing anything.
      const ok = dsa.verify(Buffer.from(t.sig, 'hex'), Buffer.from(t.msg, 'hex'), Buffer.from(g.publicKey, 'hex'),
                            t.ctx ? { context: Buffer.from(t.ctx, 'hex') } : {});
      if (ok !== (t.result === 'valid' && !t.flags.includes('PreHashSignature'))) throw new Error(`${name} tc ${t.tcId}`);
    }
  }
  writeFileSync(join(out, file), JSON.stringify(vectors, null, 1) + '\n');
}
