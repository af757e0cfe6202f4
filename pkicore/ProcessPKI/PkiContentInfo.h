// PkiContentInfo: splits a DER ContentInfo into its content type and content.
#pragma once

#include "X680/PkiErrorBase.h"

class PkiContentInfo : public PkiErrorBase {
 public:
  // `contentType` := the content type as OID text, `content` := the DER inside
  // the [0] EXPLICIT wrapper (empty when absent). Returns 0, 1 (not a
  // ContentInfo) or 2 (unreadable content type).
  int processContentInfo(const BString& der, BString& contentType, BString& content);
};
