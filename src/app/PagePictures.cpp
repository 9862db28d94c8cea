/*
 * Reads a picture from the program's Qt resources, decodes it with the platform JPEG decoder and
 * turns it into a pixmap.
 */
#include "app/PagePictures.h"

#include <QFile>
#include <QImage>

#include "platform/JpegImage.h"

namespace kestrum::app {

QPixmap PagePicture(const QString& name) {
  QFile file(QStringLiteral(":/pictures/") + name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  try {
    const platform::RgbImage rgb =
        platform::DecodeJpeg(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    const QImage image(rgb.rgb.data(), rgb.width, rgb.height, rgb.width * 3, QImage::Format_RGB888);
    // copy() gives the pixmap its own pixels, since image only points into rgb's buffer, which
    // ends with this function.
    return QPixmap::fromImage(image.copy());
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace kestrum::app
