#pragma once
// The JPEG pictures of the wizard's pages, decoded by our JPEG decoder.

#include <QPixmap>
#include <QString>

namespace kestrum::app {

// name: a file of assets/pictures, e.g. "banner-package.jpg". An empty
// pixmap when the picture is missing or cannot be decoded: the page still works.
QPixmap PagePicture(const QString& name);

}  // namespace kestrum::app
