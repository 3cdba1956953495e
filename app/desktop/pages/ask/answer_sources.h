#pragma once

// The cited sources under a settled answer: a rule that counts them against
// the passages read, over the list of their rows.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "models/ask.h"

namespace quorvel {

class CitationSourceList;

// The trailing text of the sources rule: "3 OF 12 PASSAGES CITED". A cited
// passage was read, so a read count below the cited one (the service left it
// out) is not shown: "1 PASSAGE CITED".
QString sourcesCount(qsizetype cited, qint64 retrieved);

class AnswerSources : public QWidget {
  Q_OBJECT
 public:
  // `onOpen` is called with the marker of the row opened.
  AnswerSources(const QList<AskCitation>& citations, qint64 retrieved, std::optional<qint64> selected,
                std::function<void(qint64 marker)> onOpen, QWidget* parent = nullptr);

  // Moves the chosen row in place: the rows are not made again.
  void setSelected(std::optional<qint64> marker);
  [[nodiscard]] CitationSourceList* list() const { return _list; }

 private:
  QPointer<CitationSourceList> _list;
};

}  // namespace quorvel
