#pragma once
// The album page: all pictures of the package, or only those in the albums
// ticked in the list.

#include <QWidget>

#include "moving/AlbumSelection.h"

class QLabel;
class QRadioButton;
class QTreeWidget;

namespace kestrum::app {

class AlbumPage : public QWidget, public SiteListView {
  Q_OBJECT
 public:
  explicit AlbumPage(QWidget* parent = nullptr);

  AlbumChoice Choice() const;

  size_t EntryCount() const override;
  void ChooseAll() override;
  void AddSiteItem(const std::string& name) override;

 private:
  void radioAllClick();
  void radioSelectSiteClick();

  QRadioButton* radioAll;
  QRadioButton* radioSelectSite;
  QTreeWidget* siteList;
  QLabel* Label24;
};

}  // namespace kestrum::app
