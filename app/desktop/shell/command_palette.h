#pragma once

// The window-wide overlay in which the user types to go to a screen, run a
// command, or jump to a paper, a note or a project found by the text. The
// commands come first, in table order; 200 ms after the last keystroke a
// remote search adds up to six papers and six notes of the open project (the
// cached projects by name when none is open). Arrow keys move the highlight
// round the list, Enter runs it, Escape or a press on the scrim closes.

#include <QLineEdit>
#include <QPointer>

#include <memory>
#include <optional>

#include "data/clock.h"
#include "design/kit_widget.h"
#include "desktop/shell/palette_commands.h"

namespace quorvel {

class DesktopServices;
class PaletteList;
class TextLabel;

struct PaletteRow {
  QString title;
  Icon icon;
  std::optional<QString> keys;
  std::optional<QString> kind;  // "PROJECT", "NOTE" or a paper's byline
  std::function<void()> action;
};

class CommandPalette : public KitWidget {
  Q_OBJECT
 public:
  static constexpr Clock::Duration searchDelay = std::chrono::milliseconds(200);
  static constexpr int kPanelWidth = 560;
  static constexpr int kPanelTop = 110;
  static constexpr int kHeaderHeight = 52;
  static constexpr int kRowHeight = 36;
  static constexpr int kListMaxHeight = 380;

  explicit CommandPalette(DesktopServices& services, QWidget* parent = nullptr);
  ~CommandPalette() override;

  [[nodiscard]] QLineEdit* field() const { return _field; }
  // The rows shown: the matching commands, then the remote results.
  [[nodiscard]] const QList<PaletteRow>& rows() const { return _rows; }
  [[nodiscard]] std::optional<int> highlighted() const {
    return clampSelection(_selected, int(_rows.size()));
  }
  [[nodiscard]] QRect panelRect() const;
  [[nodiscard]] TextLabel* emptyLine() const { return _empty; }
  [[nodiscard]] qint64 searches() const { return _generation; }
  // Whether the row lies whole in the visible part of the list.
  [[nodiscard]] bool rowShown(int index) const;

  void moveHighlight(int step);
  void runHighlighted();
  void runRow(int index);
  void setHighlight(int index);

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Dialog; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Command palette"); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void onChanged();
  void refresh();
  void layoutPanel();
  QCoro::Task<> search();

  DesktopServices& _services;
  QLineEdit* _field;
  PaletteList* _list;
  TextLabel* _empty;
  QWidget* _panel;
  QList<PaletteRow> _rows;
  QList<PaletteRow> _results;
  int _selected = 0;
  qint64 _generation = 0;
  std::unique_ptr<TimerHandle> _timer;
};

}  // namespace quorvel
