// Overwriting secrets (passwords, the bytes of an opened file) before their
// memory is given back, so they do not linger in freed heap blocks.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstring>

namespace securewipe {

// Zeros n bytes at p in a way the compiler may not drop as a dead store.
inline void Zero(void* p, std::size_t n) {
  if (p != nullptr && n != 0) explicit_bzero(p, n);
}

// Zeros the characters of s in place and empties it. Copies that share the
// buffer (a widget's own text, for example) are zeroed with it; that is the
// point. Literal and raw data have no capacity and are only emptied.
inline void Wipe(QString& s) {
  if (!s.isEmpty() && s.capacity() > 0)
    Zero(const_cast<QChar*>(s.constData()), static_cast<std::size_t>(s.size()) * sizeof(QChar));
  s.clear();
}

inline void Wipe(QByteArray& b) {
  if (!b.isEmpty() && b.capacity() > 0)
    Zero(const_cast<char*>(b.constData()), static_cast<std::size_t>(b.size()));
  b.clear();
}

}  // namespace securewipe
