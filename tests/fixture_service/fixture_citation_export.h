#pragma once

// The citation export's file, rendered from the papers chosen: "bibtex",
// "ris", "csljson", "text", "markdown" or "docx" (`request`'s "format"), in
// the request's "style" (a numbered style such as "ieee", else author-year),
// with the DOIs unless "include" turns them off and the abstracts when it
// turns them on. The answer names its file in "content-disposition" and
// counts the references in "x-export-count"; an unknown format is 422.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "fixture_service.h"

namespace quorvel::test {

FixtureReply citationExport(const std::vector<nlohmann::json>& papers, const nlohmann::json& request,
                            const std::string& name);

}  // namespace quorvel::test
