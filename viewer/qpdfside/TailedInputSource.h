// A document as qpdf reads it: a file's bytes, read in place, followed by
// bytes of our own (a rebuilt cross-reference, XrefRebuild.h). Neither is
// copied into the other, so a large file stays mapped, not held in memory.
#pragma once

#include <qpdf/InputSource.hh>

#include <cstddef>
#include <string>

class QPDF_DLL_CLASS TailedInputSource : public InputSource {
 public:
  TailedInputSource(std::string name, const unsigned char* head, std::size_t headSize,
                    std::string tail);

  qpdf_offset_t findAndSkipNextEOL() override;
  std::string const& getName() const override;
  qpdf_offset_t tell() override;
  void seek(qpdf_offset_t offset, int whence) override;
  void rewind() override;
  size_t read(char* out, size_t length) override;
  void unreadCh(char ch) override;

 private:
  unsigned char At(qpdf_offset_t offset) const;

  std::string m_name;
  const unsigned char* m_head;
  qpdf_offset_t m_headSize;
  std::string m_tail;
  qpdf_offset_t m_size;
  qpdf_offset_t m_offset = 0;
};
