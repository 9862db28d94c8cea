#pragma once
// The records of one run and the tables that hold them. Texts are GBK byte
// strings, as the package file and its byte thresholds are counted in them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrum {

// One picture of an item's description.
struct imageStru {
  std::string url;       // as the analysis reported it, and as it stands in the description
  uint8_t isLocal = 0;   // 1: uploaded from a "file:///" path; 0: fetched by the service
  int32_t status = 0;    // 0 not handled, 1 moved, 2 failed
  std::string errorMsg;  // why it failed; emptied when it moves
  // A local picture is uploaded only when the analysis listed an address that
  // stood in the description sent: otherwise a service could name any file.
  bool inSentDescription = false;
};

// One item: one data row of the package.
struct baobeiStru {
  std::string rowNo;        // zero-based position as decimal text
  std::string title;        // raw field of "宝贝名称", quotes kept
  int32_t repairCount = 0;  // times the user asked to retry its failed pictures
  std::string status;       // "0" not done, "1" done, "2" done with failed pictures
  std::string errorCode;    // "30010", "30019", "50120" stop the run; "10060" a failed exchange
  std::string errorMsg;
  std::string headCols;     // raw columns left of the description, each followed by the separator
  std::string tailCols;     // raw columns right of it, each preceded by the separator
  std::string description;  // raw field of "宝贝描述", rewritten as pictures move
  std::vector<imageStru> images;
};

// One album of the photo-service account.
struct websiteStru {
  std::string siteId;  // "allsite" stands for all pictures of the shop
  std::string siteName;
  std::string siteFlag;  // always "0"
};

// Everything one run works on. The application owns one; each test makes its own.
struct RunTables {
  std::vector<baobeiStru> baobeiList;
  int32_t baobeiCount = 0;
  std::vector<websiteStru> websiteList;
  std::vector<websiteStru> selectedSites;
  std::string sessionId;
  std::string replaceImageUrl;
  std::string csvFileName;  // full path, in the file system's own encoding
  std::string csvHeadLines;
  std::optional<std::vector<std::string>> csvColumns;  // absent until a header was parsed
  std::string csvSeparator;
};

}  // namespace kestrum
