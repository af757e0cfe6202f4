/*
 * Builds the tool bar as a horizontal row of text-under-icon buttons and sunken vertical lines,
 * ending in a stretch so the items pack to the left. Each button records its command, glyph code
 * and caption id in m_buttons, and a click is re-emitted as commandClicked with that command.
 */
#include "viewer/OvidexToolBar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>

COvidexToolBar::COvidexToolBar(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this)) {
  m_layout->setContentsMargins(4, 4, 4, 4);
  m_layout->setSpacing(2);
  // The stretch stays last, because every item is inserted at count() - 1, just before it.
  m_layout->addStretch(1);
}

void COvidexToolBar::AddButton(UINT command, UINT glyph, UINT captionId, const QString& caption) {
  auto* button = new QToolButton(this);
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  button->setText(caption);
  button->setMinimumWidth(64);
  connect(button, &QToolButton::clicked, this, [this, command] { emit commandClicked(command); });
  m_layout->insertWidget(m_layout->count() - 1, button);
  m_buttons.push_back({command, glyph, captionId, button});
}

void COvidexToolBar::AddSeparator() {
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  m_layout->insertWidget(m_layout->count() - 1, line);
}

void COvidexToolBar::SetCaption(std::size_t index, const QString& caption) {
  // index counts buttons in the order they were added, separators excluded; an index past the end
  // is ignored.
  if (index < m_buttons.size()) m_buttons[index].widget->setText(caption);
}

void COvidexToolBar::SetButtonEnabled(UINT command, bool enabled) {
  // Every button with this command changes, so duplicates stay in step.
  for (const Button& b : m_buttons) {
    if (b.command == command) b.widget->setEnabled(enabled);
  }
}
