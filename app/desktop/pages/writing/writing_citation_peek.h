#pragma once

// The card beside a citation of the writing page's editor: hovering a
// citation key (or a Plain citation chip) shows the papers it names, or the
// closest papers when it names none, with a way to open a paper and, on an
// editable source file, to put the key right. A later peek, or the card
// closed meanwhile, drops an answer still on its way.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include "features/writing/citation_peek.h"
#include "features/writing/source_syntax.h"

class QWidget;

namespace quorvel {

class WritingController;
class WritingEditorHandle;
class WritingPage;

class WritingCitationPeek : public QObject {
  Q_OBJECT
 public:
  // The card is laid over `area`, the editor area of the page.
  WritingCitationPeek(WritingPage& page, WritingController& writing, WritingEditorHandle& handle,
                      QWidget& area);
  ~WritingCitationPeek() override;

  QCoro::Task<> peekCitation(CitationPosition citation, QPointF at);
  // A citation chip of the Plain editor: its papers by id, named by its
  // first label.
  QCoro::Task<> peekPlainCitation(QStringList paperIds, QStringList labels, QPointF at);
  void close();
  // Keeps the card beside the citation, inside the editor area.
  void place();

  [[nodiscard]] const std::optional<CitationPeek>& peek() const { return _peek; }
  [[nodiscard]] QWidget* card() const;

 private:
  void updateCard();

  WritingPage& _page;
  QPointer<WritingController> _writing;
  WritingEditorHandle& _handle;
  QPointer<QWidget> _area;
  std::optional<CitationPeek> _peek;
  qint64 _generation = 0;
  QPointer<QWidget> _card;
};

}  // namespace quorvel
