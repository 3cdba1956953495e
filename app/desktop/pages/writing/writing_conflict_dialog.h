#pragma once

// "This file changed while you were editing": the choice a live file in
// conflict asks for, between keeping this computer's draft (Keep mine) and
// taking the version stored on the service (Reload their version). The
// dialog shows both copies and follows its session: it updates whenever the
// session changes (the server copy loads, Keep mine finds a newer copy) and
// closes without a choice when the session goes.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

class DButton;
class ModalRoute;
class WritingCollabSession;

// In this order.
enum class ConflictChoice { reload, keepMine };

// The explanation above the copies, as plain text (the dialog shows the path
// in the monospace face).
QString conflictExplanation(const WritingCollabSession& session, const QString& filePath);

class ConflictDialog : public QWidget {
  Q_OBJECT
 public:
  // `filePath`: the open file's path, empty when there is none.
  ConflictDialog(WritingCollabSession* session, QString filePath, ModalRoute* route = nullptr,
                 QWidget* parent = nullptr);

  [[nodiscard]] QString explanation() const;
  [[nodiscard]] QString mineText() const;
  [[nodiscard]] QString serverText() const;
  [[nodiscard]] DButton* laterButton() const { return _later; }
  [[nodiscard]] DButton* keepMineButton() const { return _keepMine; }
  [[nodiscard]] DButton* reloadButton() const { return _reload; }

  // Shows the texts of the session's state now.
  void refresh();

 private:
  void choose(std::optional<ConflictChoice> choice);

  QPointer<WritingCollabSession> _session;
  QString _path;
  ModalRoute* _route;
  QWidget* _explanation = nullptr;
  QWidget* _mine = nullptr;
  QWidget* _server = nullptr;
  DButton* _later = nullptr;
  DButton* _keepMine = nullptr;
  DButton* _reload = nullptr;
};

// Shows the dialog over the window of `context`; the choice, or none when it
// was closed without one or the session went.
QCoro::Task<std::optional<ConflictChoice>> askConflictChoice(QWidget* context, WritingCollabSession* session,
                                                             QString filePath);

// Asks, then runs the answer on the session: Keep mine, asking again while
// the session is still in conflict (the server file changed again since the
// copy was shown), or Reload their version, discarding the drafts. A failure
// goes to `onError` with its message; nothing happens once `context` or the
// session went.
QCoro::Task<> recoverConflictedDraft(QPointer<QWidget> context, QPointer<WritingCollabSession> session,
                                     QString filePath, std::function<void(const QString&)> onError);

}  // namespace quorvel
