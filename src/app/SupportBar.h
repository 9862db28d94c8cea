#pragma once
// The links below the pages: the tutorial, and the support staff's status
// pictures, which open a chat when clicked.

#include <QStringList>
#include <QWidget>

#include "platform/Configuration.h"

class QLabel;

namespace kestrum::app {

class SupportBar : public QWidget {
  Q_OBJECT
 public:
  SupportBar(const platform::Configuration& config, QWidget* parent);

  // Fetches the status pictures, each on its own: one that cannot be had
  // leaves its place empty (a click still opens the chat) and does not keep
  // the other away. Returns what went wrong, in the seller's words, one text
  // per failure.
  QStringList LoadStatusPictures();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const platform::Configuration& config_;
  QLabel* Label26;
  QLabel* ImageWangWang;
  QLabel* ImageQQ;
};

// Opens a page given in UTF-8 through the dialog hooks.
void OpenPage(const std::string& url);

}  // namespace kestrum::app
