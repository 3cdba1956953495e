/*
 * Declares the invitation rows, the panel that lists them and the resume card. There are no
 * setters for their data: each gets it in its constructor, and a change is shown by building a new
 * widget. The user's answers leave through callbacks, which return a task for invitations and are
 * a plain action for opening a project.
 */
#pragma once

// The parts of the projects home above the list: the received invitations,
// one row each with Decline and Accept, and the resume card that reopens
// the project the user worked in last.

#include <QDateTime>
#include <QList>

#include <QCoroTask>

#include <functional>

#include "design/kit_widget.h"
#include "desktop/widgets/d_button.h"
#include "models/people.h"
#include "models/project.h"

namespace quorvel {

class TextLabel;

class InvitationRow : public KitWidget {
  Q_OBJECT
 public:
  using Handler = std::function<QCoro::Task<>(ReceivedInvitation)>;

  InvitationRow(const ReceivedInvitation& invitation, const QDateTime& now, Handler onAccept,
                Handler onDecline, QWidget* parent = nullptr);
  [[nodiscard]] const ReceivedInvitation& invitation() const { return _invitation; }
  [[nodiscard]] QString sentence() const;
  // The transfer note or the quoted message; empty for none.
  [[nodiscard]] QString note() const;
  // Empty without an expiry time.
  [[nodiscard]] QString expiry() const;
  [[nodiscard]] DButton* acceptButton() const { return _accept; }
  [[nodiscard]] DButton* declineButton() const { return _decline; }
  [[nodiscard]] bool isBusy() const { return _busy; }

 private:
  QCoro::Task<> run(bool accept);
  void setBusy(bool busy, bool accepting);

  // A copy, so the row still has its invitation after the list that the constructor's reference
  // came from has been replaced.
  ReceivedInvitation _invitation;
  Handler _onAccept, _onDecline;
  TextLabel* _sentence = nullptr;
  TextLabel* _note = nullptr;
  TextLabel* _expiry = nullptr;
  DButton* _accept = nullptr;
  DButton* _decline = nullptr;
  bool _busy = false;
};

class InvitationsPanel : public KitWidget {
  Q_OBJECT
 public:
  // The page builds a new panel when the list of invitation ids changes, so `now` is the time of
  // that rebuild and not a running clock.
  InvitationsPanel(const QList<ReceivedInvitation>& invitations, const QDateTime& now,
                   InvitationRow::Handler onAccept, InvitationRow::Handler onDecline,
                   QWidget* parent = nullptr);
  [[nodiscard]] QList<InvitationRow*> rows() const { return _rows; }
  [[nodiscard]] qint64 count() const { return _rows.size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<InvitationRow*> _rows;
};

class ResumeCard : public KitWidget {
  Q_OBJECT
 public:
  ResumeCard(const Project& project, const QDateTime& now, Action onOpen, QWidget* parent = nullptr);
  [[nodiscard]] const Project& project() const { return _project; }
  [[nodiscard]] DButton* openButton() const { return _open; }
  [[nodiscard]] QString detailText() const;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  [[nodiscard]] QString accessibleFallbackName() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void interactionChanged() override;
  void themeChanged() override;

 private:
  // A copy as well. ProjectsPage replaces the whole card when the project's id or data object
  // changes, and never updates this field from outside.
  Project _project;
  Action _onOpen;
  TextLabel* _detail = nullptr;
  DButton* _open = nullptr;
  Tween<QColor> _border{Millis(120)};
};

}  // namespace quorvel
