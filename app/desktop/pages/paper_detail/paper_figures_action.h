#pragma once

// The block that offers to read a paper's original PDF for tables, equations
// and figure captions (a priced request), or says that this was done. It
// holds no state: its parent builds it again whenever the paper's controller
// notifies, and it is empty for a paper without a file.

#include <QWidget>

namespace quorvel {

class AppController;
class CostBadge;
class CostQuotes;
class DButton;
class PaperDetailController;
class TextLabel;

class PaperFiguresAction : public QWidget {
  Q_OBJECT
 public:
  PaperFiguresAction(PaperDetailController& controller, AppController& app, const CostQuotes& quotes,
                     QWidget* parent = nullptr);

  // Whether the exhibits say the PDF was read.
  [[nodiscard]] bool read() const { return _read; }
  [[nodiscard]] DButton* button() const { return _button; }
  [[nodiscard]] TextLabel* text() const { return _text; }
  [[nodiscard]] CostBadge* badge() const { return _badge; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _read = false;
  DButton* _button = nullptr;
  TextLabel* _text = nullptr;
  CostBadge* _badge = nullptr;
};

}  // namespace quorvel
