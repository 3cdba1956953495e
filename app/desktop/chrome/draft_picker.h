#pragma once

// Chooses one of the project's writings as the target of an action started
// elsewhere ("Quote into", "Insert into"). A chrome popover over the caller's
// trigger whose panel loads the writings afresh at every opening, so a writing
// made in another window is offered and a failed load never sticks. The
// picker only returns the choice; the caller decides what to do with it.

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>

#include "design/kit_widget.h"
#include "models/writing.h"

namespace quorvel {

class ChromePopover;
class ChromePopoverController;

struct DraftPickerOptions {
  // The open project's writings (the callers pass WritingApi::list).
  std::function<QCoro::Task<QList<WritingSummary>>()> loadDrafts;
  std::function<void(const WritingSummary&)> onPick;
  // The user asked to start a writing (the callers switch to writing mode).
  std::function<void()> onStartDraft;
  bool alignEnd = false;
  bool openAbove = false;
  // The list's header and the popover's name: "Quote into", "Insert into".
  QString title;
  // Told when the popover opens and when it closes, however it closes, so
  // the trigger can show that its picker is open.
  std::function<void(bool open)> onOpenChanged;
};

// The panel's content: the header, then the failure, the loading line, the
// empty line with its link, or one row per writing in the service's order.
class DraftPickerPanel : public KitWidget {
  Q_OBJECT

 public:
  enum class State { loading, failed, empty, listed };

  // `close` closes the popover; picking and starting close it first.
  DraftPickerPanel(const DraftPickerOptions& options, std::function<void()> close, QWidget* parent = nullptr);

  [[nodiscard]] State state() const { return _state; }
  // The texts shown under the header, in order (row labels with their
  // format after " · ").
  [[nodiscard]] QStringList lines() const;

 private:
  QCoro::Task<> load(std::function<QCoro::Task<QList<WritingSummary>>()> loadDrafts);
  void present(State state, const QList<WritingSummary>& drafts = {});

  DraftPickerOptions _options;
  std::function<void()> _close;
  State _state = State::loading;
  QWidget* _body = nullptr;
  QStringList _lines;
};

class DraftPicker : public QObject {
  Q_OBJECT

 public:
  // The trigger is the caller's own button; the picker opens on toggle().
  DraftPicker(QWidget* trigger, DraftPickerOptions options, QObject* parent = nullptr);
  ~DraftPicker() override;

  void toggle();
  void open();
  void close();
  [[nodiscard]] bool isOpen() const;
  // The open panel, or null.
  [[nodiscard]] DraftPickerPanel* panel() const { return _panel; }

  // "LATEX", "TYPST" or "PLAIN"; an unknown or missing format reads as LaTeX.
  [[nodiscard]] static QString formatLabel(const WritingSummary& draft);

 private:
  DraftPickerOptions _options;
  ChromePopover* _popover = nullptr;
  QPointer<DraftPickerPanel> _panel;
};

}  // namespace quorvel
