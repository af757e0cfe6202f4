// The four signature-state pictures, drawings of our own kept as SVG in the
// program's resources and decoded to 1024 by 1024 images with transparency.
#pragma once

#include <QImage>

#include "viewer/SignatureRecord.h"

constexpr int IDB_SIG_VALID = 1201;
constexpr int IDB_SIG_INVALID = 1202;
constexpr int IDB_SIG_UNKNOWN = 1203;
constexpr int IDB_SIG_PENDING = 1204;

// The picture of resource id, or a null image when it is missing or cannot
// be decoded.
QImage LoadStatePicture(int id);

// The picture that shows state: pending, else valid (0), invalid (1) or
// undetermined (any other code).
int StatePictureId(const SignatureState& state);
