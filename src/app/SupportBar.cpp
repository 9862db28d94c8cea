/*
 * Builds the strip of support links under the wizard's pages: the tutorial link and the WangWang
 * and QQ status pictures, all with addresses from the configuration. The constructor lays out the
 * labels; LoadStatusPictures fills the two pictures later; clicks on them reach eventFilter, which
 * opens the matching chat. The bar keeps only a reference to the configuration, which must
 * therefore outlive it.
 */
#include "app/SupportBar.h"

#include <QEvent>
#include <QLabel>

#include "app/Dialogs.h"
#include "app/pages/PageParts.h"
#include "output/StatusPicture.h"
#include "output/SupportLinks.h"
#include "platform/FailureText.h"

namespace kestrum::app {

void OpenPage(const std::string& url) {
  Dialogs::OpenUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
}

SupportBar::SupportBar(const platform::Configuration& config, QWidget* parent) : QWidget(parent), config_(config) {
  // A fixed 340 by 30 strip at y 440 of the parent.
  setGeometry(0, 440, 340, 30);
  Label26 = MakeLink(this, QStringLiteral("搬家教程及常见问题"), 12, 6, 150, 22, "Label26");
  ImageWangWang = MakeLabel(this, QString(), 170, 4, 78, 22, "ImageWangWang");
  ImageWangWang->setCursor(Qt::PointingHandCursor);
  ImageWangWang->setToolTip(QStringLiteral("阿里旺旺客服的在线状态，点击与客服交谈"));
  ImageQQ = MakeLabel(this, QString(), 256, 2, 74, 25, "ImageQQ");
  ImageQQ->setCursor(Qt::PointingHandCursor);
  ImageQQ->setToolTip(QStringLiteral("QQ客服的在线状态，点击与客服交谈"));
  connect(Label26, &QLabel::linkActivated, this, [this] { OpenPage(TutorialPageUrl(config_)); });
  ImageWangWang->installEventFilter(this);
  ImageQQ->installEventFilter(this);
}

QStringList SupportBar::LoadStatusPictures() {
  StatusPictureClient client;
  QStringList failures;
  // Each picture has its own try, so a failed WangWang fetch does not keep QQ from loading.
  for (auto [url, label] :
       {std::pair{WangwangStatusPictureUrl(config_), ImageWangWang}, std::pair{QqStatusPictureUrl(config_), ImageQQ}}) {
    try {
      const GifPicture gif = client.LoadStatusPicture(url);
      QPixmap picture;
      // Bytes that are not a GIF leave the pixmap null, which leaves the label empty.
      picture.loadFromData(reinterpret_cast<const uchar*>(gif.data.data()), static_cast<uint>(gif.data.size()), "GIF");
      label->setPixmap(picture);
    } catch (const platform::FailureError& e) {
      failures << QString::fromUtf8(e.what());  // already the seller's sentence with its detail
    } catch (const std::exception& e) {
      // An answer that is no GIF picture: the decoder's words are only the detail.
      failures << QStringLiteral("客服在线状态图片无法显示。详细信息：") + QString::fromUtf8(e.what());
    }
  }
  return failures;
}

// Both pictures act on button release; the event then goes on to QWidget as usual.
bool SupportBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == ImageWangWang) OpenPage(WangwangChatPageUrl(config_));
    if (watched == ImageQQ) {
      // The QQ chat link is passed with a sentence and the configured QQ number, for a machine
      // where no program opens the link.
      const std::string link = QqChatLink(config_);
      Dialogs::OpenUrl(QString::fromStdString(link),
                       QStringLiteral("这台电脑上没有能打开QQ对话的程序（没有安装QQ）。"
                                      "请在QQ里添加客服的QQ号，与客服交谈："),
                       QString::fromStdString(config_.qqNumber));
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kestrum::app
