/*
 * Lays out the fixed captions of the unfinished-run summary and four number labels that start at
 * "0". ShowCounters overwrites those labels with the run's total, success, failed and not-dealt
 * counts.
 */
#include "app/pages/SummaryPage.h"

#include <QLabel>

#include "app/pages/PageParts.h"

namespace kestrum::app {

SummaryPage::SummaryPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TabPageMessage"));
  // The caption labels are not kept as members, since only the four number labels change after
  // construction.
  MakeLabel(this, QStringLiteral("发现上一次未完成的搬家记录："), 60, 100, 400, 22);
  MakeLabel(this, QStringLiteral("搬家宝贝总数："), 80, 140, 120, 22);
  MakeLabel(this, QStringLiteral("成 功："), 80, 170, 120, 22);
  MakeLabel(this, QStringLiteral("失败："), 80, 200, 120, 22);
  MakeLabel(this, QStringLiteral("未处理："), 80, 230, 120, 22);
  const QString zero = QStringLiteral("0");
  lbltotalcount = MakeLabel(this, zero, 200, 140, 100, 22, "lbltotalcount");
  lblsucccount = MakeLabel(this, zero, 200, 170, 100, 22, "lblsucccount");
  lblfailcount = MakeLabel(this, zero, 200, 200, 100, 22, "lblfailcount");
  lblnotdealcount = MakeLabel(this, zero, 200, 230, 100, 22, "lblnotdealcount");
  MakeLabel(this, QStringLiteral("点击继续搬家，继续执行上一次未完成的搬家。点击重新搬家，重新选择要搬家的图片。"), 60,
            270, 680, 22);
}

// Each count is written as a plain decimal; for example, 120 total and 100 successes show "120"
// and "100". Nothing checks that the parts add up to the total.
void SummaryPage::ShowCounters(const RunCounters& counters) {
  lbltotalcount->setText(QString::number(counters.total));
  lblsucccount->setText(QString::number(counters.success));
  lblfailcount->setText(QString::number(counters.failed));
  lblnotdealcount->setText(QString::number(counters.notDealt));
}

}  // namespace kestrum::app
