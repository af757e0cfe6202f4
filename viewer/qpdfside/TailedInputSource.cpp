// Reads as qpdf's own reader of a buffer reads, over two pieces.
#include "viewer/qpdfside/TailedInputSource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

// Keeps only the head pointer, so those bytes must outlive this source; the tail string is owned,
// and m_size counts head plus tail.
TailedInputSource::TailedInputSource(std::string name, const unsigned char* head,
                                     std::size_t headSize, std::string tail)
    : m_name(std::move(name)),
      m_head(head),
      m_headSize(static_cast<qpdf_offset_t>(headSize)),
      m_tail(std::move(tail)),
      m_size(m_headSize + static_cast<qpdf_offset_t>(m_tail.size())) {}

// Offsets below m_headSize index the head, the rest index the tail from its start; nothing checks
// offset < m_size, so callers must.
unsigned char TailedInputSource::At(qpdf_offset_t offset) const {
  return offset < m_headSize
             ? m_head[offset]
             : static_cast<unsigned char>(m_tail[static_cast<std::size_t>(offset - m_headSize)]);
}

// Returns where the next run of CR and LF bytes begins and leaves the offset just past the whole
// run: for "ab\r\ncd" from 0 it returns 2 and leaves 4.
qpdf_offset_t TailedInputSource::findAndSkipNextEOL() {
  if (m_offset >= m_size) {
    last_offset = m_offset = m_size;
    return m_size;
  }
  qpdf_offset_t at = m_offset;
  while (at < m_size && At(at) != '\r' && At(at) != '\n') ++at;
  // With no line end left, it moves to the end and returns m_size, leaving last_offset as it was.
  if (at == m_size) {
    m_offset = m_size;
    return m_size;
  }
  const qpdf_offset_t eol = at;
  while (at < m_size && (At(at) == '\r' || At(at) == '\n')) ++at;
  m_offset = at;
  return eol;
}

std::string const& TailedInputSource::getName() const { return m_name; }

qpdf_offset_t TailedInputSource::tell() { return m_offset; }

void TailedInputSource::seek(qpdf_offset_t offset, int whence) {
  qpdf_offset_t base = 0;
  if (whence == SEEK_CUR) {
    base = m_offset;
  } else if (whence == SEEK_END) {
    base = m_size;
  } else if (whence != SEEK_SET) {
    throw std::logic_error("seek with an unknown origin");
  }
  // Rejects overflow and negative targets but allows positions past m_size, which read then treats
  // as the end.
  if ((offset > 0 && base > std::numeric_limits<qpdf_offset_t>::max() - offset) ||
      base + offset < 0)
    throw std::runtime_error(m_name + ": seek outside the document");
  m_offset = base + offset;
}

void TailedInputSource::rewind() { m_offset = 0; }

size_t TailedInputSource::read(char* out, size_t length) {
  if (m_offset >= m_size) {
    last_offset = m_size;
    return 0;
  }
  last_offset = m_offset;
  const auto count = static_cast<size_t>(std::min<qpdf_offset_t>(
      m_size - m_offset, static_cast<qpdf_offset_t>(std::min<size_t>(length, 1u << 30))));
  size_t done = 0;
  // With headSize 10, offset 8 and five bytes asked of a long tail, two come from the head and
  // three from tail offset 0.
  if (m_offset < m_headSize) {
    done = static_cast<size_t>(
        std::min<qpdf_offset_t>(m_headSize - m_offset, static_cast<qpdf_offset_t>(count)));
    std::memcpy(out, m_head + m_offset, done);
  }
  if (done < count) {
    const auto from = static_cast<size_t>(m_offset + static_cast<qpdf_offset_t>(done) - m_headSize);
    std::memcpy(out + done, m_tail.data() + from, count - done);
  }
  m_offset += static_cast<qpdf_offset_t>(count);
  return count;
}

// Steps back one byte without looking at the character, and never below zero.
void TailedInputSource::unreadCh(char) {
  if (m_offset > 0) --m_offset;
}
