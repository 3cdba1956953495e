/*
 * Stacks a counting rule over the list of cited passages. Rows are built once from the citations;
 * afterwards only the selection changes, passed straight on to the list.
 */
#include "desktop/pages/ask/answer_sources.h"

#include <QVBoxLayout>

#include "desktop/pages/ask/ask_styles.h"
#include "desktop/pages/ask/citation_source_list.h"
#include "features/ask/ask_labels.h"

namespace quorvel {

// AnswerView passes 0 for a missing read count, so 2 cited against 0 takes the short form. Equal
// counts take the long one: 2 and 2 give "2 OF 2 PASSAGES CITED".
QString sourcesCount(qsizetype cited, qint64 retrieved) {
  const qint64 count = qint64(cited);
  if (retrieved < count)
    return plural(count, QStringLiteral("PASSAGE"), QStringLiteral("PASSAGES")) + QStringLiteral(" CITED");
  // The noun agrees with the number read, not the number cited: 1 of 4 says "PASSAGES".
  return QString::number(count) + QStringLiteral(" OF ") +
         plural(retrieved, QStringLiteral("PASSAGE"), QStringLiteral("PASSAGES")) + QStringLiteral(" CITED");
}

AnswerSources::AnswerSources(const QList<AskCitation>& citations, qint64 retrieved,
                             std::optional<qint64> selected, std::function<void(qint64)> onOpen,
                             QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("answer-sources"));
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(9);
  rows->addWidget(new MicroRule(QStringLiteral("Sources"), sourcesCount(citations.size(), retrieved)));
  QList<CitationSourceList::Row> list;
  list.reserve(citations.size());
  for (const AskCitation& citation : citations) list.append({citation, citation.score()});
  _list = new CitationSourceList(std::move(list), std::move(onOpen), this);
  _list->setObjectName(QStringLiteral("answer-source-list"));
  _list->setSelected(selected);
  rows->addWidget(_list);
}

// The list is held by a QPointer, so a call after its deletion does nothing.
void AnswerSources::setSelected(std::optional<qint64> marker) {
  if (_list) _list->setSelected(marker);
}

}  // namespace quorvel

#include "moc_answer_sources.cpp"
