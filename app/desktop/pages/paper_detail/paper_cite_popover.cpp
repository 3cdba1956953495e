/*
 * Offers a button that opens a panel with the paper's citation in the chosen style, copies of its
 * forms, a style picker and ways to the draft and the export dialog. A press sets the height limit
 * and starts the load before the popover opens and asks buildPanel() for its content. Changes of
 * the citation, the style, the session or the app state are gathered by refreshPanel() into one
 * rebuild per turn of the event loop, which refills the same frame while the popover stays open.
 * Copies go through copy(), which reports the result in a toast.
 */
#include "desktop/pages/paper_detail/paper_cite_popover.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/library/cite_export_dialog.h"
#include "desktop/pages/paper_detail/paper_flow_row.h"
#include "desktop/pages/paper_detail/paper_widget_retire.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "features/library/cite_export.h"
#include "features/library/library_citation.h"
#include "features/paper/kept_citation_style.h"
#include "features/paper/paper_citation_controller.h"
#include "features/projects/project_controllers.h"
#include "features/projects/project_permissions.h"
#include "features/projects/project_settings_controller.h"
#include "models/paper_citation.h"
#include "models/project.h"
#include "models/wire/references_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

// An unknown id falls back to apa, so the style table has to keep an entry with that id.
QString citeStyleShort(const QString& id) {
  if (const CitationStyle* style = citationStyleById(id)) return style->shortName;
  return citationStyleById(QStringLiteral("apa"))->shortName;
}

// ---- The popover

double PaperCitePopover::heightLimitFor(double bottom, double windowHeight) {
  // The room from the button's lower edge to the bottom of the window, less 20. With the edge at
  // 120, a window 500 high gives 360; one 900 high gives 760, cut to 600; one 300 high gives 160,
  // raised to 180.
  return std::clamp(windowHeight - bottom - 20, 180.0, 600.0);
}

PaperCitePopover::PaperCitePopover(PaperCiteInputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("paper-cite-") + QString::number(_in.paper.id()));
  ProjectSession& session = _in.session;
  const ProjectControllers controllers(session);
  ProjectSettingsController& settings = controllers.projectSettings();
  // The citation and the style choice have to exist before the connections and refreshAnchor()
  // below, which use them.
  _citation = controllers.paperCitation(_in.paper.id());
  _choice =
      std::make_unique<PaperCiteStyleChoice>(_in.services.app(), session, settings, _in.services.toasts());

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // The press goes through pressed() rather than straight to the popover, as the height limit and
  // the load come first.
  _anchor = new DButton(
      {}, [this] { pressed(); }, this);
  _anchor->setObjectName(QStringLiteral("paper-cite"));
  _anchor->setVariant(DButtonVariant::secondary);
  _anchor->setHeight(32);
  _anchor->setIcon(icons::quote);
  _anchor->setTooltip(QStringLiteral("Cite: formatted citations for this paper"));
  row->addWidget(_anchor);

  ChromePopoverOptions options;
  options.width = kPanelWidth;
  options.alignEnd = true;
  options.gap = 8;
  options.padding = QMargins(0, 0, 0, 0);
  options.semanticLabel = QStringLiteral("Cite this paper");
  // The popover keeps the builder below for later openings. Through the guarded pointer it gives
  // an empty widget if it is called once this object is gone.
  QPointer<PaperCitePopover> self(this);
  _popover = new ChromePopover(
      _anchor,
      [self](QWidget* host, std::function<void()> close) -> QWidget* {
        return self ? self->buildPanel(host, close) : new QWidget(host);
      },
      options, nullptr, this);

  // The citation shows only in the panel. Changes of the style and the session refresh the button
  // as well, as it shows the style in force.
  connect(_citation.get(), &ChangeNotifier::changed, this, [this] { refreshPanel(); });
  connect(_choice.get(), &ChangeNotifier::changed, this, [this] {
    refreshAnchor();
    refreshPanel();
  });
  connect(&_in.session, &ChangeNotifier::changed, this, [this] {
    refreshAnchor();
    refreshPanel();
  });
  // Going online or offline changes the failure text and whether its retry button acts.
  connect(&_in.services.app(), &ChangeNotifier::changed, this, [this] { refreshPanel(); });
  // Shows the style in force right now; later changes come through the signal of the choice.
  refreshAnchor();
  startDetached(_choice->restore());
}

