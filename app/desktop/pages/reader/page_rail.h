#pragma once

// The narrow column at the left of the reader: a thumbnail of every page
// with the colours of its marks and a sign for ink, or the PDF's outline.
// Thumbnails are made only as they scroll into view, and the list follows
// the current page while the user reads, but leaves the user's own
// scrolling alone until the page changes.

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

#include "data/pdf/pdf_document.h"

namespace quorvel {

class ReaderButton;
class ReaderController;

enum class RailTab { pages, outline };

class PageRail : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void(RailTab)> onTab;
    std::function<void(qint64)> onPage;
  };

  PageRail(ReaderController& reader, double width, Actions actions, QWidget* parent = nullptr);

  void setTab(RailTab tab);
  void setDocument(std::shared_ptr<const PdfDocument> document, QList<double> aspects,
                   QList<OutlineEntry> outline);
  void setRailWidth(double width);
  void rebuild();

  [[nodiscard]] RailTab tab() const { return _tab; }
  [[nodiscard]] QScrollArea* pages() const { return _pages; }
  // The thumbnails made now, by page.
  [[nodiscard]] QList<qint64> madeThumbs() const { return _thumbs.keys(); }
  [[nodiscard]] double itemHeight(qint64 page) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutItems();
  void makeVisibleThumbs();
  void follow();
  void buildOutline();

  QPointer<ReaderController> _reader;
  double _width;
  Actions _actions;
  RailTab _tab = RailTab::pages;
  std::shared_ptr<const PdfDocument> _document;
  QList<double> _aspects;
  QList<OutlineEntry> _outline;
  QWidget* _tabs = nullptr;
  QList<std::pair<RailTab, ReaderButton*>> _tabButtons;
  QScrollArea* _pages = nullptr;
  QWidget* _content = nullptr;
  QScrollArea* _outlineView = nullptr;
  QHash<qint64, QPointer<QWidget>> _thumbs;
  QList<double> _tops;
  qint64 _followed = 0;
  qint64 _laidOutCount = -1;
};

}  // namespace quorvel
