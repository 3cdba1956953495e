#pragma once

// One paper of the open project on phones and tablets: where it lives, its
// title, authors and facts, three tabs (summary, comments, highlights) and at
// the bottom either "Read PDF" or, on the comments tab, the composer. The
// screen owns the paper's discussion controller, made again when the project
// session or the paper changes; on tablets the summary tab adds the
// regeneration footer over a detail controller it also owns.

#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "data/clock.h"
#include "design/kit_widget.h"
#include "features/mobile/mobile_route.h"
#include "models/project_settings.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class MobileServices;
class PaperDetailController;
class PaperDiscussionController;
class PaperRegeneration;
class ProjectSession;
class TButton;
class TIconButton;
class TTextField;
struct DiscussionRow;

class PaperScreen : public KitWidget {
  Q_OBJECT
 public:
  using SessionSource = std::function<ProjectSession*()>;
  // The widest the paper's column grows on a wide page.
  static constexpr int kReadingWidth = 760;

  PaperScreen(MobileServices& services, SessionSource session, mobile::PaperRoute route, bool pane,
              bool tablet, Clock& clock = Clock::system(), QWidget* parent = nullptr);
  ~PaperScreen() override;

  // Another route for this screen: the same paper on another tab takes that
  // tab; another paper keeps the tab and makes a new discussion controller.
  void setRoute(const mobile::PaperRoute& route);
  [[nodiscard]] const mobile::PaperRoute& route() const { return _route; }
  [[nodiscard]] mobile::PaperTab view() const { return _view; }
  void setView(mobile::PaperTab view);

  [[nodiscard]] PaperDiscussionController* discussion() const { return _discussion.get(); }
  [[nodiscard]] PaperRegeneration* regeneration() const { return _regeneration.get(); }
  [[nodiscard]] TIconButton* offlineButton() const { return _offline; }
  [[nodiscard]] TTextField* composer() const { return _composer; }
  [[nodiscard]] TIconButton* sendButton() const { return _send; }
  [[nodiscard]] TButton* regenerateButton() const { return _regenerate; }
  [[nodiscard]] TButton* readButton() const { return _read; }
  [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
  // The card or row shown for an annotation, comment or reply id.
  [[nodiscard]] QWidget* itemFor(const QString& id) const { return _items.value(id); }
  [[nodiscard]] QString backLabel() const;
  // The texts shown above the bottom area, top to bottom.
  [[nodiscard]] QStringList shownTexts() const;
  // The reply buttons of the comment rows, by row id.
  [[nodiscard]] QWidget* replyButtonFor(const QString& rowId) const { return _replies.value(rowId); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ensureController();
  void onChange();
  void rebuild();
  void syncComposer();
  void maybeScrollToAnchor();
  void scrollTo(const QString& id);
  [[nodiscard]] QStringList contentSignature() const;

  [[nodiscard]] QWidget* buildTopBar();
  [[nodiscard]] QWidget* buildHeader();
  [[nodiscard]] QWidget* buildTabBar();
  void buildSummary(QVBoxLayout* column);
  void buildSummaryFooter(QVBoxLayout* column);
  void buildComments(QVBoxLayout* column);
  void buildHighlights(QVBoxLayout* column);
  [[nodiscard]] QWidget* buildCommentRow(const DiscussionRow& row, bool last);
  [[nodiscard]] QWidget* buildActionsBar();

  void toggleOffline();
  // Tries the kept papers that could not be stored again, and says how it went.
  void retryDownload();
  // Why this kept paper has no offline copy, when the last refresh failed it.
  [[nodiscard]] std::optional<QString> downloadFailure() const;
  bool _retryingDownload = false;
  void openRegenerateSheet();
  void send();
  void reply(const DiscussionRow& row);
  [[nodiscard]] bool keptDirectly() const;
  [[nodiscard]] bool kept() const;

  MobileServices& _services;
  SessionSource _sessionSource;
  Clock& _clock;
  mobile::PaperRoute _route;
  bool _pane;
  bool _tablet;
  mobile::PaperTab _view;
  std::unique_ptr<PaperDiscussionController> _discussion;
  // Hidden under another page (the paper's reader, where marks are made) since
  // it was last shown: shown again, it reads the marks again.
  bool _hidden = false;
  QPointer<ProjectSession> _discussionSession;
  std::unique_ptr<PaperDetailController> _detail;
  std::unique_ptr<PaperRegeneration> _regeneration;
  std::optional<QString> _handledAnchor;
  QStringList _shownSignature;
  bool _syncingComposer = false;
  bool _rebuildQueued = false;

  QVBoxLayout* _layout;
  QWidget* _top = nullptr;
  QWidget* _content = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _actions = nullptr;
  QWidget* _composerBar;
  TTextField* _composer;
  TIconButton* _send;
  TIconButton* _offline = nullptr;
  TButton* _regenerate = nullptr;
  TButton* _read = nullptr;
  QHash<QString, QPointer<QWidget>> _items;
  QHash<QString, QPointer<QWidget>> _replies;
};

}  // namespace quorvel
