#pragma once
// The program's title: the caption of its plain message boxes, and the name
// the upgrade windows give it.

#include <QString>

namespace kestrum::app {

inline QString ApplicationTitle() {
  return QStringLiteral("Kestrum搬家工具");
}

}  // namespace kestrum::app
