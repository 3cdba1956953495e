#include "data/api/quorvel_api.h"

namespace quorvel {

QuorvelApi::QuorvelApi(ApiClient& shared)
    : client(shared),
      library(shared),
      annotations(shared),
      graph(shared),
      tags(shared),
      translations(shared),
      events(shared) {}

}  // namespace quorvel
