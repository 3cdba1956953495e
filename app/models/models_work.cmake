# Added to the models layer by app/models/CMakeLists.txt.
quorvel_sources(models
  value_lists.h
  answer_paragraphs.h answer_paragraphs.cpp
  writing.h writing.cpp
  writing_assistant.h writing_assistant.cpp
  writing_history.h writing_history.cpp
  ask_scope.h ask_scope.cpp
  ask.h ask.cpp
  analysis_results.h analysis_results.cpp
  comparison.h comparison.cpp
  discover.h discover.cpp
  citation_graph.h citation_graph.cpp
  library_analytics.h library_analytics.cpp
  research_progress.h research_progress.cpp
  credits.h credits.cpp
  credit_catalogue.h credit_catalogue.cpp
  price_list.h price_list.cpp
  people.h people.cpp
  project_settings.h project_settings.cpp
  integrations.h integrations.cpp
  account.h account.cpp)

quorvel_tests(models
  answer_paragraphs_test.cpp
  writing_test.cpp
  writing_history_test.cpp
  writing_assistant_test.cpp
  ask_test.cpp
  comparison_test.cpp
  discover_test.cpp
  citation_graph_test.cpp
  library_analytics_test.cpp
  research_progress_test.cpp
  credits_test.cpp
  credit_catalogue_test.cpp
  price_list_test.cpp
  people_test.cpp
  project_settings_test.cpp
  integrations_test.cpp
  account_test.cpp)
