// The page view's arithmetic as plain functions: zoom limits, placement,
// scroll limits, wheel decisions and highlight lines.
#include <gtest/gtest.h>

#include <limits>

#include "viewer/document/PageGeometry.h"

namespace {

using namespace pagegeom;

TEST(PageGeometry, ZoomIsClampedAndTinyChangesAreIgnored) {
  struct Case {
    float current, requested, expected;
  };
  const Case cases[] = {
      {1.0f, 100.0f, 8.0f},        // above the maximum
      {1.0f, 0.0f, 0.1f},          // below the minimum
      {1.0f, 1.0005f, 1.0f},       // less than 0.001 away: unchanged
      {1.0f, 1.25f, 1.25f},        // one zoom-in step
      {8.0f, 8.0f * 1.25f, 8.0f},  // zooming in from the maximum stays there
      {0.1f, 0.1f * 0.8f, 0.1f},   // zooming out from the minimum stays there
      {7.9995f, 100.0f, 7.9995f},  // the clamp lands within 0.001: unchanged
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(NextZoom(c.current, c.requested), c.expected)
        << c.current << " -> " << c.requested;
  EXPECT_FLOAT_EQ(ClampZoom(std::numeric_limits<float>::quiet_NaN()), kMinZoom);
}

TEST(PageGeometry, PixelSizeTruncatesAndCapsAbsurdPages) {
  EXPECT_EQ(PagePixelSize(612, 792, 1.5625f), (SizePx{956, 1237}));
  EXPECT_EQ(PagePixelSize(0, 792, 1.0f), (SizePx{}));
  EXPECT_EQ(PagePixelSize(-5, 792, 1.0f), (SizePx{}));
  const SizePx huge = PagePixelSize(1e12, 1e12, 8.0f);
  EXPECT_GT(huge.width, 0);
  EXPECT_LE(huge.width, 1 << 22);
}

TEST(PageGeometry, OriginCentresSmallPagesAndScrollsLargeOnes) {
  struct Case {
    SizePx client, page;
    int scrollX, scrollY;
    PointPx expected;
  };
  const Case cases[] = {
      {{800, 600}, {400, 500}, 0, 0, {200, 50}},      // narrower: centred
      {{800, 600}, {401, 500}, 0, 0, {199, 50}},      // odd difference truncates
      {{800, 600}, {1600, 500}, 120, 0, {-120, 50}},  // wider: at -scrollX
      {{800, 600}, {400, 1200}, 0, 300, {200, -300}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PageOrigin(c.client, c.page, c.scrollX, c.scrollY), c.expected);
}

TEST(PageGeometry, ScrollOffsetsStayWithinThePage) {
  EXPECT_EQ(ScrollLimit(1200, 600), 600);
  EXPECT_EQ(ScrollLimit(400, 600), 0);
  EXPECT_EQ(ClampScroll(-5, 1200, 600), 0);
  EXPECT_EQ(ClampScroll(700, 1200, 600), 600);
  EXPECT_EQ(ClampScroll(250, 1200, 600), 250);
  // After zooming out so the page fits, the old offset must not survive.
  EXPECT_EQ(ClampScroll(600, 500, 600), 0);
}

TEST(PageGeometry, WheelScrollsTurnsPagesOrZooms) {
  struct Case {
    bool ctrl;
    int delta, scrollY, limit, page, count;
    WheelAction expected;
  };
  const Case cases[] = {
      {false, -120, 0, 300, 0, 3, WheelAction::ScrollDown},
      {false, -120, 300, 300, 0, 3, WheelAction::NextPage},  // bottom of page 1 of 3
      {false, -120, 300, 300, 2, 3, WheelAction::None},      // bottom of the last page
      {false, -120, 0, 0, 0, 3, WheelAction::NextPage},      // page fits: every notch turns
      {false, 120, 10, 300, 1, 3, WheelAction::ScrollUp},
      {false, 120, 0, 300, 1, 3, WheelAction::PreviousPage},
      {false, 120, 0, 300, 0, 3, WheelAction::None},     // top of the first page
      {false, 1, 10, 300, 1, 3, WheelAction::ScrollUp},  // any size counts as a notch
      {true, 120, 300, 300, 0, 3, WheelAction::ZoomIn},  // Ctrl never scrolls or turns
      {true, -120, 300, 300, 0, 3, WheelAction::ZoomOut},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecideWheel(c.ctrl, c.delta, c.scrollY, c.limit, c.page, c.count), c.expected)
        << "ctrl " << c.ctrl << " delta " << c.delta << " y " << c.scrollY << " page " << c.page;
}

TEST(PageGeometry, PageAndClientCoordinatesRoundTrip) {
  const PointPx origin{50, 20};
  const SizePx drawn{400, 200};  // a 200 x 100 point page at zoom 2
  EXPECT_EQ(PageToClient({0, 100}, origin, drawn, 200, 100), (PointPx{50, 20}));
  EXPECT_EQ(PageToClient({200, 0}, origin, drawn, 200, 100), (PointPx{450, 220}));
  const PagePoint p = ClientToPage({250, 120}, origin, drawn, 200, 100);
  EXPECT_DOUBLE_EQ(p.x, 100);
  EXPECT_DOUBLE_EQ(p.y, 50);
  const PagePoint outside = ClientToPage({0, 500}, origin, drawn, 200, 100);
  EXPECT_DOUBLE_EQ(outside.x, 0);  // clamped to the page
  EXPECT_DOUBLE_EQ(outside.y, 0);
}

TEST(PageGeometry, RectanglesMergeIntoOneBarPerLine) {
  const std::vector<PageRect> rects = {
      {20, 160, 70, 145},    // "Hello"
      {120, 161, 175, 146},  // "World": same line, after a gap
      {20, 120, 90, 105},    // next line
      {95, 120, 95, 105},    // empty: dropped
      {100, 100, 120, 110},  // inverted: dropped
  };
  const std::vector<PageRect> lines = MergeIntoLines(rects);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (PageRect{20, 161, 175, 145}));
  EXPECT_EQ(lines[1], (PageRect{20, 120, 90, 105}));
  EXPECT_TRUE(MergeIntoLines({}).empty());
}

TEST(PageGeometry, StatePictureIsTheCentredSquareOfItsWidget) {
  const PointPx origin{10, 20};
  const SizePx drawn{300, 400};  // a 300 x 400 point page at zoom 1
  // 200 x 60 points: a 60 pixel square, centred across the widget.
  EXPECT_EQ(StatePictureSquare({50, 300, 250, 240}, origin, drawn, 300, 400),
            (pagegeom::SquarePx{10 + 50 + 70, 20 + 100, 60}));
  // 4 x 4 points: raised to 8 pixels, centred by the truncating halving.
  EXPECT_EQ(StatePictureSquare({100, 200, 104, 196}, origin, drawn, 300, 400),
            (pagegeom::SquarePx{10 + 100 - 2, 20 + 200 - 2, 8}));
  // At zoom 2 a tall widget gives a square as wide as the widget.
  EXPECT_EQ(StatePictureSquare({0, 400, 30, 300}, {0, 0}, {600, 800}, 300, 400),
            (pagegeom::SquarePx{0, 0 + 70, 60}));
}

// A file can place a widget or a glyph anywhere a float reaches; the pixel
// positions saturate instead of overflowing int (which UBSan reports).
TEST(PageGeometry, FarOutsideCoordinatesSaturate) {
  const PointPx origin{10, 20};
  const SizePx drawn{300, 400};
  const SquarePx huge = StatePictureSquare({-1e30, 1e30, 1e30, -1e30}, origin, drawn, 300, 400);
  EXPECT_GT(huge.side, 1 << 20);
  EXPECT_LT(huge.x, -(1 << 20));
  EXPECT_LT(huge.y, -(1 << 20));
  const SquarePx far = StatePictureSquare({1e30, 1e30 + 1e25, 2e30, 1e30}, origin, drawn, 300, 400);
  EXPECT_GT(far.x, 1 << 20);  // off to the right, still an ordinary int
  const PointPx p = PageToClient({1e30, -1e30}, origin, drawn, 300, 400);
  EXPECT_GT(p.x, 1 << 20);
  EXPECT_GT(p.y, 1 << 20);
}

}  // namespace
