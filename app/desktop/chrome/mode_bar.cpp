/*
 * Lays out one row holding the mode switch in a scroller, an optional action button and the search
 * pill with an optional advanced button. Setters, resizes and layout requests lead to relayout,
 * which measures the children, lets layoutModeBar divide the width and applies the result. The
 * last placement is kept for callers to read.
 */
#include "desktop/chrome/mode_bar.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "desktop/chrome/mode_switch.h"
#include "desktop/chrome/search_pill.h"
#include "desktop/widgets/d_button.h"
#include "widgets/welcome_guide.h"

namespace quorvel {

ModeBar::ModeBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(mode_bar::height);
  _scroller = new QScrollArea(this);
  _scroller->setFrameShape(QFrame::NoFrame);
  _scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroller->setWidgetResizable(false);
  // Only a frame around the pills: Tab goes to the selected pill, not here.
  _scroller->setFocusPolicy(Qt::NoFocus);
  _scroller->viewport()->setAutoFillBackground(false);
  _scroller->setAutoFillBackground(false);
  _switch = new ModeSwitch(QStringLiteral("Project mode"));
  new GuideAnchor(GuideAnchorId::modeBar, _switch);
  _switch->setObjectName(QStringLiteral("modeBar"));
  _scroller->setWidget(_switch);
  _switch->setAutoFillBackground(false);
  // The scroller does not resize the pills it holds: a pill that grows (the
  // selected one is bolder, a detour brings its own) is placed here again.
  _switch->installEventFilter(this);
  _search = new SearchPill(this);
  _search->setObjectName(QStringLiteral("app-chrome-search"));
}

// The bar owns its action: a different one, or null, deletes the old button, so callers must not
// keep using it. Passing the same button again only lays the row out anew.
void ModeBar::setAction(DButton* action) {
  if (_action != action) {
    delete _action;
    _action = action;
    if (_action) {
      _action->setParent(this);
      _action->show();
    }
  }
  relayout();
}

void ModeBar::setSearchShown(bool shown) {
  _searchShown = shown;
  relayout();
}

// The button must not be null, and the bar becomes its parent.
void ModeBar::setAdvanced(AdvancedSearchButton* advanced) {
  _advanced = advanced;
  _advanced->setParent(this);
  relayout();
}

void ModeBar::relayout() {
  using namespace mode_bar;
  // The width is held at zero or more, since a bar narrower than its two side paddings would give
  // a negative one.
  const QRect box(sidePadding, 0, std::max(0, width() - 2 * sidePadding), contentHeight);
  ModeBarSizes sizes;
  sizes.width = box.width();
  _switch->adjustSize();
  sizes.modeSwitch = _switch->sizeHint().width();
  if (_action) sizes.action = _action->sizeHint().width();
  sizes.search = _searchShown;
  _placement = layoutModeBar(sizes);
  // Takes x relative to the padded box and centres the child vertically in it.
  auto centred = [&box](QWidget* child, int x, int w, int h) {
    child->setGeometry(box.x() + x, box.y() + (box.height() - h) / 2, w, h);
  };
  const int switchHeight = _switch->sizeHint().height();
  centred(_scroller, 0, _placement.switchWidth, switchHeight);
  // The switch keeps its full width even where the scroller is narrower; that excess is what can
  // be scrolled.
  _switch->resize(_switch->sizeHint());
  if (_action)
    centred(_action, _placement.actionX, _action->sizeHint().width(), _action->sizeHint().height());
  _search->setVisible(_searchShown);
  if (_advanced) _advanced->setVisible(_searchShown);
  if (_searchShown) {
    // The advanced button is taken out of the search's own share. If that share were 300, the
    // button 34 and the gap 6, the pill would get 260 and the button would start at 266.
    const int advancedWidth = _advanced ? AdvancedSearchButton::size + advancedGap : 0;
    centred(_search, _placement.searchX, _placement.searchWidth - advancedWidth,
            _search->sizeHint().height());
    if (_advanced)
      centred(_advanced, _placement.searchX + _placement.searchWidth - AdvancedSearchButton::size,
              AdvancedSearchButton::size, AdvancedSearchButton::size);
  }
}

void ModeBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

bool ModeBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _switch && event->type() == QEvent::LayoutRequest) {
    const bool handled = QWidget::eventFilter(watched, event);
    // Queued so that the switch handles its own layout request first; relayout resizes the switch
    // and would otherwise do so in the middle of that event.
    QMetaObject::invokeMethod(this, &ModeBar::relayout, Qt::QueuedConnection);
    return handled;
  }
  return QWidget::eventFilter(watched, event);
}

bool ModeBar::event(QEvent* event) {
  // A child whose size hint changed posts this request to the bar, which has no layout object to
  // answer it.
  if (event->type() == QEvent::LayoutRequest) relayout();
  return QWidget::event(event);
}

}  // namespace quorvel

#include "moc_mode_bar.cpp"
