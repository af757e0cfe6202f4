// The owner-drawn tool bar and activity bar on their own: layout, hit tests,
// clicks, polling and painting, with a recorder standing in for the frame.
#include <QRawFont>
#include <QTest>

#include "support/StateWait.h"
#include "support/ViewerTestSupport.h"
#include "viewer/app/ActivityBar.h"
#include "viewer/app/IconGlyphs.h"
#include "viewer/app/OvidexToolBar.h"
#include "viewer/document/ViewerMessages.h"

namespace {

using viewertest::MessageRecorder;

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  // Raised once for each QEvent::Paint the filter sees. The tests set it back to zero after
  // pending paints have run, so only later repaints are counted.
  int paints = 0;

 protected:
  // Returns false so the paint still reaches the widget; the filter only counts it.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The bar is created on the heap and held by reference so the destructor body can delete it. That
// body runs before any member is destroyed, so the bar goes while the recorder it posts to still
// exists. m_app is declared first, so the QApplication exists before the widget is built.
class ToolBar : public testing::Test {
 protected:
  ToolBar() : m_app(viewertest::app()), m_bar(*new COvidexToolBar) {}
  ~ToolBar() override { delete &m_bar; }

  // Four entries: three buttons and a separator, and the third button has no caption. The poll
  // callback counts each call and disables the command whose id is in m_disabled. That is 0 at
  // first, so with ids 11 to 13 nothing starts disabled.
  void SetUp() override {
    m_bar.AddButton(11, 0xE8E5, 1020, QStringLiteral("Open"));
    m_bar.AddButton(12, 0xE749, 1026, QStringLiteral("Print"));
    m_bar.AddSeparator();
    m_bar.AddButton(13, 0xE8A3, 1022, QString());
    m_bar.SetFrame(&m_frame, [this](CCmdUI& ui) {
      ++m_polls;
      if (ui.m_nID == m_disabled) ui.Enable(false);
    });
    // The expected layout comes from this height of 86: separators span all of it, and buttons sit
    // between 3 and 81.
    m_bar.resize(400, 86);
    m_bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_bar, testsupport::kStateWaitMs));
  }

  // grab() paints the bar in its current state, so each call shows the latest hover, theme and
  // enabled state.
  QImage shot() { return m_bar.grab().toImage(); }
  QColor pixel(QPoint at) { return shot().pixelColor(at); }

  // drain() first delivers the pending posted events, so messages from the last click are
  // included. The vector is never cleared, so counts build up across calls.
  const std::vector<MessageRecorder::Message>& posted() { return m_frame.drain(); }

  QApplication& m_app;
  MessageRecorder m_frame;
  COvidexToolBar& m_bar;
  UINT m_disabled = 0;
  int m_polls = 0;
};

TEST_F(ToolBar, LaysOutButtonsAndSeparatorsAndHitsOnlyButtons) {
  // Buttons are 72 wide and start at x=6 with a 3 px top margin. The separator is 14 wide:
  // 6+72=78, 78+72=150, 150+14=164.
  const QRect rects[] = {{6, 3, 72, 78}, {78, 3, 72, 78}, {150, 0, 14, 86}, {164, 3, 72, 78}};
  ASSERT_EQ(m_bar.m_buttons.size(), std::size(rects));
  for (std::size_t i = 0; i < std::size(rects); ++i) EXPECT_EQ(m_bar.m_buttons[i].rect, rects[i]);
  // QRect edges are inclusive, so the first button covers 6..77 by 3..80. That makes (6,3) and
  // (77,80) hits, while (5,40), (40,2) and (40,81) miss. x=150 and 163 fall on the separator, and
  // 236 is one past the last button's right edge of 235.
  const std::pair<QPoint, int> hits[] = {
      {{6, 3}, 0},    {{77, 80}, 0},   {{78, 40}, 1},   {{5, 40}, -1},  {{40, 2}, -1},
      {{40, 81}, -1}, {{150, 40}, -1}, {{163, 40}, -1}, {{164, 40}, 3}, {{236, 40}, -1}};
  for (const auto& [point, index] : hits) EXPECT_EQ(m_bar.HitTest(point), index) << point.x();
}

