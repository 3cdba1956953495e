/*
 * Builds the citation export dialog as a view over a shared model. Controls call the model, the
 * model signals a change, and both the body and the footer read their state back from it, so no
 * choice is stored in a widget. Button handlers hold the model weakly, while the body, the
 * dialog's coroutine and a running export hold it strongly. The model is closed once the dialog
 * has gone.
 */
#include "desktop/pages/library/cite_export_dialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "design/plain_text.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/tab_chain.h"
#include "features/library/library_citation.h"
#include "services/local_error_log.h"
#include "widgets/text_label.h"

namespace quorvel {

CiteExportHost desktopCiteExportHost(DesktopServices& services) {
  // The host's functions can be called after the services are destroyed, so they hold a QPointer
  // and test it on each call. A save then yields nullopt, the same type of answer as a save
  // without a path, and a copy does nothing.
  const QPointer<DesktopServices> locator(&services);
  CiteExportHost host;
  host.saveFile = [locator](QString name, QByteArray bytes,
                            QStringList extensions) -> QCoro::Task<std::optional<QString>> {
    if (!locator) co_return std::nullopt;
    // The locator is a capture, which lives in the closure and not in the coroutine's frame, so it
    // is not touched again after this await.
    std::optional<QString> path = co_await locator->saveFile(name, bytes, extensions);
    co_return path;
  };
  host.copyText = [locator](const QString& text) {
    if (locator) locator->copyText(text);
  };
  return host;
}

namespace {

// Gives the suffix for a scope button's object name. The project case leaves the switch for the
// final return, so the function has a value on every path.
QString scopeKey(CiteExportScope scope) {
  switch (scope) {
    case CiteExportScope::paper:
      return QStringLiteral("paper");
    case CiteExportScope::selection:
      return QStringLiteral("selection");
    case CiteExportScope::folder:
      return QStringLiteral("folder");
    case CiteExportScope::project:
      break;
  }
  return QStringLiteral("project");
}

// The dialog's body, rebuilt from the model on every change.
class CiteExportBody : public QWidget {
 public:
  // Makes the parts that last as long as the body: the subtitle, the pill, the preview, the note
  // and two empty hosts. refresh() fills them. The columns share the width 400 to 340.
  CiteExportBody(std::shared_ptr<CiteExportModel> model, CiteExportRequest request)
      : _model(std::move(model)), _request(std::move(request)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _subtitle = new TextLabel({}, {}, this);
    layout->addWidget(_subtitle);
    auto* columns = new QHBoxLayout;
    _options = new QWidget(this);
    new QVBoxLayout(_options);
    columns->addWidget(_options, 400);
    auto* right = new QVBoxLayout;
    _styles = new QWidget(this);
    new QHBoxLayout(_styles);
    right->addWidget(new TextLabel(QStringLiteral("CITATION STYLE"), {}, this));
    right->addWidget(_styles);
    _pill = new TextLabel({}, {}, this);
    right->addWidget(_pill);
    _preview = new QPlainTextEdit(this);
    _preview->setReadOnly(true);
    _preview->setObjectName(QStringLiteral("cite-export-preview"));
    _preview->setAccessibleName(QStringLiteral("Preview"));
    right->addWidget(_preview, 1);
    _note = new TextLabel({}, {}, this);
    right->addWidget(_note);
    columns->addLayout(right, 340);
    layout->addLayout(columns, 1);
    // The body is the connection's context, so the link ends with the body even if a running
    // export keeps the model alive longer.
    connect(_model.get(), &ChangeNotifier::changed, this, [this] { refresh(); });
    // The signal reports later changes, so the first fill has to be asked for here.
    refresh();
  }

