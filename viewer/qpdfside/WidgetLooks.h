// Looks for the widgets of a form that relied on NeedAppearances, for an
// output whose other forms draw their own: each widget that shows no look
// of its own gets the one a viewer honouring the flag draws.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <functional>
#include <vector>

// Gives every visible text, choice, check box and radio button widget on
// pages that has no usable normal appearance for its state one of its own:
// the value in its own script (the field's font where it can write it,
// else one of ours), list items with their selection, the /MK caption mark
// of a button that is on, and the /MK background and border. A look the
// producer drew is kept byte for byte; a stream two fields share gives
// way to one for each. Widgets whose text no font can write keep what
// they have.
// heed (if given) is called between widgets and may throw to stop the work.
void MakeMissingLooks(QPDF& pdf, QPDFAcroFormDocumentHelper& form,
                      std::vector<QPDFPageObjectHelper>& pages,
                      const std::function<void()>& heed = {});

// Gives every visible password field on pages whose look shows anything but
// masks (a producer that drew the secret in clear) a look of asterisks, or
// one that shows nothing, and its down and rollover states that look too
// where any of theirs (a stream, or each of a dictionary of states) shows
// anything but masks; every other look stays as it is.
void MaskPasswordLooks(QPDF& pdf, QPDFAcroFormDocumentHelper& form,
                       std::vector<QPDFPageObjectHelper>& pages);

// Whether widget belongs to a password text field and any of its look
// states (normal, down, rollover; a stream or each of a dictionary of
// states) shows anything but masks: the looks MaskPasswordLooks masks, for
// the drawings that do not go through it (the engine's own form). A look
// that shows nothing is no secret: the merge gives it masks of its own.
bool PasswordShownInClear(QPDFObjectHandle widget);
