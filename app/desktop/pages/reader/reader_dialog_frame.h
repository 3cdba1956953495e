#pragma once

// The card the reader's dialogs are drawn in: a title and subtitle over a
// rule, a body that scrolls when the window is short, and a footer row on the
// subtle background. Its width is given; its height is its content's, at most
// the window's height less a margin.

#include <algorithm>

#include <QCoroTask>

#include "design/kit_widget.h"
#include "desktop/widgets/d_overlays.h"

class QScrollArea;

namespace quorvel {

class TextLabel;

class ReaderDialogFrame : public KitWidget {
  Q_OBJECT
 public:
  // The frame takes ownership of `body` and `footer` (either may be null).
  ReaderDialogFrame(const QString& title, const QString& subtitle, QWidget* body, QWidget* footer, int width,
                    QWidget* parent = nullptr);

  // The space the frame keeps free of the window's height.
  static constexpr int kWindowMargin = 48;
  // The tallest the card may be in a window of the given height.
  static int maxHeightFor(int windowHeight) { return std::max(0, windowHeight - kWindowMargin); }

  [[nodiscard]] QWidget* body() const { return _body; }
  [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
  // The row given as the footer.
  [[nodiscard]] QWidget* footerRow() const { return _footerRow; }

  [[nodiscard]] QSize sizeHint() const override;
  // The route places the card by its height for its width: the capped height.
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Dialog; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] int naturalHeight() const;
  [[nodiscard]] int windowHeight() const;

  TextLabel* _title;
  TextLabel* _subtitle;
  QWidget* _header;
  QScrollArea* _scroll;
  QWidget* _body;
  QWidget* _footer;
  QWidget* _footerRow;
};

// Asks before another member's shared mark is removed from the project: it
// goes for everyone and cannot be brought back from here. True when confirmed.
QCoro::Task<bool> confirmSharedMarkRemoval(QWidget* context);

// Gives the route the dialog shadow of the frame.
void showReaderDialogShadow(ModalRoute& route);

// Shows a reader dialog through showDDialog, with the frame's shadow; the
// builder returns the frame.
template <class T>
QCoro::Task<std::optional<T>> showReaderDialog(QWidget* context, DialogBuilder builder) {
  DialogBuilder framed = [builder = std::move(builder)](ModalRoute& route) {
    showReaderDialogShadow(route);
    return builder(route);
  };
  co_return co_await showDDialog<T>(context, std::move(framed));
}

}  // namespace quorvel
