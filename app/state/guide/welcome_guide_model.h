#pragma once

// The welcome-guide controller as the guide's drawing layer reads it.

#include <QList>
#include <QString>

#include <optional>

#include <QCoroTask>

#include "models/project.h"
#include "state/guide/guide_steps.h"

namespace quorvel {

class ChangeNotifier;

class WelcomeGuideModel {
 public:
  virtual ~WelcomeGuideModel() = default;
  [[nodiscard]] virtual bool isOpen() const = 0;
  [[nodiscard]] virtual int stepIndex() const = 0;  // 0 to 4
  // The five steps for a form; absent until what the first step quotes is loaded.
  [[nodiscard]] virtual std::optional<QList<GuideStep>> steps(GuideForm form) const = 0;
  virtual void next() = 0;
  virtual void back() = 0;
  virtual void finish(GuideOutcome outcome) = 0;
  [[nodiscard]] virtual std::optional<QString> sampleProjectId() const = 0;
  // The first paper of the sample project's library, looked up once.
  virtual QCoro::Task<std::optional<qint64>> loadSamplePaper() = 0;
  // Opens the guide again; answers what holds it back, if anything.
  virtual std::optional<GuideHold> reopen(const QList<Project>& projects) = 0;
  // Notifies on every change.
  [[nodiscard]] virtual ChangeNotifier* notifier() = 0;
};

}  // namespace quorvel
