/*
 * Builds the modal repair question and turns its controls into a result code. The OK button ends
 * the dialog with the code of the last clicked radio button, while the cancel button, Escape and
 * the close box end it with kCancel.
 */
#include "app/Tfrmrepaire.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace kestrum::app {

Tfrmrepaire::Tfrmrepaire(QWidget* owner) : QDialog(owner) {
  setObjectName("frmrepaire");
  setWindowTitle(QStringLiteral("修复错误"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setModal(true);
  setFixedSize(520, 300);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  radiorepaire = new QRadioButton(this);
  radiorepaire->setObjectName("radiorepaire");
  radiorepaire->setGeometry(30, 24, 20, 20);
  // Checked to match chosen_'s starting kRepair, so pressing OK without a click returns kRepair.
  radiorepaire->setChecked(true);
  Label1 = new QLabel(QStringLiteral("修复错误图片"), this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(54, 24, 200, 20);
  Label1->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
  radiodelete = new QRadioButton(this);
  radiodelete->setObjectName("radiodelete");
  radiodelete->setGeometry(30, 54, 20, 20);
  Label2 = new QLabel(QStringLiteral("删除错误图片"), this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(54, 54, 200, 20);
  Label2->setStyleSheet(QStringLiteral("color: maroon; font-weight: bold;"));

  const QString lines[] = {
      QStringLiteral("操作说明："),
      QStringLiteral("1、优先选择\"修复操作\"，如果修复后仍有错误图片，表示这些错误的原"),
      QStringLiteral("图已经不存在，可以选择\"删除错误图片\"或\"放弃修复\"。"),
      QStringLiteral("2、修复错误图片： 重新修复出错的图片。"),
      QStringLiteral("3、删除错误图片： 无法修复的错误图片会被删除；不影响其他正常图片。"),
      QStringLiteral("4、取消按钮： 出错的图片，将被维持原样；不影响其他正常图片。"),
  };
  // The six lines sit 24 pixels apart at y 90 to 210, so the last one ends at 230, above the
  // buttons at 250.
  int y = 90;
  // Names continue after Label1 and Label2, giving Label3 to Label8.
  int number = 3;
  for (const QString& line : lines) {
    auto* label = new QLabel(line, this);
    label->setObjectName(QStringLiteral("Label%1").arg(number++));
    label->setGeometry(30, y, 470, 20);
    y += 24;
  }

  btnPrevious = new QPushButton(QStringLiteral("确定"), this);
  btnPrevious->setObjectName("btnPrevious");
  // Otherwise OK would become the default while it has focus, and Enter would confirm instead of
  // cancel.
  btnPrevious->setAutoDefault(false);
  btnPrevious->setGeometry(300, 250, 90, 30);
  btnNext = new QPushButton(QStringLiteral("取消"), this);
  btnNext->setObjectName("btnNext");
  btnNext->setDefault(true);  // Enter cancels
  btnNext->setGeometry(400, 250, 90, 30);

  // Both radios share a parent and exclude each other; clicked fires only on a user's click, so
  // chosen_ keeps the last choice made.
  connect(radiorepaire, &QRadioButton::clicked, this, [this] { chosen_ = kRepair; });
  connect(radiodelete, &QRadioButton::clicked, this, [this] { chosen_ = kDelete; });
  connect(btnPrevious, &QPushButton::clicked, this, [this] { done(chosen_); });
  connect(btnNext, &QPushButton::clicked, this, [this] { done(kCancel); });
}

// Escape and the close box end here with kCancel rather than QDialog::Rejected.
void Tfrmrepaire::reject() {
  done(kCancel);
}

}  // namespace kestrum::app
