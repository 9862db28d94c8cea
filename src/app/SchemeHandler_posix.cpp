/*
 * Asks the desktop's xdg-mime tool for the scheme's default program.
 */
#include <QProcess>

#include "app/SchemeHandler.h"

namespace kestrum::app {

bool HasSchemeHandler(const QString& scheme) {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"),
              {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
  // No answer within three seconds, or a tool that cannot start, counts as none.
  if (!query.waitForFinished(3000)) return false;
  return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace kestrum::app
