// Writing a copy of a PDF file with a new open password (qpdf, AES-256, R6)
// or without its password (PDFium). Paths are full paths in any script;
// passwords are UTF-8.
#pragma once

#include <QByteArray>
#include <QString>

// Reads inputPath (with inputPassword when not null) and writes it to
// outputPath encrypted with newPassword as user and owner password, all
// permissions granted. An empty newPassword is refused: the copy would carry
// no new password. False with error (qpdf's text) on any failure; nothing is
// left at outputPath then. qpdf is loaded on the first call, through the
// module beside the program; when it cannot be loaded, error says why.
bool EncryptWithQpdf(const QString& inputPath, const QByteArray* inputPassword,
                     const QString& outputPath, const QByteArray& newPassword, QString& error);

// The refusal of an empty new password (in the user's language).
QString EmptyNewPasswordText();

// Tests load the qpdf module from path instead (empty: beside the program
// again); the next EncryptWithQpdf loads it anew.
void SetQpdfWriterPathForTesting(const QString& path);

// Opens inputPath with password and writes it to outputPath without its
// security handler. False with error on any failure, nothing left at
// outputPath.
bool RemovePasswordFromFile(const QString& inputPath, const QByteArray& password,
                            const QString& outputPath, QString& error);
