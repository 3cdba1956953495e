#pragma once

// What the Discover page hands the candidate detail: the candidate with what
// the project allows, and what the detail's actions call.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "models/discover.h"

namespace quorvel {

struct DiscoverDetailInputs {
  QString projectId;
  std::optional<Candidate> candidate;
  qint64 libraryCount = 0;
  qint64 addCost = 40;
  QList<DiscoverPickOption> folders;
  std::optional<qint64> targetFolderId;
  bool adding = false;
  bool canAdd = false;
  bool canEdit = false;
  bool canSpend = false;
};

struct DiscoverDetailHandlers {
  std::function<void(qint64)> onPickFolder;
  std::function<void()> onAdd;
  std::function<void()> onAddReference;
  std::function<void()> onShortlist;
  std::function<void()> onDismiss;
  std::function<void()> onPutBack;
  std::function<void(qint64 paperId)> onOpenPaper;
  std::function<void(qint64 paperId)> onOpenReader;
  std::function<void()> onCiteInDraft;
  std::function<void(const QString& address)> onOpenSource;
};

}  // namespace quorvel
