#pragma once

// The one object through which pages and controllers reach the service's
// endpoint groups: one object per API area and one event-stream client, all
// over the one shared client, built once and never rebuilt (signing in and out
// only changes the client's token).

#include "data/api/annotations_api.h"
#include "data/api/graph_api.h"
#include "data/api/library_api.h"
#include "data/api/tags_api.h"
#include "data/api/translations_api.h"
#include "data/sse_client.h"

namespace quorvel {

class ApiClient;

class QuorvelApi {
 public:
  explicit QuorvelApi(ApiClient& client);

  QuorvelApi(const QuorvelApi&) = delete;
  QuorvelApi& operator=(const QuorvelApi&) = delete;

  // Members in the order they are made.
  ApiClient& client;
  LibraryApi library;
  AnnotationsApi annotations;
  GraphApi graph;
  TagsApi tags;
  TranslationsApi translations;
  SseClient events;
};

}  // namespace quorvel
