#pragma once

// The small floating strip of find and replace over the editor: the match
// count, the step buttons, the option toggles and the replace row. The
// query itself is typed into the page's find field; the strip only shows the
// find state it is given and reports presses.

#include <QWidget>

#include <functional>
#include <optional>

#include "features/writing/writing_search.h"

namespace quorvel {

class DButton;
class DIconButton;
class DTextField;
class TextLabel;

class FindStrip : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    int index = -1;
    int count = 0;
    std::function<void()> previous;
    std::function<void()> next;
    std::function<void()> close;
    bool replaceShown = false;
    // Absent when the editor cannot replace.
    std::function<void()> toggleReplace;
    std::function<void()> replace;
    std::function<void()> replaceAll;
    WritingSearchOptions options;
    // Absent when the editor does not apply options.
    std::function<void(WritingSearchOptions)> setOptions;
    std::optional<QString> error;
  };

  explicit FindStrip(QWidget* parent = nullptr);
  void setInputs(Inputs inputs);

  // "INVALID REGEXP", "2 OF 5" or "NO MATCHES".
  static QString countLabel(int index, int count, bool error);

  [[nodiscard]] QString replaceText() const;
  void setReplaceText(const QString& text);
  [[nodiscard]] DTextField* replaceField() const { return _replaceField; }
  [[nodiscard]] TextLabel* count() const { return _count; }
  [[nodiscard]] TextLabel* errorLine() const { return _error; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  Inputs _in;
  DIconButton* _toggle = nullptr;
  TextLabel* _count = nullptr;
  DIconButton* _previous = nullptr;
  DIconButton* _next = nullptr;
  DIconButton* _close = nullptr;
  QWidget* _optionsRow = nullptr;
  DButton* _matchCase = nullptr;
  DButton* _regexp = nullptr;
  DButton* _byWord = nullptr;
  TextLabel* _error = nullptr;
  QWidget* _replaceRow = nullptr;
  DTextField* _replaceField = nullptr;
  DButton* _replace = nullptr;
  DButton* _replaceAll = nullptr;
  QWidget* _spacer = nullptr;
};

}  // namespace quorvel