// A press on Open and a release on Print posts nothing, and it still clears both the button's
// pressed flag and m_pressedIndex.
TEST_F(ToolBar, ClickCountsOnlyWhenReleasedOnThePressedButton) {
  const QPoint open = m_bar.m_buttons[0].rect.center();
  const QPoint print = m_bar.m_buttons[1].rect.center();
  QTest::mousePress(&m_bar, Qt::LeftButton, {}, open);
  EXPECT_TRUE(m_bar.m_buttons[0].pressed);
  QTest::mouseMove(&m_bar, print);
  QTest::mouseRelease(&m_bar, Qt::LeftButton, {}, print);
  EXPECT_TRUE(posted().empty());
  EXPECT_FALSE(m_bar.m_buttons[0].pressed);
  EXPECT_EQ(m_bar.m_pressedIndex, -1);

  // Leaving the button and coming back before the release still counts as a click. The click posts
  // WM_COMMAND with the button's id, 11, as wParam.
  QTest::mousePress(&m_bar, Qt::LeftButton, {}, open);
  QTest::mouseMove(&m_bar, QPoint(155, 40));  // off, over the separator
  QTest::mouseMove(&m_bar, open);
  QTest::mouseRelease(&m_bar, Qt::LeftButton, {}, open);
  ASSERT_EQ(posted().size(), 1u);
  EXPECT_EQ(posted()[0].msg, WM_COMMAND);
  EXPECT_EQ(posted()[0].wParam, 11u);

  // Messages build up, so the count stays at 1: a click on a separator posts nothing.
  QTest::mouseClick(&m_bar, Qt::LeftButton, {}, QPoint(155, 40));  // a separator
  EXPECT_EQ(posted().size(), 1u);
}

TEST_F(ToolBar, UnhandledCommandIsDisabledAtTheFirstPollAndIgnoresPressAndHover) {
  const QPoint print = m_bar.m_buttons[1].rect.center();
  // One pixel inside the left edge, where the hover frame of an enabled button is drawn.
  const QPoint printEdge(m_bar.m_buttons[1].rect.left() + 1, print.y());
  const QPoint open = m_bar.m_buttons[0].rect.center();
  const QPoint openEdge(m_bar.m_buttons[0].rect.left() + 1, open.y());

  QTest::mouseMove(&m_bar, open);
  EXPECT_EQ(pixel(openEdge), m_bar.m_colors.border);  // the hover frame of an enabled button

  m_disabled = 12;
  // Polls made earlier by the bar's refresh timer would otherwise be counted too.
  m_polls = 0;  // the bar's own timer may have polled meanwhile
  // Calling the handler directly with the refresh id runs one poll at once, without waiting for
  // the timer.
  m_bar.OnTimer(COvidexToolBar::kRefreshTimer);
  // Four entries but three polls: the separator has no command to poll.
  EXPECT_EQ(m_polls, 3);  // buttons only
  EXPECT_FALSE(m_bar.m_buttons[1].enabled);
  EXPECT_TRUE(m_bar.m_buttons[0].enabled);

  QTest::mouseMove(&m_bar, print);
  EXPECT_EQ(m_bar.m_hoverIndex, 1);
  const QImage hovered = shot();
  // A disabled button under the mouse gets no hover frame, so its left edge and top row stay
  // background.
  EXPECT_EQ(hovered.pixelColor(printEdge), m_bar.m_colors.background);
  EXPECT_EQ(hovered.pixelColor(QPoint(print.x(), m_bar.m_buttons[1].rect.top() + 1)),
            m_bar.m_colors.background);

  // The press is ignored on the disabled button, so there is no pressed state and no WM_COMMAND.
  QTest::mouseClick(&m_bar, Qt::LeftButton, {}, print);
  EXPECT_EQ(m_bar.m_pressedIndex, -1);
  EXPECT_FALSE(m_bar.m_buttons[1].pressed);
  EXPECT_TRUE(posted().empty());
}

