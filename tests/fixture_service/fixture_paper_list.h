#pragma once

// GET "/papers" as the service narrows, orders and pages it, over a fixed
// list of paper records, so that choosing a folder, a shelf, a tag or a smart
// folder in the client shows the papers that belong there.
//
// The request's "project_id", "folder_id" (with "include_child_folders":
// the folder's subfolders too), "shelf" ("favourites": starred; "archived"
// and "deleted": the papers with "archived" or "deleted_at" set, which the
// other places leave out), "query" (title, abstract or an author's name, in
// any case; "year:none" in it keeps the papers without a year), "tags" (by name, all of them or with
// "tag_mode" "any" one of them), "read_state", "language" and "filter" (a smart folder's rules over "tag",
// "read_state", "starred", "language", "year" and "has_pdf", joined by "and" or "or"; a rule on another field
// narrows nothing) each narrow the list; "sort" ("title", "authors", "year", "added", "citations",
// "significance"; "relevance" keeps the list's order) with "direction"
// orders it; "page" and "page_size", or "pagination" "cursor" with "cursor",
// page it, and "pagination" tells the total and whether more follow.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>

#include "fixture_service.h"

namespace quorvel::test {

// The parent of each folder that has one, by folder id.
using FolderParents = std::map<std::int64_t, std::int64_t>;

// Whether `paper` meets a smart folder's `filter` (the rules above).
bool filterHolds(const nlohmann::json& paper, const nlohmann::json& filter);

// `papers`: the records in their scripted order; `parents`: the project's
// folder tree as it stands.
nlohmann::json narrowedPaperList(const nlohmann::json& papers, const RecordedRequest& request,
                                 const FolderParents& parents);

}  // namespace quorvel::test
