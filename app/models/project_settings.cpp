/*
 * Turns a project's settings JSON into typed values, filling in a default wherever a setting is
 * absent or has the wrong type. ProjectSettingsValues holds just the JSON object, and its
 * accessors wrap it in a wire reader anew at each call, so nothing is cached or written back.
 * ProjectSettingsState instead reads its own fields once, in fromJson, and hands the nested
 * settings object to ProjectSettingsValues. The choice of summary preset builds on the project's
 * list with the built-in preset put in front.
 */
#include "models/project_settings.h"

#include "models/value_lists.h"
#include "models/value_reading.h"
#include "models/wire/project_settings_wire.h"

namespace quorvel {
namespace {

// Serves both as the built-in preset's id and as the id looked for when the settings name none;
// the two must stay equal for the default lookup to match.
const QString kBuiltinId = QStringLiteral("builtin");

}  // namespace

SummaryPreset SummaryPreset::builtin() { return {kBuiltinId, QStringLiteral("Default"), QString()}; }

Json SummaryPreset::toJson() const {
  Json out = Json::object();
  out["id"] = id.toStdString();
  out["name"] = name.toStdString();
  out["text"] = text.toStdString();
  return out;
}

// --- ProjectSettingsValues ----------------------------------------------------------

ProjectSettingsValues ProjectSettingsValues::fromJson(JsonPtr settings) {
  // Arrays, text and numbers are turned into null first, so that "settings": [1, 2] ends up as an
  // empty object and the accessors have an object to read.
  if (!settings || !settings->is_object()) settings = nullptr;
  return ProjectSettingsValues(objectOrEmpty(std::move(settings)));
}

QString ProjectSettingsValues::summaryDepth() const {
  return textOr(ProjectSettingsWire(_raw).summaryDepth(), QStringLiteral("standard"));
}
bool ProjectSettingsValues::autoProcess() const {
  return ProjectSettingsWire(_raw).autoProcess().value_or(true);
}
bool ProjectSettingsValues::resolveReferences() const {
  return ProjectSettingsWire(_raw).resolveReferences().value_or(true);
}
bool ProjectSettingsValues::ocr() const { return ProjectSettingsWire(_raw).ocr().value_or(false); }
bool ProjectSettingsValues::extractFigures() const {
  return ProjectSettingsWire(_raw).extractFigures().value_or(true);
}
bool ProjectSettingsValues::autoApplyTags() const {
  return ProjectSettingsWire(_raw).autoApplyTags().value_or(false);
}
QString ProjectSettingsValues::citationStyle() const {
  // The default replaces a missing or mistyped value, not an empty one: "citationStyle": "" stays
  // empty. The other text settings go through textOr in the same way.
  return textOr(ProjectSettingsWire(_raw).citationStyle(), QStringLiteral("apa"));
}
QString ProjectSettingsValues::exportFormat() const {
  return textOr(ProjectSettingsWire(_raw).exportFormat(), QStringLiteral("bibtex"));
}
QString ProjectSettingsValues::exportFileName() const {
  return textOr(ProjectSettingsWire(_raw).exportFileName());
}

// The default is needed at two levels, once when the exportInclude object is absent and once when
// it lacks this key. Both must agree, or an empty object would read differently from a missing
// one.
bool ProjectSettingsValues::exportNotes() const {
  const auto include = ProjectSettingsWire(_raw).exportInclude();
  return include ? include->notes().value_or(false) : false;
}
bool ProjectSettingsValues::exportAbstracts() const {
  const auto include = ProjectSettingsWire(_raw).exportInclude();
  return include ? include->abstracts().value_or(false) : false;
}
bool ProjectSettingsValues::exportDois() const {
  // Unlike notes and abstracts, this one defaults to true: {"notes": true} alone still exports
  // DOIs.
  const auto include = ProjectSettingsWire(_raw).exportInclude();
  return include ? include->dois().value_or(true) : true;
}

QString ProjectSettingsValues::landingView() const {
  return textOr(ProjectSettingsWire(_raw).landingView(), QStringLiteral("library"));
}
QString ProjectSettingsValues::duplicates() const {
  return textOr(ProjectSettingsWire(_raw).duplicates(), QStringLiteral("ask"));
}
bool ProjectSettingsValues::autoAddMatches() const {
  return ProjectSettingsWire(_raw).autoAddMatches().value_or(false);
}
qint64 ProjectSettingsValues::relevanceFloor() const {
  return ProjectSettingsWire(_raw).relevanceFloor().value_or(75);
}
JsonPtr ProjectSettingsValues::watchedSourcesRaw() const {
  return objectOrEmpty(sharedOf(ProjectSettingsWire(_raw).watchedSources()));
}

bool ProjectSettingsValues::watchedSource(const QString& key) const {
  const JsonPtr sources = watchedSourcesRaw();
  const auto it = sources->find(key.toStdString());
  // A listed key decides by itself, without falling through to the defaults below, so {"arxiv":
  // "yes"} turns arxiv off. The type test comes first because get<bool>() throws on a value that
  // is not a boolean.
  if (it != sources->end()) return it->is_boolean() && it->get<bool>();
  return key == QLatin1String("arxiv") || key == QLatin1String("crossref") ||
         key == QLatin1String("openalex");
}

QList<SummaryPreset> ProjectSettingsValues::summaryPresets() const {
  QList<SummaryPreset> out;
  for (const auto& preset : listOr(ProjectSettingsWire(_raw).summaryPresets())) {
    // Presets are looked up by id, so one without a usable id could not be chosen. Missing names
    // and texts become empty, and repeated ids are kept.
    const auto id = nonEmptyText(preset.id());
    if (!id) continue;
    out.append({*id, textOr(preset.name()), textOr(preset.text())});
  }
  return out;
}

QList<SummaryPreset> ProjectSettingsValues::allSummaryPresets() const {
  // The order matters: defaultSummaryPreset takes the first match, so a project preset that also
  // uses the id "builtin" cannot replace this one.
  QList<SummaryPreset> out{SummaryPreset::builtin()};
  out.append(summaryPresets());
  return out;
}

SummaryPreset ProjectSettingsValues::defaultSummaryPreset() const {
  // Empty text is kept as the wanted id, but no preset in the list has an empty id, so it ends at
  // the built-in fallback like an id that was deleted.
  const QString wanted = textOr(ProjectSettingsWire(_raw).summaryPreset(), kBuiltinId);
  for (const auto& preset : allSummaryPresets()) {
    if (preset.id == wanted) return preset;
  }
  return SummaryPreset::builtin();
}

// --- keywords and the state ---------------------------------------------------------

ProjectKeyword ProjectKeyword::fromJson(const JsonPtr& json) {
  const ProjectKeywordWire keyword(json);
  return {textOr(keyword.id()), textOr(keyword.keyword())};
}

// Wraps the reference in a shared pointer with no owner, which avoids a copy and does not keep the
// JSON alive. That suffices because the result holds its own strings and no pointer to the source.
ProjectKeyword ProjectKeyword::fromJson(const Json& json) { return fromJson(JsonPtr(JsonPtr(), &json)); }

ProjectSettingsState ProjectSettingsState::fromJson(JsonPtr json) {
  ProjectSettingsState out;
  // Set first, because the wire reader and all the fields after it read from this object.
  out.raw = objectOrEmpty(std::move(json));
  const ProjectSettingsStateWire state(out.raw);
  out.values = ProjectSettingsValues::fromJson(sharedOf(state.settings()));
  out.version = state.version().value_or(1);
  out.visibility = textOr(state.visibility(), QStringLiteral("team"));
  out.keywords = valuesFrom<ProjectKeyword>(state.keywords());
  // Left optional on purpose of meaning: no cap differs from a cap of 0, so no default is put in.
  out.monthlyCreditCap = state.monthlyCreditCap();
  out.spentThisMonth = state.spentThisMonth().value_or(0);
  out.memberCount = state.memberCount().value_or(1);
  out.pendingInvitations = state.pendingInvitations().value_or(0);
  out.shareUrl = jsonStringAt(state, "share_url");
  return out;
}

}  // namespace quorvel
