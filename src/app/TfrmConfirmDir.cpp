/*
 * Shows a fixed-size, non-modal progress window whose label repeats the bar's 0 to 100 percent
 * after a caller-given prefix.
 */
#include "app/TfrmConfirmDir.h"

#include <QLabel>
#include <QProgressBar>

namespace kestrum::app {

TfrmConfirmDir::TfrmConfirmDir(QWidget* owner) : QDialog(owner) {
  setObjectName("frmConfirmDir");
  setWindowTitle(QStringLiteral("进度"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                 Qt::WindowTitleHint);
  // Not modal, so the window behind stays usable while work is reported.
  setModal(false);
  setFixedSize(776, 90);

  labelTitle = new QLabel(QStringLiteral("正在加载csv数据包"), this);
  labelTitle->setObjectName("labelTitle");
  labelTitle->setGeometry(16, 14, 345, 20);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setGeometry(14, 46, 747, 22);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(false);
}

void TfrmConfirmDir::ShowPercent(const QString& prefix, int percent) {
  // A prefix of "加载" and 42 show "加载42%"; a percent outside 0 to 100 still reaches the label, but
  // the bar keeps its old value.
  labelTitle->setText(prefix + QString::number(percent) + u'%');
  ProgressBar1->setValue(percent);
}

}  // namespace kestrum::app
