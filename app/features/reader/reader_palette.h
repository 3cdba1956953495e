#pragma once

// The project's colour labels as the reader shows them: each colour's name
// and how many marks of the project use it. A part of ReaderController,
// which owns it; until the service answers, the default labels.

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <utility>

#include "features/comments/highlight_labels.h"
#include "models/json.h"

namespace quorvel {

class AppController;
class QuorvelApi;
class ReaderController;

class ReaderPalette : public QObject {
  Q_OBJECT

 public:
  // The service, the application and the reader outlive the part.
  ReaderPalette(QuorvelApi& api, AppController& app, ReaderController& reader);

  [[nodiscard]] const QList<HighlightLabel>& palette() const { return _palette; }
  [[nodiscard]] const QMap<QString, qint64>& colourCounts() const { return _colourCounts; }
  // The label of `key`, the first label for a key the palette lacks.
  [[nodiscard]] const HighlightLabel& colour(const QString& key) const;
  // Online only; a failure is logged and keeps the labels known before.
  QCoro::Task<> load();
  // Names by colour key; an empty map sends nothing. Failures pass on.
  QCoro::Task<> renameColours(QList<std::pair<QString, QString>> names);

 private:
  void apply(const Json& answer);

  QuorvelApi& _api;
  AppController& _app;
  ReaderController& _reader;
  QList<HighlightLabel> _palette = defaultHighlightLabels();
  QMap<QString, qint64> _colourCounts;
};

}  // namespace quorvel
