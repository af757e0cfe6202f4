// Writes an image of known size into an OutputFile as PNG (libpng) or JPEG
// (libjpeg) row by row, so that only the rows handed over are ever in
// memory, however large the image. Rows come as the engine renders them:
// BGRx, four bytes a pixel, the fourth ignored.
#pragma once

#include <QString>
#include <memory>

#include "platform/OutputFile.h"

class RowImageWriter {
 public:
  // PNG's and JPEG's largest side.
  static constexpr int kMaxSide = 65500;

  virtual ~RowImageWriter() = default;
  RowImageWriter(const RowImageWriter&) = delete;
  RowImageWriter& operator=(const RowImageWriter&) = delete;

  // A writer of a width x height image at dpi into file: format "PNG" (zlib
  // level pngLevel, 0-9) or "JPEG" (quality 90). Null with error for another
  // format, a side outside 1..kMaxSide, or an encoder that cannot start.
  static std::unique_ptr<RowImageWriter> Create(const QString& format, OutputFile& file, int width,
                                                int height, int dpi, int pngLevel, QString& error);

  // Writes count rows that stand stride bytes apart; false once anything
  // failed. Rows beyond the image's height are a failure.
  virtual bool WriteRows(const unsigned char* rows, int stride, int count) = 0;
  // Ends the image after its last row; false when it failed or rows are
  // missing.
  virtual bool Finish() = 0;

  // Why it failed: the file's reason, else the encoder's.
  QString ErrorText() const;

 protected:
  explicit RowImageWriter(OutputFile& file, int height) : m_file(file), m_height(height) {}
  // Counts count more rows; false when the writer failed already or (then
  // failing) when the image has no room for them.
  bool TakeRows(int count);
  // Whether the image may end: nothing failed and every row was written.
  bool ReadyToFinish();
  void SetError(const QString& error);
  bool Failed() const { return m_failed || m_file.Failed(); }

  OutputFile& m_file;

 private:
  int m_height;
  int m_rowsWritten = 0;
  bool m_failed = false;
  QString m_error;
};
