#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>

namespace kestrum::app {
namespace {

// The few texts of Qt's that the seller meets and Qt's Chinese translation
// lacks ("Folder" in the file dialog) or words otherwise than our boxes do.
class OwnQtTexts final : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    struct Text {
      const char *context, *source;
      const char16_t* text;
    };
    static constexpr Text kTexts[] = {
        {"QMessageBox", "Show Details...", u"显示详细信息..."}, {"QMessageBox", "Hide Details...", u"隐藏详细信息..."},
        {"QAbstractFileIconProvider", "Folder", u"文件夹"},     {"QAbstractFileIconProvider", "File", u"文件"},
        {"QAbstractFileIconProvider", "Drive", u"驱动器"},
    };
    for (const Text& t : kTexts)
      if (std::strcmp(context, t.context) == 0 && std::strcmp(source, t.source) == 0) return QString::fromUtf16(t.text);
    return QString();
  }
};

}  // namespace

bool InstallQtTranslations(QCoreApplication& app) {
  // Dates, numbers and the file types' names in Chinese too.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  bool any = false;
  for (const QString& name : {QStringLiteral("qtbase_zh_CN"), QStringLiteral("qt_zh_CN")}) {
    auto* translator = new QTranslator(&app);
    if (translator->load(name, folder)) {
      QCoreApplication::installTranslator(translator);
      any = true;
    } else {
      delete translator;
    }
  }
  // Installed last, asked first; what it lacks goes on to Qt's own.
  QCoreApplication::installTranslator(new OwnQtTexts(&app));
  return any;
}

}  // namespace kestrum::app
