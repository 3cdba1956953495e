#pragma once

// The card that opens over the page next to one mark: its kind and page, the
// quote, the note body, tags, author and discussion, and for the user's own
// mark the controls that change its colour, visibility, body and tags. The
// page overlay places it; it offers a preferred size.
//
// The body is saved when its field loses focus, when the card closes and when
// it is discarded. A body that failed to save is kept in the page's note
// drafts and offered again the next time the mark opens, and it is retried at
// the next save; a reload never replaces a body the user is typing.

#include <QHash>
#include <QMargins>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "data/async/owner_guard.h"
#include "design/kit_widget.h"
#include "desktop/pages/reader/reader_services.h"
#include "features/reader/reader_permissions.h"
#include "models/annotation_mark.h"

class QVBoxLayout;
class QHBoxLayout;

namespace quorvel {

class DButton;
class DIconButton;
class DTextField;
class MonoLabel;
class ProjectSession;
class ReaderController;
class TextLabel;
class ToastController;

// The note card: its frame, the header strip, the body column (colour
// swatches, visibility, quote, body, tags, author, replies) and the reply
// box at its foot.
struct NotePopoverStyle {
  int width = 288;
  int hintHeight = 200;
  double radius = 12;
  // A colour swatch: its dot inside a ring that shows when chosen or focused.
  int swatch = 18;
  int swatchRingRoom = 6;
  double swatchInset = 3;
  double swatchRingRadius = 10;
  double swatchRadius = 8;
  int swatchSpacing = 1;
  // The header strip.
  QMargins headerMargins{14, 8, 8, 8};
  int headerSpacing = 8;
  int dot = 10;
  double capsSize = 10;
  double capsSpacing = 0.08;
  int strongWeight = 600;
  // The body column.
  QMargins bodyMargins{14, 12, 14, 12};
  int bodySpacing = 10;
  double visibilityHeight = 24;
  double visibilitySize = 11;
  double quoteSize = 12;
  double quoteHeight = 1.45;
  int quoteLines = 3;
  double bodyFieldHeight = 36;
  double bodySize = 13;
  double bodyHeight = 1.5;
  int bodyMaxLines = 8;
  int bodyMinLines = 2;
  // Tags: chips and the field that adds one.
  int tagSpacing = 5;
  double tagHeight = 22;
  double tagSize = 11;
  double tagRemoveIcon = 9;
  int tagFieldWidth = 76;
  // The author and the replies.
  QMargins authorMargins{0, 10, 0, 0};
  int authorSpacing = 8;
  double avatar = 22;
  int replySpacing = 6;
  QMargins replyMargins{8, 6, 8, 6};
  int replyLineSpacing = 2;
  double replyActionHeight = 20;
  double replyEditHeight = 28;
  double replySize = 12;
  double replyHeight = 1.5;
  // The reply box.
  QMargins replyBoxMargins{12, 10, 12, 10};
  int replyBoxSpacing = 9;
  double replyFieldHeight = 30;
};
inline constexpr NotePopoverStyle kNotePopoverStyle;

// Note bodies whose save failed, by mark key. The project session holds them,
// so a draft outlives its card and the reader page until the project closes.
class NoteDrafts : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The drafts of `session`, made on first use as its child.
  static NoteDrafts& of(ProjectSession& session);
  [[nodiscard]] std::optional<QString> draft(const QString& markKey) const;
  void keep(const QString& markKey, const QString& body) { _drafts.insert(markKey, body); }
  void drop(const QString& markKey) { _drafts.remove(markKey); }

 private:
  QHash<QString, QString> _drafts;
};

class NotePopover : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = kNotePopoverStyle.width;

  NotePopover(ReaderController& reader, AnnotationMark mark, ReaderPermissions permissions,
              ReaderServices services, NoteDrafts& drafts, std::function<void()> onClose,
              QWidget* parent = nullptr);
  // Saves the body and adds a tag still in the tag field.
  ~NotePopover() override;

  // "note-popover-" and the mark's client id, else its id.
  static QString keyFor(const AnnotationMark& mark);
  // The overlay hands the card the mark as the reader has it after a reload.
  void setMark(const AnnotationMark& mark);
  void setPermissions(const ReaderPermissions& permissions);
  [[nodiscard]] const AnnotationMark& mark() const { return _mark; }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }

  // State the card shows and tests read.
  [[nodiscard]] bool editable() const;
  [[nodiscard]] bool canChangeReply() const;
  [[nodiscard]] QString title() const;
  [[nodiscard]] DTextField* bodyField() const { return _bodyField; }
  [[nodiscard]] DTextField* tagField() const { return _tagField; }
  [[nodiscard]] DTextField* replyField() const { return _replyField; }
  [[nodiscard]] DTextField* replyEditField() const { return _replyEdit; }
  [[nodiscard]] const std::optional<QString>& editingReplyId() const { return _editingReply; }
  [[nodiscard]] bool busy() const { return _busy; }

  // The card's actions, as its controls run them.
  void saveBody();
  void addTag();
  void removeTag(const QString& tag);
  void copy();
  // Deletes an own mark; another member's shared mark only once the owner
  // confirms.
  QCoro::Task<> removeMark();
  void close();
  void send();
  void editReply(const QString& replyId);
  void saveReply();
  void deleteReply(const QString& replyId);
  void escape();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What the popover shows of the application: it follows a change of these
  // and of nothing else there.
  struct AppFacts {
    bool online = false;
    QString userName;
    bool operator==(const AppFacts&) const = default;
  };
  QWidget* buildHeader();
  QWidget* buildBody();
  QWidget* buildReplyBox();
  [[nodiscard]] AppFacts appFacts() const;
  void followApp();
  void rebuild();
  void rebuildControls();
  void rebuildTags();
  void rebuildAuthor();
  void rebuildReplies();
  void run(QCoro::Task<> task);
  QCoro::Task<> runGuarded(QCoro::Task<> task);
  QCoro::Task<> sendReply(QString text);
  QCoro::Task<> changeReply(QCoro::Task<> action, std::optional<QString> editingId);
  void focusReplyEditLater();
  // The body write, told to the user while the reader lives; the draft goes
  // once the write is through.
  static QCoro::Task<> writeBody(QCoro::Task<> task, OwnerGuard<ReaderController> guard,
                                 QPointer<NotePopover> self, QPointer<NoteDrafts> drafts, QString key,
                                 QString text, ToastController& toasts);
  [[nodiscard]] QString markKey() const;

  ReaderController& _reader;
  AnnotationMark _mark;
  ReaderPermissions _permissions;
  ReaderServices _services;
  QPointer<NoteDrafts> _drafts;
  std::function<void()> _onClose;

  std::optional<QString> _bodyLastSeen;
  std::optional<QString> _bodyLastSaved;
  std::optional<QString> _editingReply;
  bool _busy = false;
  bool _discarding = false;

  QWidget* _dot = nullptr;
  MonoLabel* _title = nullptr;
  DIconButton* _resolve = nullptr;
  QWidget* _controls = nullptr;
  QHBoxLayout* _swatches = nullptr;
  DButton* _visibility = nullptr;
  TextLabel* _quote = nullptr;
  DTextField* _bodyField = nullptr;
  TextLabel* _bodyText = nullptr;
  QWidget* _tags = nullptr;
  DTextField* _tagField = nullptr;
  QWidget* _author = nullptr;
  QWidget* _replies = nullptr;
  QVBoxLayout* _replyList = nullptr;
  DTextField* _replyEdit = nullptr;
  QWidget* _replyBox = nullptr;
  AppFacts _shownApp;
  DTextField* _replyField = nullptr;
};

}  // namespace quorvel
