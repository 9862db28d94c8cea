/*
 * Sends an item's description for analysis and turns the answer into the item's picture list or
 * its error fields. A stop code wins over an ordinary error, and either one ends the call with no
 * pictures appended.
 */
#include "moving/PictureAnalysis.h"

#include <exception>

#include "moving/AlbumSelection.h"
#include "moving/PictureAddress.h"

namespace kestrum {

AnalysisRequest MakeAnalysisRequest(const RunTables& tables, const std::string& description) {
  std::string sites = SitesParam(tables);
  std::string sitetype = SiteType(sites);
  return {description, std::move(sitetype), std::move(sites), tables.sessionId};
}

bool FillImagesFromAnalysis(const RunTables& tables, baobeiStru& item, PhotoService& service) {
  if (item.description.empty()) return true;
  AnalysisOutcome outcome;
  try {
    outcome = service.Analyse(MakeAnalysisRequest(tables, item.description));
  } catch (const std::exception&) {
    return false;  // a client that throws has failed like any other
  }
  if (!outcome.stopCode.empty()) {
    item.errorCode = std::move(outcome.stopCode);
    item.errorMsg = std::move(outcome.stopMessage);
    return true;
  }
  if (!outcome.errorCode.empty()) {
    item.errorCode = std::move(outcome.errorCode);
    item.errorMsg = std::move(outcome.errorMessage);
    return true;
  }
  auto& urls = outcome.addresses;
  // An exchange that gave no list and no error code returns false and leaves the item untouched.
  if (!urls) return false;
  item.images.reserve(item.images.size() + urls->size());
  for (auto& url : *urls) {
    // Checked against the description as sent: with "a.jpg_310x310.jpg" in the text, "a.jpg" is
    // still listed but marked as not in it.
    const bool inDescription = NamesWholeAddress(item.description, url);
    imageStru& image = item.images.emplace_back();
    image.url = std::move(url);
    image.inSentDescription = inDescription;
  }
  return true;
}

}  // namespace kestrum
