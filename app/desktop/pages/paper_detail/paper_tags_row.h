#pragma once

// The tags and methodology row of the paper header: the paper's tags, the
// tags the service suggests for it and its methodology labels, in one
// wrapping row. Editors remove tags, accept or reject suggestions, add a tag
// through the project's tag picker and correct the methodology labels from a
// fixed vocabulary. Adding and removing tags also work offline; deciding a
// suggestion and saving labels need a connection.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

#include "design/icons.h"
#include "design/kit_widget.h"
#include "desktop/pages/paper_detail/paper_content_parts.h"
#include "models/paper.h"

namespace quorvel {

class ChromePopover;
class DButton;
class LibraryController;
class ProjectSession;
class PaperTagActions;

// A dashed trigger: icon and a short label ("Tag", "Method").
class PaperDashedButton : public PaperTapTarget {
  Q_OBJECT
 public:
  PaperDashedButton(const QString& label, const QString& tooltip, Icon icon, std::function<void()> onTap,
                    QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return _tooltip; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] QuorvelTextStyle style() const;
  QString _label;
  QString _tooltip;
  Icon _icon;
};

// The methodology editor: its "Method" trigger and the popover of ticks.
class PaperMethodologyEditor : public QWidget {
  Q_OBJECT
 public:
  PaperMethodologyEditor(std::function<Paper()> paper, PaperTagActions& actions,
                         std::function<void(const QString&)> error, QWidget* parent = nullptr);
  ~PaperMethodologyEditor() override;

  [[nodiscard]] ChromePopover* popover() const { return _popover; }
  [[nodiscard]] const QList<QString>& draft() const { return _draft; }
  [[nodiscard]] bool saving() const { return _saving; }
  [[nodiscard]] PaperDashedButton* trigger() const { return _trigger; }
  void toggle();
  void tick(const QString& label);
  [[nodiscard]] DButton* saveButton() const { return _save.data(); }

 private:
  QWidget* buildPanel(QWidget* parent, std::function<void()> close);
  void fillPanel();
  QCoro::Task<> save();

  std::function<Paper()> _paper;
  PaperTagActions& _actions;
  std::function<void(const QString&)> _error;
  QList<QString> _draft;
  bool _saving = false;
  PaperDashedButton* _trigger = nullptr;
  ChromePopover* _popover = nullptr;
  QPointer<QWidget> _rows;  // inside the open panel
  QPointer<DButton> _save;
};

class PaperTagsRow : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    bool canEdit = false;
    // LibraryPaperActions.tag: tags the papers with a name (queued offline).
    std::function<QCoro::Task<>(QList<qint64> ids, QString name)> tag;
    // An error toast.
    std::function<void(const QString& text)> error;
  };
  PaperTagsRow(ProjectSession& session, LibraryController& library, Paper paper, Inputs inputs,
               QWidget* parent = nullptr);
  ~PaperTagsRow() override;

  // The paper as the library holds it now; the row redraws with it.
  void setPaper(Paper paper);
  [[nodiscard]] const Paper& paper() const { return _paper; }
  [[nodiscard]] bool canEdit() const { return _inputs.canEdit; }
  [[nodiscard]] PaperMethodologyEditor* methodologyEditor() const { return _methods; }
  [[nodiscard]] ChromePopover* tagPopover() const { return _tagPopover; }

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void follow();
  int arrange(int width, bool apply) const;
  QCoro::Task<> decide(TagSuggestion suggestion, bool accept);
  QCoro::Task<> remove(PaperTag tag);
  QCoro::Task<> add(QString name);

  LibraryController& _library;
  std::unique_ptr<PaperTagActions> _actions;
  Paper _paper;
  Inputs _inputs;
  QList<QWidget*> _items;
  PaperMethodologyEditor* _methods = nullptr;
  PaperDashedButton* _tagTrigger = nullptr;
  ChromePopover* _tagPopover = nullptr;
};

}  // namespace quorvel
