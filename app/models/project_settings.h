#pragma once

// A project's shared settings as one versioned value, the settings themselves
// with their defaults, the project's summary presets and its brief keywords.
//
// ProjectSettingsValues reads every setting from the settings object on demand,
// so settings this application does not know survive in it untouched.

#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

// One named instruction for paper summaries.
struct SummaryPreset {
  QString id;
  QString name;
  QString text;

  // The built-in preset: id "builtin", name "Default", no text; never stored.
  static SummaryPreset builtin();

  // {"id", "name", "text"}.
  [[nodiscard]] Json toJson() const;

  friend bool operator==(const SummaryPreset&, const SummaryPreset&) = default;
};

class ProjectSettingsValues {
 public:
  // A null pointer and a non-object read as an empty settings object.
  static ProjectSettingsValues fromJson(JsonPtr settings);
  static ProjectSettingsValues fromJson(Json settings) { return fromJson(shareJson(std::move(settings))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

  // Each setting as sent when it has the right type, else its default.
  [[nodiscard]] QString summaryDepth() const;
  [[nodiscard]] bool autoProcess() const;
  [[nodiscard]] bool resolveReferences() const;
  [[nodiscard]] bool ocr() const;
  [[nodiscard]] bool extractFigures() const;
  [[nodiscard]] bool autoApplyTags() const;
  [[nodiscard]] QString citationStyle() const;
  [[nodiscard]] QString exportFormat() const;
  [[nodiscard]] QString exportFileName() const;
  [[nodiscard]] bool exportNotes() const;
  [[nodiscard]] bool exportAbstracts() const;
  [[nodiscard]] bool exportDois() const;
  [[nodiscard]] QString landingView() const;
  [[nodiscard]] QString duplicates() const;
  [[nodiscard]] bool autoAddMatches() const;
  [[nodiscard]] qint64 relevanceFloor() const;
  // Source key to true or false; an empty object when absent.
  [[nodiscard]] JsonPtr watchedSourcesRaw() const;

  // A listed source counts only when its value is exactly true; an unlisted one
  // is on for "arxiv", "crossref" and "openalex".
  [[nodiscard]] bool watchedSource(const QString& key) const;

  // The project's own presets; an element without a non-empty text id is left out.
  [[nodiscard]] QList<SummaryPreset> summaryPresets() const;
  // The built-in preset, then the project's own.
  [[nodiscard]] QList<SummaryPreset> allSummaryPresets() const;
  // The first of allSummaryPresets with the "summaryPreset" id (the built-in
  // one wins a tie); the built-in preset when none matches.
  [[nodiscard]] SummaryPreset defaultSummaryPreset() const;

 private:
  explicit ProjectSettingsValues(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

struct ProjectKeyword {
  QString id;
  QString keyword;

  static ProjectKeyword fromJson(const JsonPtr& json);
  static ProjectKeyword fromJson(const Json& json);
};

// The service's answer for a project's settings. Copies keep raw, so a copy
// with another keyword list changes only `keywords`.
struct ProjectSettingsState {
  ProjectSettingsValues values = ProjectSettingsValues::fromJson(JsonPtr());
  // Sent back with every settings write; an older one is refused with 409.
  qint64 version = 1;
  // "private", "team" (the default) or "link".
  QString visibility = QStringLiteral("team");
  QList<ProjectKeyword> keywords;
  // None: no monthly ceiling.
  std::optional<qint64> monthlyCreditCap;
  qint64 spentThisMonth = 0;
  qint64 memberCount = 1;
  qint64 pendingInvitations = 0;
  std::optional<QString> shareUrl;
  JsonPtr raw;

  static ProjectSettingsState fromJson(JsonPtr json);
  static ProjectSettingsState fromJson(Json json) { return fromJson(shareJson(std::move(json))); }
};

}  // namespace quorvel
