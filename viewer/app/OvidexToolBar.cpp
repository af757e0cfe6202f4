/*
 * Paints a row of custom buttons and separators and turns clicks into WM_COMMAND messages posted
 * to the frame. Each button has a glyph from the icon font and an optional caption wrapped into
 * the lines that fit below the glyph. Layout places the items left to right at fixed widths. A
 * timer asks the frame's update handler for each button's enabled state and repaints only when a
 * state changes. Hover and press are tracked one button at a time through m_hoverIndex and
 * m_pressedIndex.
 */
#include "viewer/app/OvidexToolBar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>

#include "viewer/app/IconGlyphs.h"
#include "viewer/document/ViewerMessages.h"

namespace {

// Vertical extents in pixels: buttons cover rows 3 to 80, separators 0 to 85, and a separator's
// line runs from 9 to 74.
constexpr int kButtonTop = 3;
constexpr int kButtonBottom = 81;
constexpr int kSeparatorBottom = 86;
constexpr int kSeparatorLineTop = 9;
constexpr int kSeparatorLineBottom = 75;
constexpr int kGlyphPixels = 24;
constexpr int kCaptionPixels = 15;

// The lines of text word-wrapped at width, and the height of its highest
// line: Korean and Japanese come from a fallback font that is taller than
// the interface font itself.
QStringList WrapCaption(const QString& text, const QFont& font, int width, int* lineHeight) {
  QTextLayout layout(text, font);
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  QStringList lines;
  // Starts from the font's own height, so a caption set in the interface font fixes the minimum.
  int highest = QFontMetrics(font).height();
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // Each line is laid out at width, so QTextLayout breaks at word boundaries. Spaces left at a
    // break are trimmed from the text that is kept.
    line.setLineWidth(width);
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
    // line.height() is fractional, so it is rounded up to keep tall fallback glyphs from being
    // clipped.
    highest = std::max(highest, static_cast<int>(std::ceil(line.height())));
  }
  layout.endLayout();
  if (lineHeight != nullptr) *lineHeight = highest;
  return lines;
}

}  // namespace

COvidexToolBar::COvidexToolBar(QWidget* parent)
    : QWidget(parent), m_colors(ThemeColors(QString())) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_glyphFont = IconFont(kGlyphPixels);
  m_captionFont = QApplication::font();
  m_captionFont.setPixelSize(kCaptionPixels);
  m_captionFont.setWeight(QFont::Normal);
  m_captionLineHeight = QFontMetrics(m_captionFont).height();
  // The refresh timer runs for the widget's whole life, and timerEvent routes it to OnTimer.
  m_refreshTimer = startTimer(kRefreshMs);
}

void COvidexToolBar::SetFrame(QObject* frame, std::function<void(CCmdUI&)> updateCommandUI) {
  m_frame = frame;
  m_updateCommandUI = std::move(updateCommandUI);
}

void COvidexToolBar::AddButton(UINT command, UINT glyph, UINT captionId, const QString& caption) {
  Button button;
  button.command = command;
  button.glyph = glyph;
  button.captionId = captionId;
  button.caption = caption;
  m_buttons.push_back(button);
  // Each addition lays out all items again, because every item's x follows from the widths of
  // those before it.
  Layout();
  UpdateCaptionLineHeight();
}

void COvidexToolBar::AddSeparator() {
  // A default Button has command 0, which marks a separator in Layout, HitTest, OnTimer and
  // paintEvent alike.
  m_buttons.push_back(Button{});
  Layout();
}

void COvidexToolBar::SetCaption(std::size_t index, const QString& caption) {
  if (index >= m_buttons.size()) return;
  m_buttons[index].caption = caption;
  // No new layout is needed here: a caption changes only the shared line height that all captions
  // use.
  UpdateCaptionLineHeight();
}

void COvidexToolBar::UpdateCaptionLineHeight() {
  int height = QFontMetrics(m_captionFont).height();
  for (const Button& b : m_buttons) {
    if (b.caption.isEmpty()) continue;
    int lineHeight = 0;
    // The width kButtonWidth - 4 matches the 2-pixel inset that CaptionRect leaves on each side.
    // The tallest line of any caption becomes the line height for all captions, so every caption
    // uses the same rows.
    WrapCaption(b.caption, m_captionFont, kButtonWidth - 4, &lineHeight);
    height = std::max(height, lineHeight);
  }
  m_captionLineHeight = height;
}

