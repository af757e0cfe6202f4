// poppler's pdfsig as an oracle: its report on a signed fixture, judged with
// the test root trusted in the fixtures' NSS database.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

namespace testsupport {

// pdfsig's report on file, one block per signature it lists.
inline QStringList PdfsigBlocks(const QString& file, const QString& password = {}) {
  QProcess pdfsig;
  QStringList args{QStringLiteral("-nssdir"),
                   QStringLiteral("sql:" OVIDEX_FIXTURE_DIR "/signed/nss")};
  if (!password.isEmpty()) args << QStringLiteral("-upw") << password;
  pdfsig.start(QStringLiteral("pdfsig"), args << file);
  pdfsig.waitForFinished(60000);
  const QString out = QString::fromUtf8(pdfsig.readAllStandardOutput());
  QStringList blocks = out.split(QRegularExpression(QStringLiteral("Signature #\\d+:")));
  blocks.removeFirst();
  return blocks;
}

// pdfsig's verdict on one signature in the verification library's terms:
// 0 valid and trusted, 1 the signature does not hold, -1 anything it could
// not settle (an untrusted certificate, a signature it did not verify, an
// unsigned field).
inline int PdfsigVerdict(const QString& block) {
  if (block.contains(QStringLiteral("Signature is Valid.")) &&
      block.contains(QStringLiteral("Certificate is Trusted.")))
    return 0;
  if (block.contains(QStringLiteral("Digest Mismatch.")) ||
      block.contains(QStringLiteral("Signature is Invalid.")))
    return 1;
  return -1;
}

// pdfsig's verdicts on file, in its order.
inline std::vector<int> PdfsigVerdicts(const QString& file) {
  std::vector<int> verdicts;
  for (const QString& block : PdfsigBlocks(file)) verdicts.push_back(PdfsigVerdict(block));
  return verdicts;
}

}  // namespace testsupport
