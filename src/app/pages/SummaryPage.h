#pragma once
// The summary of an unfinished run found in the package.

#include <QWidget>

#include "moving/DisplayStep.h"

class QLabel;

namespace kestrum::app {

class SummaryPage : public QWidget {
  Q_OBJECT
 public:
  explicit SummaryPage(QWidget* parent = nullptr);

  void ShowCounters(const RunCounters& counters);

 private:
  QLabel* lbltotalcount;
  QLabel* lblsucccount;
  QLabel* lblfailcount;
  QLabel* lblnotdealcount;
};

}  // namespace kestrum::app
