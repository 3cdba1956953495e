#pragma once

// The one object through which pages and controllers reach the service's
// endpoint groups: one object per API area and one event-stream client, all
// over the one shared client, built once and never rebuilt (signing in and out
// only changes the client's token).

#include "data/api/account_api.h"
#include "data/api/analytics_api.h"
#include "data/api/annotations_api.h"
#include "data/api/ask_api.h"
#include "data/api/compare_api.h"
#include "data/api/credits_api.h"
#include "data/api/discover_api.h"
#include "data/api/dropbox_api.h"
#include "data/api/graph_api.h"
#include "data/api/library_api.h"
#include "data/api/library_import_api.h"
#include "data/api/notes_api.h"
#include "data/api/notifications_api.h"
#include "data/api/notion_api.h"
#include "data/api/paper_detail_api.h"
#include "data/api/people_api.h"
#include "data/api/presence_api.h"
#include "data/api/progress_api.h"
#include "data/api/project_settings_api.h"
#include "data/api/projects_api.h"
#include "data/api/tags_api.h"
#include "data/api/translations_api.h"
#include "data/api/writing_api.h"
#include "data/api/zotero_api.h"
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
  ProjectsApi projects;
  LibraryApi library;
  AnnotationsApi annotations;
  CreditsApi credits;
  PresenceApi presence;
  NotificationsApi notifications;
  AccountApi account;
  AskApi ask;
  WritingApi writing;
  DiscoverApi discover;
  GraphApi graph;
  CompareApi compare;
  NotesApi notes;
  AnalyticsApi analytics;
  ProgressApi progress;
  PeopleApi people;
  ProjectSettingsApi projectSettings;
  TagsApi tags;
  TranslationsApi translations;
  PaperDetailApi paperDetail;
  LibraryImportApi libraryImport;
  DropboxApi dropbox;
  ZoteroApi zotero;
  NotionApi notion;
  SseClient events;
};

}  // namespace quorvel
