#pragma once

// The parts a summary's sections are drawn with: the number and tile markers
// of its lists and the cards of its reported results and of the model's
// assessment.

#include <QList>
#include <QString>

#include <optional>

#include "design/colour_ref.h"
#include "design/icons.h"
#include "design/kit_widget.h"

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

}  // namespace quorvel
