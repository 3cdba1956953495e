/*
 * Fetches and renames the project's colour labels and hands them to the page. Both load() and
 * renameColours() pass the service's answer to apply(), which replaces labels and counts together,
 * and then announce marksChanged through the reader. Neither touches the labels once the guard
 * finds the part gone.
 */
#include "features/reader/reader_palette.h"

#include "data/api/quorvel_api.h"
#include "data/async/owner_guard.h"
#include "features/reader/reader_controller.h"
#include "models/json_helpers.h"
#include "models/wire/annotations_wire.h"
#include "state/app_controller.h"
#include "state/logged_await.h"

namespace quorvel {

ReaderPalette::ReaderPalette(QuorvelApi& api, AppController& app, ReaderController& reader)
    : QObject(&reader), _api(api), _app(app), _reader(reader) {}

const HighlightLabel& ReaderPalette::colour(const QString& key) const {
  for (const HighlightLabel& label : _palette) {
    if (label.key == key) return label;
  }
  // Needs a palette that is not empty. That holds because apply() never stores an empty one.
  return _palette.first();
}

QCoro::Task<> ReaderPalette::load() {
  if (!_app.online()) co_return;
  const OwnerGuard guard(this);
  auto answer = co_await awaitLogged(guard, _api.annotations.palette(_reader.projectId()));
  if (!answer || !answer->ok()) co_return;
  apply(answer->value());
  _reader.notify(ReaderController::marksChanged);
}

void ReaderPalette::apply(const Json& answer) {
  QList<HighlightLabel> palette = paletteFromAnswer(answer);
  // An answer without labels changes nothing: the labels and the counts known before both stay.
  if (palette.isEmpty()) return;
  QMap<QString, qint64> counts;
  for (const AnnotationPaletteEntryWire& entry :
       AnnotationPaletteWire(shareJson(answer)).entries().value_or(QList<AnnotationPaletteEntryWire>())) {
    counts.insert(entry.key().value_or(QString()), entry.count().value_or(0));
  }
  _palette = std::move(palette);
  _colourCounts = std::move(counts);
}

// A failure is thrown before apply(), so the old names stay on screen.
QCoro::Task<> ReaderPalette::renameColours(QList<std::pair<QString, QString>> names) {
  if (names.isEmpty()) co_return;
  const OwnerGuard guard(this);
  QList<Json> labels;
  for (const auto& [key, name] : names) {
    Json label = Json::object();
    label["key"] = key.toStdString();
    label["name"] = name.toStdString();
    labels.append(std::move(label));
  }
  const QString project = _reader.projectId();
  const Json answer = co_await _api.annotations.renamePalette(project, std::move(labels));
  if (!guard) co_return;
  apply(answer);
  _reader.notify(ReaderController::marksChanged);
}

}  // namespace quorvel

#include "moc_reader_palette.cpp"
