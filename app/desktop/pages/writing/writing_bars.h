#pragma once

// The two bars of the writing page's editor column. The top bar switches
// between the project's writings and reaches their actions, shows the open
// file's path and who else edits it, and holds the suggestions, history,
// cite, comment, compile, export, preview and assistant buttons. The status
// bar shows the counts, the caret, the suggest-as-I-type switch, the check
// button and the note of the last build.
//
// Both are stateless: the editor column computes every value and action and
// hands them in with setInputs on each rebuild; a bar lays them out, enables
// what it was given (an absent action disables its control) and calls the
// given action. A rebuild with the same values changes nothing on screen.

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "design/icons.h"
#include "design/kit_widget.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "models/json.h"
#include "models/writing.h"

class QHBoxLayout;

namespace quorvel {

class DMenu;
class TextLabel;
class WritingEditorHandle;

// The tooltips of the top bar's controls.
// Compile: the engine's message (or "No compiler on this server") when the
// engine is unavailable; else "Compile (CTRL ⏎)" or "Compile PDF (CTRL ⏎)"
// online and "Compiling needs a connection" offline.
QString compileTooltip(WritingFormat format, bool engineAvailable,
                       const std::optional<QString>& engineMessage, bool online);
// Cite: "Cite (CTRL ⇧C)" when citing is possible, else why not.
QString citeTooltip(bool canCite);
QString exportTooltip(bool online);
// None online: the history button then reads "Version history".
std::optional<QString> historyTooltip(bool online);

// The status bar's check and switch tooltips. `blocked` is why checking
// cannot run now (none when it can); `target` is the outline section ("§2
// Methods"), else the file name, else none for "this file".
QString checkTooltip(const std::optional<QString>& blocked, const std::optional<QString>& target,
                     qint64 price);
QString suggestTooltip(const std::optional<QString>& blocked, qint64 price);

struct WritingTopBarInputs {
  // The open writing and the project's writings, in the list's order.
  WritingDetail writing = WritingDetail::fromJson(Json::object());
  QList<WritingSummary> writings;
  // The active file's path, when a file is open, and whether it is a text file.
  std::optional<QString> activePath;
  bool activeIsText = false;
  // The editor column is at least 760 px wide (labels beside the icons), and
  // at least 480 px (the compile button's label).
  bool wide = true;
  bool compileLabel = true;
  bool online = true;
  // Rights: create writings, edit this one, export, delete.
  bool canCreate = false;
  bool canEdit = false;
  bool canExport = false;
  bool canDelete = false;

  // The switcher's actions. `newWriting` is given only online with the right
  // to create; the others are enabled by the rights and the online state.
  std::function<void(const QString& writingId)> openWriting;
  Action newWriting;
  Action duplicate;
  Action rename;
  Action editDetails;
  Action downloadSource;
  Action deleteWriting;

  // "Ada is editing this file", "Ada and 2 more are editing this file".
  std::optional<QString> presence;

  // The assistant's suggestions for the open file.
  int suggestionCount = 0;
  bool suggestionsShown = false;
  Action toggleSuggestions;

  // Given only online; offline the tooltip says why it is disabled.
  Action history;
  std::optional<QString> historyTooltip;

  // Given only for an editable file edited live.
  Action cite;
  QString citeTooltip;
  // Given only for an editable file edited live of a writing that is not Plain.
  Action comment;

  // A writing that is not Plain, with the edit right.
  bool showCompile = false;
  // A compile request in flight, or the status "running".
  bool compiling = false;
  Action compile;
  QString compileTooltip;

  // A Plain writing with the export right; the action is given only online.
  bool showExport = false;
  std::function<void(const QString& format, bool allDocuments)> exportAs;
  QString exportTooltip;

  // Given while the preview, or the assistant, could be shown and is not.
  Action showPreview;
  Action showAssistant;
};

struct WritingStatusBarInputs {
  // The outline's word count when there is an outline, else the page's own.
  qint64 words = 0;
  qint64 cited = 0;
  // Publishes the caret's line and column; none shows line 1, column 1.
  // Weak: inputs kept from before the editor went read as none, never as
  // the handle that was there.
  QPointer<WritingEditorHandle> caret;
  // The editor column is narrower than 640 px.
  bool compact = false;
  // A suggestion pass of the assistant is running; the price of one pass in
  // credits, when known.
  bool checking = false;
  std::optional<qint64> price;
  // Given only when nothing blocks checking.
  Action check;
  QString checkTooltip;
  bool suggestOn = false;
  // Given unless checking is blocked and the switch is off.
  Action toggleSuggest;
  QString suggestTooltip;
  // The note of the last build and its tooltip.
  QString buildNote;
  QString buildTooltip;
};

// The top bar's button: an icon, then an optional label, then an optional
// count badge. Enabled exactly when it has an action. Boxed buttons sit on a
// framed surface; an active boxed button shows the setting it toggles is on.
class WritingBarButton : public KitWidget {
  Q_OBJECT
 public:
  // Every button of the top bar is this tall.
  static constexpr double kHeight = 30;

  struct Look {
    Icon icon;
    QString label;
    QString tooltip;
    QString accessibleLabel;
    bool boxed = false;
    bool active = false;
    // A colour role for the icon; none uses the secondary ink.
    ColourRole iconColour = nullptr;
    std::optional<int> badge;
    // A square tool of a formatting row (the Plain toolbar): 28 pixels on a
    // cell 30 wide, its icon at 15 in the accent colour when on or hovered,
    // the selected-state fill when on; announced as a toggle.
    bool tool = false;
    friend bool operator==(const Look&, const Look&) = default;
  };

  explicit WritingBarButton(QWidget* parent = nullptr);

