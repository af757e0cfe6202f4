// Language files are read from disk beside the program: any bytes must
// decode and parse without reading out of bounds, and every text that
// survives the format check must fill in safely.
#include <cstddef>
#include <cstdint>

#include "viewer/lang/LangFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  LangStrings strings = ParseLangText(DecodeLangFile(bytes));
  DropMismatchedFormats(strings);
  for (const auto& [id, text] : strings) {
    (void)FormatLangText(text, {static_cast<long long>(id), -1});
    (void)FormatConversions(text);
  }
  (void)IsPlainLangCode(QString::fromUtf8(bytes));
  return 0;
}