TEST_F(ToolBar, IdlePollsPaintNothing) {
  PaintCounter counter;
  m_bar.installEventFilter(&counter);
  // Flushes the paints still pending from show() and the hover so they are not counted.
  QCoreApplication::processEvents();
  counter.paints = 0;
  // Three polls in which no enabled state changes must not schedule a repaint.
  for (int i = 0; i < 3; ++i) m_bar.OnTimer(COvidexToolBar::kRefreshTimer);
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
  // Disabling id 11 changes a button's state, so the next poll has to repaint.
  m_disabled = 11;
  m_bar.OnTimer(COvidexToolBar::kRefreshTimer);
  QCoreApplication::processEvents();
  EXPECT_GE(counter.paints, 1);
}

TEST_F(ToolBar, ThemeNamesAreComparedExactly) {
  // The last button ends at x=236, so x=300 shows only the bar's background.
  const QPoint plain(300, 40);  // right of the last button
  EXPECT_EQ(pixel(plain), QColor(37, 37, 38));
  // Only the exact lowercase name switches to the light colours. "Classic" below falls back to the
  // same dark colours the bar starts with.
  m_bar.SetTheme(QStringLiteral("classic"));
  EXPECT_EQ(pixel(plain), QColor(248, 249, 250));
  EXPECT_EQ(pixel(QPoint(300, 85)), QColor(220, 220, 220));  // the bottom line
  EXPECT_EQ(pixel(QPoint(157, 40)), QColor(210, 210, 210));  // the separator's line
  m_bar.SetTheme(QStringLiteral("Classic"));
  const QImage other = shot();
  EXPECT_EQ(other.pixelColor(plain), QColor(37, 37, 38));
  EXPECT_EQ(other.pixelColor(QPoint(300, 85)), QColor(50, 50, 50));
  EXPECT_EQ(other.pixelColor(QPoint(157, 40)), QColor(70, 70, 72));
  EXPECT_EQ(other.pixelColor(QPoint(157, 8)), QColor(37, 37, 38));  // the line starts at 9
}

