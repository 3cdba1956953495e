#pragma once

// The paper's tag suggestions and methodology labels as the header's tags row
// changes them. Both need a connection: the service decides, and its answer
// replaces the paper in the project's library (so every view of it redraws).
// Failures pass to the caller, which shows them.

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "models/paper.h"

namespace quorvel {

class LibraryController;
class QuorvelApi;

// The fixed vocabulary of methodology labels, in the order they are offered.
const QStringList& methodologyVocabulary();
// "case study" shows as "Case Study": each word starts in upper case.
QString methodologyTitle(const QString& label);
// The vocabulary labels that `draft` holds exactly, in vocabulary order;
// anything else in the draft is dropped.
QStringList methodologyLabelsToSend(const QList<QString>& draft);

class PaperTagActions {
 public:
  PaperTagActions(QuorvelApi& api, LibraryController& library) : _api(api), _library(library) {}

  // Accepts or rejects one suggestion; after an accept the folder tree and
  // its counts load again.
  QCoro::Task<Paper> decide(Paper paper, TagSuggestion suggestion, bool accept);
  // Sends the labels; the paper list reloads when it is filtered by a
  // methodology.
  QCoro::Task<Paper> setMethodologies(Paper paper, QStringList labels);

 private:
  QuorvelApi& _api;
  LibraryController& _library;
};

}  // namespace quorvel