  void refresh() {
    CiteExportModel& m = *_model;
    _subtitle->setText(m.subtitle());
    const CiteExportFormat& info = citeExportFormat(m.format());
    const CitationStyle* style = citationStyleById(m.style());
    _pill->setText(QStringLiteral("PREVIEW  ") + m.filePill().value_or(QString()) +
                   (m.previewLoading() ? QStringLiteral("  …") : QString()));
    // setPlainText() resets the cursor, the selection and the scroll position. Comparing first
    // keeps them when the change was elsewhere, such as a ticked box that leaves the preview as it
    // was.
    if (_preview->toPlainText() != m.previewBody()) _preview->setPlainText(m.previewBody());
    // Styled text and clipboard formats read as prose and wrap at the pane's width. The others
    // keep their own line breaks, and long lines scroll sideways.
    _preview->setLineWrapMode(info.styled() || info.clipboard ? QPlainTextEdit::WidgetWidth
                                                              : QPlainTextEdit::NoWrap);
    _note->setText(info.note(style->name));
    const auto clear = [](QWidget* host) {
      while (QLayoutItem* item = host->layout()->takeAt(0)) {
        // Deferred, because this refresh may have been set off by a press on the very widget being
        // removed, whose handler is still running.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
      }
    };
    clear(_options);
    clear(_styles);
    // Captured by the handlers below in place of the shared pointer, so a button does not extend
    // the model's life, and a press after the model has gone does nothing.
    const std::weak_ptr<CiteExportModel> weak = _model;
    auto* options = qobject_cast<QVBoxLayout*>(_options->layout());
    options->addWidget(new TextLabel(QStringLiteral("WHAT TO EXPORT"), {}, _options));
    auto* scopes = new QHBoxLayout;
    const QList<CiteExportScope> scopeOrder = {CiteExportScope::paper, CiteExportScope::selection,
                                               CiteExportScope::folder, CiteExportScope::project};
    for (const CiteExportScope scope : scopeOrder) {
      // A scope that is not available still gets its button and tooltip, but with an empty action,
      // so a press cannot choose it.
      auto* button =
          new DButton(citeScopeSegmentLabel(_request, scope), m.available(scope) ? Action([weak, scope] {
                        if (auto model = weak.lock()) model->choose(scope);
                      })
                                                                                 : Action());
      button->setTooltip(citeScopeTooltip(_request, scope));
      button->setSelected(m.scope() == scope);
      button->setVariant(m.scope() == scope ? DButtonVariant::secondary : DButtonVariant::ghost);
      button->setObjectName(QStringLiteral("cite-export-scope-") + scopeKey(scope));
      scopes->addWidget(button);
    }
    options->addLayout(scopes);
    options->addWidget(new TextLabel(QStringLiteral("FORMAT"), {}, _options));
    for (const CiteExportFormat& format : citeExportFormats()) {
      // The card's text ends in the file extension, or in "clipboard" for a format that is copied
      // and has no file. The handler keeps its own copy of the key and does not rely on the loop's
      // reference.
      auto* card = new DButton(format.label + QStringLiteral(" — ") + format.cardLine(style->shortName) +
                                   QStringLiteral("   ") +
                                   (format.clipboard ? QStringLiteral("clipboard") : format.extension),
                               [weak, key = format.key] {
                                 if (auto model = weak.lock()) model->chooseFormat(key);
                               });
      card->setSelected(format.key == m.format());
      card->setVariant(format.key == m.format() ? DButtonVariant::secondary : DButtonVariant::ghost);
      card->setObjectName(QStringLiteral("cite-export-format-") + format.key);
      options->addWidget(card);
    }
    options->addWidget(new TextLabel(QStringLiteral("INCLUDE"), {}, _options));
    for (const CiteIncludeRow& include : citeIncludeRows(info)) {
      auto* row = new QWidget(_options);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      const QString key = include.key;
      // A key absent from the model's map reads as unticked. A row that is not enabled gets an
      // empty callback as well as a disabled box, so it cannot change the model.
      auto* box = new DCheckbox(m.include().value(key, false),
                                include.enabled ? std::function<void(bool)>([weak, key](bool on) {
                                  if (auto model = weak.lock()) model->setInclude(key, on);
                                })
                                                : std::function<void(bool)>());
      box->setAccessibleName(include.label);
      box->setEnabled(include.enabled);
      // The box stands alone in its row: a Tab stop, toggled by Space.
      box->setKeyboardFocusable(true);
      line->addWidget(box);
      line->addWidget(new TextLabel(include.label, {}, row), 1);
      if (!include.badge.isEmpty()) {
        auto* badge = new TextLabel(
            include.badge,
            [](const QuorvelType& type) { return type.mono(10.5, {.colour = type.tokens().inkMeta}); }, row);
        badge->setObjectName(QStringLiteral("cite-export-badge"));
        line->addWidget(badge);
      }
      row->setObjectName(QStringLiteral("cite-export-include-") + key);
      if (!include.tooltip.isEmpty()) row->setToolTip(plainToolTip(include.tooltip));
      options->addWidget(row);
    }
    // Takes up the spare height, so the rows stay together at the top.
    options->addStretch();
    // The style chips go into their own host above the preview. Picking one changes the model, and
    // the refresh that follows moves the selected look to it.
    for (const CitationStyle& s : citationStyles()) {
      auto* chip = new DButton(s.shortName, [weak, id = s.id] {
        if (auto model = weak.lock()) model->pickStyle(id);
      });
      chip->setSelected(s.id == m.style());
      chip->setVariant(s.id == m.style() ? DButtonVariant::secondary : DButtonVariant::ghost);
      chip->setTooltip(s.name);
      chip->setObjectName(QStringLiteral("cite-export-style-") + s.id);
      _styles->layout()->addWidget(chip);
    }
    // The options are made anew on every change, after the rest of the
    // dialog: Tab goes through them where they are drawn.
    orderTabChain(this);
  }

