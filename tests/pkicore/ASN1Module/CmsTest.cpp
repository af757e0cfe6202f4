/*
 * Checks the CMS SignedData decoder and its parts against messages written by OpenSSL and against
 * hand-built DER. Fixture files are unwrapped from their ContentInfo by signedDataOf and decoded.
 * Each signature is then checked by running the openssl command line on temporary files, so
 * OpenSSL acts as an independent verifier. The other tests build DER from hex pieces with
 * hexSequenceOf and sequenceOf. They walk each step of the decoders and pin the exact return code
 * of each refusal and the presence bits each decode sets. They also check that decoding again into
 * the same object keeps nothing of the earlier decode.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ASN1Module/ASN1Attribute.h"
#include "ASN1Module/ASN1Certificate.h"
#include "ASN1Module/ASN1CertificateChoices.h"
#include "ASN1Module/ASN1Certificates.h"
#include "ASN1Module/ASN1Extension.h"
#include "ASN1Module/ASN1RSASSA_PSS_params.h"
#include "ASN1Module/ASN1SignedData.h"
#include "ASN1Module/ASN1SignerInfo.h"
#include "StructureTestUtil.h"

using structuretest::componentsOf;
using structuretest::fixture;
using structuretest::fixtureBs;
using structuretest::hexSequenceOf;
using structuretest::sequenceOf;
using testsupport::readFile;
using testsupport::runCommand;
using testsupport::TempFile;
using x680test::bs;
using x680test::hex;
using x680test::hexBs;
using x680test::masked;
using x680test::str;

namespace {

// These OIDs are in the space-separated dotted form that str() gives for decoded OIDs and that
// equals() takes.
const char kSignedDataOid[] = "1 2 840 113549 1 7 2";
const char kMessageDigestOid[] = "1 2 840 113549 1 9 4";
const char kRsaPssOid[] = "1 2 840 113549 1 1 10";
// Unlike the OIDs above, this is a complete hex DER element, so it can be placed directly as a
// component in hexSequenceOf.
const std::string kDataOid = "06092a864886f70d010701";  // id-data

// The only certificates signerCertificate searches; a signer whose certificate is not among them
// fails the test.
const std::vector<std::string> kSignerCerts = {"pki/signer-rsa.der", "pki/signer-p256.der",
                                               "pki/tsa.der"};

// The SignedData inside a ContentInfo fixture.
BString signedDataOf(const BString& contentInfo) {
  // Uses EXPECT rather than ASSERT because the function returns a value; on failure it still
  // returns whatever m_bstrContent holds, and the caller's own parse assertion reports the result.
  ASN1ContentInfo info;
  EXPECT_EQ(info.parseX680Object(contentInfo), 0) << masked(info.m_bstrErrorText);
  EXPECT_EQ(str(info.getContentType()), kSignedDataOid);
  return info.m_bstrContent;
}

// Maps digest algorithm OIDs to the option names that openssl dgst takes.
std::string digestName(const std::string& oid) {
  static const std::map<std::string, std::string> kNames = {{"1 3 14 3 2 26", "sha1"},
                                                            {"2 16 840 1 101 3 4 2 1", "sha256"},
                                                            {"2 16 840 1 101 3 4 2 2", "sha384"},
                                                            {"2 16 840 1 101 3 4 2 3", "sha512"}};
  const auto found = kNames.find(oid);
  // An unlisted OID gives an option openssl does not know, so opensslVerifies reports false and
  // the lookup does not throw.
  return found == kNames.end() ? "unknown-" + oid : found->second;
}

// OpenSSL's verdict on `signature` over `data` with the key of a DER certificate.
bool opensslVerifies(const std::string& certDer, const std::string& digest, const std::string& data,
                     const std::string& signature, bool pss) {
  // openssl reads only files, so the certificate, data and signature are written to TempFiles. The
  // public key is first extracted from the DER certificate with x509 -pubkey.
  TempFile cert(certDer), dataFile(data), signatureFile(signature);
  TempFile key(runCommand("openssl x509 -inform DER -in " + cert.path() + " -noout -pubkey"));
  // For RSA-PSS, a salt length of -2 lets openssl verify without being given the salt length in
  // advance.
  const std::string options = pss ? " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:-2" : "";
  // Any exception thrown while running the command counts as not verified. Otherwise the verdict
  // is whether stdout contains "Verified OK"; stderr is discarded.
  try {
    return runCommand("openssl dgst -" + digest + " -verify " + key.path() + options +
                      " -signature " + signatureFile.path() + " " + dataFile.path() +
                      " 2>/dev/null")
               .find("Verified OK") != std::string::npos;
  } catch (const std::exception&) {
    return false;
  }
}

// The subject key identifier of a certificate, or an empty string.
std::string subjectKeyIdentifier(ASN1Certificate& cert) {
  // Scans the extensions for 2 5 29 14 and skips any that fail to parse. extnValue holds an OCTET
  // STRING in DER, so it is decoded once more to reach the key identifier octets.
  ASN1Extensions& list = cert.m_tbsCertificate.m_extensions;
  for (int i = 0; i < list.m_SEQ.m_nComponentCount; ++i) {
    ASN1Extension ext;
    if (ext.parseX680Object(BString(list.get(i))) != 0 || !ext.getExtensionID().equals("2 5 29 14"))
      continue;
    X680OCTETSTRING keyId;
    EXPECT_EQ(keyId.parseX680Object(ext.m_extnValue.getValue()), 0);
    return hex(keyId.getValue());
  }
  return "";
}

// The test-PKI certificate that `sid` names; fails the test when none does.
std::string signerCertificate(ASN1SignerIdentifier& sid) {
  // Tries each candidate certificate in turn. A subjectKeyIdentifier sid is matched by hex key id;
  // any other sid is read as issuerAndSerialNumber and matched on issuer Name bytes plus serial.
  for (const std::string& name : kSignerCerts) {
    const std::string der = readFile(fixture(name));
    ASN1Certificate cert;
    EXPECT_EQ(cert.parseX680Object(bs(der)), 0);
    ASN1TBSCertificate& tbs = cert.m_tbsCertificate;
    if (sid.m_ucBitMask == ASN1SignerIdentifier::kSubjectKeyIdentifier) {
      if (hex(sid.m_subjectKeyIdentifier.getValue()) == subjectKeyIdentifier(cert)) return der;
      continue;
    }
    ASN1IssuerAndSerialNumber& ias = sid.m_issuerAndSerialNumber;
    BString serial;
    // Both serials are compared as unsigned magnitude octets. getSerialNumber likewise drops a
    // leading sign octet (0203008f11 gives 8f11), so a sign octet on either side does not break
    // the match.
    tbs.m_serialNumber.getUnsigned(serial, false);
    if (hex(ias.m_issuer.m_SEQ.getValue()) == hex(tbs.m_issuer.m_SEQ.getValue()) &&
        hex(ias.getSerialNumber()) == hex(serial)) {
      // getSerialNumber sets error 1 for a serial without its sign octet, so this also checks that
      // the signer's serial was well formed.
      EXPECT_EQ(ias.m_nErrorCode, 0);
      return der;
    }
  }
  // Returning an empty string makes the later opensslVerifies call fail as well.
  ADD_FAILURE() << "no certificate for the signer";
  return "";
}

// Expected shape of one fixture. In presence, bit 0x01 means certificates and 0x02 means CRLs, as
// RevocationListsAndTheirPlace shows. attached says whether eContent is present.
struct Fixture {
  const char* file;
  int presence;
  int certificates;
  int signers;
  bool attached;
};

}  // namespace

// Decodes each OpenSSL-made message and has OpenSSL verify every signature, with the exact signed
// bytes the decoder yields.
TEST(ASN1SignedData, DecodesOpenSslMessagesAndEachSignatureVerifies) {
  const std::string message = readFile(fixture("cms/message.txt"));
  // crl2pkcs7.der has certificates and CRLs but no signers and no content, so its signer loop runs
  // zero times.
  const Fixture fixtures[] = {
      {"cms/cms-rsa.der", 0x01, 3, 1, true},    {"cms/cms-nocerts.der", 0x00, 0, 1, true},
      {"cms/cms-keyid.der", 0x01, 1, 1, true},  {"cms/cms-noattr.der", 0x01, 1, 1, true},
      {"cms/cms-pss.der", 0x01, 1, 1, true},    {"cms/cms-two-signers.der", 0x01, 2, 2, true},
      {"cms/cms-stream.der", 0x01, 1, 1, true}, {"cms/smime.der", 0x01, 1, 1, true},
      {"cms/crl2pkcs7.der", 0x03, 2, 0, false}};
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.file);
    ASN1SignedData sd;
    // ASSERT returns from the whole test, so a fixture that fails to decode also skips the
    // fixtures after it.
    ASSERT_EQ(sd.parseX680Object(signedDataOf(fixtureBs(f.file))), 0) << masked(sd.m_bstrErrorText);
    EXPECT_EQ(sd.m_ucContentForm, ASN1SignedData::kEncapsulatedContentInfo);
    EXPECT_EQ(sd.m_ucPresence, f.presence);
    EXPECT_EQ(str(sd.m_encapContentInfo.getContentType()), "1 2 840 113549 1 7 1");
    EXPECT_EQ(sd.m_encapContentInfo.m_ucPresence, f.attached ? 1 : 0);
    if (f.attached) {
      // eContent must equal message.txt byte for byte.
      EXPECT_EQ(str(sd.m_encapContentInfo.m_eContent.getValue()), message);
    }

    // Every certificate is alternative 1 and one of the test PKI's.
    EXPECT_EQ(sd.m_certificates.m_SET.m_nComponentCount, f.certificates);
    // Each certificate is decoded twice, first as the CHOICE wrapper and then as a Certificate
    // from the chosen element.
    for (int i = 0; i < f.certificates; ++i) {
      ASN1CertificateChoices choice;
      ASSERT_EQ(choice.parseX680Object(BString(sd.m_certificates.getCertificateChoices(i))), 0);
      EXPECT_EQ(choice.m_ucBitMask, ASN1CertificateChoices::kCertificate);
      ASN1Certificate cert;
      EXPECT_EQ(cert.parseX680Object(choice.m_bstrChoice), 0);
    }

    // The set is re-encoded and decoded again, as the processing layer does.
    ASN1SignerInfos signerInfos;
    // Signers are read from the re-encoded bytes. If the re-encoding changes anything, it shows up
    // here as a parse or verification failure.
    ASSERT_EQ(signerInfos.parseX680Object(BString(sd.m_signerInfos.makeX680Object())), 0);
    ASSERT_EQ(signerInfos.m_SET.m_nComponentCount, f.signers);
    for (int i = 0; i < f.signers; ++i) {
      // ASN1SignerInfo is constructed from the DER element; the decode result is read from
      // m_nErrorCode.
      ASN1SignerInfo signer(signerInfos.getSignerInfo(i));
      ASSERT_EQ(signer.m_nErrorCode, 0) << masked(signer.m_bstrErrorText);
      const std::string cert = signerCertificate(signer.m_sid);
      const std::string digest = digestName(str(signer.m_digestAlgorithm.getAlgorithm()));
      const bool pss = signer.m_signatureAlgorithm.getAlgorithm().equals(kRsaPssOid);
      const std::string signature = str(signer.m_signature.getValue());
      // Without signed attributes, the signature covers the content itself, so the message is
      // verified directly.
      if (!(signer.m_ucPresence & ASN1SignerInfo::kSignedAttrsPresent)) {
        EXPECT_TRUE(opensslVerifies(cert, digest, message, signature, pss));
        continue;
      }
      // With signed attributes, the signature covers their encoding under a universal SET tag
      // rather than the [0] tag they carry inside SignerInfo. makeX680Object must produce that
      // SET, as the next check requires.
      const std::string signedAttrs = str(signer.m_signedAttrs.makeX680Object());
      EXPECT_EQ(signedAttrs[0], '\x31');
      EXPECT_TRUE(opensslVerifies(cert, digest, signedAttrs, signature, pss));
      // Only the first fixture makes this check: a signed input with one extra trailing space must
      // be refused, which shows that opensslVerifies can say no.
      if (&f == &fixtures[0]) {  // the oracle does refuse
        EXPECT_FALSE(opensslVerifies(cert, digest, signedAttrs + " ", signature, pss));
      }

      // The message digest attribute is the digest of the content.
      bool digestFound = false;
      // openssl dgst -r prints the digest in lower-case hex first. The first 2 * length characters
      // are therefore compared with the attribute value; a 32-octet SHA-256 value compares 64
      // characters.
      for (int a = 0; a < signer.m_signedAttrs.m_SET.m_nComponentCount; ++a) {
        ASN1Attribute attribute;
        ASSERT_EQ(attribute.parseX680Object(BString(signer.m_signedAttrs.get(a))), 0);
        if (!attribute.getAttrType().equals(kMessageDigestOid)) continue;
        X680OCTETSTRING value;
        ASSERT_EQ(value.parseX680Object(BString(attribute.m_attrValues.getComponent(0))), 0);
        TempFile content(message);
        EXPECT_EQ(hex(value.getValue()),
                  runCommand("openssl dgst -" + digest + " -r " + content.path())
                      .substr(0, 2 * value.getValue().m_nLength));
        digestFound = true;
      }
      EXPECT_TRUE(digestFound);
    }
  }
}

// Places a CRL, wrapped in [1], into copies of two messages and checks presence, content and
// re-encoding.
TEST(ASN1SignedData, RevocationListsAndTheirPlace) {
  // OpenSSL 3.0 signs no CRL into a message, so one is put into copies.
  const std::string crl = hex(fixtureBs("pki/inter.crl.der"));
  // cms-rsa has five components: version, digests, content, certificates and signers. cms-nocerts
  // has four. The CRL goes just before the last component, signerInfos.
  for (const char* file : {"cms/cms-rsa.der", "cms/cms-nocerts.der"}) {
    SCOPED_TRACE(file);
    std::vector<std::string> parts = componentsOf(signedDataOf(fixtureBs(file)));
    parts.insert(parts.end() - 1, hexSequenceOf({crl}, 0xA1));
    ASN1SignedData sd;
    ASSERT_EQ(sd.parseX680Object(sequenceOf(parts)), 0) << masked(sd.m_bstrErrorText);
    // After the insert, cms-rsa has 6 parts and expects 0x03 (certificates and CRLs); cms-nocerts
    // has 5 and expects 0x02.
    const bool withCerts = parts.size() == 6;
    EXPECT_EQ(sd.m_ucPresence, withCerts ? 0x03 : 0x02);
    EXPECT_EQ(hex(sd.m_crls.getCertificateRevocationList(0)), crl);
    EXPECT_EQ(sd.m_signerInfos.m_SET.m_nComponentCount, 1);
    // Kept as a universal SET of what arrived.
    EXPECT_EQ(hex(sd.m_crls.makeX680Object()), hexSequenceOf({crl}, 0x31));
  }
}

// Builds SignedData variants from the components of cms-rsa.der and pins the return code of each
// step.
TEST(ASN1SignedData, StepsOfTheDecoder) {
  // These indexes assume the component order of cms-rsa.der; a fixture with another layout would
  // shift them.
  const std::vector<std::string> rsa = componentsOf(signedDataOf(fixtureBs("cms/cms-rsa.der")));
  const std::string version = rsa[0], digests = rsa[1], content = rsa[2], certs = rsa[3],
                    signers = rsa[4];
  // An older PKCS #7 form: a ContentInfo whose content is no OCTET STRING.
  const std::string pkcs7Content =
      hexSequenceOf({kDataOid, hexSequenceOf({hexSequenceOf({"020105"})}, 0xA0)});
  // code is the expected return; presence is checked only when code is 0.
  struct Case {
    const char* name;
    std::vector<std::string> parts;
    int code;
    int presence;
  };
  // Codes are compared exactly, so renumbering the decoder's returns means updating this table. A
  // [1] fourth element among five is taken as CRLs (0x02), and an extra element after the signers
  // is accepted.
  const Case cases[] = {
      {"four components", {version, digests, content, signers}, 0, 0x00},
      {"version 5", {"020105", digests, content, signers}, 0, 0x00},
      {"after the signers", {version, digests, content, signers, "0500"}, 0, 0x00},
      {"five with [1] fourth",
       {version, digests, content, hexSequenceOf({}, 0xA1), signers},
       0,
       0x02},
      {"older form", {version, digests, pkcs7Content, signers}, 0, 0x00},
      {"three components", {version, digests, content}, 2, 0},
      {"version not INTEGER", {"0500", digests, content, signers}, 5, 0},
      {"digests as SEQUENCE", {version, hexSequenceOf({}), content, signers}, 8, 0},
      {"content not SEQUENCE", {version, digests, "0500", signers}, 11, 0},
      {"content undecodable", {version, digests, hexSequenceOf({"020101"}), signers}, 10, 0},
      {"signers missing", {version, digests, content, certs}, 18, 0},
      {"[0] fourth of four", {version, digests, content, certs}, 18, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASN1SignedData sd;
    ASSERT_EQ(sd.parseX680Object(sequenceOf(c.parts)), c.code) << masked(sd.m_bstrErrorText);
    if (c.code == 0) {
      EXPECT_EQ(sd.m_ucPresence, c.presence);
    }
  }
  ASN1SignedData sd;
  // cases[4] is the older form, so the content lands in m_contentInfo with the [0] wrapper
  // stripped.
  ASSERT_EQ(sd.parseX680Object(sequenceOf(cases[4].parts)), 0);
  EXPECT_EQ(sd.m_ucContentForm, ASN1SignedData::kContentInfo);
  EXPECT_EQ(hex(sd.m_contentInfo.m_bstrContent), hexSequenceOf({"020105"}));
  // cases[9] fails inside ContentInfo. The error text chains the outer step's code, then the inner
  // one's, then the inner message.
  EXPECT_EQ(sd.parseX680Object(sequenceOf(cases[9].parts)), 10);
  EXPECT_EQ(masked(sd.m_bstrErrorText),
            "[ASN1SignedData.cpp:#]ASN1SignedData::parseX680Object-m_contentInfo(10),"
            "[ASN1ContentInfo.cpp:#]ASN1ContentInfo::parseX680Object-m_contentType(5),"
            "contentType component is not X680_TAG_OID.");
  // A later decode keeps nothing of the certificates or content of earlier ones.
  ASSERT_EQ(sd.parseX680Object(sequenceOf(rsa)), 0);
  // Decoding the full form, then the older form, then four components must leave no certificates
  // and no content, and must restore the encapsulated form.
  ASSERT_EQ(sd.parseX680Object(sequenceOf(cases[4].parts)), 0);
  ASSERT_EQ(sd.parseX680Object(sequenceOf(cases[0].parts)), 0);
  EXPECT_EQ(sd.m_certificates.m_SET.m_nComponentCount, 0);
  EXPECT_EQ(sd.m_ucContentForm, ASN1SignedData::kEncapsulatedContentInfo);
  EXPECT_EQ(sd.m_contentInfo.m_bstrContent.m_nLength, 0);
}

// Decodes the indefinite-length streamed message and checks that its SETs re-encode in definite
// form and that lookups past the end fail.
TEST(ASN1SignedData, SetsAreReencodedAsReceived) {
  // The streamed message has indefinite lengths: the SET comes back definite.
  const BString streamed = signedDataOf(fixtureBs("cms/cms-stream.der"));
  ASN1SignedData sd;
  ASSERT_EQ(sd.parseX680Object(streamed), 0);
  const std::vector<std::string> signers = componentsOf(sd.m_signerInfos.makeX680Object());
  // Re-encoding must equal a definite-length SET, with tag 0x31, of the same components.
  EXPECT_EQ(hex(sd.m_signerInfos.makeX680Object()), hexSequenceOf(signers, 0x31));
  EXPECT_EQ(sd.m_signerInfos.m_nErrorCode, 0);
  EXPECT_EQ(sd.m_signerInfos.getSignerInfo(1).m_nLength, 0);
  EXPECT_EQ(sd.m_signerInfos.m_nErrorCode, 1);
  EXPECT_NE(
      masked(sd.m_signerInfos.m_bstrErrorText).find("ASN1SignerInfos::getSignerInfo-m_SET(1),"),
      std::string::npos);
  ASN1DigestAlgorithmIdentifiers digests;
  ASSERT_EQ(digests.parseX680Object(BString(sd.m_digestAlgorithms.makeX680Object())), 0);
  EXPECT_EQ(digests.m_SET.m_nComponentCount, 1);
  // An empty SEQUENCE in place of the SET is refused with 1.
  EXPECT_EQ(digests.parseX680Object(hexBs("3000")), 1);
}

// ContentInfo accepts a [0] wrapper, or the constructed tag 0x60 of the same number, in definite
// or indefinite length. The wrapper must hold exactly one element.
TEST(ASN1ContentInfo, WrapperCases) {
  const std::string inner = hexSequenceOf({"020101"});
  struct Case {
    const char* name;
    std::string der;
    int code;
    int presence;
  };
  // Presence 1 marks content present; the content is checked to be the inner element without its
  // wrapper.
  const Case cases[] = {
      {"type only", hexSequenceOf({kDataOid}), 0, 0},
      {"[0] content", hexSequenceOf({kDataOid, hexSequenceOf({inner}, 0xA0)}), 0, 1},
      {"application [0]", hexSequenceOf({kDataOid, hexSequenceOf({inner}, 0x60)}), 0, 1},
      {"indefinite [0]", hexSequenceOf({kDataOid, "a080" + inner + "0000"}), 0, 1},
      {"two elements", hexSequenceOf({kDataOid, hexSequenceOf({inner, inner}, 0xA0)}), 8, 0},
      {"[1] content", hexSequenceOf({kDataOid, hexSequenceOf({inner}, 0xA1)}), 10, 0},
      {"INTEGER type", hexSequenceOf({"020101"}), 5, 0},
      {"empty", "3000", 2, 0},
      {"not a SEQUENCE", "0500", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASN1ContentInfo info;
    ASSERT_EQ(info.parseX680Object(hexBs(c.der)), c.code) << masked(info.m_bstrErrorText);
    EXPECT_EQ(info.m_ucPresence, c.presence);
    if (c.presence) {
      EXPECT_EQ(hex(info.m_bstrContent), inner);
    }
  }
  // Decoding a content-less ContentInfo after one with content must reset both presence and
  // content.
  ASN1ContentInfo info;
  ASSERT_EQ(info.parseX680Object(hexBs(cases[1].der)), 0);
  ASSERT_EQ(info.parseX680Object(hexBs(cases[0].der)), 0);
  EXPECT_EQ(info.m_ucPresence, 0);
  EXPECT_EQ(info.m_bstrContent.m_nLength, 0);
  EXPECT_EQ(info.parseX680Object(hexBs(cases[4].der)), 8);
  EXPECT_NE(str(info.m_bstrErrorText).find("asnSeqContent does not have 1 component."),
            std::string::npos);
}

// eContent given as a constructed OCTET STRING (0x24) has its segments concatenated, so 03 octets
// plus 01 octet give abcd.
TEST(ASN1EncapsulatedContentInfo, SegmentsAreJoinedAndOnlyOctetStringsTaken) {
  const std::string segmented = hexSequenceOf({"0403616263", "040164"}, 0x24);
  ASN1EncapsulatedContentInfo info;
  ASSERT_EQ(
      info.parseX680Object(hexBs(hexSequenceOf({kDataOid, hexSequenceOf({segmented}, 0xA0)}))), 0);
  EXPECT_EQ(str(info.m_eContent.getValue()), "abcd");
  EXPECT_EQ(info.m_ucPresence, 1);
  EXPECT_EQ(info.parseX680Object(hexBs(hexSequenceOf({kDataOid}))), 0);
  EXPECT_EQ(info.m_ucPresence, 0);
  EXPECT_EQ(info.m_eContent.getValue().m_nLength, 0);
  // A [0] that holds a SEQUENCE instead of an OCTET STRING gives 7. Other refusals: [1] instead of
  // [0] gives 8, a non-OID type gives 5, and an empty SEQUENCE gives 2.
  EXPECT_EQ(info.parseX680Object(
                hexBs(hexSequenceOf({kDataOid, hexSequenceOf({hexSequenceOf({})}, 0xA0)}))),
            7);
  EXPECT_EQ(info.parseX680Object(hexBs(hexSequenceOf({kDataOid, "a1020400"}))), 8);
  EXPECT_EQ(info.parseX680Object(hexBs(hexSequenceOf({"0400"}))), 5);
  EXPECT_EQ(info.parseX680Object(hexBs("3000")), 2);
}

// Bit masks seen here: 1 for a plain SEQUENCE certificate, 2 for [0], and 4 for [1] in constructed
// or primitive form. [2] and [3] give 2, and a truncated element gives 1.
TEST(ASN1CertificateChoices, Alternatives) {
  struct Case {
    const char* der;
    int code;
    int bitMask;
  };
  for (const Case& c :
       {Case{"3000", 0, 1}, Case{"a0020500", 0, 2}, Case{"a1020500", 0, 4}, Case{"8100", 0, 4},
        Case{"a2020500", 2, 0}, Case{"a3020500", 2, 0}, Case{"30", 1, 0}}) {
    SCOPED_TRACE(c.der);
    ASN1CertificateChoices choice;
    ASSERT_EQ(choice.parseX680Object(hexBs(c.der)), c.code);
    EXPECT_EQ(choice.m_ucBitMask, c.bitMask);
    if (c.code == 0) {
      // m_bstrChoice keeps the whole element, tag included, not just its contents.
      EXPECT_EQ(hex(choice.m_bstrChoice), c.der);
    }
    if (c.code == 2) {
      EXPECT_EQ(masked(choice.m_bstrErrorText),
                "[ASN1CertificateChoices.cpp:#]ASN1CertificateChoices::parseX680Object-asnObj(2),"
                "Unknown component type.");
    }
  }
}

// ASN1Certificates is a user certificate followed by a SEQUENCE of path certificates. The
// constructor decodes and leaves the result in m_nErrorCode.
TEST(ASN1Certificates, UserCertificateWithPath) {
  const std::string signer = hex(fixtureBs("pki/signer-rsa.der"));
  const std::string path =
      hexSequenceOf({hex(fixtureBs("pki/inter.der")), hex(fixtureBs("pki/root.der"))});
  ASN1Certificates certs(hexBs(hexSequenceOf({signer, path})));
  ASSERT_EQ(certs.m_nErrorCode, 0) << masked(certs.m_bstrErrorText);
  EXPECT_EQ(certs.m_certificationPath.m_SEQ.m_nComponentCount, 2);
  EXPECT_EQ(hex(certs.m_certificationPath.m_SEQ.getComponent(1)), hex(fixtureBs("pki/root.der")));
  // A missing path gives 2, a non-SEQUENCE user certificate 5, an empty user SEQUENCE 4, and a
  // path sent as a SET 8.
  EXPECT_EQ(ASN1Certificates(hexBs(hexSequenceOf({signer}))).m_nErrorCode, 2);
  EXPECT_EQ(ASN1Certificates(hexBs(hexSequenceOf({"0500", path}))).m_nErrorCode, 5);
  EXPECT_EQ(ASN1Certificates(hexBs(hexSequenceOf({hexSequenceOf({}), path}))).m_nErrorCode, 4);
  EXPECT_EQ(ASN1Certificates(hexBs(hexSequenceOf({signer, "3100"}))).m_nErrorCode, 8);
}

namespace {

const std::string kVersion = "020101";
// An issuerAndSerialNumber with an empty Name and serial 1, enough for the SignerInfo decoder.
const std::string kSid = hexSequenceOf({hexSequenceOf({}), "020101"});
const std::string kSha256 = hexSequenceOf({"0609608648016503040201", "0500"});
const std::string kSha256Rsa = hexSequenceOf({"06092a864886f70d01010b", "0500"});
const std::string kSignature = "0403010203";

// An attribute of type contentType whose value is an OCTET STRING of `size` octets.
std::string attribute(int size) {
  // The OCTET STRING header carries a fixed two-octet length that matches 265, the only size
  // callers pass. Any other size gives malformed DER.
  return hexSequenceOf(
      {"06092a864886f70d010903", hexSequenceOf({"04820109" + std::string(2 * size, 'a')}, 0x31)});
}

}  // namespace

TEST(ASN1SignerInfo, SignedAttributesComeBackAsTheSetThatIsSigned) {
  // 265 octets force long-form lengths at every level, so re-tagging is tested beyond short
  // lengths.
  const std::string attrs = hexSequenceOf({attribute(265)}, 0xA0);
  ASSERT_EQ(attrs.substr(0, 8), "a0820120");  // 288 content octets
  const std::string unsignedAttrs = hexSequenceOf({attribute(265)}, 0xA1);
  ASN1SignerInfo signer(
      sequenceOf({kVersion, kSid, kSha256, attrs, kSha256Rsa, kSignature, unsignedAttrs}));
  ASSERT_EQ(signer.m_nErrorCode, 0) << masked(signer.m_bstrErrorText);
  // 0x03: both signed and unsigned attributes are present.
  EXPECT_EQ(signer.m_ucPresence, 0x03);
  // Both [0] and [1] attributes come back with the SET tag and the same long-form length; only the
  // first octet changes.
  EXPECT_EQ(hex(signer.m_signedAttrs.makeX680Object()), "31820120" + attrs.substr(8));
  EXPECT_EQ(hex(signer.m_unsignedAttrs.makeX680Object()), "31820120" + attrs.substr(8));
  EXPECT_EQ(hex(signer.m_signature.getValue()), "010203");
  EXPECT_EQ(signer.m_sid.m_ucBitMask, ASN1SignerIdentifier::kIssuerAndSerialNumber);

  ASN1Attribute attr;
  ASSERT_EQ(attr.parseX680Object(BString(signer.m_signedAttrs.get(0))), 0);
  EXPECT_EQ(str(attr.getAttrType()), "1 2 840 113549 1 9 3");
  EXPECT_EQ(attr.m_attrValues.m_nComponentCount, 1);
  // An attribute with a third component gives 2, a non-OID type gives 5, and values not in a SET
  // give 7.
  EXPECT_EQ(attr.parseX680Object(hexBs(hexSequenceOf({"06092a864886f70d010903", "3100", "3100"}))),
            2);
  EXPECT_EQ(attr.parseX680Object(hexBs(hexSequenceOf({"020101", "3100"}))), 5);
  EXPECT_EQ(attr.parseX680Object(hexBs(hexSequenceOf({"06092a864886f70d010903", "0500"}))), 7);

  // Decoding again without attributes keeps none of them.
  ASSERT_EQ(signer.parseX680Object(sequenceOf({kVersion, kSid, kSha256, kSha256Rsa, kSignature})),
            0);
  // A second decode without attributes must clear the presence bits and both attribute sets.
  EXPECT_EQ(signer.m_ucPresence, 0);
  EXPECT_EQ(signer.m_signedAttrs.m_SET.m_nComponentCount, 0);
  EXPECT_EQ(signer.m_unsignedAttrs.m_SET.m_nComponentCount, 0);
}

// Pins the return code of each SignerInfo step.
TEST(ASN1SignerInfo, StepsOfTheDecoder) {
  const std::string attrs = hexSequenceOf({attribute(265)}, 0xA0);
  struct Case {
    const char* name;
    std::vector<std::string> parts;
    int code;
  };
  // When only five components arrive, the fourth is read as signatureAlgorithm, so a [0] there
  // fails with 15. Fewer than five gives 2, and an unknown [2] after the signature is skipped.
  const Case cases[] = {
      {"four", {kVersion, kSid, kSha256, kSha256Rsa}, 2},
      {"[0] fourth of five", {kVersion, attrs, kSha256, attrs, kSignature}, 7},
      {"[0] fourth of exactly five", {kVersion, kSid, kSha256, attrs, kSignature}, 15},
      {"version OCTET STRING", {"0400", kSid, kSha256, kSha256Rsa, kSignature}, 5},
      {"digest NULL", {kVersion, kSid, "0500", kSha256Rsa, kSignature}, 10},
      {"signature BIT STRING", {kVersion, kSid, kSha256, kSha256Rsa, "030100"}, 18},
      {"attributes undecodable", {kVersion, kSid, kSha256, "a0020f00", kSha256Rsa, kSignature}, 12},
      {"unknown after signature",
       {kVersion, kSid, kSha256, kSha256Rsa, kSignature, "a2020500", hexSequenceOf({}, 0xA1)},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASN1SignerInfo signer;
    EXPECT_EQ(signer.parseX680Object(sequenceOf(c.parts)), c.code)
        << masked(signer.m_bstrErrorText);
  }
  ASN1SignerInfo signer(sequenceOf(cases[2].parts));
  EXPECT_EQ(signer.m_nErrorCode, 15);
  EXPECT_EQ(masked(signer.m_bstrErrorText),
            "[ASN1SignerInfo.cpp:#]ASN1SignerInfo::parseX680Object-asnSeq(15),"
            "signatureAlgorithm component is not X680_TAG_SEQUENCE.");
}

// A SEQUENCE selects issuerAndSerialNumber (mask 1). [0] in primitive or constructed form selects
// the subject key identifier (mask 2). A plain OCTET STRING or [1] gives 4, a bad issuer inside
// gives 2, and a truncated element gives 1.
TEST(ASN1SignerIdentifier, Alternatives) {
  struct Case {
    std::string der;
    int code;
    int bitMask;
  };
  for (const Case& c : {Case{kSid, 0, 1}, Case{"8003aabbcc", 0, 2}, Case{"a0050403aabbcc", 0, 2},
                        Case{"0403aabbcc", 4, 0}, Case{"8103aabbcc", 4, 0},
                        Case{hexSequenceOf({"0500", "020101"}), 2, 0}, Case{"30", 1, 0}}) {
    SCOPED_TRACE(c.der);
    ASN1SignerIdentifier sid;
    ASSERT_EQ(sid.parseX680Object(hexBs(c.der)), c.code) << masked(sid.m_bstrErrorText);
    EXPECT_EQ(sid.m_ucBitMask, c.bitMask);
    if (c.bitMask == 2) {
      EXPECT_EQ(hex(sid.m_subjectKeyIdentifier.getValue()), "aabbcc");
    }
  }
  // Decoding an issuerAndSerialNumber after a key id must empty the key id.
  ASN1SignerIdentifier sid;
  ASSERT_EQ(sid.parseX680Object(hexBs("8003aabbcc")), 0);
  ASSERT_EQ(sid.parseX680Object(hexBs(kSid)), 0);
  EXPECT_EQ(sid.m_subjectKeyIdentifier.getValue().m_nLength, 0);
  sid.parseX680Object(hexBs("0403aabbcc"));
  EXPECT_NE(str(sid.m_bstrErrorText).find("asnObj(4),Unknown component is chosen."),
            std::string::npos);
}

// A NULL issuer gives 4 and leaves presence 0. A non-INTEGER or missing serial gives 7.
TEST(ASN1IssuerAndSerialNumber, NullIssuerIsRefusedAndSerialsAreUnsigned) {
  const std::string name = hexSequenceOf({});
  ASN1IssuerAndSerialNumber ias;
  EXPECT_EQ(ias.parseX680Object(hexBs(hexSequenceOf({"0500", "020101"}))), 4);
  EXPECT_EQ(ias.m_ucPresence, 0);
  EXPECT_EQ(ias.parseX680Object(hexBs(hexSequenceOf({name, "0400"}))), 7);
  EXPECT_EQ(ias.parseX680Object(hexBs(hexSequenceOf({name}))), 7);
  EXPECT_EQ(ias.parseX680Object(hexBs("3000")), 4);
  struct Case {
    const char* serial;
    const char* octets;
    int errorCode;
  };
  // A leading sign octet is dropped (0203008f11 gives 8f11), but zero keeps its single 00. A
  // serial with its top bit set and no sign octet still decodes with 0, and getSerialNumber then
  // sets m_nErrorCode to 1.
  for (const Case& c :
       {Case{"0203008f11", "8f11", 0}, Case{"020100", "00", 0}, Case{"02028f11", "8f11", 1}}) {
    SCOPED_TRACE(c.serial);
    ASSERT_EQ(ias.parseX680Object(hexBs(hexSequenceOf({name, c.serial}))), 0);
    EXPECT_EQ(ias.m_ucPresence, 1);
    EXPECT_EQ(hex(ias.getSerialNumber()), c.octets);
    EXPECT_EQ(ias.m_nErrorCode, c.errorCode);
  }
}

// An empty SEQUENCE leaves every field at its default (presence 0). A lone [2] salt length sets
// bit 4; a [0] holding NULL gives 2.
TEST(ASN1RSASSA_PSS_params, FieldsAndTheOpenSslBlock) {
  ASN1RSASSA_PSS_params params;
  EXPECT_EQ(params.parseX680Object(hexBs("3000")), 0);
  EXPECT_EQ(params.m_ucPresence, 0);
  ASSERT_EQ(params.parseX680Object(hexBs("3005a203020120")), 0);
  EXPECT_EQ(params.m_ucPresence, 4);
  EXPECT_EQ(params.m_saltLength.getInt(), 32);
  EXPECT_EQ(params.parseX680Object(hexBs("3004a0020500")), 2);

  // OpenSSL writes SHA-256, MGF1 with SHA-256 and the longest salt (2048-bit key).
  ASN1SignedData sd;
  ASSERT_EQ(sd.parseX680Object(signedDataOf(fixtureBs("cms/cms-pss.der"))), 0);
  ASN1SignerInfo signer(sd.m_signerInfos.getSignerInfo(0));
  ASSERT_EQ(signer.m_nErrorCode, 0);
  ASSERT_EQ(str(signer.m_signatureAlgorithm.getAlgorithm()), kRsaPssOid);
  ASSERT_EQ(params.parseX680Object(signer.m_signatureAlgorithm.m_parameters), 0);
  EXPECT_EQ(params.m_ucPresence, 0x07);
  EXPECT_EQ(str(params.m_hashAlgorithm.getAlgorithm()), "2 16 840 1 101 3 4 2 1");
  EXPECT_EQ(str(params.m_maskGenAlgorithm.getAlgorithm()), "1 2 840 113549 1 1 8");
  // The maximum salt length for a 256-octet modulus with a 32-octet hash is 256 - 32 - 2 = 222.
  EXPECT_EQ(params.m_saltLength.getInt(), 256 - 32 - 2);
  // A second decode keeps no field of the first.
  ASSERT_EQ(params.parseX680Object(hexBs("3000")), 0);
  EXPECT_EQ(params.m_saltLength.getValue().m_nLength, 0);
  EXPECT_EQ(params.m_hashAlgorithm.m_algorithm.getValue().m_nLength, 0);
}
