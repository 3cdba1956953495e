#pragma once

// The metadata tab: the paper's record as one column of cards (title and
// abstract, authors, four sections of bibliographic fields, document
// statistics, sources, keywords, funding) under a completeness summary with
// the "Hide empty fields" switch, and a section navigation. Editors are made
// once and keep their uncommitted text while the record reloads; the pane's
// draft store keeps it past the tab, for the tab made after it. Each save is
// one patch handed to the detail controller.

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "data/clock.h"
#include "desktop/pages/paper_detail/paper_detail_tabs.h"
#include "models/paper_record.h"

class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

class QPropertyAnimation;

namespace quorvel {

class AppHost;
class KitWidget;
class PaperRecordDrafts;
class PaperTabState;
class RecordInput;
class RecordCopyButton;
class TextLabel;
class DToggle;

// The number of columns of a record field grid `width` wide: 246 per column
// with 16 between them, from 1 to 4.
int recordGridColumns(double width);
// The tiles per row of the document statistics `width` wide: 110 each, 1 to 6.
int statsTilesPerRow(double width);
// The rows per line of the sources card `width` wide: 380 each, 1 to 3.
int sourceRowsPerLine(double width);
// The address a record's link may open: http or https only, else none.
std::optional<QUrl> openableAddress(const std::optional<QString>& text);

class PaperMetadataTab : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    PaperDetailController& controller;
    LibraryController& library;
    AppHost& host;
    Clock& clock;
    bool canEdit = false;
    std::function<void(const RecordAuthor&)> onOpenAuthor;
    std::function<void()> onOpenPdf;
    // The typed, unsaved texts of the title, the abstract, the record
    // fields and the saved entries of the list editors; none keeps them
    // only in this tab's editors.
    PaperRecordDrafts* drafts = nullptr;
  };
  explicit PaperMetadataTab(Inputs inputs, QWidget* parent = nullptr);
  ~PaperMetadataTab() override;

  // The editor of a record key ("title", "abstract", "doi", …), when built.
  [[nodiscard]] RecordInput* editorFor(const QString& key) const;
  [[nodiscard]] QWidget* fieldFor(const QString& key) const;
  [[nodiscard]] QWidget* cardFor(const QString& sectionId) const;
  [[nodiscard]] PaperTabState* state() const { return _state; }
  [[nodiscard]] bool wideLayout() const { return _wide; }
  [[nodiscard]] QString completenessText() const;
  [[nodiscard]] std::optional<QString> copiedKey() const { return _copied; }
  void jump(const QString& sectionId);
  void copy(const QString& key, const QString& label, const QString& text);
  [[nodiscard]] QWidget* listEditor(const QString& sectionId) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Card;
  struct Field;
  void refresh();
  void showState();
  void dropState();
  void build(const PaperRecord& record);
  // The steps of build: the split with its side navigation and scrolling
  // column (gives the widget the cards stack in), the completeness box, the
  // cards.
  QWidget* buildFrame();
  QWidget* buildSummaryBox(QWidget* content);
  void addCards(const PaperRecord& record);
  void addStatsCard();
  void addSourcesCard();
  void update(const PaperRecord& record);
  // The steps of update, one for each kind of card.
  void updateFields(const PaperRecord& record, bool hideEmpty);
  void updateCard(Card& card, const PaperRecord& record, bool hideEmpty);
  void updateStats(const PaperRecord& record);
  void updateSources(const PaperRecord& record);
  void applyWidth();
  Card* addCard(const QString& id, const QString& title, char32_t icon, QWidget* body);
  QWidget* buildPrimary(const PaperRecord& record);
  QWidget* buildFields(const PaperRecord& record, int section);
  // The editor's link to the draft store: it takes back the field's draft
  // and tells the store of every later one.
  void keepDrafts(RecordInput& input, const QString& key);
  QCoro::Task<> savePatch(Json patch);

  Inputs _in;
  QVBoxLayout* _root = nullptr;
  PaperTabState* _state = nullptr;
  QWidget* _view = nullptr;
  QHBoxLayout* _split = nullptr;
  QWidget* _sideNav = nullptr;
  QWidget* _topNav = nullptr;
  QScrollArea* _scroll = nullptr;
  QPointer<QPropertyAnimation> _jumpAnimation;
  QVBoxLayout* _cards = nullptr;
  TextLabel* _completeness = nullptr;
  KitWidget* _meter = nullptr;
  DToggle* _hideEmpty = nullptr;
  QList<std::shared_ptr<Card>> _cardList;
  QHash<QString, std::shared_ptr<Field>> _fields;
  QHash<QString, RecordInput*> _primary;
  QHash<QString, QWidget*> _lists;
  bool _wide = false;
  std::optional<QString> _copied;
  std::unique_ptr<TimerHandle> _copyTimer;
};

}  // namespace quorvel
