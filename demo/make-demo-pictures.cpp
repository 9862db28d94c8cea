// Draws the demo package's pictures (demo/pictures, demo/local, demo/shop). Build
// and run it like assets/make-page-pictures.cpp, with the demo folder as argument.
#include <QApplication>
#include <QImage>
#include <QPainter>
// QApplication comes first because QFont and QPainter need the application's font database;
// argv[1] is the demo folder that every picture path starts from.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Each card is a 400x300 picture: the colour lightened to 170% as background, a 320x180 rounded
  // panel in the colour itself carrying the white text, and the colour darkened to 160% for the
  // small line below it.
  auto card = [](const QString& path, QColor c, const QString& text) {
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(c.lighter(170));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(c); p.setPen(Qt::NoPen); p.drawRoundedRect(40, 40, 320, 180, 20, 20);
    QFont f("Noto Sans CJK SC"); f.setPixelSize(30); f.setBold(true); p.setFont(f); p.setPen(Qt::white);
    p.drawText(QRect(40, 40, 320, 180), Qt::AlignCenter, text);
    f.setPixelSize(14); f.setBold(false); p.setFont(f); p.setPen(c.darker(160));
    p.drawText(QRect(0, 240, 400, 40), Qt::AlignCenter, "kestrum demo");
    p.end();
    // QImage::save creates no folders, so pictures, local and shop must already exist under the
    // demo folder.
    img.save(path, "JPEG", 80);
  };
  card(QString(argv[1]) + "/pictures/dress-1.jpg", QColor(0xe0, 0x6c, 0x8a), "碎花连衣裙 正面");
  card(QString(argv[1]) + "/pictures/dress-2.jpg", QColor(0xc0, 0x5c, 0x9a), "碎花连衣裙 细节");
  card(QString(argv[1]) + "/pictures/shirt-bg.jpg", QColor(0x4c, 0x7c, 0xb0), "衬衫 背景");
  card(QString(argv[1]) + "/local/shirt-local.jpg", QColor(0x3c, 0x9c, 0x80), "衬衫 本地图片");
  card(QString(argv[1]) + "/shop/main-1.jpg", QColor(0x90, 0x90, 0x40), "主图");
}
