#pragma once

// The parts a summary's sections are drawn with: the number and tile markers
// of its lists and the cards of its reported results and of the model's
// assessment.

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "design/colour_ref.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "desktop/pages/paper_detail/paper_content_parts.h"
#include "models/paper_summaries.h"

namespace quorvel {

// A 20 by 20 circle holding the item's number, or a rounded tile holding an icon.
class SummaryListMarker : public KitWidget {
  Q_OBJECT
 public:
  explicit SummaryListMarker(int number, QWidget* parent = nullptr);
  explicit SummaryListMarker(const Icon& icon, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override { return {20, 20}; }
  [[nodiscard]] int number() const { return _number; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _number = 0;
  std::optional<Icon> _icon;
};

// One reported result: its value large, its label under it.
class SummaryResultCard : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 150;
  SummaryResultCard(QString value, QString label, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QString value() const { return _value; }
  [[nodiscard]] QString label() const { return _label; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _value, _label;
};

// The strengths or weaknesses the model named, with its icon and colour;
// "The model named none." when it named none.
class SummaryCritiqueCard : public KitWidget {
  Q_OBJECT
 public:
  SummaryCritiqueCard(QString title, const Icon& icon, ColourRole colour, QList<QString> items,
                      QWidget* parent = nullptr);
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override { return {400, heightForWidth(400)}; }
  [[nodiscard]] const QList<QString>& items() const { return _items; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] QList<QString> lines() const;

  QString _title;
  Icon _icon;
  ColourRole _colour;
  QList<QString> _items;
};

// A linked note's meta line under the summary, upper case: where it came
// from ("From Ask", "From the reader", "Written by hand"), who wrote it
// ("You" for the user's own) and how long ago, the parts that are known
// joined with " · ".
QString summaryNoteMeta(const PaperNoteSummary& note, const QDateTime& now);

// "p. 7": opens the paper in the reader at that page.
class SummaryPageChip : public PaperTapTarget {
  Q_OBJECT
 public:
  SummaryPageChip(qint64 page, std::function<void()> onTap, QWidget* parent = nullptr);
  [[nodiscard]] qint64 page() const { return _page; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QString accessibleFallbackName() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qint64 _page;
};

// The notes that link the paper, under the summary: one card per note with
// its source, title, excerpt, meta line and a chip per page it cites.
// Nothing at all when there are no notes.
class SummaryNotes : public QWidget {
  Q_OBJECT
 public:
  SummaryNotes(const QList<PaperNoteSummary>& notes, std::function<void(qint64 page)> onPage,
               QWidget* parent = nullptr);
  [[nodiscard]] QList<SummaryPageChip*> chips() const;
};

}  // namespace quorvel
