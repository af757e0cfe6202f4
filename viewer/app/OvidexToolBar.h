// The tool bar below the menu: owner-drawn buttons, each a glyph of the icon
// font with its caption below, in groups between separators. Every 200 ms
// the bar asks the frame's update handlers which buttons are enabled and
// repaints only when that changed; a click posts WM_COMMAND to the frame.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "viewer/app/CmdUI.h"

// A tool-bar button's update state for one poll: only the enabled state
// counts; check and text are what menu items show.
class COvidexCmdUI : public CCmdUI {
 public:
  explicit COvidexCmdUI(UINT id) : CCmdUI(id) {}

  void Enable(bool on = true) override { m_bEnabled = on; }
  void SetCheck(bool) override {}
  void SetText(const QString&) override {}

  bool m_bEnabled = true;
};

class COvidexToolBar : public QWidget {
  Q_OBJECT

 public:
  struct Button {
    UINT command = 0;  // 0: a separator
    UINT glyph = 0;
    UINT captionId = 0;
    QString caption;
    bool enabled = true;
    bool hover = false;
    bool pressed = false;
    QRect rect;
  };

  struct Colors {
    QColor background;
    QColor hoverFill;
    QColor pressedFill;
    QColor border;
    QColor text;
    QColor disabledText;
    QColor separator;
    QColor bottomLine;
  };

  static constexpr int kRefreshTimer = 1;
  static constexpr int kRefreshMs = 200;
  static constexpr int kFirstLeft = 6;
  static constexpr int kButtonWidth = 72;
  static constexpr int kSeparatorWidth = 14;

  explicit COvidexToolBar(QWidget* parent = nullptr);

  // Where clicks are posted (WM_COMMAND, the command, 0) and the routing that
  // runs a command's update handler; without a frame the bar polls nothing.
  void SetFrame(QObject* frame, std::function<void(CCmdUI&)> updateCommandUI);

  void AddButton(UINT command, UINT glyph, UINT captionId, const QString& caption);
  void AddSeparator();
  void SetCaption(std::size_t index, const QString& caption);
  // Colours by theme name, compared exactly; unknown names get the dark row.
  void SetTheme(const QString& name);
  static Colors ThemeColors(const QString& name);

  // Where a button's caption goes: two lines of the caption font in use,
  // above the button's bottom edge; the glyph is centred above it.
  QRect CaptionRect(const Button& button) const;
  // The caption word-wrapped into CaptionRect; a caption longer than that
  // ends its last line with an ellipsis.
  QStringList CaptionLines(const Button& button) const;

  // The button (never a separator) under point; -1 when none.
  int HitTest(QPoint point) const;
  // Timer kRefreshTimer: asks every button's state, repaints on a change.
  void OnTimer(int id);

  std::vector<Button> m_buttons;
  QRawFont m_glyphFont;
  QFont m_captionFont;
  bool m_bTracking = false;
  int m_hoverIndex = -1;
  int m_pressedIndex = -1;
  Colors m_colors;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void timerEvent(QTimerEvent* e) override;

 private:
  void Layout();
  // The height of one caption line: the interface font's, or that of the
  // fallback font the captions' script is drawn with when it is higher.
  void UpdateCaptionLineHeight();
  void DrawButton(QPainter& painter, const Button& button) const;

  QPointer<QObject> m_frame;
  std::function<void(CCmdUI&)> m_updateCommandUI;
  int m_refreshTimer = 0;
  int m_captionLineHeight = 0;
};
