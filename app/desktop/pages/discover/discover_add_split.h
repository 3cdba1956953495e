#pragma once

// The split Add button of a candidate's detail: the main half adds the paper
// to the target folder at its cost; the folder half names that folder and
// opens the menu of the project's folders, the service's suggestion marked.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "models/discover.h"

namespace quorvel {

class DMenu;

// The folder a candidate lands in: the one chosen, or "the library" without
// one or for a folder no longer listed.
QString discoverTargetFolderName(const QList<DiscoverPickOption>& folders, std::optional<qint64> folderId);

class DiscoverAddSplit : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    qint64 addCost = 40;
    QList<DiscoverPickOption> folders;
    std::optional<qint64> targetFolderId;
    std::optional<DiscoverFolderRef> suggestedFolder;
    bool adding = false;
    // The role may spend the owner's credits; Add is disabled otherwise.
    bool canSpend = false;
    std::function<void()> onAdd;
    std::function<void(qint64 folderId)> onPickFolder;
  };

  // The folder menu is made as a child of `menuOwner` (the detail pane), so
  // that an open menu is closed as the pane goes, before the button it was
  // opened from.
  DiscoverAddSplit(Inputs inputs, QObject* menuOwner, QWidget* parent = nullptr);

  [[nodiscard]] DMenu* folderMenu() const { return _folderMenu; }

 private:
  QPointer<DMenu> _folderMenu;
};

}  // namespace quorvel
