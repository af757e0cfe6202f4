// The properties dialog through the C interface, as the viewer and any other
// caller reach it: the library loads its dialogs module from its own folder;
// without the module the call still verifies and says why no dialog came.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <filesystem>
#include <string>

#include "TestPki.h"
#include "support/TestApplication.h"
#include "verifier/OvidexCommon.h"

namespace {

using testpki::Bytes;
using testpki::FixturePath;

// App returns the shared QApplication, so each test calls it before building anything that needs
// Qt widgets or timers.
QApplication& App() { return testsupport::TestApplication("verifier_dialog_module_tests"); }

// AlteredSignature pairs the RSA fixture signature with its signed data altered, so verification
// finds a digest mismatch; both tests expect the mismatch reason afterwards.
struct AlteredSignature {
  Bytes contents = testpki::ReadFile(FixturePath("signatures/rsa.p7s"));
  Bytes data = [] {
    Bytes bytes = testpki::ReadFile(FixturePath("signatures/data.bin"));
    // XOR with 0xFF flips every bit of the first byte, so the data can never equal what was
    // signed; data.bin must not be empty.
    bytes[0] ^= 0xFF;
    return bytes;
  }();

  // Request stores pointers into contents and data, so the returned request is only usable while
  // this object lives; the sizes are narrowed to 32 bits.
  VerifyRequest Request(int32_t index, const char16_t* language) const {
    // Value-initialising zeroes every field the lines below do not set.
    VerifyRequest request{};
    request.index = index;
    request.contents = contents.data();
    request.contentsLength = static_cast<uint32_t>(contents.size());
    request.signedData = data.data();
    request.signedDataLength = static_cast<uint32_t>(data.size());
    request.language = language;
    return request;
  }
};

// Closes every modal dialog that opens, keeping the titles.
class DialogCloser {
 public:
  // A modal dialog runs its own event loop, and the timer keeps firing inside it every 10 ms, so
  // the blocking call that opened the dialog can return once the dialog is rejected.
  DialogCloser() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      // With no modal widget open, the cast gives null and the tick does nothing.
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        titles.push_back(dialog->windowTitle().toStdString());
        dialog->reject();
      }
    });
    m_timer.start(10);
  }
  std::vector<std::string> titles;

 private:
  QTimer m_timer;
};

// Reason fetches the stored reason for a signature index into a 256-unit buffer and keeps the
// first n units; for example, n = 52 keeps 52 units, and a negative n gives an empty string.
std::u16string Reason(int32_t (*getReason)(int32_t, char16_t*, int32_t), int32_t index) {
  std::u16string buffer(256, u'\0');
  const int32_t n = getReason(index, buffer.data(), static_cast<int32_t>(buffer.size()));
  return buffer.substr(0, static_cast<size_t>(std::max(n, 0)));
}

TEST(DialogModule, ShowsThePropertiesDialogInTheRequestsLanguage) {
  App();
  const AlteredSignature signature;
  struct Case {
    const char16_t* language;
    const char* title;
  };
  // Each language gets a fresh closer, so titles holds only the dialog opened by that iteration's
  // call.
  for (const Case& c : {Case{u"en", "Signature Properties"}, Case{u"ja", "署名プロパティ"}}) {
    DialogCloser closer;
    const VerifyRequest request = signature.Request(5, c.language);
    Ovidex_VerifySignatureDialog(&request);
    EXPECT_EQ(closer.titles, std::vector<std::string>{c.title});
    // The reason for index 5 can still be read after the dialog has closed, so the verification
    // outcome is kept apart from the dialog.
    EXPECT_EQ(Reason(&Ovidex_VerifySignatureGetReason, 5),
              u"Signature mismatch: document may have been altered");
  }
}

// A copy of the library in a folder of its own has no module beside it.
TEST(DialogModule, WithoutTheModuleTheCallVerifiesAndSaysWhy) {
  App();
  // The copy sits alone in a new temporary folder, so no dialogs module is beside it.
  const std::string folder = testpki::MakeTempDir();
  const std::string copy = folder + "/libOvidexCommon.so";
  std::filesystem::copy_file(OVIDEX_COMMON_FILE, copy);
  // RTLD_LOCAL keeps the copy's symbols out of the global namespace, and dlsym on this handle then
  // resolves the copy's functions rather than those of the library linked into the test.
  void* library = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  const auto showDialog = reinterpret_cast<decltype(&Ovidex_VerifySignatureDialog)>(
      ::dlsym(library, "Ovidex_VerifySignatureDialog"));
  const auto getReason = reinterpret_cast<decltype(&Ovidex_VerifySignatureGetReason)>(
      ::dlsym(library, "Ovidex_VerifySignatureGetReason"));
  // ASSERT stops the test here, so neither null function pointer is ever called.
  ASSERT_TRUE(showDialog && getReason);

  const AlteredSignature signature;
  const VerifyRequest request = signature.Request(6, u"en");
  DialogCloser closer;
  // The library writes its explanation to stderr, so stderr is captured around the call only.
  testing::internal::CaptureStderr();
  showDialog(&request);
  const std::string error = testing::internal::GetCapturedStderr();
  EXPECT_NE(error.find("Signature Properties dialog cannot be shown"), std::string::npos) << error;
  // The message names the module path inside the copy's own folder, which shows that the library
  // looks for its dialogs module beside itself.
  EXPECT_NE(error.find(folder + "/libOvidexDialogs.so"), std::string::npos) << error;
  // The closer ran during the call, so an empty title list means no dialog opened at all.
  EXPECT_TRUE(closer.titles.empty());
  EXPECT_EQ(Reason(getReason, 6), u"Signature mismatch: document may have been altered");
  std::filesystem::remove_all(folder);
}

}  // namespace