// The body of a destructor runs before the members are destroyed, so the controller is disposed
// while it is still held.
PaperCitePopover::~PaperCitePopover() { _citation->dispose(); }

void PaperCitePopover::setRoomForLabels(bool room) {
  // The same answer can be passed repeatedly, as during a resize, without a new trailing label
  // being made each time.
  if (_in.roomForLabels == room) return;
  _in.roomForLabels = room;
  refreshAnchor();
}

void PaperCitePopover::refreshAnchor() {
  if (_in.roomForLabels) {
    _anchor->setLabel(QStringLiteral("Cite"));
    // Made anew at each refresh, with the style in force at that time. Without room for it only
    // the icon is left, and the tooltip says what the button does.
    auto* trailing = new TextLabel(citeStyleShort(_choice->style()), [](const QuorvelType& t) {
      return t.mono(10, {.colour = t.tokens().inkMeta, .weight = 500});
    });
    trailing->setObjectName(QStringLiteral("paper-cite-style"));
    _anchor->setTrailing(trailing);
  } else {
    _anchor->setLabel({});
    _anchor->setTrailing(nullptr);
  }
}

// Serves both the opening and the retry button. Offline it asks for nothing, and a panel without a
// citation then shows the text of bodyFailed().
void PaperCitePopover::load() {
  if (!_in.services.app().online()) return;
  startDetached(_citation->load());
  // The style choice works from the project settings, so they are fetched along with the citation,
  // but only when the session has their controller, they are not there yet and no load is running.
  ProjectSettingsController* settings = _in.session.existingFeature<ProjectSettingsController>();
  if (settings && !settings->settings() && !settings->loading()) startDetached(settings->loadIfNeeded());
}

void PaperCitePopover::pressed() {
  if (!_popover->isOpen()) {
    if (QWidget* window = _anchor->window()) {
      // Measured before toggle(), because buildPanel() reads the limit once, when it makes the
      // frame. Without a window the earlier limit stays.
      const double bottom = _anchor->mapTo(window, QPoint(0, _anchor->height())).y();
      _heightLimit = heightLimitFor(bottom, window->height());
    }
    // Runs only at an opening; a press that closes the panel loads nothing.
    load();
  }
  _popover->toggle();
}

// The entry of the style in force, or the first one if the citation lacks that style, so something
// is shown as long as there is an entry. Empty without a citation or without styles, which
// buildBody() treats as a failed load.
std::optional<StyledCitation> PaperCitePopover::shownEntry() const {
  const auto& citation = _citation->citation();
  if (!citation) return std::nullopt;
  const QList<StyledCitation> styles = citation->styles();
  if (styles.isEmpty()) return std::nullopt;
  const QString style = _choice->style();
  for (const StyledCitation& entry : styles)
    if (entry.style() == style) return entry;
  return styles.first();
}

// Without html the text goes through the services; with it, both forms go to the copyHtml callback
// if that is set, or else to the system clipboard. An exception on one of these routes ends in the
// error toast and skips the success message.
void PaperCitePopover::copy(const QString& text, const QString& message, const std::optional<QString>& html,
                            bool withMissing) {
  ToastController& toasts = _in.services.toasts();
  try {
    if (!html) {
      _in.services.copyText(text);
    } else if (_in.copyHtml) {
      _in.copyHtml(*html, text);
    } else {
      QClipboard* clipboard = QGuiApplication::clipboard();
      if (clipboard == nullptr) throw std::runtime_error("The clipboard is not available.");
      // Both forms are offered, so a program that takes only plain text can paste too. The
      // clipboard takes ownership of the object, which is created only after the null test above.
      auto* data = new QMimeData;
      data->setHtml(*html);
      data->setText(text);
      clipboard->setMimeData(data);
    }
  } catch (...) {
    toasts.error(QStringLiteral("That did not reach the clipboard. Try again, or copy it by hand."));
    return;
  }
  const auto& citation = _citation->citation();
  const QString phrase = citationMissingPhrase(citation ? citation->missing() : QList<QString>());
  QString said = message;
  // The message comes without a full stop so that this can follow it: "Reference copied" becomes
  // "Reference copied, without its ..." and then the paste hint. Only whole references ask for it;
  // the key, BibTeX and in-text copies do not name missing parts.
  if (withMissing && !phrase.isEmpty()) said += QStringLiteral(", without its ") + phrase;
  toasts.show(said + QStringLiteral(". Ctrl+V to paste"));
}

