#pragma once
// The introduction page: two pictures, nothing to do.

#include <QWidget>

namespace kestrum::app {

class InfoPage : public QWidget {
  Q_OBJECT
 public:
  explicit InfoPage(QWidget* parent = nullptr);
};

}  // namespace kestrum::app
