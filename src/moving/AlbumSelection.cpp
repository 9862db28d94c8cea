/*
 * Turns the album page into the run's album selection. FillSiteList fills the view once from
 * websiteList. CollectSelectedSites maps the ticks, by index, back onto websiteList and stores the
 * result in selectedSites. SitesParam and SiteType then derive the request values from
 * selectedSites, where "all pictures" is kept as a single entry whose fields hold kAllSitesId.
 */
#include "moving/AlbumSelection.h"

namespace kestrum {

void FillSiteList(const RunTables& tables, SiteListView& list) {
  if (list.EntryCount() > 0) return;
  list.ChooseAll();
  for (const auto& site : tables.websiteList) list.AddSiteItem(site.siteName);
}

bool CollectSelectedSites(RunTables& tables, const AlbumChoice& choice) {
  if (choice.allPictures) {
    const std::string all(kAllSitesId);
    tables.selectedSites = {websiteStru{all, all, "0"}};
    return true;
  }
  std::vector<websiteStru> chosen;
  // A tick beyond websiteList cannot come from a list filled from it; skip it.
  for (size_t i = 0; i < choice.ticked.size() && i < tables.websiteList.size(); ++i)
    if (choice.ticked[i]) chosen.push_back(tables.websiteList[i]);
  if (chosen.empty()) return false;
  tables.selectedSites = std::move(chosen);
  return true;
}

std::string SitesParam(const RunTables& tables) {
  const auto& sites = tables.selectedSites;
  // Example: selected ids "12" and "34" give "12;34", and the lone all-sites entry gives
  // "allsite". An empty selection gives an empty string.
  if (sites.size() == 1 && sites[0].siteId == kAllSitesId) return std::string(kAllSitesId);
  std::string param;
  for (size_t i = 0; i < sites.size(); ++i) {
    if (i > 0) param += ';';
    param += sites[i].siteId;
  }
  return param;
}

std::string SiteType(std::string_view sites) {
  // Any value other than kAllSitesId, including an empty one, gets "1".
  return sites == kAllSitesId ? "2" : "1";
}

}  // namespace kestrum
