#pragma once

// The row of actions under a settled answer: insert with citations into a
// writing, save as note, step between versions, copy and ask again. What
// the host allows comes in as the policy.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "models/ask.h"

class QHBoxLayout;

namespace quorvel {

class AskController;

// What the host lets the answer view offer.
struct AnswerPolicy {
  bool canInsert = false;
  bool canSaveNote = false;
  bool canAskAgain = false;
  // When set, the ask-again button shows this and is disabled.
  std::optional<QString> askAgainBlocked;

  friend bool operator==(const AnswerPolicy&, const AnswerPolicy&) = default;
};

class AnswerActions : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    AskQuestion question;
    // The answer shown, which the actions act on.
    Answer answer;
    // How many versions the question's answer has.
    qint64 versions = 1;
    bool hasCitations = false;
    // The question is the last of its thread.
    bool isLast = false;
    AnswerPolicy policy;
    // The draft picker's way to a first draft, for a project without one.
    std::function<void()> onStartDraft;
  };

  AnswerActions(AskController& controller, Inputs inputs, QWidget* parent = nullptr);

 private:
  QWidget* makeInsertButton();
  void addVersionSteps(QHBoxLayout& end);
  QWidget* makeAskAgain();

  QPointer<AskController> _controller;
  Inputs _inputs;
};

}  // namespace quorvel
