/*
 * Keeps one process-wide function pointer, loaded atomically on each call, that LangText asks
 * first; while it is null, the built-in table answers.
 */
#include "viewer/lang/LangText.h"

#include <atomic>

#include "viewer/lang/StringTable.h"

namespace {

std::atomic<LangTextLookup>& Lookup() {
  static std::atomic<LangTextLookup> lookup{nullptr};
  return lookup;
}

}  // namespace

QString LangText(UINT id) {
  if (const LangTextLookup lookup = Lookup().load()) return lookup(id);
  return LoadBuiltInString(id).value_or(QString());
}

void SetLangTextLookup(LangTextLookup lookup) { Lookup().store(lookup); }