 private:
  // A strong reference: refresh() reads the model without a null test, so it has to live as long
  // as the body.
  std::shared_ptr<CiteExportModel> _model;
  CiteExportRequest _request;
  TextLabel* _subtitle;
  QWidget* _options;
  QWidget* _styles;
  TextLabel* _pill;
  QPlainTextEdit* _preview;
  TextLabel* _note;
};

}  // namespace

// The builder copies the model and the request, since it is moved into the dialog call and must
// not depend on this function's locals.
QCoro::Task<> showCiteExportDialog(QWidget* context, std::shared_ptr<CiteExportModel> model,
                                   CiteExportRequest request) {
  DialogBuilder builder = [model, request](ModalRoute& route) -> QWidget* {
    const QPointer<ModalRoute> target(&route);
    // The model ends the dialog by itself through finished. The route is the connection's context,
    // so a signal after the dialog has closed reaches nothing.
    QObject::connect(model.get(), &CiteExportModel::finished, &route, [target] {
      if (target) target->close();
    });
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CiteExportBody(model, request), 1);
    column->addSpacing(20);
    // The footer: the note at the left, then Markdown's own copy, Cancel and
    // the primary action.
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    auto* note = new TextLabel(
        QStringLiteral("Export costs no credits. Papers missing a DOI export without one."),
        [](const QuorvelType& type) { return type.small(); }, content);
    note->setObjectName(QStringLiteral("cite-export-footer-note"));
    note->setWrap(true);
    footer->addWidget(note, 1);
    // Handlers lock this on a press and pass the result to start as a by-value parameter. A
    // parameter lives in the coroutine's frame, whereas a capture would go with the handler, which
    // refresh replaces while the export runs.
    const std::weak_ptr<CiteExportModel> weak = model;
    // A running export or copy keeps the model alive: closing the dialog
    // meanwhile still saves the file or copies the text, without the toast.
    const auto start = [](std::shared_ptr<CiteExportModel> live, bool clipboard) -> QCoro::Task<> {
      if (clipboard) {
        co_await live->copy();
      } else {
        co_await live->exportFile();
      }
    };
    auto* copy = new DButton(QStringLiteral("Copy"));
    copy->setVariant(DButtonVariant::ghost);
    copy->setIcon(icons::copy);
    copy->setObjectName(QStringLiteral("cite-export-copy"));
    footer->addWidget(copy);
    auto* cancel = new DButton(QStringLiteral("Cancel"), [target] {
      if (target) target->close();
    });
    cancel->setVariant(DButtonVariant::secondary);
    footer->addWidget(cancel);
    auto* primary = new DButton(model->primaryLabel());
    primary->setVariant(DButtonVariant::primary);
    primary->setObjectName(QStringLiteral("cite-export-submit"));
    footer->addWidget(primary);
    column->addLayout(footer);
    // Brings the footer in line with the model. The handlers are replaced on every change because
    // they carry the clipboard flag by value: after a switch from a file format to a clipboard
    // one, an old handler would still export a file.
    const auto refresh = [weak, primary, copy, start] {
      const auto m = weak.lock();
      if (!m) return;
      const bool clipboard = citeExportFormat(m->format()).clipboard;
      primary->setLabel(m->primaryLabel());
      primary->setIcon(clipboard ? icons::copy : icons::download);
      primary->setBusy(m->busy());
      // While the model does not allow actions the handler is empty, so a second press cannot
      // start another run.
      primary->setOnPressed(m->actionsEnabled() ? Action([weak, clipboard, start] {
        if (auto live = weak.lock()) startDetached(start(live, clipboard));
      })
                                                : Action());
      copy->setVisible(m->format() == u"markdown");
      // Passes true whatever the primary button does, so this one takes the copy path.
      copy->setOnPressed(m->actionsEnabled() ? Action([weak, start] {
        if (auto live = weak.lock()) startDetached(start(live, true));
      })
                                             : Action());
    };
    // The primary button is the context, so the raw button pointers in refresh are not used after
    // the footer is destroyed.
    QObject::connect(model.get(), &ChangeNotifier::changed, primary, refresh);
    refresh();
    // The frame's own list of actions is empty because the footer, with its note and buttons, is
    // already part of the content.
    auto* frame = new DDialog(QStringLiteral("Cite and export"), content, {}, 880);
    frame->setMinimumHeight(560);
    return frame;
  };
  co_await showDDialog<int>(context, std::move(builder));
  // Runs after the dialog has closed, by whichever way. The parameter in this coroutine's frame
  // has kept the model alive until here.
  model->close();
}

}  // namespace quorvel
