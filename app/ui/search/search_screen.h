#pragma once

// The phone and tablet search over every project of the account: the query
// field with Cancel, the four scope chips, and below either the recent
// searches or the results. The screen owns its search controller; a result
// of the open project opens its paper above the search, one of another
// project switches the whole app to that project first.

#include <QPointer>

#include "design/kit_widget.h"
#include "features/mobile/mobile_route.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class MobileServices;
class SearchController;
class TChip;
class TIconButton;
class TTextField;
struct SearchResult;

class SearchScreen : public KitWidget {
  Q_OBJECT
 public:
  SearchScreen(MobileServices& services, mobile::SearchRoute route, QWidget* parent = nullptr);
  ~SearchScreen() override;

  [[nodiscard]] SearchController& controller() const { return *_controller; }
  [[nodiscard]] TTextField* field() const { return _field; }
  // Null while the trimmed query is empty.
  [[nodiscard]] TIconButton* clearButton() const { return _clear; }
  [[nodiscard]] mobile::SearchScope chosenScope() const { return _uiScope; }
  [[nodiscard]] QList<TChip*> chips() const { return _chips; }
  // The tappable rows and cards of the list, in order.
  [[nodiscard]] QList<QWidget*> items() const { return _items; }
  [[nodiscard]] QStringList shownTexts() const;

  void setScope(mobile::SearchScope scope);
  void pickRecent(const QString& text);
  // Records the query as a recent search, then opens the result if the
  // screen is still shown.
  void open(const SearchResult& result);

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuildChips();
  void rebuildList();
  void refreshClear();
  void clear();

  MobileServices& _services;
  mobile::SearchRoute _route;
  mobile::SearchScope _uiScope;
  SearchController* _controller;
  TTextField* _field;
  QWidget* _fieldRow;
  TIconButton* _clear = nullptr;
  QWidget* _chipRow;
  QList<TChip*> _chips;
  QScrollArea* _scroll;
  QList<QWidget*> _items;
  bool _focused = false;
};

}  // namespace quorvel
