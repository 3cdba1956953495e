/*
 * Picks the library endpoints and the client's clock by reference.
 */
#include "features/paper/paper_tab_sources.h"

#include "data/api/quorvel_api.h"
#include "data/api_client.h"

namespace quorvel {

PaperTabSources paperTabSourcesOf(QuorvelApi& api) { return {api.library, api.client.clock()}; }

}  // namespace quorvel