// The bounds of the pixels that differ from the background inside rect.
QRect InkBounds(const QImage& image, const QRect& rect, const QColor& background) {
  // The bounds start as a null rect and grow through |= with 1×1 rects. If no pixel differs they
  // stay invalid, which the tests read as "nothing drawn".
  QRect ink;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      if (image.pixelColor(x, y) != background) ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

TEST_F(ToolBar, GlyphSitsAboveItsCaptionOrInTheMiddleWithoutOne) {
  const QImage image = shot();
  const QColor back = m_bar.m_colors.background;
  const QRect& captioned = m_bar.m_buttons[0].rect;
  // The glyph is expected in the top 36 px of a captioned button. Its centre should sit about 19
  // px below the button's top, within 3 px, and be centred across the button within 2 px.
  const QRect glyph = InkBounds(image, QRect(captioned.left(), captioned.top(), 72, 36), back);
  ASSERT_TRUE(glyph.isValid());
  EXPECT_NEAR(glyph.center().y(), captioned.top() + 19, 3);
  EXPECT_NEAR(glyph.center().x(), captioned.center().x(), 2);
  // The caption's ink lies from 37 px below the top down to the bottom of the button.
  EXPECT_TRUE(InkBounds(image, captioned.adjusted(0, 37, 0, 0), back).isValid());  // the caption

  // Index 3 is the button without a caption; index 2 is the separator. Its glyph is centred in the
  // whole button.
  const QRect& bare = m_bar.m_buttons[3].rect;
  const QRect centred = InkBounds(image, bare, back);
  ASSERT_TRUE(centred.isValid());
  EXPECT_NEAR(centred.center().y(), bare.center().y(), 3);
  EXPECT_NEAR(centred.center().x(), bare.center().x(), 2);
}

// The application object has to exist before the font is loaded. Each entry of IconGlyphTable must
// map to a character the 24 px font supports.
TEST(IconFont, HasEveryMappedGlyph) {
  viewertest::app();
  const QRawFont raw = IconFont(24);
  ASSERT_TRUE(raw.isValid());
  EXPECT_EQ(raw.familyName(), "Material Icons");
  EXPECT_EQ(raw.pixelSize(), 24);
  for (const auto& [code, glyph] : IconGlyphTable())
    EXPECT_TRUE(raw.supportsCharacter(QChar(glyph))) << std::hex << code;
}

// Same heap and reference arrangement as the tool bar fixture, for the same reason.
class ActivityBar : public testing::Test {
 protected:
  ActivityBar() : m_app(viewertest::app()), m_bar(*new CActivityBar) {}
  ~ActivityBar() override { delete &m_bar; }

  void SetUp() override {
    // Three items with empty captions. The icon font is set directly at 22 px rather than left to
    // the bar.
    for (UINT glyph : {0xE8A9u, 0xE718u, 0xEB95u}) m_bar.AddItem(glyph, QString());
    m_bar.m_font = IconFont(22);
    m_bar.SetFrame(&m_frame);
    // At 44 px wide the items are 44×44 squares stacked from the top, so item 2 spans y 88..131.
    m_bar.resize(44, 300);
    m_bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_bar, testsupport::kStateWaitMs));
  }

  QApplication& m_app;
  MessageRecorder m_frame;
  CActivityBar& m_bar;
};

// y=100 falls in item 2 and y=0 in item 0. y=140 is below the last item, so that click posts
// nothing. wParam carries the item index.
TEST_F(ActivityBar, ClicksPostTheItemUnderTheMouse) {
  EXPECT_EQ(m_bar.m_items[2].rect, QRect(0, 88, 44, 44));
  QTest::mouseClick(&m_bar, Qt::LeftButton, {}, QPoint(20, 100));
  QTest::mouseClick(&m_bar, Qt::LeftButton, {}, QPoint(20, 140));
  QTest::mouseClick(&m_bar, Qt::LeftButton, {}, QPoint(20, 0));
  const auto& posted = m_frame.drain();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].msg, WM_ACTIVITY_CLICK);
  EXPECT_EQ(posted[0].wParam, 2u);
  EXPECT_EQ(posted[1].wParam, 0u);
}

// Item 1 spans y 44..87. While active and hovered it keeps the marker in the left column and the
// active fill from x=2 across.
TEST_F(ActivityBar, ActiveItemKeepsItsMarkerUnderTheMouse) {
  const CActivityBar::Colors colors;
  m_bar.m_activeIndex = 1;
  QTest::mouseMove(&m_bar, QPoint(20, 60));
  EXPECT_EQ(m_bar.m_hoverIndex, 1);
  QImage image = m_bar.grab().toImage();
  EXPECT_EQ(image.pixelColor(1, 50), colors.activeMarker);
  EXPECT_EQ(image.pixelColor(2, 46), colors.activeFill);
  EXPECT_EQ(image.pixelColor(40, 46), colors.activeFill);

  // Item 2 is hovered but not active, so the hover fill reaches x=0 with no marker. The unhovered
  // item 0 and the area below the items stay background.
  QTest::mouseMove(&m_bar, QPoint(20, 100));
  image = m_bar.grab().toImage();
  EXPECT_EQ(image.pixelColor(40, 90), colors.hoverFill);
  EXPECT_EQ(image.pixelColor(0, 90), colors.hoverFill);  // no marker on a hovered item
  EXPECT_EQ(image.pixelColor(40, 2), colors.background);
  EXPECT_EQ(image.pixelColor(20, 200), colors.background);  // below the items
}

}  // namespace
