#pragma once

// The finished results of the methodology, research-gaps and claims analyses,
// read-only: every mention of a compared paper is a link that opens it (at
// the cited page where there is one), papers that cannot be opened are marked
// unavailable, and the gaps' outside candidates open their web page.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "design/colour_ref.h"
#include "desktop/pages/ask/ask_styles.h"
#include "models/comparison.h"

class QGridLayout;

namespace quorvel {

class PaperLink;

using OpenComparedPaper = std::function<void(qint64 paperId, std::optional<qint64> page)>;
using OpenWebLink = std::function<void(const QString& url)>;

// Children laid left to right, wrapping at the width.
class WrapRow : public QWidget {
  Q_OBJECT
 public:
  WrapRow(int spacing, int lineSpacing, QWidget* parent = nullptr);
  void addWidget(QWidget* widget);
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int place(int width, bool apply) const;
  QList<QWidget*> _items;
  int _spacing;
  int _lineSpacing;
};

// Items in rows of two from `breakpoint` px, else one; the cells of a row
// share the height of the tallest.
class ResultGrid : public QWidget {
  Q_OBJECT
 public:
  ResultGrid(double breakpoint, int spacing, QList<QWidget*> items, QWidget* parent = nullptr);
  [[nodiscard]] int columns() const { return _columns; }
  // The breakpoint is measured on `view` (the result view the grid sits in)
  // rather than on the grid itself.
  void follow(QWidget* view);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void lay(int columns);
  void fit();
  QPointer<QWidget> _view;
  QGridLayout* _grid = nullptr;
  QList<QWidget*> _items;
  double _breakpoint;
  int _columns = 0;
};

// A link to the comparison's paper: its title, or "Paper N" when the
// comparison has none; live only for a paper that exists and is available.
PaperLink* paperRef(const ComparisonWorkspace& comparison, qint64 paperId, std::optional<qint64> page,
                    const OpenComparedPaper& onOpenPaper, ColourRef colour = {}, int weight = 500,
                    double size = 12);

class MethodologyView : public QWidget {
  Q_OBJECT
 public:
  MethodologyView(const ComparisonWorkspace& comparison, const MethodologyResult& result,
                  const QList<qint64>& paperIds, OpenComparedPaper onOpenPaper, QWidget* parent = nullptr);
  [[nodiscard]] ResultGrid* grid() const { return _grid; }

 private:
  ResultGrid* _grid = nullptr;
};

class GapsView : public QWidget {
  Q_OBJECT
 public:
  GapsView(const ComparisonWorkspace& comparison, const GapResult& result, OpenComparedPaper onOpenPaper,
           OpenWebLink onOpenLink, QWidget* parent = nullptr);
};

// One outside-library candidate; tappable only with a web address.
class CandidateCard : public HoverTap {
  Q_OBJECT
 public:
  CandidateCard(const ExternalCandidate& candidate, const OpenWebLink& onOpenLink, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override { return {240, 54}; }
  [[nodiscard]] QSize minimumSizeHint() const override { return {120, 54}; }
  [[nodiscard]] const QString& meta() const { return _meta; }

 protected:
  void paintContent(QPainter& painter, bool hovered) override;

 private:
  QString _title;
  QString _meta;
};

class AgreementsView : public QWidget {
  Q_OBJECT
 public:
  AgreementsView(const ComparisonWorkspace& comparison, const AgreementResult& result,
                 OpenComparedPaper onOpenPaper, QWidget* parent = nullptr);
  [[nodiscard]] QList<ResultGrid*> grids() const { return _grids; }

 private:
  QList<ResultGrid*> _grids;
};

}  // namespace quorvel
