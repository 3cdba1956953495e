#pragma once

// The header's "Cite" control and its popover: the paper's reference in the
// style in force, its in-text forms, the same entry in every style and the
// cite key, each with a copy button, and the choice of style.
//
// The style has two homes. Someone who may edit an active project changes
// the project's shared "citationStyle"; anyone else picks a personal style
// kept on this computer under "citation_style:" + project id, and the
// project's own style is only named. PaperCiteStyleChoice holds that rule
// and the pick (features/paper); the popover draws it.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "design/quorvel_type.h"
#include "features/paper/paper_cite_style_choice.h"
#include "models/paper.h"

namespace quorvel {

class AppController;
class ChromePopover;
class DButton;
class DesktopServices;
class PaperCitation;
class PaperCitationController;
class ProjectSession;
class ProjectSettingsController;
class StyledCitation;
class ToastController;
struct InTextForm;

// The short label of a style id; an id outside the eight gives "APA 7".
QString citeStyleShort(const QString& id);

struct PaperCiteInputs {
  Paper paper;
  DesktopServices& services;
  ProjectSession& session;
  // The header is wide enough for button labels.
  bool roomForLabels = true;
  // Puts an HTML fragment with its plain-text form on the clipboard; throws
  // when it cannot. Absent: the system clipboard.
  std::function<void(const QString& html, const QString& text)> copyHtml;
};

class PaperCitePopover : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kPanelWidth = 424;

  explicit PaperCitePopover(PaperCiteInputs inputs, QWidget* parent = nullptr);
  ~PaperCitePopover() override;

  void setRoomForLabels(bool room);
  [[nodiscard]] ChromePopover& popover() const { return *_popover; }
  [[nodiscard]] PaperCiteStyleChoice& choice() const { return *_choice; }
  [[nodiscard]] PaperCitationController& citation() const { return *_citation; }
  // The panel's largest height, set at each opening.
  [[nodiscard]] double heightLimit() const { return _heightLimit; }
  // The panel's height limit for an anchor whose bottom edge is at `bottom`
  // in a window `windowHeight` high: the room below less 20, within 180..600.
  static double heightLimitFor(double bottom, double windowHeight);

  // The entry shown: the one of the style in force, else the first.
  [[nodiscard]] std::optional<StyledCitation> shownEntry() const;
  // Copies and tells so in a toast ("…. Ctrl+V to paste"); with `html` as a
  // formatted fragment.
  void copy(const QString& text, const QString& message, const std::optional<QString>& html = std::nullopt,
            bool withMissing = false);

 private:
  void load();
  void pressed();
  void refreshAnchor();
  void refreshPanel();
  void rebuildPanel();
  QWidget* buildPanel(QWidget* parent, const std::function<void()>& close);
  QWidget* panelHead(QWidget* parent, const std::function<void()>& close);
  QWidget* styleBand(QWidget* parent);
  QWidget* panelFoot(QWidget* parent);
  QWidget* buildBody(QWidget* parent);
  QWidget* bodyWaiting(QWidget* parent);
  QWidget* bodyFailed(QWidget* parent);
  // The body's type: the entries in the serif, the small labels in the mono.
  struct CiteBodyStyle {
    QuorvelTextStyle serif;
    QuorvelTextStyle label;
  };
  QWidget* referenceBand(const StyledCitation& entry, const PaperCitation& citation,
                         const CiteBodyStyle& style, QWidget* parent);
  QWidget* inTextBand(const QList<InTextForm>& forms, const CiteBodyStyle& style, QWidget* parent);
  QWidget* everyStyleBand(const PaperCitation& citation, const CiteBodyStyle& style, QWidget* parent);
  void openExport();
  void citeInDraft();

  PaperCiteInputs _in;
  std::unique_ptr<PaperCitationController> _citation;
  std::unique_ptr<PaperCiteStyleChoice> _choice;
  DButton* _anchor = nullptr;
  ChromePopover* _popover = nullptr;
  QPointer<QWidget> _panel;
  std::function<void()> _close;
  double _heightLimit = 600;
  bool _refreshScheduled = false;
};

}  // namespace quorvel
