// The engine's own placement of a page's space on the drawn page.
#pragma once

#include "pdfium_api.h"
#include "viewer/document/PageGeometry.h"

// How page space lies on page as the engine draws it (FPDF_RenderPageBitmap
// without extra rotation): its /Rotate and boxes taken into account.
pagegeom::PageTransform EnginePageTransform(FPDF_PAGE page);
