#pragma once

// What the writing page of one project remembers while the project is open
// (which panes the user wants, the sidebar tab, the assistant's composer, a
// pane width while its divider is held), and the pure width rule that
// decides which panes fit beside the editor and how wide each is. The view
// belongs to the project session, so leaving the writing mode and coming
// back finds the same panes; the sidebar's and the preview's open state and
// the kept widths live in the desktop preferences, which the page reads into
// a PanePreferences value.

#include <QHash>
#include <QMap>
#include <QString>
#include <QTextDocument>

#include <memory>
#include <optional>

#include "models/change_notifier.h"

namespace quorvel {

enum class WritingSideTab { files, outline };

enum class AssistIntent { draft, ask };
// "Draft" / "Ask".
QString assistIntentLabel(AssistIntent intent);
// "Write cited prose into the document" / "Get a cited answer from the library".
QString assistIntentHint(AssistIntent intent);

enum class WritingPane { side, preview, assist };
struct WritingPaneBounds {
  double min = 0;
  double max = 0;
};
WritingPaneBounds paneBounds(WritingPane pane);

namespace panekeys {
inline const QString sidebar = QStringLiteral("writing.sidebar");
inline const QString preview = QStringLiteral("writing.preview");
inline const QString assistant = QStringLiteral("writing.assistant");
}  // namespace panekeys

// The stored values the panes read: "side_panel", "writing_preview" and the
// "pane_widths" map.
struct PanePreferences {
  bool sideOpen = true;
  bool previewOpen = true;
  QMap<QString, double> widths;
};

struct PanePatch {
  std::optional<bool> sideOpen;
  std::optional<double> sideW;
  std::optional<bool> previewOpen;
  std::optional<bool> previewForced;
  std::optional<bool> assistOpen;
  std::optional<bool> previewFull;

  bool operator==(const PanePatch&) const = default;
  // "PanePatch(sideOpen: false, previewOpen: true)".
  [[nodiscard]] QString toString() const;
};
size_t qHash(const PanePatch& patch, size_t seed = 0);

struct PaneState {
  bool sideOpen = true;
  double sideW = 272;
  bool previewOpen = true;
  bool previewForced = false;
  double previewW = 520;
  bool assistOpen = true;
  double assistW = 380;
  bool previewFull = false;

  // The patched fields replaced, the two pane widths always kept.
  [[nodiscard]] PaneState apply(const PanePatch& patch) const;
  bool operator==(const PaneState&) const = default;
};

struct PaneLayout {
  double sideW = 0;
  double assistW = 0;
  double previewW = 0;
  bool previewShown = false;
  bool previewHidden = false;
  bool assistShown = false;
  double editorW = 0;
  bool editorWide = false;
  bool editorMedium = false;
  bool bothFit = false;
  bool operator==(const PaneLayout&) const = default;
};

// The editor keeps at least this much where the window allows it.
inline constexpr double kEditorMinWidth = 360;
// The rail's width while the sidebar is folded.
inline constexpr double kFoldedRailWidth = 52;

// `plain`: the writing has no compiled preview.
PaneLayout paneLayout(const PaneState& state, bool plain, double width);

// Below 1280 the open sidebar gives way: its width held within
// [180, 0.3 × width, itself held within [180, 420]].
PaneState narrowSidebar(PaneState state, double width);

// The larger of the pane's minimum and the smaller of its maximum and the
// current width plus what the editor has beyond its minimum.
double paneMaximum(WritingPane pane, double width, const PaneLayout& layout);
// The sidebar's resizer: the same rule held within [220, 420].
double sidebarMaximum(double width, const PaneLayout& layout);

class WritingView : public ChangeNotifier {
  Q_OBJECT
 public:
  explicit WritingView(QObject* parent = nullptr);
  ~WritingView() override;

  [[nodiscard]] PaneState panes(const PanePreferences& preferences) const;

  // A width while the divider is held; it beats the stored one.
  void drag(const QString& key, double width);
  // The divider let go: the drag width is forgotten; the caller stores it.
  void keep(const QString& key);
  [[nodiscard]] std::optional<double> dragWidth(const QString& key) const;

  // The view's own toggles from the patch; the caller stores the
  // preference fields (sideOpen, previewOpen).
  void apply(const PanePatch& patch);

  [[nodiscard]] bool assistOpen() const { return _assistOpen; }
  [[nodiscard]] bool previewForced() const { return _previewForced; }
  [[nodiscard]] bool previewFull() const { return _previewFull; }
  [[nodiscard]] WritingSideTab tab() const { return _tab; }
  [[nodiscard]] AssistIntent intent() const { return _intent; }
  [[nodiscard]] bool suggestionsOn() const { return _suggestionsOn; }
  [[nodiscard]] const std::optional<QString>& openSuggestion() const { return _openSuggestion; }
  [[nodiscard]] bool live() const { return _live; }
  [[nodiscard]] bool draftOptions() const { return _draftOptions; }
  [[nodiscard]] QTextDocument& composer() const { return *_composer; }

  void setTab(WritingSideTab tab);
  void setIntent(AssistIntent intent);
  void setSuggestionsOn(bool on);
  void setOpenSuggestion(std::optional<QString> id);
  void setLive(bool on);
  void setDraftOptions(bool on);
  // Another writing opened: the composer is emptied and no suggestion is open.
  void forgetWriting();

 private:
  void notify() { notifyListeners(); }

  bool _assistOpen = true;
  bool _previewForced = false;
  bool _previewFull = false;
  WritingSideTab _tab = WritingSideTab::files;
  AssistIntent _intent = AssistIntent::draft;
  bool _suggestionsOn = true;
  std::optional<QString> _openSuggestion;
  bool _live = false;
  bool _draftOptions = false;
  std::unique_ptr<QTextDocument> _composer;
  QHash<QString, double> _widths;
};

}  // namespace quorvel
