/*
 * Builds the about dialog from top to bottom: an icon beside the program's name and version, an
 * etched line, the notice and contact lines, another line, the list of open-source components, and
 * finally a centred OK button that accepts. All the texts are fixed in the code, with no language
 * lookup.
 */
#include "viewer/app/AboutDlg.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "viewer/app/DialogUnits.h"

namespace {

// The icon is rendered from the SVG resource at this many pixels square.
constexpr int kIconPixels = 32;

// Each entry becomes its own label, in this order; the leading spaces and dash indent it as a list
// item.
const char* const kComponents[] = {
    "  -  PDFium : PDF rendering engine  (BSD License)",
    "  -  qpdf : PDF transformation library  (Apache 2.0 License)",
    "  -  zlib : Compression library  (zlib License)",
    "  -  Qt : Application framework  (LGPL 3.0 License)",
    "  -  OpenSSL : Cryptography library  (Apache 2.0 License)",
    "  -  libcurl : Network transfer library  (curl License)",
};

// A horizontal sunken frame used as a separator between groups.
QFrame* EtchedLine(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Ovidex"));
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("128"));
  icon->setPixmap(QIcon(QStringLiteral(":/icons/ovidex.svg")).pixmap(kIconPixels, kIconPixels));
  auto* names = new QVBoxLayout;
  names->addWidget(new QLabel(QStringLiteral("Ovidex PDF Viewer"), this));
  names->addWidget(new QLabel(QStringLiteral("Version 1.0.1.0"), this));
  auto* head = new QHBoxLayout;
  head->addWidget(icon, 0, Qt::AlignTop);
  // Stretch 1 gives the names the spare width, so the icon keeps its own size at the top.
  head->addLayout(names, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(head);
  layout->addWidget(EtchedLine(this));
  layout->addWidget(
      new QLabel(QStringLiteral("Copyright (C) Norvale. All rights reserved."), this));
  layout->addWidget(
      new QLabel(QStringLiteral("Questions and reports: the Norvale support team."), this));
  layout->addWidget(EtchedLine(this));
  layout->addWidget(
      new QLabel(QStringLiteral("Open-source components used in this product:"), this));
  for (const char* component : kComponents)
    layout->addWidget(new QLabel(QString::fromUtf8(component), this));

  auto* row = new QDialogButtonBox(this);
  // AcceptRole makes the row emit accepted for this button, which is connected to accept below.
  QPushButton* ok = row->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("IDOK"));
  ok->setDefault(true);
  connect(row, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(row, 0, Qt::AlignHCenter);
  // The minimum width is 284 horizontal dialog units converted to pixels for this dialog; only the
  // width of the converted size is used.
  setMinimumWidth(DialogUnitsToPixels(this, QSize(284, 160)).width());
}
