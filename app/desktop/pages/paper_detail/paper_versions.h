#pragma once

// The row under the paper's title that names the version shown. Papers linked
// as versions of one work share one library entry; the row switches to
// another version of the group, links another library paper as a version
// (chosen in a dialog) or unlinks the shown paper from its group.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "design/kit_widget.h"
#include "models/paper.h"

namespace quorvel {

class DButton;
class DMenu;
class DTextField;
class LibraryController;
class ProjectSession;
class ToastController;

// A version's text: its label (or "Version"), then " · primary" and
// " · record only" when they apply.
QString paperVersionText(const PaperVersion& version);
// The chip's text: the current version's text when the group lists the
// paper, else the record's version label, else "Version".
QString paperVersionChip(const Paper& paper);
// The larger of the listed versions and the record's count.
qint64 paperVersionCount(const Paper& paper);
// The papers that may become versions of `shown`: all but itself and those
// of its own work.
QList<Paper> paperVersionCandidates(const QList<Paper>& papers, const Paper& shown);
// The candidates whose title holds the trimmed filter, ignoring case.
QList<Paper> filterVersionCandidates(const QList<Paper>& candidates, const QString& filter);

class PaperVersions : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    ProjectSession& session;
    LibraryController& library;
    ToastController& toasts;
    bool canEdit = false;
    std::function<void(qint64 paperId)> onOpenPaper;
  };
  PaperVersions(Paper paper, Inputs inputs, QWidget* parent = nullptr);
  ~PaperVersions() override;

  [[nodiscard]] DMenu* menu() const { return _menu.get(); }
  // Opens the link dialog and links the chosen paper.
  QCoro::Task<> link();
  QCoro::Task<> unlink();

 private:
  Paper _paper;
  Inputs _in;
  std::unique_ptr<DMenu> _menu;
};

// The body of the link dialog: the filter field and the candidates, loaded
// when it is made; `choose` closes the dialog with the chosen paper.
class LinkVersionView : public QWidget {
  Q_OBJECT
 public:
  LinkVersionView(ProjectSession& session, Paper shown, QWidget* parent = nullptr);

  [[nodiscard]] const std::optional<QList<Paper>>& candidates() const { return _candidates; }
  [[nodiscard]] const std::optional<QString>& loadError() const { return _loadError; }
  [[nodiscard]] const std::optional<Paper>& chosen() const { return _chosen; }
  [[nodiscard]] DTextField* filter() const { return _filter; }
  // The texts of the list as shown: the titles, or the one message.
  [[nodiscard]] QStringList shown() const;
  void choose(const Paper& paper);

 signals:
  void chosenChanged();

 private:
  QCoro::Task<> load();
  void fill();

  ProjectSession& _session;
  Paper _shown;
  std::optional<QList<Paper>> _candidates;
  std::optional<QString> _loadError;
  std::optional<Paper> _chosen;
  DTextField* _filter = nullptr;
  QWidget* _list = nullptr;
};

}  // namespace quorvel
