#pragma once

// The notes tab of the paper detail pane: the project's notes that link the
// paper, as cards that open the note in the library, and, for people who may
// write notes, "New linked note" and a menu of the project's note templates.
// Notes are edited by the note pages; this tab lists them and starts new ones.

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "design/kit_widget.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "models/paper_summaries.h"
#include "models/project_note.h"

class QVBoxLayout;

namespace quorvel {

class DMenu;

struct PaperNotesTabInputs {
  QList<PaperNoteSummary> linkedNotes;
  bool notesLoading = false;
  // The name of the note's folder ("All papers" for none).
  std::function<QString(const PaperNoteSummary&)> folderLabel;
  std::function<void(const QString& noteId)> onOpenNote;
  bool canWrite = false;
  QList<NoteTemplate> templates;
  bool busy = false;
  Action onNewLinkedNote;
  std::function<void(const NoteTemplate&)> onUseTemplate;
  Action onManageTemplates;
  // Ids of notes made on this computer that wait to be sent.
  QSet<QString> waiting;
};

// The card's meta line: folder and how long ago, or that the note waits to
// be sent, upper case.
QString noteCardMeta(const QString& folder, const std::optional<QDateTime>& updatedAt, const QDateTime& now,
                     bool waiting = false);

class PaperNoteCard : public KitWidget {
  Q_OBJECT
 public:
  PaperNoteCard(const PaperNoteSummary& note, const QString& folderLabel, Action onTap,
                QWidget* parent = nullptr, bool waiting = false);
  [[nodiscard]] QString title() const { return _title; }
  [[nodiscard]] QString excerpt() const { return _excerpt; }
  [[nodiscard]] QString meta() const { return _meta; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _title; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  [[nodiscard]] double excerptHeight(double width) const;

  QString _title, _excerpt, _meta;
  Action _onTap;
};

class PaperNotesTab : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 640;

  explicit PaperNotesTab(PaperNotesTabInputs inputs, QWidget* parent = nullptr);
  ~PaperNotesTab() override;

  // Redraws from newer inputs; an open template menu stays open.
  void setInputs(PaperNotesTabInputs inputs);
  [[nodiscard]] DMenu& templatesMenu() const { return *_menu; }
  [[nodiscard]] QList<DMenuItem> templateItems() const;
  [[nodiscard]] QList<PaperNoteCard*> cards() const;

 private:
  void rebuild();

  PaperNotesTabInputs _in;
  QVBoxLayout* _column = nullptr;
  QWidget* _content = nullptr;
  std::unique_ptr<DMenu> _menu;
};

}  // namespace quorvel