namespace {

QLabel* selectable(const QString& text, const QuorvelTextStyle& style, QWidget* parent, bool rich = false) {
  auto* label = plainLabel({}, parent);
  // Set before the text, so Qt does not guess from the content whether it is markup.
  label->setTextFormat(rich ? Qt::RichText : Qt::PlainText);
  label->setText(text);
  label->setWordWrap(true);
  label->setFont(style.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, style.colour);
  palette.setColor(QPalette::Text, style.colour);
  label->setPalette(palette);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Rich text would give a name full of tags, so it is left empty here and the caller sets a plain
  // one, as referenceBand() does.
  label->setAccessibleName(rich ? QString() : text);
  return label;
}

DButton* smallButton(const QString& label, Action action, QWidget* parent, double height = 28) {
  auto* button = new DButton(label, std::move(action), parent);
  button->setVariant(DButtonVariant::secondary);
  button->setHeight(height);
  return button;
}

DIconButton* copyButton(const QString& tooltip, Action action, QWidget* parent) {
  auto* button = new DIconButton(icons::copy, tooltip, std::move(action), parent);
  button->setButtonSize(26);
  button->setIconSize(14);
  return button;
}

// A band with a rule below it.
class Band : public QWidget {
 public:
  Band(bool tinted, QWidget* parent) : QWidget(parent), _tinted(tinted) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QuorvelTokens& t = QuorvelTokens::of(this);
    if (_tinted) painter.fillRect(rect(), t.canvas);
    // The rule takes the last pixel row inside the band and is painted after the tint, which would
    // otherwise cover it.
    painter.fillRect(QRectF(0, height() - 1, width(), 1), t.divider);
  }

 private:
  bool _tinted;
};

}  // namespace

void PaperCitePopover::refreshPanel() {
  // Once per turn of the event loop, after the event that asked for it: a
  // button of the panel is often what changed the state.
  if (!_panel || _refreshScheduled) return;
  _refreshScheduled = true;
  // The timer is tied to this object and does not fire after its destruction. The flag is cleared
  // first, so a change during the rebuild can schedule another one.
  QTimer::singleShot(0, this, [this] {
    _refreshScheduled = false;
    rebuildPanel();
  });
}

void PaperCitePopover::rebuildPanel() {
  // Tested again, as the panel can go away between the request and the timer.
  if (!_panel) return;
  // Rebuilt in place so the open popover follows the controllers.
  QLayout* layout = _panel->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    // A button of the old content may be what asked for this.
    retireLater(item->widget());
    // Deletes just the layout's item; the widget goes separately through retireLater().
    delete item;
  }
  // The parent is _panel, so this returns bare content and makes no second frame.
  QWidget* content = buildPanel(_panel, _close);
  layout->addWidget(content);
}

