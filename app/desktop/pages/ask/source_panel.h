#pragma once

// The right column of the Ask page beside an open thread: where an answer's
// claims come from. "Cited passage" shows the passage behind the chosen
// citation marker (paper, facts, the text around it, what else the answer read
// in that paper, open and highlight), or a passage read but not cited;
// "Retrieval" lists every passage the answer read with its match score. The
// panel keeps nothing: tab, selection, details and logs are the Ask
// controller's. Its content is made anew only when what it shows changed, so
// the stream of an answer leaves it alone.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

#include "desktop/pages/ask/ask_styles.h"
#include "desktop/widgets/d_navigation.h"
#include "models/ask.h"

class QVBoxLayout;

namespace quorvel {

class AppHost;
class AskController;

// "Ada Lovelace, Charles Babbage · TUGboat 2019 · in library · Methods".
QString passageFacts(const CitationDetail& detail);
// "This answer read 12 passages across 3 papers and cited 4.".
QString retrievalHead(const RetrievalLog& log, bool several);
// "HYBRID SEARCH · SEMANTIC + KEYWORD · 12 PAPERS IN SCOPE".
QString retrievalSub(const RetrievalLog& log);

class SourcePanel : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 352;

  SourcePanel(AskController& ask, AppHost& host, std::function<void()> onHide, std::function<void()> onNarrow,
              QWidget* parent = nullptr);

  // Brings the panel up to the controller; the content is made anew only
  // when what it shows changed.
  void refresh();
  [[nodiscard]] QWidget* content() const { return _content; }
  [[nodiscard]] int contentBuilds() const { return _builds; }
  [[nodiscard]] UnderlineTabs<QString>* tabs() const { return _tabs; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] QString contentKey() const;
  // The thread, marker and answer of a chosen marker; empty for a row or none.
  [[nodiscard]] QString markerPlace() const;
  [[nodiscard]] QString contentOf(const JsonPtr& raw) const;
  [[nodiscard]] QList<Answer> answers() const;
  QWidget* build();
  QWidget* message(const QString& text);
  QWidget* passageDetail(const CitationDetail& detail);
  // The steps of the cited passage, top to bottom.
  void addPassageHead(QVBoxLayout& column, const CitationDetail& detail);
  void addPassageActions(QVBoxLayout& column, const CitationDetail& detail, bool openable);
  void addAlsoRead(QVBoxLayout& column, const CitationDetail& detail, bool openable);
  QWidget* citeKeyNote(const QString& key);
  QWidget* readPassage(const RetrievalRow& row);
  QWidget* retrieval();
  QWidget* retrievalHeadBox(const RetrievalLog& log, bool several);
  QWidget* retrievalRow(const RetrievalRow& row);
  QWidget* narrowBar();

  QPointer<AskController> _ask;
  AppHost& _host;
  std::function<void()> _onHide;
  std::function<void()> _onNarrow;
  UnderlineTabs<QString>* _tabs = nullptr;
  QVBoxLayout* _column = nullptr;
  QWidget* _content = nullptr;
  QString _contentKey;
  // The marker whose passage the content shows, when it shows one.
  QString _passageFor;
  mutable std::pair<JsonPtr, QString> _digested;
  int _builds = 0;
  qint64 _tabCount = -1;
  QString _tabValue;
};

}  // namespace quorvel
