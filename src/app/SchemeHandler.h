#pragma once
// Whether the desktop has a program registered for an address scheme such
// as "tencent" (the QQ client's chat links). One file per system.

#include <QString>

namespace kestrum::app {

bool HasSchemeHandler(const QString& scheme);

}  // namespace kestrum::app
