#pragma once

// The tag section at the foot of the folder rail: every tag of the project
// as a coloured chip with its paper count, a fold toggle, "Clear" for the
// tag filter, and per tag a menu to filter by it, show only it and, for
// those who may edit the library, recolour, rename, merge or delete it.
// Everything it shows lives in the library controller.

#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "desktop/widgets/d_overlays.h"
#include "models/library_counts.h"

class QScrollArea;

namespace quorvel {

class LibraryController;
class ToastController;

struct RailTagActions {
  Action toggle, showOnly, recolour, rename, merge, remove;
};

// The tag's menu, entry by entry.
[[nodiscard]] QList<DMenuItem> railTagMenuItems(bool filtered, bool canManage, qsizetype tagCount,
                                                const RailTagActions& actions);
[[nodiscard]] QString deleteTagMessage(const TagCount& tag);
// Whether a rename may be sent: trimmed, not empty, not exactly the name.
[[nodiscard]] bool tagRenameAllowed(const QString& current, const QString& typed);

struct RailTagDialogs {
  std::function<QCoro::Task<bool>(QString title, QString message, QString confirm)> confirm;
  std::function<QCoro::Task<std::optional<QString>>(TagCount tag)> rename;
  std::function<QCoro::Task<std::optional<TagCount>>(TagCount tag, QList<TagCount> candidates)> merge;
  std::function<QCoro::Task<std::optional<QString>>(TagCount tag)> colour;
};

class RailTags : public QWidget {
  Q_OBJECT
 public:
  RailTags(LibraryController& library, ToastController& toasts, RailTagDialogs dialogs,
           QWidget* parent = nullptr);

  void setCanManage(bool canManage);
  void setMaxHeight(int height);
  void rebuild();

  // As tall as its tags need, up to the maximum; beyond it they scroll.
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

  [[nodiscard]] QList<DMenuItem> menuFor(const TagCount& tag);
  QCoro::Task<> deleteTag(TagCount tag);
  QCoro::Task<> renameTag(TagCount tag);
  QCoro::Task<> mergeTag(TagCount tag);
  QCoro::Task<> recolourTag(TagCount tag);

  [[nodiscard]] QString foldLabel() const;
  [[nodiscard]] bool clearShown() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showMenu(const TagCount& tag, QPoint global);
  void fitHeight();

  LibraryController& _library;
  ToastController& _toasts;
  RailTagDialogs _dialogs;
  bool _canManage = false;
  QScrollArea* _scroll = nullptr;
  QWidget* _body = nullptr;
  std::unique_ptr<DMenu> _menu;
};

// The dialogs of the tag menu, shown over the window of `context`.
RailTagDialogs railTagDialogs(QWidget* context);

}  // namespace quorvel