  void setLook(const Look& look);
  void setActive(bool active);
  void setAction(Action action);
  void press();
  [[nodiscard]] const Look& look() const { return _look; }
  [[nodiscard]] bool isActive() const { return _look.active; }
  [[nodiscard]] bool isActionable() const { return bool(_action); }
  [[nodiscard]] bool isHighlighted() const;
  // The drawn opacity: 0.45 without an action, else 1.
  [[nodiscard]] double opacity() const { return isActionable() ? 1.0 : 0.45; }
  // The fill and border the button draws now, once their animations finish.
  [[nodiscard]] QColor fillTarget() const;
  [[nodiscard]] QColor borderTarget() const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override {
    return pressActionWhile(isActionable());
  }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void interactionChanged() override;
  void themeChanged() override;

 private:
  void refresh();

  Look _look;
  Action _action;
  Tween<QColor> _fill{Millis(150)};
  Tween<QColor> _border{Millis(150)};
};

class WritingTopBar : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int barHeight = 40;

  explicit WritingTopBar(QWidget* parent = nullptr);
  ~WritingTopBar() override;

  void setInputs(WritingTopBarInputs inputs);
  [[nodiscard]] const WritingTopBarInputs& inputs() const { return _inputs; }

  // The parts, for the page's placement and for tests. A part not shown now
  // is hidden, never absent.
  [[nodiscard]] QWidget* switcherButton() const;
  [[nodiscard]] DMenu* switcherMenu() const { return _switcherMenu; }
  [[nodiscard]] TextLabel* pathLabel() const { return _path; }
  [[nodiscard]] QWidget* presenceChip() const;
  [[nodiscard]] bool presenceFolded() const;
  [[nodiscard]] WritingBarButton* suggestionsButton() const { return _suggestions; }
  [[nodiscard]] WritingBarButton* historyButton() const { return _history; }
  [[nodiscard]] WritingBarButton* citeButton() const { return _cite; }
  [[nodiscard]] WritingBarButton* commentButton() const { return _comment; }
  [[nodiscard]] DButton* compileButton() const { return _compile; }
  [[nodiscard]] DButton* exportButton() const { return _export; }
  [[nodiscard]] DMenu* exportMenu() const { return _exportMenu; }
  [[nodiscard]] WritingBarButton* previewButton() const { return _preview; }
  [[nodiscard]] WritingBarButton* assistantButton() const { return _assistant; }

  // The switcher's entries for the inputs: one per writing, then the rule and
  // the action entries that the rights allow.
  static QList<DMenuItem> switcherItems(const WritingTopBarInputs& inputs);
  // The export menu's four entries.
  static QList<DMenuItem> exportItems(const WritingTopBarInputs& inputs);

  [[nodiscard]] QSize sizeHint() const override { return {760, barHeight}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::ToolBar; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Writing tools"); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class SwitcherButton;
  class PresenceChip;
  void refresh();
  // Folds the presence chip to its dot when its text would leave the
  // switcher's title no room.
  void fitPresence();

  WritingTopBarInputs _inputs;
  SwitcherButton* _switcher = nullptr;
  DMenu* _switcherMenu = nullptr;
  TextLabel* _path = nullptr;
  PresenceChip* _presence = nullptr;
  WritingBarButton* _suggestions = nullptr;
  WritingBarButton* _history = nullptr;
  WritingBarButton* _cite = nullptr;
  WritingBarButton* _comment = nullptr;
  DButton* _compile = nullptr;
  DButton* _export = nullptr;
  DMenu* _exportMenu = nullptr;
  WritingBarButton* _preview = nullptr;
  WritingBarButton* _assistant = nullptr;
};

class WritingStatusBar : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int barHeight = 28;

  explicit WritingStatusBar(QWidget* parent = nullptr);
  ~WritingStatusBar() override;

  void setInputs(WritingStatusBarInputs inputs);
  [[nodiscard]] const WritingStatusBarInputs& inputs() const { return _inputs; }

  // The texts shown now, for tests and assistive technology.
  [[nodiscard]] QString wordsText() const;
  [[nodiscard]] QString citedText() const;
  [[nodiscard]] QString caretText() const;
  [[nodiscard]] QString caretTooltip() const;
  [[nodiscard]] QString switchText() const;
  [[nodiscard]] QString checkText() const;
  [[nodiscard]] QWidget* suggestSwitch() const;
  [[nodiscard]] QWidget* checkButton() const;
  [[nodiscard]] TextLabel* buildNote() const { return _note; }
  // The build note's icon, shown in place of its text when the row has no
  // room for it whole; its tooltip and accessible name carry the text.
  [[nodiscard]] QWidget* buildNoteIcon() const;
  // Whether the switch and the check show their short labels now: in
  // compact mode, or when the full labels leave the note no room.
  [[nodiscard]] bool shortLabels() const { return _short; }

  [[nodiscard]] QSize sizeHint() const override { return {760, barHeight}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StatusBar; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Writing status"); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Caption;
  class NoteIcon;
  class SuggestSwitch;
  class CheckButton;
  void refresh();
  void followCaret(WritingEditorHandle* handle);
  void showCaret();
  // Picks the fullest form of the row that fits the bar's width: full
  // labels, then the short ones, then the note as an icon.
  void fit();

  WritingStatusBarInputs _inputs;
  QPointer<WritingEditorHandle> _caret;
  QMetaObject::Connection _caretConnection;
  Caption* _words = nullptr;
  Caption* _cited = nullptr;
  Caption* _line = nullptr;
  SuggestSwitch* _switch = nullptr;
  CheckButton* _check = nullptr;
  TextLabel* _note = nullptr;
  NoteIcon* _noteIcon = nullptr;
  QHBoxLayout* _row = nullptr;
  bool _short = false;
  bool _fitting = false;
};

}  // namespace quorvel
