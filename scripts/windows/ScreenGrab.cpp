// Saves the X display's screen, or the rectangle X Y WIDTH HEIGHT of it, as a PNG: the screenshots of the
// Windows program running under Wine on Xvfb. Built by the test script
// against the host's Qt.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2 && argc != 6) return 2;
  int rect[4] = {0, 0, -1, -1};
  for (int i = 0; argc == 6 && i < 4; ++i) rect[i] = QString::fromLocal8Bit(argv[2 + i]).toInt();
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, rect[0], rect[1], rect[2], rect[3]);
  return shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
