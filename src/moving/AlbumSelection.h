#pragma once
// The album choice: the list the seller ticks, the albums kept for the run,
// and the "sites" value every analysis request carries.

#include <string>
#include <string_view>
#include <vector>

#include "package/RunTables.h"

namespace kestrum {

inline constexpr std::string_view kAllSitesId = "allsite";

// The album list of the album page. Entry i stands for element i of
// websiteList: the list is filled once, in table order, and never emptied.
class SiteListView {
 public:
  virtual ~SiteListView() = default;
  virtual size_t EntryCount() const = 0;
  // Chooses "all pictures", as a click on that option would.
  virtual void ChooseAll() = 0;
  // Appends one unticked entry.
  virtual void AddSiteItem(const std::string& name) = 0;
};

// Fills the list from websiteList unless it already holds entries.
void FillSiteList(const RunTables& tables, SiteListView& list);

// The seller's choice on the album page.
struct AlbumChoice {
  bool allPictures = true;
  std::vector<bool> ticked;  // ticked[i]: entry i of the list
};

// Stores the choice in selectedSites. False, leaving selectedSites alone,
// when albums are to be chosen by hand and none is ticked.
bool CollectSelectedSites(RunTables& tables, const AlbumChoice& choice);

// "allsite" for the all-pictures entry alone, otherwise the album ids in
// order joined by ";".
std::string SitesParam(const RunTables& tables);

// The "sitetype" that goes with a "sites" value.
std::string SiteType(std::string_view sites);

}  // namespace kestrum