QRect COvidexToolBar::CaptionRect(const Button& button) const {
  const QRect& r = button.rect;
  // Two lines above the button's bottom edge, leaving the glyph its height.
  const int bottom = r.bottom() - 2;
  // The caption box is at most two lines tall, and it never starts above the 24 glyph pixels below
  // the top inset. For example, with a line height of 18 and a button spanning 3 to 80, bottom is
  // 78 and top is max(29, 43), which is 43.
  const int top = std::max(r.top() + 2 + kGlyphPixels, bottom + 1 - 2 * m_captionLineHeight);
  return QRect(QPoint(r.left() + 2, top), QPoint(r.right() - 2, bottom));
}

QStringList COvidexToolBar::CaptionLines(const Button& button) const {
  const QRect box = CaptionRect(button);
  QStringList lines = WrapCaption(button.caption, m_captionFont, box.width(), nullptr);
  // At least one line is always drawn, even when the box is shorter than one line.
  const int fitting = std::max(1, box.height() / m_captionLineHeight);
  if (lines.size() > fitting) {
    // The rest goes on the last line that fits, cut with an ellipsis.
    const QString rest = lines.mid(fitting - 1).join(u' ');
    lines = lines.mid(0, fitting - 1);
    lines << QFontMetrics(m_captionFont).elidedText(rest, Qt::ElideRight, box.width());
  }
  return lines;
}

void COvidexToolBar::Layout() {
  int x = kFirstLeft;
  for (Button& b : m_buttons) {
    if (b.command != 0) {
      // A QRect built from two points is inclusive, so the right edge is x + width - 1 and the
      // next item starts at x + width with no gap.
      b.rect = QRect(QPoint(x, kButtonTop), QPoint(x + kButtonWidth - 1, kButtonBottom - 1));
      x += kButtonWidth;
    } else {
      b.rect = QRect(QPoint(x, 0), QPoint(x + kSeparatorWidth - 1, kSeparatorBottom - 1));
      x += kSeparatorWidth;
    }
  }
}

COvidexToolBar::Colors COvidexToolBar::ThemeColors(const QString& name) {
  // Any unknown name, including the empty one, falls through to the last palette.
  if (name == QStringLiteral("classic"))
    return {{248, 249, 250}, {229, 242, 255}, {204, 228, 247}, {52, 120, 219},
            {50, 50, 50},    {180, 180, 180}, {210, 210, 210}, {220, 220, 220}};
  if (name == QStringLiteral("blue"))
    return {{31, 78, 121},   {41, 101, 156},  {0, 84, 153},   {255, 255, 255},
            {255, 255, 255}, {120, 160, 200}, {60, 110, 160}, {20, 60, 100}};
  if (name == QStringLiteral("silver"))
    return {{215, 215, 220}, {190, 210, 235}, {160, 190, 220}, {52, 120, 219},
            {40, 40, 50},    {150, 150, 160}, {180, 180, 190}, {180, 180, 185}};
  if (name == QStringLiteral("aqua"))
    return {{20, 80, 90},    {30, 110, 120}, {0, 140, 160},  {0, 200, 220},
            {200, 240, 245}, {80, 130, 140}, {30, 100, 110}, {15, 65, 75}};
  if (name == QStringLiteral("vs2010"))
    return {{45, 45, 48},    {70, 70, 74}, {0, 122, 204}, {0, 122, 204},
            {200, 200, 200}, {80, 80, 84}, {65, 65, 68},  {35, 35, 36}};
  return {{37, 37, 38},    {62, 62, 64}, {0, 122, 204}, {0, 122, 204},
          {220, 220, 220}, {90, 90, 90}, {70, 70, 72},  {50, 50, 50}};
}

void COvidexToolBar::SetTheme(const QString& name) {
  m_colors = ThemeColors(name);
  update();
}

// Separators are never hit, and -1 means there is no button under point.
int COvidexToolBar::HitTest(QPoint point) const {
  for (std::size_t i = 0; i < m_buttons.size(); ++i) {
    if (m_buttons[i].command != 0 && m_buttons[i].rect.contains(point)) return static_cast<int>(i);
  }
  return -1;
}

void COvidexToolBar::timerEvent(QTimerEvent* e) {
  if (e->timerId() == m_refreshTimer) {
    OnTimer(kRefreshTimer);
    return;
  }
  QWidget::timerEvent(e);
}

void COvidexToolBar::OnTimer(int id) {
  // Until SetFrame supplies both the frame and its handler, each tick does nothing.
  if (id != kRefreshTimer || !m_frame || !m_updateCommandUI) return;
  bool changed = false;
  for (Button& b : m_buttons) {
    if (b.command == 0) continue;
    COvidexCmdUI state(b.command);
    // The handler fills state for this command, and only m_bEnabled is read back.
    m_updateCommandUI(state);
    if (state.m_bEnabled != b.enabled) {
      b.enabled = state.m_bEnabled;
      changed = true;
    }
  }
  // An idle window is not repainted.
  if (changed) update();
}

void COvidexToolBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), m_colors.background);
  painter.fillRect(QRect(0, height() - 1, width(), 1), m_colors.bottomLine);
  for (const Button& b : m_buttons) {
    if (b.command == 0) {
      painter.fillRect(
          QRect(b.rect.left() + 7, kSeparatorLineTop, 1, kSeparatorLineBottom - kSeparatorLineTop),
          m_colors.separator);
      continue;
    }
    DrawButton(painter, b);
  }
}

void COvidexToolBar::DrawButton(QPainter& painter, const Button& b) const {
  // A disabled button keeps the background colour, even under hover or while pressed.
  const QColor fill = b.enabled && b.pressed ? m_colors.pressedFill
                      : b.enabled && b.hover ? m_colors.hoverFill
                                             : m_colors.background;
  painter.fillRect(b.rect, fill);
  if ((b.hover || b.pressed) && b.enabled) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_colors.border, 1));
    painter.setBrush(Qt::NoBrush);
    // The border is inset by one pixel and then by another half pixel, so the 1-pixel antialiased
    // line falls on whole pixels.
    painter.drawRoundedRect(QRectF(b.rect.adjusted(1, 1, -1, -1)).adjusted(0.5, 0.5, -0.5, -0.5),
                            2.5, 2.5);
    painter.restore();
  }
  painter.setPen(b.enabled ? m_colors.text : m_colors.disabledText);
  const QRect& r = b.rect;
  if (b.caption.isEmpty()) {
    // Without a caption, the glyph is drawn in the whole button rectangle.
    DrawIconGlyph(painter, m_glyphFont, QRectF(r), b.glyph);
    return;
  }
  const QRect caption = CaptionRect(b);
  // With a caption, the glyph gets the band from 2 pixels below the button's top down to the top
  // of the caption box.
  DrawIconGlyph(painter, m_glyphFont,
                QRectF(r.left(), r.top() + 2, r.width(), caption.top() - r.top() - 2), b.glyph);
  painter.setFont(m_captionFont);
  int y = caption.top();
  for (const QString& line : CaptionLines(b)) {
    painter.drawText(QRect(caption.left(), y, caption.width(), m_captionLineHeight),
                     Qt::AlignHCenter | Qt::AlignTop, line);
    y += m_captionLineHeight;
  }
}

void COvidexToolBar::mouseMoveEvent(QMouseEvent* e) {
  m_bTracking = true;
  const int hit = HitTest(e->position().toPoint());
  // Repaints only when the hovered button changes.
  if (hit == m_hoverIndex) return;
  if (m_hoverIndex >= 0) m_buttons[static_cast<std::size_t>(m_hoverIndex)].hover = false;
  if (hit >= 0) m_buttons[static_cast<std::size_t>(hit)].hover = true;
  m_hoverIndex = hit;
  update();
}

void COvidexToolBar::leaveEvent(QEvent* e) {
  m_bTracking = false;
  if (m_hoverIndex >= 0) {
    m_buttons[static_cast<std::size_t>(m_hoverIndex)].hover = false;
    m_hoverIndex = -1;
    update();
  }
  QWidget::leaveEvent(e);
}

void COvidexToolBar::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // The press grabs the mouse (Qt does so for the widget pressed) until the
  // release, which decides whether the click counts.
  const int hit = HitTest(e->position().toPoint());
  // A press on a separator, on empty space or on a disabled button starts nothing.
  if (hit < 0 || !m_buttons[static_cast<std::size_t>(hit)].enabled) return;
  m_pressedIndex = hit;
  m_buttons[static_cast<std::size_t>(hit)].pressed = true;
  update();
}

void COvidexToolBar::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // m_pressedIndex stays -1 when the press did not start on an enabled button.
  if (m_pressedIndex >= 0) {
    Button& pressed = m_buttons[static_cast<std::size_t>(m_pressedIndex)];
    pressed.pressed = false;
    // The command is posted only when the release lands on the same button and that button is
    // still enabled, since the timer may have changed its state during the press. A release
    // anywhere else cancels the click.
    if (HitTest(e->position().toPoint()) == m_pressedIndex && pressed.enabled)
      PostMessage(m_frame, WM_COMMAND, pressed.command, 0);
  }
  m_pressedIndex = -1;
  update();
}
