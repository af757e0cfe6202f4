// Writing a copy of the open document with a new open password (qpdf,
// AES-256, R6) or without its password (PDFium's decrypted copy, written by
// qpdf). The copy is made from the bytes the view opened, whatever became
// of the file since; paths are full paths in any script; passwords are UTF-8.
#pragma once

#include <QByteArray>
#include <QString>

#include "viewer/doctools/QpdfModule.h"

// Reads input (with inputPassword when not null) and writes it to
// outputPath encrypted with newPassword as user and owner password, all
// permissions granted. An empty newPassword is refused: the copy would carry
// no new password. False with error (qpdf's text) on any failure; nothing is
// left at outputPath then. qpdf is loaded on the first call, through the
// module beside the program; when it cannot be loaded, error says why.
bool EncryptWithQpdf(const OpenedBytes& input, const QByteArray* inputPassword,
                     const QString& outputPath, const QByteArray& newPassword, QString& error);

// The refusal of an empty new password (in the user's language).
QString EmptyNewPasswordText();

// Opens input with password and writes it to outputPath without its
// security handler (the engine's copy, written by qpdf). False with error on
// any failure, nothing left at outputPath. Both writers mask a password
// field's look that shows its value in clear, as every copy does.
bool RemovePassword(const OpenedBytes& input, const QByteArray& password, const QString& outputPath,
                    QString& error);
