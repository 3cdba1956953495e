#pragma once

// Chooses one paper of the project in a small popover under a trigger the
// caller draws: a search field, the matching papers and what the search
// said. Only the newest search's answer is shown; the popover keeps nothing
// between openings.

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/project_note.h"

class QVBoxLayout;

namespace quorvel {

class ChromePopover;
class DTextField;
class NotesController;
class TextLabel;

using PaperSearch = std::function<QCoro::Task<QList<NoteLinkTarget>>(QString text)>;

// The project's papers to link, as the notes controller finds them (on the
// service, or offline among the kept ones); none once the controller went.
PaperSearch notesPaperSearch(QPointer<NotesController> notes);

// The popover's content: it searches for the empty text at once, then 200 ms
// after the last change of its field.
class NotePaperPickerPanel : public QWidget {
  Q_OBJECT
 public:
  NotePaperPickerPanel(PaperSearch search, QSet<qint64> excluded, std::function<void(NoteLinkTarget)> onPick,
                       QWidget* parent = nullptr);

  [[nodiscard]] DTextField* field() const { return _field; }
  // The titles of the rows shown, in order.
  [[nodiscard]] QStringList rowTitles() const;
  // The line under the rows ("Searching…", a failure or "No matching papers."), or empty.
  [[nodiscard]] QString status() const;

 private:
  QCoro::Task<> ask(QString text);
  void refill();

  PaperSearch _search;
  QSet<qint64> _excluded;
  std::function<void(NoteLinkTarget)> _onPick;
  DTextField* _field = nullptr;
  QWidget* _list = nullptr;
  QVBoxLayout* _rows = nullptr;
  TextLabel* _status = nullptr;
  QTimer _debounce;
  QString _pending;
  std::optional<QList<NoteLinkTarget>> _results;
  bool _failed = false;
  qint64 _asked = 0;
};

// The popover over `trigger`; the chosen paper goes to `onPick` after the
// popover has closed.
class NotePaperPicker : public QObject {
  Q_OBJECT
 public:
  struct Inputs {
    PaperSearch search;
    std::function<void(NoteLinkTarget)> onPick;
    QSet<qint64> excluded;
    QString label;
    // Told when the popover opens or closes, so the trigger can look pressed.
    std::function<void(bool open)> onOpenChanged;
  };
  NotePaperPicker(QWidget* trigger, Inputs inputs, QObject* parent = nullptr);
  ~NotePaperPicker() override;

  void toggle();
  [[nodiscard]] bool isOpen() const;
  [[nodiscard]] NotePaperPickerPanel* panel() const { return _panel; }

 private:
  Inputs _in;
  ChromePopover* _popover = nullptr;
  QPointer<NotePaperPickerPanel> _panel;
};

}  // namespace quorvel