// Works in two modes. With the popover's host as parent it makes the frame and calls itself for
// the content; with the frame as parent it builds only the content. The close function is stored
// for the rebuilds, which are not handed one.
QWidget* PaperCitePopover::buildPanel(QWidget* parent, const std::function<void()>& close) {
  _close = close;
  if (!_panel || parent != _panel) {
    // The first build at an opening: a frame that later rebuilds refill.
    auto* frame = new QWidget(parent);
    frame->setObjectName(QStringLiteral("paper-cite-panel"));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);
    frame->setMaximumHeight(int(_heightLimit));
    // Set before the nested call, which recognises the frame by it. Otherwise each call would make
    // another frame and call itself again without end.
    _panel = frame;
    frameLayout->addWidget(buildPanel(frame, close));
    return frame;
  }
  auto* content = new QWidget(parent);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(panelHead(content, close));
  column->addWidget(styleBand(content));
  // The body scrolls inside the height limit.
  auto* scroll = new QScrollArea(content);
  scroll->setObjectName(QStringLiteral("paper-cite-body"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Built without a parent, as setWidget() takes it over.
  scroll->setWidget(buildBody(nullptr));
  // The body alone stretches, so head, styles and foot stay in view while the references scroll.
  column->addWidget(scroll, 1);
  column->addWidget(panelFoot(content));
  return content;
}

QWidget* PaperCitePopover::panelHead(QWidget* parent, const std::function<void()>& close) {
  // Title, provisional tag, key and its copy button, close.
  const auto& citation = _citation->citation();
  auto* head = new Band(false, parent);
  auto* headRow = new QHBoxLayout(head);
  headRow->setContentsMargins(16, 10, 8, 10);
  headRow->setSpacing(8);
  headRow->addWidget(new TextLabel(
                         QStringLiteral("Cite this paper"),
                         [](const QuorvelType& ty) { return ty.sans(14, {.weight = 600}); }, head),
                     1);
  // Until there is a citation, the head has just its title and the close button.
  if (citation) {
    if (citation->provisional()) {
      auto* tag = new TextLabel(
          QStringLiteral("provisional"),
          [](const QuorvelType& ty) {
            return ty.mono(10, {.colour = ty.tokens().warningInk, .weight = 500});
          },
          head);
      tag->setObjectName(QStringLiteral("paper-cite-provisional"));
      tag->setToolTip(plainToolTip(QStringLiteral(
          "This key follows the paper until it is first exported or cited in a writing, then it "
          "is fixed.")));
      headRow->addWidget(tag);
    }
    auto* key = new TextLabel(
        QStringLiteral("@") + citation->citeKey(),
        [](const QuorvelType& ty) { return ty.mono(11, {.colour = ty.tokens().inkSecondary}); }, head);
    key->setObjectName(QStringLiteral("paper-cite-key"));
    // One line of at most 130, so a long key does not crowd out the buttons beside it. The copy
    // button still copies the whole key.
    key->setMaxLines(1);
    key->setMaximumWidth(130);
    headRow->addWidget(key);
    // The closure gets its own copy, as the citation may be replaced while the button exists.
    const QString citeKey = citation->citeKey();
    auto* copyKey = copyButton(
        QStringLiteral("Copy the citation key"),
        guardCallback(this, [this, citeKey] { copy(citeKey, QStringLiteral("Citation key copied")); }), head);
    copyKey->setObjectName(QStringLiteral("paper-cite-copy-key"));
    headRow->addWidget(copyKey);
  }
  auto* closeButton = new DIconButton(icons::x, QStringLiteral("Close citation"), close, head);
  closeButton->setButtonSize(26);
  closeButton->setIconSize(14);
  headRow->addWidget(closeButton);
  return head;
}

QWidget* PaperCitePopover::styleBand(QWidget* parent) {
  // The eight styles.
  auto* styles = new Band(true, parent);
  auto* stylesLayout = new QVBoxLayout(styles);
  stylesLayout->setContentsMargins(16, 10, 16, 10);
  auto* wrap = new PaperFlowRow(6, 6, false, styles);
  const QString inForce = _choice->style();
  // When no style can be picked, the buttons get an empty action: the styles stay listed with the
  // one in force marked, but a press picks nothing.
  const bool enabled = _choice->canPick();
  for (const CitationStyle& each : citationStyles()) {
    const QString id = each.id;
    // A pick does not touch the buttons itself. The change signal of the choice schedules a
    // rebuild, and that moves the selection.
    auto* button = smallButton(
        each.shortName,
        enabled ? Action(guardCallback(this, [this, id] { startDetached(_choice->pick(id)); })) : Action(),
        nullptr, 26);
    button->setObjectName(QStringLiteral("paper-cite-style-") + id);
    button->setTooltip(each.name);
    button->setSelected(id == inForce);
    wrap->add(button);
  }
  stylesLayout->addWidget(wrap);
  return styles;
}

QWidget* PaperCitePopover::panelFoot(QWidget* parent) {
  // Where the style lives, then the two hand-offs.
  auto* foot = new Band(true, parent);
  auto* footColumn = new QVBoxLayout(foot);
  footColumn->setContentsMargins(16, 10, 16, 12);
  footColumn->setSpacing(8);
  // Tells how far a pick reaches. When the local style is not shared, the project's own style is
  // named too, as it can differ from the one marked above.
  const QString where = _choice->shared()
                            ? QStringLiteral("The style is shared by the menu bar, exports and the draft.")
                            : QStringLiteral("Your pick stays on this computer; the project cites in ") +
                                  citeStyleShort(_choice->projectStyle()) + QStringLiteral(".");
  auto* note = new TextLabel(
      where,
      [](const QuorvelType& ty) { return ty.sans(12, {.colour = ty.tokens().inkMeta, .height = 1.4}); },
      foot);
  note->setObjectName(QStringLiteral("paper-cite-where"));
  note->setWrap(true);
  footColumn->addWidget(note);
  auto* footButtons = new QHBoxLayout;
  footButtons->setSpacing(8);
  auto* draft =
      smallButton(QStringLiteral("Cite in draft"), guardCallback(this, [this] { citeInDraft(); }), foot);
  draft->setIcon(icons::pencil);
  draft->setObjectName(QStringLiteral("paper-cite-draft"));
  auto* exportButton =
      smallButton(QStringLiteral("Export\u2026"), guardCallback(this, [this] { openExport(); }), foot);
  exportButton->setIcon(icons::download);
  exportButton->setObjectName(QStringLiteral("paper-cite-export"));
  footButtons->addWidget(draft);
  footButtons->addWidget(exportButton);
  footButtons->addStretch(1);
  footColumn->addLayout(footButtons);
  return foot;
}

QWidget* PaperCitePopover::buildBody(QWidget* parent) {
  auto* body = new QWidget(parent);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The order matters: loading is tested first, so a retry shows the spinner even if a failure is
  // still recorded. After that, a citation without styles counts as failed.
  if (_citation->loading()) {
    column->addWidget(bodyWaiting(body));
    return body;
  }
  const std::optional<StyledCitation> entry = shownEntry();
  if (_citation->failed() || !entry) {
    column->addWidget(bodyFailed(body));
    return body;
  }
  // There is a citation here, as shownEntry() gives an entry only from one.
  const PaperCitation& citation = *_citation->citation();
  // Taken from this widget, as the body has no parent yet when buildPanel() asks for it.
  const QuorvelType type = QuorvelType::of(this);
  const QuorvelTokens& t = type.tokens();
  const CiteBodyStyle style{type.serif(14, {.colour = t.ink, .height = 1.5}),
                            type.mono(10, {.colour = t.inkMeta, .letterSpacing = 0.04, .weight = 500})};
  column->addWidget(referenceBand(*entry, citation, style, body));
  // A style without in-text forms gets no band rather than an empty one.
  if (!entry->inText().isEmpty()) column->addWidget(inTextBand(entry->inText(), style, body));
  column->addWidget(everyStyleBand(citation, style, body));
  return body;
}

QWidget* PaperCitePopover::bodyWaiting(QWidget* parent) {
  auto* waiting = new QWidget(parent);
  auto* row = new QHBoxLayout(waiting);
  row->setContentsMargins(16, 28, 16, 28);
  row->addStretch(1);
  row->addWidget(new DSpinner(14, 2));
  row->addSpacing(8);
  row->addWidget(new TextLabel(
      QStringLiteral("Formatting the reference\u2026"),
      [](const QuorvelType& ty) { return ty.sans(13, {.colour = ty.tokens().inkMeta}); }, waiting));
  row->addStretch(1);
  return waiting;
}

// Also reached offline with no citation held, as load() then returns without asking. The retry
// button has no action until the app is online; that change rebuilds the panel, and the button
// comes back with one.
QWidget* PaperCitePopover::bodyFailed(QWidget* parent) {
  const bool online = _in.services.app().online();
  auto* failed = new QWidget(parent);
  auto* box = new QVBoxLayout(failed);
  box->setContentsMargins(16, 24, 16, 24);
  box->setSpacing(10);
  auto* said = new TextLabel(
      online ? QStringLiteral("This citation did not load.")
             : QStringLiteral("Connect to load this citation."),
      [](const QuorvelType& ty) { return ty.sans(13, {.colour = ty.tokens().inkMeta}); }, failed);
  said->setObjectName(QStringLiteral("paper-cite-failed"));
  said->setAlignment(Qt::AlignHCenter);
  box->addWidget(said);
  auto* retry = smallButton(QStringLiteral("Try again"),
                            online ? Action(guardCallback(this, [this] { load(); })) : Action(), failed);
  retry->setObjectName(QStringLiteral("paper-cite-retry"));
  box->addWidget(retry, 0, Qt::AlignHCenter);
  return failed;
}

QWidget* PaperCitePopover::referenceBand(const StyledCitation& entry, const PaperCitation& citation,
                                         const CiteBodyStyle& style, QWidget* parent) {
  // The reference with its three copies.
  auto* reference = new Band(false, parent);
  auto* referenceColumn = new QVBoxLayout(reference);
  referenceColumn->setContentsMargins(16, 14, 16, 14);
  referenceColumn->setSpacing(10);
  const QString html = citationRunsToHtml(entry.runs());
  // Without markup from the runs the plain text stands in. It is escaped because the label shows
  // rich text, where a "<" or "&" in a title would be read as markup.
  auto* text = selectable(html.isEmpty() ? entry.text().toHtmlEscaped() : html, style.serif, reference, true);
  text->setObjectName(QStringLiteral("paper-cite-reference"));
  text->setAccessibleName(entry.text());
  referenceColumn->addWidget(text);
  auto* copies = new QHBoxLayout;
  copies->setSpacing(6);
  // The closures need copies, as entry refers to a local of buildBody() that is gone by the time a
  // button is pressed.
  const QString plain = entry.text();
  const QString bibtex = citation.bibtex();
  auto* copyReference = smallButton(
      QStringLiteral("Copy reference"),
      guardCallback(this,
                    [this, plain] { copy(plain, QStringLiteral("Reference copied"), std::nullopt, true); }),
      reference);
  copyReference->setIcon(icons::copy);
  copyReference->setObjectName(QStringLiteral("paper-cite-copy-reference"));
  auto* copyFormatted =
      smallButton(QStringLiteral("With formatting"),
                  guardCallback(this,
                                [this, plain, html] {
                                  copy(plain, QStringLiteral("Reference copied with formatting"), html, true);
                                }),
                  reference);
  copyFormatted->setIcon(icons::fileText);
  copyFormatted->setObjectName(QStringLiteral("paper-cite-copy-formatted"));
  auto* copyBibtex = smallButton(
      QStringLiteral("BibTeX"),
      guardCallback(this, [this, bibtex] { copy(bibtex, QStringLiteral("BibTeX copied")); }), reference);
  copyBibtex->setIcon(icons::file);
  copyBibtex->setObjectName(QStringLiteral("paper-cite-copy-bibtex"));
  copies->addWidget(copyReference);
  copies->addWidget(copyFormatted);
  copies->addWidget(copyBibtex);
  copies->addStretch(1);
  referenceColumn->addLayout(copies);
  // The same phrase as in the toast of copy(), so the gap can be seen before the reference is
  // copied.
  const QString phrase = citationMissingPhrase(citation.missing());
  if (!phrase.isEmpty()) {
    auto* missing = new TextLabel(
        QStringLiteral("No ") + phrase + QStringLiteral(" on record, so the reference goes without."),
        [](const QuorvelType& ty) { return ty.sans(12, {.colour = ty.tokens().warningInk, .height = 1.4}); },
        reference);
    missing->setObjectName(QStringLiteral("paper-cite-missing"));
    missing->setWrap(true);
    referenceColumn->addWidget(missing);
  }
  return reference;
}

QWidget* PaperCitePopover::inTextBand(const QList<InTextForm>& forms, const CiteBodyStyle& style,
                                      QWidget* parent) {
  auto* inText = new Band(false, parent);
  auto* formsColumn = new QVBoxLayout(inText);
  formsColumn->setContentsMargins(16, 10, 10, 10);
  formsColumn->setSpacing(6);
  // Copied out of style, which is a local of buildBody(), so the closure below holds the value
  // itself.
  const QuorvelTextStyle label = style.label;
  for (const InTextForm& form : forms) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* name = new TextLabel(
        form.label, [label](const QuorvelType&) { return label; }, inText);
    name->setFixedWidth(78);
    name->setMaxLines(1);
    row->addWidget(name, 0, Qt::AlignTop);
    row->addWidget(selectable(form.text, style.serif.withSize(13), inText), 1);
    const QString formText = form.text;
    // The LaTeX form is a command and gets its own wording. For the others the label leads: a form
    // labelled "Narrative" would give "Narrative citation copied".
    const QString message = form.label == u"LaTeX" ? QStringLiteral("LaTeX command copied")
                                                   : form.label + QStringLiteral(" citation copied");
    row->addWidget(
        copyButton(QStringLiteral("Copy the ") + form.label.toLower() + QStringLiteral(" form"),
                   guardCallback(this, [this, formText, message] { copy(formText, message); }), inText),
        0, Qt::AlignTop);
    formsColumn->addLayout(row);
  }
  return inText;
}

