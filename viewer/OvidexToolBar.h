// The tool bar below the menu: one button per command with a caption under
// its glyph, separators between groups.
#pragma once

#include <QWidget>
#include <vector>

class QHBoxLayout;
class QToolButton;
using UINT = unsigned int;

class COvidexToolBar : public QWidget {
  Q_OBJECT

 public:
  struct Button {
    UINT command;
    UINT glyph;
    UINT captionId;
    QToolButton* widget;
  };

  explicit COvidexToolBar(QWidget* parent = nullptr);

  void AddButton(UINT command, UINT glyph, UINT captionId, const QString& caption);
  void AddSeparator();
  void SetCaption(std::size_t index, const QString& caption);
  void SetButtonEnabled(UINT command, bool enabled);

  std::vector<Button> m_buttons;

 signals:
  // A button was clicked: the frame runs its command.
  void commandClicked(UINT command);

 private:
  QHBoxLayout* m_layout;
};
