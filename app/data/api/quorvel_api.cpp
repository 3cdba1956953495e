/*
 * Builds the endpoint groups and the event-stream client over one ApiClient.
 */
#include "data/api/quorvel_api.h"

namespace quorvel {

// The client is held by reference and must outlive this object. Members are made in their
// declaration order, which this list follows.
QuorvelApi::QuorvelApi(ApiClient& shared)
    : client(shared),
      projects(shared),
      library(shared),
      annotations(shared),
      credits(shared),
      presence(shared),
      notifications(shared),
      account(shared),
      ask(shared),
      writing(shared),
      discover(shared),
      graph(shared),
      compare(shared),
      notes(shared),
      analytics(shared),
      progress(shared),
      people(shared),
      projectSettings(shared),
      tags(shared),
      translations(shared),
      paperDetail(shared),
      libraryImport(shared),
      dropbox(shared),
      zotero(shared),
      notion(shared),
      events(shared) {}

}  // namespace quorvel
