#pragma once
// Asking the photo service which pictures of an item's description to move.

#include "moving/PhotoService.h"
#include "package/RunTables.h"

namespace kestrum {

// The request for a description, with the album choice and the session of the run.
AnalysisRequest MakeAnalysisRequest(const RunTables& tables, const std::string& description);

// Appends one picture (at 0, not local) per address the analysis lists. An
// empty description is not sent and has no pictures. A stop code or another
// error of the service lands in the item's errorCode and errorMsg. False when
// the analysis failed: then nothing is appended, and the caller must not take
// the item for one without pictures.
bool FillImagesFromAnalysis(const RunTables& tables, baobeiStru& item, PhotoService& service);

}  // namespace kestrum
