#pragma once

// The authors card of the metadata tab: a grid of equally wide author cards
// (the saved authors in record order, then the drafts being typed, then the
// dashed "Add author" tile for a user who may edit). Every change sends the
// whole author list; a new author lives in a draft card on this computer
// until its name is committed. A redraw keeps a card, and the text typed in
// it, only while the card at that place in the grid is still the same one;
// an editor made again for the same paper (a rebuild of the tab) takes the
// typed texts and the new authors back from the pane's record drafts.

#include <QList>
#include <QWidget>

#include <QCoroTask>

#include <functional>

#include "design/kit_widget.h"
#include "desktop/pages/paper_detail/paper_content_parts.h"
#include "models/paper_record.h"

class QVBoxLayout;

namespace quorvel {

class AppHost;
class PaperColumnGrid;
class PaperDetailController;
class PaperRecordDrafts;
class RecordInput;
class TextLabel;
class PaperAuthorCard;

// The dashed tile after the cards that opens a new draft.
class PaperAddAuthorTile : public PaperTapTarget {
  Q_OBJECT
 public:
  explicit PaperAddAuthorTile(std::function<void()> onTap, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] QString accessibleFallbackName() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class PaperAuthorsEditor : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    PaperDetailController& controller;
    AppHost& host;
    bool canEdit = false;
    std::function<void(const RecordAuthor&)> onOpenAuthor;
    // Keeps the text typed into a saved author's fields past this editor;
    // none keeps it only here.
    PaperRecordDrafts* drafts = nullptr;
  };
  explicit PaperAuthorsEditor(Inputs inputs, QWidget* parent = nullptr);
  ~PaperAuthorsEditor() override;
  void setRecord(const PaperRecord& record);

  // The number of columns for a width: as many of 260 with gaps of 10 as
  // fit, from one to four.
  [[nodiscard]] static int columnsFor(int width);

  // The cards in grid order, saved authors first; the tile is not a card.
  [[nodiscard]] QList<PaperAuthorCard*> cards() const;
  [[nodiscard]] int savedCount() const { return int(_authors.size()); }
  [[nodiscard]] const QList<int>& openDrafts() const { return _drafts; }
  [[nodiscard]] PaperAddAuthorTile* addTile() const { return _tile; }
  [[nodiscard]] TextLabel* emptyText() const { return _empty; }
  [[nodiscard]] PaperColumnGrid* grid() const { return _grid; }

  // Opens a new draft after the open ones, as a tap on the tile does.
  void openDraft();
  // Drops a draft unsent.
  void dropDraft(int draft);
  // Sends the list without the saved author at `index`.
  void removeSaved(int index);
  // Sends the list with the draft's name as a new last author; the draft
  // goes once the service has it. Fails on a blank name or a failed save.
  QCoro::Task<> commitDraft(int draft, QString text);
  // Sends the list with one field ("name", "affiliation" or "role") of the
  // saved author at `index` changed. Fails on a blank name or a failed save.
  QCoro::Task<> changeSaved(int index, QString field, QString text);

 private:
  // The saved authors as the service takes them, read from the record.
  [[nodiscard]] QList<AuthorInput> saved() const;
  void redraw();
  PaperAuthorCard* makeCard(int index, const QString& identity, int draft);
  QCoro::Task<> sendRemoval(QList<AuthorInput> list);

  Inputs _in;
  QList<RecordAuthor> _authors;
  QList<int> _drafts;
  int _nextDraft = 1;
  // The editor has drawn its cards for a record.
  bool _hasRecord = false;
  bool _drawn = false;
  PaperColumnGrid* _grid = nullptr;
  PaperAddAuthorTile* _tile = nullptr;
  TextLabel* _empty = nullptr;
  QList<PaperAuthorCard*> _cards;
};

// One author card: the tinted box with the initials, the name (and, for a
// saved author, the affiliation and role) and its buttons.
class PaperAuthorCard : public KitWidget {
  Q_OBJECT
 public:
  struct Options {
    QString identity;
    int index = 0;
    bool editable = false;
    bool draft = false;
    bool focusName = false;
    // Each is given the card's place in the grid at the time of the call.
    std::function<QCoro::Task<>(int index, QString field, QString text)> onCommit;
    std::function<void(int index)> onRemove;
    std::function<void()> onCancel;
    std::function<void(int index)> onOpenProfile;
  };
  PaperAuthorCard(Options options, QWidget* parent = nullptr);

  // The stored values now; fields keep text the user has not committed.
  void setStored(int index, const QString& name, const std::optional<QString>& affiliation,
                 const std::optional<QString>& role);
  [[nodiscard]] const QString& identity() const { return _options.identity; }
  [[nodiscard]] bool isDraft() const { return _options.draft; }
  [[nodiscard]] int index() const { return _index; }
  [[nodiscard]] const QString& initials() const { return _initials; }
  // The field editor "name", "affiliation" or "role"; null when not shown.
  [[nodiscard]] RecordInput* field(const QString& name) const;
  // The texts shown when the card cannot be edited.
  [[nodiscard]] QStringList shownLines() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The constructor's steps: the fields as inputs or as texts, then the tools.
  void addInputs(QVBoxLayout* fields);
  void addTexts(QVBoxLayout* fields);
  void addTools(QVBoxLayout* tools);
  Options _options;
  int _index = 0;
  QString _initials;
  RecordInput* _name = nullptr;
  RecordInput* _affiliation = nullptr;
  RecordInput* _role = nullptr;
  TextLabel* _nameText = nullptr;
  TextLabel* _affiliationText = nullptr;
  TextLabel* _roleText = nullptr;
};

}  // namespace quorvel
