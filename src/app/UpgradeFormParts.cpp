/*
 * Holds the helpers the upgrade windows share: conversion of the upgrader's UTF-8 messages, the
 * choice between the two Chinese scripts, pictures painted into pixmaps on each call, button
 * widths fitted to their text, the Windows-style letter shortcut, and the icon, message and panel
 * a message form starts with. Widgets made here are parented to the form passed in.
 */
#include "app/UpgradeFormParts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "upgrader/UpgraderMessages.h"

namespace kestrum::app {

// Passing the size keeps bytes after an embedded zero and needs no terminator.
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString WizardSentence(const char* simplified, const char* traditional) {
  // Only the message set of wlChineseTraditional selects the Traditional text; any other language
  // gets Simplified.
  const bool traditionalShown =
      upgrader::MessageBase() == upgrader::MessageBaseOf(upgrader::TauAutoUpgraderLanguage::wlChineseTraditional);
  return QString::fromUtf8(traditionalShown ? traditional : simplified);
}

QString UpgradeMessage(int k) {
  return FromUtf8(upgrader::Message(k));
}

QPixmap UpgradeIconPixmap(UpgradeIcon kind) {
  // A new pixmap's contents are undefined, so it is cleared first; the corners outside the drawing
  // stay see-through.
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  if (kind == UpgradeIcon::Question) {
    // A blue disc with an arrow pointing up: a newer version.
    QRadialGradient disc(QPointF(12, 10), 22);
    disc.setColorAt(0, QColor(0x7f, 0xb8, 0xf0));
    disc.setColorAt(1, QColor(0x1c, 0x5c, 0xb0));
    p.setPen(QPen(QColor(0x12, 0x3f, 0x7a), 1.2));
    p.setBrush(disc);
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    QPainterPath arrow;
    arrow.moveTo(16, 6);
    arrow.lineTo(25, 16);
    arrow.lineTo(19.5, 16);
    arrow.lineTo(19.5, 25);
    arrow.lineTo(12.5, 25);
    arrow.lineTo(12.5, 16);
    arrow.lineTo(7, 16);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(arrow);
  } else {
    // A padlock: the file is protected.
    p.setPen(QPen(QColor(0x55, 0x55, 0x5a), 3.2));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree, so 0 to 180*16 is the upper half, the shackle;
    // the two lines carry its ends down into the body.
    p.drawArc(QRectF(9, 3, 14, 16), 0, 180 * 16);
    p.drawLine(QPointF(9, 11), QPointF(9, 15));
    p.drawLine(QPointF(23, 11), QPointF(23, 15));
    QLinearGradient body(0, 14, 0, 30);
    body.setColorAt(0, QColor(0xf5, 0xc8, 0x42));
    body.setColorAt(1, QColor(0xc4, 0x8a, 0x12));
    p.setPen(QPen(QColor(0x8a, 0x5d, 0x06), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(4.5, 14.5, 23, 16), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4a, 0x33, 0x05));
    p.drawEllipse(QRectF(14, 19, 4, 4));
    p.drawRect(QRectF(15.2, 22, 1.6, 5));
  }
  return pixmap;
}

QPixmap UpgradePicture() {
  QPixmap pixmap(118, 218);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 218);
  sky.setColorAt(0, QColor(0x0d, 0x2b, 0x5e));
  sky.setColorAt(0.6, QColor(0x2f, 0x6f, 0xc4));
  sky.setColorAt(1, QColor(0x9c, 0xd0, 0xf5));
  p.fillRect(pixmap.rect(), sky);
  // Rising arcs: files coming down while the program goes up a version.
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 5; ++i) {
    // Alpha climbs from 40 to 140 in steps of 25, each arc 12 right and 22 up from the last, so
    // the higher arcs are brighter.
    p.setPen(QPen(QColor(255, 255, 255, 40 + 25 * i), 2));
    p.drawArc(QRectF(-60 + 12 * i, 120 - 22 * i, 240, 200), 30 * 16, 120 * 16);
  }
  // A box with a down arrow above it.
  p.setPen(QPen(QColor(0x5a, 0x3b, 0x12), 1.5));
  p.setBrush(QColor(0xd9, 0xa4, 0x5b));
  p.drawRect(QRectF(29, 150, 60, 42));
  p.setBrush(QColor(0xb9, 0x82, 0x3c));
  QPolygonF lid;
  lid << QPointF(29, 150) << QPointF(41, 138) << QPointF(101, 138) << QPointF(89, 150);
  p.drawPolygon(lid);
  QPolygonF side;
  side << QPointF(89, 150) << QPointF(101, 138) << QPointF(101, 180) << QPointF(89, 192);
  p.drawPolygon(side);
  QPainterPath arrow;
  arrow.moveTo(59, 130);
  arrow.lineTo(79, 104);
  arrow.lineTo(67, 104);
  arrow.lineTo(67, 60);
  arrow.lineTo(51, 60);
  arrow.lineTo(51, 104);
  arrow.lineTo(39, 104);
  arrow.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 230));
  p.drawPath(arrow);
  // Stars.
  p.setBrush(Qt::white);
  const QPointF stars[] = {{14, 18}, {40, 34}, {90, 14}, {104, 46}, {22, 62}, {74, 28}};
  for (const QPointF& s : stars) p.drawEllipse(s, 1.3, 1.3);
  return pixmap;
}

int ButtonTextWidth(const QPushButton* button) {
  QString text = button->text();
  // Mnemonic marks are not drawn, so they must not count toward the width.
  text.remove(u'&');
  // Text advance plus the style's button margin and two pixels on each side: a 60-pixel text with
  // a margin of 6 needs 60 + 2 × 8 = 76.
  return button->fontMetrics().horizontalAdvance(text) +
         2 * (button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) + 2);
}

int FitButtonWidth(QPushButton* button, int width) {
  return std::max(width, ButtonTextWidth(button));
}

bool PressMarkedButton(QWidget& window, const QKeyEvent& event) {
  if (event.modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) return false;
  // A letter typed into a field is text; a read-only field (the address to copy) takes no text.
  if (const auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      field != nullptr && !field->isReadOnly())
    return false;
  const int key = event.key();
  // Only key codes from 0 through Z can match; letters come as the capital key code whatever case
  // was typed.
  if (key < Qt::Key_0 || key > Qt::Key_Z) return false;
  // The first visible, enabled button in child order whose mark matches takes the key.
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || !button->isEnabled()) continue;
    const QKeySequence mark = QKeySequence::mnemonic(button->text());
    // mnemonic yields an Alt combination; comparing only its key leaves the Alt out.
    if (!mark.isEmpty() && mark[0].key() == key) {
      button->click();
      return true;
    }
  }
  return false;
}

MessageFormParts MakeMessageFormParts(QWidget* form, UpgradeIcon kind, const char* iconName) {
  MessageFormParts parts{};
  parts.icon = new QLabel(form);
  parts.icon->setObjectName(QLatin1String(iconName));
  parts.icon->setGeometry(7, 5, 32, 32);
  parts.icon->setPixmap(UpgradeIconPixmap(kind));
  parts.message = new QLabel(form);
  parts.message->setObjectName(QStringLiteral("Label1"));
  parts.message->setWordWrap(true);
  // Plain text, so a message is shown as written and never read as markup.
  parts.message->setTextFormat(Qt::PlainText);
  parts.message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Created without geometry; the calling form places and fills it.
  parts.panel = new QWidget(form);
  parts.panel->setObjectName(QStringLiteral("BottomPanel"));
  return parts;
}

}  // namespace kestrum::app
