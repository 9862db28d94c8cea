/*
 * Builds the album page and answers SiteListView. The worker adds each album as an unticked
 * checkable row, and Choice reads the radio buttons and the ticks back. The list and the hint
 * label start hidden. Clicking either radio button shows the list only for the manual choice, and
 * ChooseAll checks the all-pictures button and then runs its handler.
 */
#include "app/pages/AlbumPage.h"

#include <QLabel>
#include <QRadioButton>
#include <QTreeWidget>

#include "app/ScreenText.h"
#include "app/pages/PageParts.h"

namespace kestrum::app {

AlbumPage::AlbumPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tabpageSelect"));
  AddPicture(this, "banner-select.jpg", 0, 0);
  radioAll = new QRadioButton(QStringLiteral("自动处理数据包里的图片（推荐）"), this);
  radioAll->setObjectName(QStringLiteral("radioAll"));
  radioAll->setGeometry(40, 90, 600, 24);
  radioAll->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
  radioSelectSite =
      new QRadioButton(QStringLiteral("手工选择,工具将只处理数据包里存放在选中相册中的图片(不推荐)"), this);
  radioSelectSite->setObjectName(QStringLiteral("radioSelectSite"));
  radioSelectSite->setGeometry(40, 120, 600, 24);
  radioSelectSite->setStyleSheet(QStringLiteral("color: grey; font-weight: bold;"));
  siteList = new QTreeWidget(this);
  siteList->setObjectName(QStringLiteral("siteList"));
  siteList->setGeometry(60, 150, 500, 230);
  siteList->setHeaderLabels({QStringLiteral("相册列表")});
  siteList->setRootIsDecorated(false);
  siteList->hide();
  Label24 = MakeLabel(this, QStringLiteral("没有列出您的相册？选择搬店铺中的所有图片，或联系客服旺旺"), 60, 385, 600,
                      22, "Label24");
  Label24->hide();
  connect(radioAll, &QRadioButton::clicked, this, &AlbumPage::radioAllClick);
  connect(radioSelectSite, &QRadioButton::clicked, this, &AlbumPage::radioSelectSiteClick);
}

AlbumChoice AlbumPage::Choice() const {
  AlbumChoice choice;
  // Neither button is checked at first, so allPictures stays true until the manual button is
  // chosen.
  choice.allPictures = !radioSelectSite->isChecked();
  // There is one flag per row in list order, so flag k answers the k-th album added. An empty list
  // gives an empty vector.
  for (int i = 0; i < siteList->topLevelItemCount(); ++i)
    choice.ticked.push_back(siteList->topLevelItem(i)->checkState(0) == Qt::Checked);
  return choice;
}

size_t AlbumPage::EntryCount() const {
  return static_cast<size_t>(siteList->topLevelItemCount());
}

void AlbumPage::ChooseAll() {
  // setChecked does not emit clicked, so the handler is called by hand to hide the list as a click
  // would.
  radioAll->setChecked(true);
  radioAllClick();
}

void AlbumPage::AddSiteItem(const std::string& name) {
  auto* item = new QTreeWidgetItem(siteList, {ToScreen(text::GbkText(name))});
  // Without the checkable flag and an explicit Unchecked state, the row would show no tick box.
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, Qt::Unchecked);
  // repaint draws at once, so each row appears as soon as it is added rather than on a later
  // event-loop pass.
  siteList->repaint();
}

void AlbumPage::radioSelectSiteClick() {
  const bool chosen = radioSelectSite->isChecked();
  siteList->setVisible(chosen);
  Label24->hide();
}

void AlbumPage::radioAllClick() {
  const bool chosen = radioSelectSite->isChecked();
  siteList->setVisible(chosen);
  Label24->setVisible(chosen);
}

}  // namespace kestrum::app
