/*
 * Builds the introduction page from two pictures set side by side near its top.
 */
#include "app/pages/InfoPage.h"

#include "app/pages/PageParts.h"

namespace kestrum::app {

InfoPage::InfoPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tabpageInfo"));
  AddPicture(this, "intro-1.jpg", 6, 10);
  AddPicture(this, "intro-2.jpg", 401, 10);
}

}  // namespace kestrum::app
