// The first valid case of a committed ML-DSA vector file (noble signatures).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>
#include <string>

namespace noble {

// Holds raw bytes decoded from the vector file's hex, not hex text.
struct Vector {
  std::string publicKey;
  std::string message;
  std::string signature;
};

// QByteArray::fromHex skips characters that are not hex digits instead of failing, so bad hex
// yields shorter bytes and no error.
inline std::string unhex(const QJsonValue& v) {
  return QByteArray::fromHex(v.toString().toLatin1()).toStdString();
}

// `set` is 44, 65 or 87.
inline Vector validVector(int set) {
  QFile file(
      QString(OVIDEX_SOURCE_DIR "/tests/pkicore/crypto/data/mldsa_%1_noble_verify.json").arg(set));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("noble vectors missing");
  const QJsonObject group =
      QJsonDocument::fromJson(file.readAll()).object()["testGroups"].toArray()[0].toObject();
  for (const QJsonValue& test : group["tests"].toArray()) {
    const QJsonObject t = test.toObject();
    if (t["result"].toString() == "valid" && !t["msg"].toString().isEmpty())
      return {unhex(group["publicKey"]), unhex(t["msg"]), unhex(t["sig"])};
  }
  throw std::runtime_error("no valid noble vector");
}

}  // namespace noble
