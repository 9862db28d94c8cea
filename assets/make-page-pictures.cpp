// Draws the wizard's page pictures (assets/pictures/*.jpg). They are ours,
// made with this program; run it again after changing a picture:
//   g++ -std=c++20 -fPIC $(pkg-config --cflags Qt6Widgets) make-page-pictures.cpp \
//     $(pkg-config --libs Qt6Widgets) -o make-page-pictures
//   QT_QPA_PLATFORM=offscreen ./make-page-pictures assets/pictures
#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
// Renders the wizard's page pictures as JPEG files into the folder named by the first argument.
// Two lambdas share that output path. banner paints a 797x56 strip: a left-to-right gradient,
// translucent circles near the right edge, a small step label and a bold title. scene paints a
// picture of any size: a top-to-bottom gradient, three tilted photos, an arrow and an album, then
// a bold title and a wrapped subtitle. Each call ends its painter before saving at JPEG quality
// 88.
int main(int argc, char** argv) {
  // The application object is built before any QFont or QPainter text drawing, because Qt's font
  // and text rendering need it to exist.
  QApplication app(argc, argv);
  const QString out = argv[1];
  auto banner = [&](const QString& file, const QString& step, const QString& title) {
    QImage img(797, 56, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 797, 0);
    g.setColorAt(0, QColor(0x1f, 0x5f, 0xa8)); g.setColorAt(1, QColor(0x2b, 0xb3, 0xa6));
    p.fillRect(img.rect(), g);
    // Six circles step 30 px right from x 640, alternate between y 28 and 38, shrink by 4 px in
    // radius and gain opacity. For i = 5: centre (790, 38), radius 20, alpha 38.
    for (int i = 0; i < 6; ++i) { p.setBrush(QColor(255, 255, 255, 18 + i * 4)); p.setPen(Qt::NoPen); p.drawEllipse(QPointF(640 + i * 30, 28 + (i % 2) * 10), 40 - i * 4, 40 - i * 4); }
    QFont f("Noto Sans CJK SC"); f.setPixelSize(13); p.setFont(f); p.setPen(QColor(220, 240, 255));
    // The step line sits in the band from y 6 to 24 and the title in the band from 22 to 52, so
    // the two text boxes overlap by 2 px.
    p.drawText(QRect(22, 6, 400, 18), Qt::AlignLeft | Qt::AlignVCenter, step);
    f.setPixelSize(20); f.setBold(true); p.setFont(f); p.setPen(Qt::white);
    p.drawText(QRect(22, 22, 600, 30), Qt::AlignLeft | Qt::AlignVCenter, title);
    // The painter is ended first so that no active painter still holds the image while it is
    // saved.
    p.end();
    img.save(out + "/" + file, "JPEG", 88);
  };
  banner("banner-package.jpg", "第一步", "选择淘宝助理导出的CSV数据包");
  banner("banner-select.jpg", "第二步", "选择要搬家的图片范围");
  banner("banner-moving.jpg", "第三步", "正在把图片搬进您的相册");
  banner("banner-finish.jpg", "第四步", "导出分销数据包");

  auto scene = [&](const QString& file, int w, int h, const QString& title, const QString& sub) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(0xea, 0xf3, 0xfb)); g.setColorAt(1, QColor(0xfd, 0xfe, 0xff));
    p.fillRect(img.rect(), g);
    // A stack of photos moving into an album.
    for (int i = 0; i < 3; ++i) {
      // save and restore bracket each photo's transform, so every photo starts from untransformed
      // coordinates. Its angle is -12 + 9i degrees: -12, -3 and 6.
      p.save(); p.translate(110 + i * 26, 120 + i * 8); p.rotate(-12 + i * 9);
      // The frame is 92x72 and centred on the origin. The inner picture below is 80x56, which
      // leaves a 6 px white border on three sides.
      p.setPen(QPen(QColor(0x9a, 0xb3, 0xcc), 1.5)); p.setBrush(Qt::white); p.drawRoundedRect(-46, -36, 92, 72, 6, 6);
      QLinearGradient sky(0, -30, 0, 30); sky.setColorAt(0, QColor(0x8e, 0xc9, 0xf2)); sky.setColorAt(1, QColor(0xd6, 0xee, 0xd0));
      p.setPen(Qt::NoPen); p.setBrush(sky); p.drawRect(-40, -30, 80, 56);
      QPainterPath hill; hill.moveTo(-40, 26); hill.lineTo(-14, 0); hill.lineTo(4, 16); hill.lineTo(18, 4); hill.lineTo(40, 26); hill.closeSubpath();
      p.setBrush(QColor(0x4f, 0x9d, 0x69)); p.drawPath(hill);
      p.setBrush(QColor(0xff, 0xd1, 0x4d)); p.drawEllipse(QPointF(24, -16), 7, 7);
      p.restore();
    }
    p.setPen(QPen(QColor(0x2b, 0x7f, 0xc1), 4, Qt::SolidLine, Qt::RoundCap));
    // The arrow shaft runs from x 215 to 270 at y 132. Its two head strokes meet at (272, 132),
    // just past the shaft's end.
    p.drawLine(215, 132, 270, 132); p.drawLine(258, 120, 272, 132); p.drawLine(258, 144, 272, 132);
    // The album spans x 285 to 355. That fits inside even the 390 px wide scenes, because the
    // drawing uses fixed coordinates and only the text boxes scale with w.
    p.setPen(Qt::NoPen); p.setBrush(QColor(0x1f, 0x5f, 0xa8)); p.drawRoundedRect(285, 92, 70, 84, 8, 8);
    // A 14 px strip in the second colour covers the album's left edge as its spine.
    p.setBrush(QColor(0x2b, 0xb3, 0xa6)); p.drawRect(285, 92, 14, 84);
    QFont f("Noto Sans CJK SC"); f.setPixelSize(26); f.setBold(true); p.setFont(f); p.setPen(QColor(0x1f, 0x4f, 0x88));
    // The text boxes keep 30 px margins, so a 390 px scene gets 330 px of text width.
    p.drawText(QRect(30, 210, w - 60, 40), Qt::AlignLeft, title);
    f.setPixelSize(14); f.setBold(false); p.setFont(f); p.setPen(QColor(0x4a, 0x60, 0x78));
    // The subtitle wraps at word breaks within a 60 px high box under the title.
    p.drawText(QRect(30, 252, w - 60, 60), Qt::AlignLeft | Qt::TextWordWrap, sub);
    p.end();
    img.save(out + "/" + file, "JPEG", 88);
  };
  scene("login-background.jpg", 797, 420, "Kestrum 数据包工具", "把宝贝描述里的图片搬进您的相册，一步一步完成。");
  scene("intro-1.jpg", 390, 400, "图片搬家", "自动分析宝贝描述中的图片地址。");
  scene("intro-2.jpg", 390, 400, "分销数据包", "搬家完成后导出新的数据包。");
  scene("finish-picture.jpg", 797, 300, "搬家完成", "导出分销数据包，在其他店铺导入即可使用。");
}
