/*
 * Helpers that create Qt widgets as children of the given parent, which owns and deletes them,
 * placed at absolute coordinates rather than in layouts.
 */
#include "app/pages/PageParts.h"

#include <QLabel>
#include <QPushButton>

#include "app/PagePictures.h"

namespace kestrum::app {

QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w, int h, const char* name) {
  auto* label = new QLabel(text, parent);
  if (name) label->setObjectName(QLatin1String(name));
  label->setGeometry(x, y, w, h);
  return label;
}

QLabel* MakeLink(QWidget* parent, const QString& text, int x, int y, int w, int h, const char* name) {
  // The text is HTML-escaped before it goes inside the anchor, so a caption containing < or &
  // shows literally. The href is a placeholder; only the linkActivated signal is used.
  QLabel* label = MakeLabel(parent, QStringLiteral("<a href=\"#\">") + text.toHtmlEscaped() + QStringLiteral("</a>"), x,
                            y, w, h, name);
  label->setCursor(Qt::PointingHandCursor);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const QString& text, int x, int y, int w, int h, const char* name) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  // With autoDefault off, a focused button does not become the default that Enter presses.
  button->setAutoDefault(false);
  button->setGeometry(x, y, w, h);
  return button;
}

QLabel* AddPicture(QWidget* page, const char* file, int x, int y) {
  auto* label = new QLabel(page);
  label->setPixmap(PagePicture(QLatin1String(file)));
  label->move(x, y);
  // adjustSize sizes the label to its pixmap. lower moves it to the bottom of the parent's
  // stacking order, so controls created before or after it draw on top.
  label->adjustSize();
  label->lower();
  return label;
}

}  // namespace kestrum::app
