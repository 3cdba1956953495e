#pragma once

// The texts and numbers of the project settings pages as pure functions, and
// the two tables they share with the tabs: the export formats' extensions and
// the watched literature sources.

#include <QList>
#include <QString>

#include <optional>

#include "models/credit_catalogue.h"
#include "models/project_settings.h"

namespace quorvel {

struct WatchedSource {
  QString initials;
  QString key;
  QString name;
  QString note;
};

// The five watched sources, in the order the Sources tab lists them.
const QList<WatchedSource>& watchedSourceTable();
// ".bib", ".ris" or ".json" for the export format key; empty for any other.
QString exportExtension(const QString& format);

// A file-name slug of a project name: lower case, every run of characters
// outside a-z and 0-9 one dash, no dashes at the ends, at most 60 characters.
QString settingsSlug(const QString& text);
// The automatic name of a citation export: the slug and the day joined by a
// dash ("citations" when both are empty), then the format's extension.
QString exportFileName(const QString& format, const QString& projectName, const QString& day);
// A typed file name re-suffixed for another format: one trailing ".bib",
// ".ris" or ".json" (any case) replaced; an empty name stays empty.
QString fileNameForFormat(const QString& current, const QString& format);
QString capLabel(qint64 cap);
QString capNote(qint64 cap);
// The top of the credit-ceiling slider: the largest of the cap and the
// largest pass (8000 when both are 0), rounded up to a multiple of 100.
qint64 capMaximum(qint64 largestPass, qint64 cap);
// "12 CR", "+4 CR": plain digits.
QString creditsTag(qint64 credits, const QString& prefix);

struct ProcessingCosts {
  qint64 upload = 0;
  qint64 brief = 0;
  qint64 standard = 0;
  qint64 deep = 0;
  qint64 ocr = 0;
};
std::optional<ProcessingCosts> processingCosts(const std::optional<CreditCatalogue>& catalogue,
                                               const ProjectSettingsValues& values);

// "3 OF 5 WATCHED".
QString watchedSummary(const ProjectSettingsValues& values);
// "3 members · 1 pending invite · roles and paper-level access".
QString peopleSummary(qint64 members, qint64 pending);
// The sentence under the relevance-floor slider.
QString floorDescription(qint64 floor);

}  // namespace quorvel