QWidget* PaperCitePopover::everyStyleBand(const PaperCitation& citation, const CiteBodyStyle& style,
                                          QWidget* parent) {
  // The same entry in every style.
  const QuorvelTokens& t = QuorvelTokens::of(this);
  const QuorvelTextStyle label = style.label;
  auto* every = new Band(false, parent);
  auto* everyColumn = new QVBoxLayout(every);
  everyColumn->setContentsMargins(16, 12, 10, 12);
  everyColumn->setSpacing(8);
  everyColumn->addWidget(new TextLabel(
      QStringLiteral("The same entry in every style"), [label](const QuorvelType&) { return label; }, every));
  const QString inForce = _choice->style();
  for (const StyledCitation& styled : citation.styles()) {
    // An entry without a style id counts as apa, both for its short name and for the highlight.
    const QString id = styled.style().isEmpty() ? QStringLiteral("apa") : styled.style();
    const QString shortName = citeStyleShort(id);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // Fixed when the row is built; a change of style rebuilds the panel and so moves the
    // highlight.
    const QColor tone = id == inForce ? t.ink : t.inkMeta;
    auto* name = new TextLabel(
        shortName, [label, tone](const QuorvelType&) { return label.withColour(tone); }, every);
    name->setFixedWidth(68);
    name->setMaxLines(1);
    row->addWidget(name, 0, Qt::AlignTop);
    row->addWidget(selectable(styled.text(), style.serif.withSize(13), every), 1);
    const QString styledText = styled.text();
    // Copies the reference in this row's style and leaves the style in force as it is. Missing
    // parts are named as for the main reference.
    row->addWidget(copyButton(QStringLiteral("Copy the ") + styled.name() + QStringLiteral(" reference"),
                              guardCallback(this,
                                            [this, styledText, shortName] {
                                              copy(styledText,
                                                   shortName + QStringLiteral(" reference copied"),
                                                   std::nullopt, true);
                                            }),
                              every),
                   0, Qt::AlignTop);
    everyColumn->addLayout(row);
  }
  return every;
}

void PaperCitePopover::citeInDraft() {
  // Closed before the navigation, which leads to the writing mode of the same project.
  _popover->close();
  WorkspaceRoute route;
  route.projectId = _in.session.projectId();
  route.mode = WorkspaceMode::writing;
  route.place = QStringLiteral("cite");
  _in.services.navigator().go(route);
}

void PaperCitePopover::openExport() {
  _popover->close();
  DesktopServices* services = &_in.services;
  CiteExportRequest request;
  request.scope = CiteExportScope::paper;
  request.paperId = _in.paper.id();
  request.paperTitle = _in.paper.title();
  // The dialog starts with the style in force here, which may be a local pick and not the
  // project's.
  request.initialStyle = _choice->style();
  CiteExportHost host = desktopCiteExportHost(*services);
  auto model =
      ProjectControllers(_in.session).citeExport(services->clock(), services->toasts(), request, host);
  // Given the window rather than this widget, as the panel has just been closed. The model is
  // moved in, and the dialog gets the same request the model was built from, so both speak of one
  // paper and style.
  startDetached(showCiteExportDialog(window(), std::move(model), request));
}

}  // namespace quorvel

#include "moc_paper_cite_popover.cpp"
