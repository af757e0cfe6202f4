/*
 * Tests the line that setError writes into m_bstrErrorText: [file
 * name:line]Class::method-field(code), followed by ",message" when the message is non-empty.
 * Directories are dropped whether they are separated by / or \, and passing the current text back
 * as the message chains the lines outward. PkiErrorBase, ASN1ErrorBase and X680OBJECT must write
 * the same line, and debugPrint forwards to g_pkiTraceCallback only when one is set.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "X680/ASN1ErrorBase.h"
#include "X680/ErrorText.h"
#include "X680/PkiErrorBase.h"
#include "X680/X680OBJECT.h"
#include "X680TestUtil.h"

using x680test::str;

TEST(ErrorText, LineFormatWithAndWithoutMessage) {
  PkiErrorBase e;
  e.setError("/src/pkicore/ProcessPKI/PkiThing.cpp", 42, "PkiThing", "run", "m_x", 3, "");
  EXPECT_EQ(str(e.m_bstrErrorText), "[PkiThing.cpp:42]PkiThing::run-m_x(3)");
  e.setError("C:\\src\\PkiThing.cpp", 7, "PkiThing", "run", "m_y", 1, "inner text");
  EXPECT_EQ(str(e.m_bstrErrorText), "[PkiThing.cpp:7]PkiThing::run-m_y(1),inner text");
  e.setError("PkiThing.cpp", 8, "C", "m", "f", 2, nullptr);
  EXPECT_EQ(str(e.m_bstrErrorText), "[PkiThing.cpp:8]C::m-f(2)");
  EXPECT_EQ(e.m_nErrorCode, 0);  // the code is the caller's to set
}

TEST(ErrorText, OwnTextAsMessageChainsAndReplaces) {
  ASN1ErrorBase e;
  e.setError("a/Inner.cpp", 1, "Inner", "parse", "v", 2, "detail");
  // The message is the object's own current text, yet it must appear whole after the new line.
  e.setError("a/Outer.cpp", 9, "Outer", "parse", "m_inner", 4, e.m_bstrErrorText.getString());
  EXPECT_EQ(str(e.m_bstrErrorText),
            "[Outer.cpp:9]Outer::parse-m_inner(4),[Inner.cpp:1]Inner::parse-v(2),detail");
  e.setError("a/Other.cpp", 5, "Other", "make", "w", 1, "");
  EXPECT_EQ(str(e.m_bstrErrorText), "[Other.cpp:5]Other::make-w(1)");  // only the newest chain
}

TEST(ErrorText, AllThreeBasesWriteIdenticalLines) {
  PkiErrorBase p;
  ASN1ErrorBase a;
  X680OBJECT x;
  p.setError("d/F.cpp", 3, "K", "m", "f", 5, "msg");
  a.setError("d/F.cpp", 3, "K", "m", "f", 5, "msg");
  x.setError("d/F.cpp", 3, "K", "m", "f", 5, "msg");
  EXPECT_EQ(str(p.m_bstrErrorText), str(a.m_bstrErrorText));
  EXPECT_EQ(str(p.m_bstrErrorText), str(x.m_bstrErrorText));
}

TEST(ErrorText, ALineTooLongToFormatDoesNotDuplicateTheChain) {
  PkiErrorBase e;
  e.setError("F.cpp", 1, "Inner", "m", "f", 1, "");
  const std::string hugeClass(2100, 'C');
  // A 2100-character class name makes the line too long to format, and the old text must then
  // remain, exactly once.
  e.setError("F.cpp", 2, hugeClass.c_str(), "m", "f", 2, e.m_bstrErrorText.getString());
  EXPECT_EQ(str(e.m_bstrErrorText), "[F.cpp:1]Inner::m-f(1)");
}

namespace {
std::string g_traced;
// Formats into a 64-byte buffer, keeps the result for the test and returns 17, so the test can see
// debugPrint pass the callback's result back.
__attribute__((format(printf, 1, 0))) int traceInto(const char* format, va_list args) {
  char buffer[64];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  g_traced = buffer;
  return 17;
}
}  // namespace

TEST(ErrorText, DebugPrintOnlyReachesASetCallback) {
  ASSERT_EQ(g_pkiTraceCallback, nullptr);
  EXPECT_EQ(debugPrint("%d bytes", 5), 0);
  g_pkiTraceCallback = traceInto;
  EXPECT_EQ(debugPrint("%d bytes", 5), 17);
  // Cleared so that later tests start with no callback, as the first assertion of this test
  // requires.
  g_pkiTraceCallback = nullptr;
  EXPECT_EQ(g_traced, "5 bytes");
}
