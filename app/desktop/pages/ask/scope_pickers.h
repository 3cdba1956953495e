#pragma once

// The modal lists a question's folder or paper is picked from, searchable,
// each answering the scope of the row chosen (none when dismissed).

#include <QList>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "desktop/pages/ask/ask_styles.h"
#include "models/ask.h"

namespace quorvel {

class DTextField;

struct ScopeRow {
  Icon icon;
  QString title;
  std::optional<QString> trailing;
  std::optional<QString> subtitle;
  std::optional<QString> searchText;  // none: the title is searched
  bool chosen = false;
  AskScope scope;
};

// One row per option in the given order.
QList<ScopeRow> paperScopeRows(const QList<ScopePaperOption>& papers, const std::optional<AskScope>& current);
QList<ScopeRow> folderScopeRows(const QList<ScopeFolderOption>& folders, const AskScope& current);
// The rows whose search text (or title) holds the trimmed query in any case;
// all of them for a blank query.
QList<ScopeRow> filterScopeRows(const QList<ScopeRow>& rows, const QString& query);

// The dialog's content: the search field over the list, or "Nothing matches
// that." when no row is left.
class ScopeListPanel : public QWidget {
  Q_OBJECT
 public:
  ScopeListPanel(QString hint, QList<ScopeRow> rows, std::function<void(int)> choose,
                 QWidget* parent = nullptr);
  void setQuery(const QString& query);
  [[nodiscard]] DTextField* search() const { return _search; }
  // The rows shown, as indexes of the rows given.
  [[nodiscard]] QList<int> shown() const { return _shown; }
  [[nodiscard]] QList<HoverTap*> rowViews() const { return _rowViews; }
  [[nodiscard]] bool showsNothing() const;

 private:
  void refresh();
  QList<ScopeRow> _rows;
  std::function<void(int)> _choose;
  QString _query;
  DTextField* _search = nullptr;
  QWidget* _list = nullptr;
  QWidget* _nothing = nullptr;
  QList<int> _shown;
  QList<HoverTap*> _rowViews;
};

QCoro::Task<std::optional<AskScope>> pickPaperScope(QWidget* context, QList<ScopePaperOption> papers,
                                                    std::optional<AskScope> current);
QCoro::Task<std::optional<AskScope>> pickFolderScope(QWidget* context, QList<ScopeFolderOption> folders,
                                                     AskScope current);

}  // namespace quorvel
