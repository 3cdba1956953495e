/*
 * Lets the user pick a reference file and an optional ZIP of PDFs, preview the matches and start
 * the import. The panel holds little state of its own: input goes to the LibraryImportController,
 * whose changed signal runs refresh(), and that rewrites texts, visibility and button actions from
 * the controller. Closing by button, Escape or a click outside goes through tryClose(), which
 * detaches from the controller exactly once before the route closes. Height is managed by hand,
 * since the body scrolls between a fixed header and footer: layout requests and window resizes
 * lead to fitHeight(). The task that shows the dialog keeps its ProjectControllers until the
 * dialog has ended.
 */
#include "desktop/pages/imports/library_import_dialog.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "data/async/start_detached.h"
#include "design/kit_widget.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/imports/library_import_controller.h"
#include "features/library/library_controller.h"
#include "features/projects/project_controllers.h"
#include "state/project_session.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

// Units are steps of 1024: 1023 gives "1023 B", 1536 gives "2 KB" (1.5 rounded) and 1572864 gives
// "1.5 MB". KB are whole numbers and MB have one decimal. MB is the largest unit, so larger files
// just show a bigger number.
QString importFileSizeText(qint64 bytes) {
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  if (bytes >= 1024 * 1024)
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
  return QString::number(qRound64(double(bytes) / 1024.0)) + QStringLiteral(" KB");
}

namespace {

// Only exactly one is singular, so zero reads "0 errors".
QString errorPart(qint64 errors) {
  return QString::number(errors) + (errors == 1 ? QStringLiteral(" error") : QStringLiteral(" errors"));
}

// Inserts commas from the right, so that an insertion does not shift the positions still to come:
// 1234567 becomes "1234,567" at position 4 and "1,234,567" at position 1. The sign is kept out of
// the digits, or -123 would be treated as four characters and get a comma.
QString grouped(qint64 value) {
  QString digits = QString::number(value < 0 ? -value : value);
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
  return value < 0 ? QStringLiteral("-") + digits : digits;
}

}  // namespace

// A preview counts what would happen, such as "3 ready · 1 PDF matched · 0 already here · 2
// errors". After the import the same report type counts what did happen, and duplicates then read
// as skipped.
QString libraryImportSummaryText(const LibraryImportReport& report) {
  if (report.preview) {
    return QString::number(report.ready()) + QStringLiteral(" ready · ") + QString::number(report.pdfs()) +
           (report.pdfs() == 1 ? QStringLiteral(" PDF") : QStringLiteral(" PDFs")) +
           QStringLiteral(" matched · ") + QString::number(report.duplicates()) +
           QStringLiteral(" already here · ") + errorPart(report.errors());
  }
  return QString::number(report.imported()) + QStringLiteral(" imported · ") +
         QString::number(report.duplicates()) + QStringLiteral(" skipped · ") + errorPart(report.errors());
}

// Only the credits are grouped: 1200 credits and one PDF give "about 1,200 credits for 1 matched
// PDF".
QString libraryImportEstimateText(qint64 credits, qint64 pdfs) {
  return QStringLiteral("Estimated processing: about ") + grouped(credits) + QStringLiteral(" credits for ") +
         QString::number(pdfs) + QStringLiteral(" matched ") +
         (pdfs == 1 ? QStringLiteral("PDF") : QStringLiteral("PDFs")) +
         QStringLiteral(". The final cost depends on page counts and project settings.");
}

QString libraryImportStartLabel(qint64 ready) {
  return QStringLiteral("Import ") + QString::number(ready) +
         (ready == 1 ? QStringLiteral(" paper") : QStringLiteral(" papers"));
}

// ---- The report's rows ----------------------------------------------------------------

namespace {

// Only the first letter is changed: "ready" becomes "Ready". An entry without a status leaves its
// column empty.
QString entryStatus(const LibraryImportEntry& entry) {
  if (entry.status.isEmpty()) return {};
  return entry.status.left(1).toUpper() + entry.status.mid(1);
}

// Each part brings its own leading separator because the result is put straight after the title,
// as in " · PDF matched · Methods, Theory". With neither a PDF nor folders it is empty and nothing
// trails the title.
QString entryDetail(const LibraryImportEntry& entry) {
  QString detail;
  if (entry.hasPdf()) detail += QStringLiteral(" · PDF matched");
  if (!entry.folders.isEmpty())
    detail += QStringLiteral(" · ") + QStringList(entry.folders).join(QStringLiteral(", "));
  return detail;
}

}  // namespace

// Replaces the whole list as a model reset, so indexes held from before are no longer valid.
// refresh() does this on every change while there is a report.
void LibraryImportEntryModel::setEntries(QList<LibraryImportEntry> entries) {
  beginResetModel();
  _entries = std::move(entries);
  endResetModel();
}

int LibraryImportEntryModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is an entry, and entries have no children.
  return parent.isValid() ? 0 : int(_entries.size());
}

QVariant LibraryImportEntryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _entries.size()) return {};
  const LibraryImportEntry& entry = _entries.at(index.row());
  // An entry without a title is shown by its key, so that the row can still be told apart.
  const QString title = entry.title.isEmpty() ? entry.key : entry.title;
  switch (role) {
    case Qt::DisplayRole:
    // The whole row as one sentence, which assistive technology reads, for example "Error:
    // Smith2020 · PDF matched. No title". The delegate paints from the separate roles below
    // instead and does not use this text.
    case Qt::AccessibleTextRole: {
      QString text = entryStatus(entry) + QStringLiteral(": ") + title + entryDetail(entry);
      if (!entry.reason.isEmpty()) text += QStringLiteral(". ") + entry.reason;
      return text;
    }
    case statusRole:
      return entryStatus(entry);
    case titleRole:
      return title;
    case detailRole:
      return entryDetail(entry);
    case reasonRole:
      return entry.reason;
    default:
      return {};
  }
}

namespace {

// The status column includes its gap: the text may use 76 of the 84 pixels, and the title starts
// at 84.
constexpr int kStatusColumn = 84;
constexpr int kRowPad = 8;

// Paints one entry: the status in a narrow column, the title in medium
// weight with its details muted, the reason muted below.
class EntryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // One text line, or two when the entry has a reason, plus the padding above and below. With a
  // line height of 19.5 that is 20 + 16 = 36 or 39 + 16 = 55. It must match the lines paint()
  // draws, or the reason would be cut off.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QuorvelType type = QuorvelType::of(option.widget);
    const double line = type.sans(13).lineHeight();
    const bool reason = !index.data(LibraryImportEntryModel::reasonRole).toString().isEmpty();
    return QSize(option.rect.width(), int(std::ceil(line * (reason ? 2 : 1))) + 2 * kRowPad);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QuorvelType type = QuorvelType::of(option.widget);
    const QuorvelTokens& t = type.tokens();
    // The painter is shared with the other rows, so its font and pen are put back at the end.
    painter->save();
    // The 12 pixels at each side line the rows up with the summary header and the empty text,
    // which use the same margin.
    const QRect box = option.rect.adjusted(12, kRowPad, -12, -kRowPad);
    const QuorvelTextStyle status = type.sans(12, {.colour = t.inkTertiary, .weight = 500});
    const QuorvelTextStyle title = type.sans(13, {.colour = t.ink, .weight = 500});
    const QuorvelTextStyle muted = type.sans(13, {.colour = t.inkMeta});
    const double line = title.lineHeight();
    painter->setFont(status.font());
    painter->setPen(status.colour);
    painter->drawText(QRect(box.left(), box.top(), kStatusColumn - 8, int(line)),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(LibraryImportEntryModel::statusRole).toString());
    const int left = box.left() + kStatusColumn;
    const int width = box.right() - left;
    QFontMetricsF titleMetrics(title.font());
    // Elided before it is measured, so that `used` is the width really drawn and the details start
    // right behind it.
    const QString titleText = titleMetrics.elidedText(
        index.data(LibraryImportEntryModel::titleRole).toString(), Qt::ElideRight, width);
    painter->setFont(title.font());
    painter->setPen(title.colour);
    painter->drawText(QRectF(left, box.top(), width, line), Qt::AlignLeft | Qt::AlignVCenter, titleText);
    const double used = titleMetrics.horizontalAdvance(titleText);
    const QString detail = index.data(LibraryImportEntryModel::detailRole).toString();
    // The details get only what the title leaves: with 400 pixels and a title of 250 they are
    // elided to 150. A title that fills the line pushes them out entirely.
    if (!detail.isEmpty() && used < width) {
      painter->setFont(muted.font());
      painter->setPen(muted.colour);
      const QString shown = QFontMetricsF(muted.font()).elidedText(detail, Qt::ElideRight, width - used);
      painter->drawText(QRectF(left + used, box.top(), width - used, line), Qt::AlignLeft | Qt::AlignVCenter,
                        shown);
    }
    const QString reason = index.data(LibraryImportEntryModel::reasonRole).toString();
    if (!reason.isEmpty()) {
      painter->setFont(muted.font());
      painter->setPen(muted.colour);
      // Drawn one line height below the title and in the same column, in the second line that
      // sizeHint() reserves for it.
      painter->drawText(QRectF(left, box.top() + line, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetricsF(muted.font()).elidedText(reason, Qt::ElideRight, width));
    }
    // The thin divider under every row but the last.
    if (index.row() + 1 < index.model()->rowCount()) {
      // Drawn on the bottom edge of the full row rather than the padded box, so that it runs from
      // side to side.
      painter->setPen(QPen(t.border, 1));
      painter->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(), option.rect.bottom());
    }
    painter->restore();
  }
};

QuorvelTextStyle fieldLabelStyle(const QuorvelType& t) {
  return t.sans(12.5, {.colour = t.tokens().inkSecondary, .weight = 500});
}

// A label that assistive technology hears again whenever its text changes.
TextLabel* liveLabel(const QString& name, StyleFn style, QWidget* parent) {
  // The label itself only takes the name and the role. The announcing is done in setLiveText(), so
  // a text set directly on the label would go unheard.
  auto* label = new TextLabel({}, std::move(style), parent);
  label->setObjectName(name);
  label->setWrap(true);
  label->setAccessibleRole(QAccessible::StatusBar);
  return label;
}

void setLiveText(TextLabel* label, const QString& text) {
  // Compared before the text is replaced. refresh() passes the same text again on every change of
  // the controller, and only a different one may be announced. An empty text hides the label, so
  // it takes no room in the layout.
  const bool changed = label->text() != text;
  label->setText(text);
  label->setVisible(!text.isEmpty());
  if (changed) announceAccessibleName(label);
}

// A warning or danger notice that announces itself when shown or changed.
class Notice : public QWidget {
 public:
  // Starts hidden and without a banner; the first show() makes one.
  Notice(const QString& name, bool danger, QWidget* parent) : QWidget(parent), _danger(danger) {
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    hide();
  }
  void show(const QString& text) {
    // Nothing is rebuilt or announced while the same text is already up. Visibility is asked
    // relative to the parent because refresh() first runs in the panel's constructor, when nothing
    // is on the screen yet and isVisible() would be false.
    if (text == _text && isVisibleTo(parentWidget())) return;
    _text = text;
    // Each new text gets a new banner. The old one is deleted later, from the event loop, and the
    // pointer moves on to the new one at once.
    if (_banner) _banner->deleteLater();
    _banner = new DBanner(text, _danger, icons::triangleAlert, nullptr, this);
    _banner->setAccessibleName(text);
    layout()->addWidget(_banner);
    setAccessibleName(text);
    // The qualified name is needed, because show(text) hides the inherited show().
    QWidget::show();
    QAccessibleEvent event(_banner, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
  }
  // Forgets the text as well, so a problem that comes back later is announced again.
  void clear() {
    _text.clear();
    hide();
  }

 private:
  bool _danger;
  QString _text;
  QPointer<DBanner> _banner;
};

// What sets one picker apart. `key` becomes the object name and the stem of the button names
// ("-choose", "-remove"); `typeLabel` and `extensions`, written without a dot, are handed to the
// platform's file dialog.
struct PickerSpec {
  QString key;
  QString label;
  QString accessibleLabel;
  QString typeLabel;
  QStringList extensions;
  Icon icon;
};

// One file picker: its label, then "Choose file…" or "Change…", the chosen
// name (or "No file chosen"), its size and a remove button.
class FilePicker : public QWidget {
 public:
  // Builds the row but gives the buttons no action yet: both callbacks are stored, and update()
  // attaches them or takes them away.
  FilePicker(PickerSpec spec, std::function<void()> choose, std::function<void()> clear, QWidget* parent)
      : QWidget(parent), _spec(std::move(spec)) {
    setObjectName(_spec.key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    // An icon button used as a mere picture: it takes no focus and is hidden from assistive
    // technology, which would otherwise offer a button that does nothing.
    auto* icon = new DIconButton(_spec.icon, {}, {}, this);
    icon->setFocusPolicy(Qt::NoFocus);
    setAccessibleHidden(icon, true);
    icon->setButtonSize(18);
    icon->setIconSize(14);
    heading->addWidget(icon);
    heading->addWidget(new TextLabel(_spec.label, fieldLabelStyle, this), 1);
    column->addLayout(heading);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    _button = new DButton(QStringLiteral("Choose file…"), {}, this);
    _button->setVariant(DButtonVariant::secondary);
    _button->setAccessibleName(_spec.accessibleLabel);
    _button->setObjectName(_spec.key + QStringLiteral("-choose"));
    _choose = std::move(choose);
    row->addWidget(_button);
    _name = new TextLabel({}, {}, this);
    _name->setMaxLines(1);
    row->addWidget(_name, 1);
    _size = new TextLabel(
        {}, [](const QuorvelType& t) { return t.meta(); }, this);
    row->addWidget(_size);
    _remove = new DIconButton(icons::x, {}, {}, this);
    _remove->setObjectName(_spec.key + QStringLiteral("-remove"));
    _clear = std::move(clear);
    row->addWidget(_remove);
    column->addLayout(row);
  }

  // Shows the chosen file, or "No file chosen" without size and remove button. When not enabled
  // the buttons get an empty action, while the file's name stays readable. This overload hides
  // QWidget::update(), so asking for a repaint through this type needs the qualified name.
  void update(const std::optional<ImportSource>& chosen, bool enabled) {
    _button->setLabel(chosen ? QStringLiteral("Change…") : QStringLiteral("Choose file…"));
    _button->setOnPressed(enabled ? Action(_choose) : Action());
    if (chosen) {
      _name->setStyle([](const QuorvelType& t) { return t.body(); });
      _name->setText(chosen->name);
      _size->setText(importFileSizeText(chosen->size));
      _size->show();
      _remove->show();
      _remove->setTooltip(QStringLiteral("Remove ") + chosen->name);
      _remove->setAccessibleName(QStringLiteral("Remove ") + chosen->name);
      _remove->setOnPressed(enabled ? Action(_clear) : Action());
    } else {
      _name->setStyle([](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkMeta}); });
      _name->setText(QStringLiteral("No file chosen"));
      _size->hide();
      _remove->hide();
    }
  }

  [[nodiscard]] const PickerSpec& spec() const { return _spec; }

 private:
  PickerSpec _spec;
  std::function<void()> _choose;
  std::function<void()> _clear;
  DButton* _button;
  TextLabel* _name;
  TextLabel* _size;
  DIconButton* _remove;
};

// The tallest the report list gets inside the dialog; longer reports scroll within it.
constexpr int kListMaxHeight = 256;

// The whole dialog surface. Its blocks are made once in the constructor and afterwards only shown,
// hidden or given new values by refresh(). The controller, the services and the route belong to
// others and are held in guarded pointers that turn null when their object goes.
class LibraryImportPanel : public KitWidget {
 public:
  LibraryImportPanel(LibraryImportController& controller, DesktopServices& services, bool canSpend,
                     const QString& initialFolder, ModalRoute& route, QSize window)
      : _controller(&controller), _services(&services), _canSpend(canSpend), _route(&route) {
    setObjectName(QStringLiteral("library-import-dialog"));
    setAccessibleName(QStringLiteral("Import a library"));
    // As wide as the window less 48, but between 320 and 720: a window of 1280 gives 720, one of
    // 600 gives 552, and one of 340 gives 320. fitHeight() repeats this when the window changes
    // size.
    const int width = std::min(720, window.width() - 48);
    setFixedWidth(std::max(320, width));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    _title = new TextLabel(
        QStringLiteral("Import a library"), [](const QuorvelType& t) { return t.sans(18, {.weight = 600}); },
        this);
    _title->setAccessibleRole(QAccessible::Heading);
    header->addWidget(_title, 1);
    _closeIcon = new DIconButton(icons::x, QStringLiteral("Close dialog"), {}, this);
    _closeIcon->setAccessibleName(QStringLiteral("Close dialog"));
    _closeIcon->setObjectName(QStringLiteral("library-import-close-icon"));
    header->addWidget(_closeIcon);
    column->addLayout(header);

    // Only the middle part scrolls. The header above and the footer below are added to the outer
    // column, so closing and starting stay in reach however long the report is.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's own surface shows through the scrolling body.
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    body->setObjectName(QStringLiteral("library-import-body"));
    auto* blocks = new QVBoxLayout(body);
    blocks->setContentsMargins(0, 0, 4, 0);
    blocks->setSpacing(14);
    scroll->setWidget(body);
    // (setWidget turns the body's background on.)
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    _scroll = scroll;

    auto* intro = new TextLabel(
        QStringLiteral("Bring your references, collections, tags and PDFs into this project. "
                       "Review the matches before importing."),
        [](const QuorvelType& t) { return t.bodySecondary(); }, body);
    intro->setWrap(true);
    blocks->addWidget(intro);
    _offline = new Notice(QStringLiteral("library-import-offline"), false, body);
    blocks->addWidget(_offline);
    _paused = new Notice(QStringLiteral("library-import-paused"), false, body);
    blocks->addWidget(_paused);

    blocks->addWidget(makeHelp(body));

    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(16);
    // Captured by the callbacks below instead of `this`, so that one which runs after the panel is
    // gone does nothing.
    const QPointer<LibraryImportPanel> self(this);
    _references = new FilePicker(
        {QStringLiteral("library-import-references"),
         QStringLiteral("BibTeX, RIS or CSL-JSON file"),
         QStringLiteral("Choose a BibTeX, RIS or CSL-JSON file"),
         QStringLiteral("BibTeX, RIS or CSL-JSON"),
         {QStringLiteral("bib"), QStringLiteral("bibtex"), QStringLiteral("ris"), QStringLiteral("json")},
         icons::fileText},
        [self] {
          if (self) startDetached(self->pick(true));
        },
        [self] {
          if (self && self->_controller) self->_controller->clearReferences();
        },
        body);
    _archive = new FilePicker(
        {QStringLiteral("library-import-archive"),
         QStringLiteral("PDFs in a ZIP (optional)"),
         QStringLiteral("Choose the ZIP of PDFs"),
         QStringLiteral("ZIP archives"),
         {QStringLiteral("zip")},
         icons::folder},
        [self] {
          if (self) startDetached(self->pick(false));
        },
        [self] {
          if (self && self->_controller) self->_controller->clearArchive();
        },
        body);
    pickers->addWidget(_references, 1);
    pickers->addWidget(_archive, 1);
    blocks->addLayout(pickers);

    auto* folderLabel = new QHBoxLayout;
    folderLabel->setSpacing(6);
    auto* folderIcon = new DIconButton(icons::folder, {}, {}, body);
    folderIcon->setFocusPolicy(Qt::NoFocus);
    setAccessibleHidden(folderIcon, true);
    folderIcon->setButtonSize(18);
    folderIcon->setIconSize(14);
    folderLabel->addWidget(folderIcon);
    folderLabel->addWidget(
        new TextLabel(QStringLiteral("Collection folder (optional)"), fieldLabelStyle, body), 1);
    blocks->addLayout(folderLabel);
    DTextField::Options folderOptions;
    folderOptions.hint = QStringLiteral("e.g. Literature review/Methods");
    folderOptions.maxLength = 255;
    folderOptions.semanticLabel = QStringLiteral("Collection folder (optional)");
    _folder = new DTextField(folderOptions, body);
    _folder->setObjectName(QStringLiteral("library-import-folder"));
    // The text is filled in before the change handler is attached, so this does not count as
    // typing. The controller gets the same folder through attach() at the end of the constructor.
    _folder->setText(initialFolder);
    _folder->setOnChanged([self](const QString& text) {
      if (self && self->_controller) self->_controller->setFolder(text);
    });
    blocks->addWidget(_folder);

    _process = new QWidget(body);
    _process->setObjectName(QStringLiteral("library-import-process"));
    auto* processRow = new QHBoxLayout(_process);
    processRow->setContentsMargins(0, 0, 0, 0);
    _processBox = new DCheckbox(false, {}, _process);
    _processBox->setKeyboardFocusable(true);
    const QString processText = QStringLiteral(
        "Process imported PDFs after saving. This uses credits; leaving it off keeps PDFs ready for "
        "processing "
        "later.");
    // The checkbox has no text of its own; the sentence stands beside it in a separate label, so
    // it is given here as the spoken name.
    _processBox->setAccessibleName(processText);
    processRow->addWidget(_processBox, 0, Qt::AlignTop);
    auto* processLabel = new TextLabel(
        processText, [](const QuorvelType& t) { return t.body(); }, _process);
    processLabel->setWrap(true);
    processRow->addWidget(processLabel, 1);
    _processLabel = processLabel;
    // Lets a click on the sentence toggle the checkbox, as the label of an ordinary checkbox
    // would; eventFilter() handles it.
    _processLabel->installEventFilter(this);
    // Processing costs credits, so the choice is hidden from someone who may not spend them.
    _process->setVisible(_canSpend);
    blocks->addWidget(_process);

    _estimate = new TextLabel(
        {}, [](const QuorvelType& t) { return t.bodySecondary(); }, body);
    _estimate->setObjectName(QStringLiteral("library-import-estimate"));
    _estimate->setWrap(true);
    blocks->addWidget(_estimate);
    _error = new Notice(QStringLiteral("library-import-error"), true, body);
    blocks->addWidget(_error);
    _busyLine = liveLabel(
        QStringLiteral("library-import-busy"), [](const QuorvelType& t) { return t.bodySecondary(); }, body);
    blocks->addWidget(_busyLine);
    _progress = liveLabel(
        QStringLiteral("library-import-progress"), [](const QuorvelType& t) { return t.body(); }, body);
    blocks->addWidget(_progress);

    _report = new QWidget(body);
    _report->setObjectName(QStringLiteral("library-import-report"));
    auto* reportColumn = new QVBoxLayout(_report);
    reportColumn->setContentsMargins(0, 0, 0, 0);
    reportColumn->setSpacing(0);
    auto* summaryHeader = new QWidget(_report);
    summaryHeader->setObjectName(QStringLiteral("library-import-summary-header"));
    // Filled with the palette's window colour, which themeChanged() sets to the theme's fill.
    summaryHeader->setAutoFillBackground(true);
    auto* headerRow = new QHBoxLayout(summaryHeader);
    headerRow->setContentsMargins(12, 8, 12, 8);
    _summary = liveLabel(
        QStringLiteral("library-import-summary"),
        [](const QuorvelType& t) { return t.sans(13, {.weight = 600}); }, summaryHeader);
    headerRow->addWidget(_summary);
    _summaryHeader = summaryHeader;
    reportColumn->addWidget(summaryHeader);
    _empty = new TextLabel(
        QStringLiteral("No references were found in this file. Check that it is a BibTeX, RIS or "
                       "CSL-JSON export."),
        [](const QuorvelType& t) { return t.bodySecondary(); }, _report);
    _empty->setWrap(true);
    _empty->setContentsMargins(12, 8, 12, 8);
    reportColumn->addWidget(_empty);
    _entries = new LibraryImportEntryModel(this);
    _list = new QListView(_report);
    _list->setObjectName(QStringLiteral("library-import-entries"));
    _list->setAccessibleName(QStringLiteral("Import report"));
    _list->setModel(_entries);
    // The list is made the delegate's parent because a view does not take ownership of the
    // delegate it is given.
    _list->setItemDelegate(libraryImportEntryDelegate(_list));
    // Rows differ in height, since an entry with a reason takes two lines; uniform sizes would
    // give every row the height of the first.
    _list->setUniformItemSizes(false);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    reportColumn->addWidget(_list);
    blocks->addWidget(_report);

    auto* limits = new QHBoxLayout;
    limits->setSpacing(6);
    auto* info = new DIconButton(icons::info, {}, {}, body);
    info->setFocusPolicy(Qt::NoFocus);
    setAccessibleHidden(info, true);
    info->setButtonSize(18);
    info->setIconSize(14);
    limits->addWidget(info, 0, Qt::AlignTop);
    _limits = new TextLabel(
        {}, [](const QuorvelType& t) { return t.small(); }, body);
    _limits->setWrap(true);
    limits->addWidget(_limits, 1);
    blocks->addLayout(limits);
    blocks->addStretch(1);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addStretch(1);
    _close = new DButton(QStringLiteral("Close"), {}, this);
    _close->setVariant(DButtonVariant::secondary);
    _close->setObjectName(QStringLiteral("library-import-close"));
    footer->addWidget(_close);
    // Made without a label: refresh() writes the number of ready papers into it when a preview
    // offers the import.
    _start = new DButton({}, {}, this);
    _start->setVariant(DButtonVariant::primary);
    _start->setObjectName(QStringLiteral("library-import-start"));
    footer->addWidget(_start);
    _preview = new DButton(QStringLiteral("Preview import"), {}, this);
    _preview->setVariant(DButtonVariant::primary);
    _preview->setObjectName(QStringLiteral("library-import-preview"));
    footer->addWidget(_preview);
    column->addLayout(footer);

    // The route is watched for resizes and for clicks outside the panel, and the body for layout
    // requests. All the widgets that eventFilter() uses exist by now.
    route.installEventFilter(this);
    _scroll->widget()->installEventFilter(this);
    // Connected before attach() starts, so that no change it brings is missed. The direct
    // refresh() in between puts the controller's present state on the panel before the dialog
    // first appears.
    connect(_controller, &ChangeNotifier::changed, this, [this] { refresh(); });
    refresh();
    startDetached(_controller->attach(initialFolder));
  }

  // Covers the panel being destroyed without tryClose(), for example when the route is closed from
  // elsewhere.
  ~LibraryImportPanel() override { detachOnce(); }

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Dialog; }

  // Closes, also while a request is outstanding: a start left running ends
  // in a toast, a preview is dropped.
  void tryClose() {
    // Detaching comes first, so the controller already knows that the dialog is gone when the
    // route closes. It also makes a file picker that is still open drop its result.
    detachOnce();
    if (_route) _route->close();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintBox(painter, QRectF(rect()), tokens().radii.dialog, tokens().surface);
  }

  void keyPressEvent(QKeyEvent* event) override {
    // Escape is handled here because the route is opened as not dismissible. Accepting the key
    // keeps it from travelling on to the parent widgets.
    if (event->key() == Qt::Key_Escape) {
      event->accept();
      tryClose();
      return;
    }
    KitWidget::keyPressEvent(event);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _route && event->type() == QEvent::Resize) fitHeight();
    // The body asks for a new layout when a block shows or hides: fit again
    // once that layout has run.
    if (watched == _scroll->widget() && event->type() == QEvent::LayoutRequest && !_fitQueued) {
      // One refresh can show and hide several blocks, each asking for a new layout; the flag turns
      // them into a single queued fit. It is cleared before the fit runs, so later requests can
      // queue the next one. With the panel as context, the call is dropped if the panel is
      // destroyed first.
      _fitQueued = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            _fitQueued = false;
            fitHeight();
          },
          Qt::QueuedConnection);
    }
    if (watched == _route && event->type() == QEvent::MouseButtonPress) {
      // A click on the barrier, outside the panel.
      const auto* press = static_cast<QMouseEvent*>(event);
      // geometry() is in the parent's coordinates and the press in the route's, so this comparison
      // relies on the panel being a direct child of the route.
      if (!geometry().contains(press->position().toPoint())) tryClose();
    }
    if (watched == _processLabel && event->type() == QEvent::MouseButtonRelease && _processBox->isEnabled()) {
      // Changes the controller and not the checkbox; the box follows when refresh() reads the new
      // value. The release is consumed, and while the box is disabled a click on the sentence
      // changes nothing.
      if (_controller) _controller->setProcess(!_controller->process());
      return true;
    }
    return KitWidget::eventFilter(watched, event);
  }

  void themeChanged() override {
    // The header and the list take their colours from their palettes, so the theme's colours have
    // to be copied there on each change. The other palette colours stay as they are.
    QPalette palette = _summaryHeader->palette();
    palette.setColor(QPalette::Window, tokens().fill);
    _summaryHeader->setPalette(palette);
    QPalette list = _list->palette();
    list.setColor(QPalette::Base, tokens().surface);
    list.setColor(QPalette::Text, tokens().ink);
    _list->setPalette(list);
  }

 private:
  QWidget* makeHelp(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("library-import-mendeley"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Guards the toggle's callback in the same way as the ones in the constructor.
    const QPointer<LibraryImportPanel> self(this);
    _helpToggle = new DButton(
        QStringLiteral("Coming from Mendeley?"),
        [self] {
          if (self) self->toggleHelp();
        },
        box);
    _helpToggle->setVariant(DButtonVariant::ghost);
    _helpToggle->setTrailingIcon(icons::chevronRight);
    column->addWidget(_helpToggle, 0, Qt::AlignLeft);
    _helpSteps = new QWidget(box);
    auto* steps = new QVBoxLayout(_helpSteps);
    steps->setContentsMargins(12, 0, 0, 0);
    const QStringList texts = {
        QStringLiteral(
            "In Mendeley Reference Manager, select references and choose Export as BibTeX or RIS."),
        QStringLiteral(
            "Gather the PDFs into a ZIP. Mendeley’s reference export points to PDFs but does not include "
            "them."),
        QStringLiteral(
            "Export each collection separately if your export does not carry collection names. Enter that "
            "collection below before importing its file.")};
    // The numbers are part of each text: index 0 gives "1. ".
    for (int i = 0; i < texts.size(); ++i) {
      auto* step = new TextLabel(
          QString::number(i + 1) + QStringLiteral(". ") + texts.at(i),
          [](const QuorvelType& t) { return t.bodySecondary(); }, _helpSteps);
      step->setWrap(true);
      steps->addWidget(step);
    }
    _helpSteps->hide();
    column->addWidget(_helpSteps);
    // Has to come after both the toggle and the steps were made, as it changes them both.
    updateHelp();
    return box;
  }

  void toggleHelp() {
    // Whether the help is open is known only to the panel; refresh() does not touch it, so it
    // stays open while files are chosen.
    _helpExpanded = !_helpExpanded;
    updateHelp();
  }

  void updateHelp() {
    _helpSteps->setVisible(_helpExpanded);
    _helpToggle->setTrailingIcon(_helpExpanded ? icons::chevronDown : icons::chevronRight);
    // Puts the open or closed state into words, since the chevron shows it only to the eye.
    _helpToggle->setAccessibleDescription(_helpExpanded ? QStringLiteral("Expanded")
                                                        : QStringLiteral("Collapsed"));
  }

  // Runs the platform's file dialog and hands the path to the controller. The panel can be closed
  // or destroyed while it waits, so everything is checked again after the first wait.
  QCoro::Task<> pick(bool references) {
    const QPointer<LibraryImportPanel> self(this);
    DesktopPlatform* platform = _services ? _services->platform() : nullptr;
    if (!platform) co_return;
    // A copy, because the picker that owns it may be gone before the file dialog returns.
    const PickerSpec spec = references ? _references->spec() : _archive->spec();
    const QStringList chosen = co_await platform->pickFiles(spec.typeLabel, spec.extensions, false);
    // A path chosen after the dialog closed is dropped.
    if (!self || !self->_controller || !self->_attached || chosen.isEmpty()) co_return;
    // Taken once the checks have passed. Nothing after this reads the panel, so it may close while
    // the controller is still working on the file.
    LibraryImportController* controller = self->_controller;
    if (references) {
      co_await controller->chooseReferences(chosen.first());
    } else {
      co_await controller->chooseArchive(chosen.first());
    }
  }

  void detachOnce() {
    if (!_attached) return;
    // Cleared before the call, so that anything detach() sets off already finds the panel
    // detached. Both tryClose() and the destructor come here, and the second call returns at the
    // top.
    _attached = false;
    if (_controller) _controller->detach();
  }

  // Brings the whole panel in line with the controller. It runs on every change, so each step must
  // be harmless when repeated with the same values: notices and live texts stay silent unless
  // their text is new, and actions are simply set again.
  void refresh() {
    if (!_controller) return;
    LibraryImportController& c = *_controller;
    const bool busy = c.busy().has_value();
    // With a run id an import is under way or being followed: the inputs are locked and neither
    // Preview nor Start is offered.
    const bool following = c.runId().has_value();
    const bool online = c.online();
    if (online) {
      _offline->clear();
    } else {
      _offline->show(
          QStringLiteral("Importing a library needs a connection. Close this dialog to keep reading and "
                         "editing saved library data offline."));
    }
    // Offline takes precedence over paused, so at most one of the two notices is up.
    if (online && !c.uploadsOpen()) {
      _paused->show(
          QStringLiteral("Adding papers is paused for now, so a library cannot be imported. Your library "
                         "is still readable; try again a little later."));
    } else {
      _paused->clear();
    }
    // Files can be picked only online, with uploads open and nothing running. The folder and the
    // processing choice below are locked only by a request or a run, so they stay editable
    // offline.
    const bool pickable = online && c.uploadsOpen() && !busy && !following;
    _references->update(c.references(), pickable);
    _archive->update(c.archive(), pickable);
    _folder->setFieldEnabled(!busy && !following);
    // A field the user is typing in is left alone; writing the text again could move the cursor or
    // undo a keystroke.
    if (_folder->text() != c.folder() && !_folder->editorHasFocus()) _folder->setText(c.folder());
    const bool processEnabled = !busy && !following;
    _processBox->setValue(c.process());
    _processBox->setEnabled(processEnabled);
    const QPointer<LibraryImportController> controller(&c);
    // The value passed in is ignored and the controller's own is flipped, so the controller
    // remains the one place that decides. When the choice is locked the box gets an empty handler.
    _processBox->setOnChanged(processEnabled ? std::function<void(bool)>([controller](bool) {
      if (controller) controller->setProcess(!controller->process());
    })
                                             : std::function<void(bool)>());

    const std::optional<LibraryImportReport>& report = c.report();
    const std::optional<qint64> estimate = c.estimatedCredits();
    // The estimate needs all of these: the right to spend, a preview with at least one matched
    // PDF, processing switched on, and a figure from the controller. If one is missing the line
    // disappears instead of showing zero.
    if (_canSpend && report && report->preview && c.process() && report->pdfs() > 0 && estimate) {
      _estimate->setText(libraryImportEstimateText(*estimate, report->pdfs()));
      _estimate->show();
    } else {
      _estimate->hide();
    }
    if (c.error()) {
      _error->show(*c.error());
    } else {
      _error->clear();
    }
    QString busyText;
    // Each kind of work has its own text. With neither under way the text stays empty, and
    // setLiveText() hides the line.
    if (c.busy() == LibraryImportBusy::preview)
      busyText = QStringLiteral("Checking references and PDF matches…");
    if (c.busy() == LibraryImportBusy::start) busyText = QStringLiteral("Queuing the import…");
    setLiveText(_busyLine, busyText);
    QString progress;
    // The id alone is not enough, as the texts come from the run itself. 40 of 120 while running
    // reads "Import running: 40 of 120 references checked." and then that the window may be
    // closed.
    if (following && c.run()) {
      progress = QStringLiteral("Import ") + c.run()->status + QStringLiteral(": ") +
                 QString::number(c.run()->progress) + QStringLiteral(" of ") +
                 QString::number(c.run()->total) +
                 QStringLiteral(" references checked. You can close this window and return later.");
    }
    setLiveText(_progress, progress);

    _report->setVisible(report.has_value());
    if (report) {
      setLiveText(_summary, libraryImportSummaryText(*report));
      _empty->setVisible(report->entries.isEmpty());
      _list->setVisible(!report->entries.isEmpty());
      // Must precede the measuring below, because listRowHeight() reads the rows from this model.
      _entries->setEntries(report->entries);
      int height = 0;
      // Stops as soon as the limit is reached, so a long report is not measured in full. With rows
      // of 36 the sum reaches 288 after eight rows and the list gets 256; rows of 36 and 55 give
      // 91. The minimum of 1 is for an empty report, whose list is hidden.
      for (int row = 0; row < _entries->rowCount() && height < kListMaxHeight; ++row)
        height += listRowHeight(row);
      _list->setFixedHeight(std::min(kListMaxHeight, std::max(height, 1)));
    } else {
      // Without a report the old rows are dropped, so that they do not linger in the hidden list.
      _entries->setEntries({});
    }
    _limits->setText(
        QStringLiteral("Files are limited to 1,000 references, an 8 MB bibliography and a 48 MB ZIP. "
                       "Each PDF can be up to ") +
        QString::number(c.maxPdfMb()) + QStringLiteral(" MB."));

    const QPointer<LibraryImportPanel> self(this);
    const Action close([self] {
      if (self) self->tryClose();
    });
    _close->setOnPressed(close);
    _closeIcon->setOnPressed(close);
    // At most one of the two is offered: Preview while there is no report, Start once there is a
    // preview. After a finished import, or while one is followed, only Close remains.
    const bool offerStart = report && report->preview && !following;
    const bool offerPreview = !report && !following;
    // Read before anything is hidden or disabled below, since that can move the focus away.
    const bool previewHadFocus = _preview->hasFocus();
    if (offerStart) {
      _start->setLabel(libraryImportStartLabel(report->ready()));
      // A busy button keeps its action, and so the focus of the key that
      // pressed it; it does not run again while busy.
      const bool starting = c.busy() == LibraryImportBusy::start;
      _start->setBusy(starting);
      // The controller is checked when the button is pressed, not now, as it may be gone by then.
      _start->setOnPressed(c.canStart() || starting ? Action([controller] {
        if (controller) startDetached(controller->startImport());
      })
                                                    : Action());
    }
    if (offerPreview) {
      const bool previewing = c.busy() == LibraryImportBusy::preview;
      _preview->setBusy(previewing);
      _preview->setOnPressed(c.canPreview() || previewing ? Action([controller] {
        if (controller) startDetached(controller->preview());
      })
                                                          : Action());
    }
    // An import started by key leaves the focus on Close while it runs.
    if (_start->hasFocus() && !offerStart) _close->setFocus(Qt::TabFocusReason);
    // Changed only after the line above took the focus off it; Qt would otherwise pass the focus
    // of a hidden button to whichever control comes next. It also has to be visible before the
    // step below can hand it the focus from Preview.
    _start->setVisible(offerStart);
    // A preview pressed by key hands the focus on to the next step, the
    // import it offers (Close when nothing is ready), rather than to the
    // dialog's first control; it moves before the preview hides.
    if (previewHadFocus && !offerPreview) {
      // With nothing ready to import the button has no action to run, so Close takes the focus
      // instead.
      if (offerStart && _start->isActionable()) {
        _start->setFocus(Qt::TabFocusReason);
      } else {
        _close->setFocus(Qt::TabFocusReason);
      }
    }
    // Comes last, when the focus has already been handed on.
    _preview->setVisible(offerPreview);
  }

  // Measured through the delegate: the view answers nothing while hidden.
  int listRowHeight(int row) const {
    QStyleOptionViewItem option;
    option.initFrom(_list);
    // Set by hand because initFrom() does not fill it in, and the delegate takes its type and line
    // height from this widget.
    option.widget = _list;
    return _list->itemDelegate()->sizeHint(option, _entries->index(row, 0)).height();
  }

  // As tall as the content, at most the window less 48; the body scrolls.
  void fitHeight() {
    // The fallback size serves only when the route is already gone.
    const QSize window = _route ? _route->size() : QSize(1280, 800);
    setFixedWidth(std::max(320, std::min(720, window.width() - 48)));
    // Blocks shown or hidden in this change count only once the layout ran.
    // Nested layouts first, so the body's hint includes what they hold now.
    const QList<QWidget*> nested = _scroll->widget()->findChildren<QWidget*>();
    // findChildren lists a parent before its descendants, so going backwards reaches the innermost
    // layouts first.
    for (auto it = nested.crbegin(); it != nested.crend(); ++it)
      if (QLayout* inner = (*it)->layout()) inner->activate();
    if (QLayout* blocks = _scroll->widget()->layout()) blocks->activate();
    const QMargins margins = layout()->contentsMargins();
    // Everything but the body: the outer margins, the two gaps between header, body and footer,
    // and the taller item of the header and of the footer. With margins of 20, gaps of 14, a
    // header of 24 and a footer of 32 this is 40 + 28 + 24 + 32 = 124.
    const int chrome = margins.top() + margins.bottom() + 2 * layout()->spacing() +
                       std::max(_title->sizeHint().height(), _closeIcon->sizeHint().height()) +
                       std::max(_close->sizeHint().height(), _start->sizeHint().height());
    // For a window 800 high and a chrome of 124 the body gets at most 628, so the panel ends at
    // 752, which is the window less 48. Under a very low window the body still keeps 160, and the
    // panel may then go beyond that limit.
    const int most = std::max(160, window.height() - 48 - chrome);
    const int body = std::min(_scroll->widget()->sizeHint().height(), most);
    _scroll->setFixedHeight(body);
    // A fixed height, so that the route's centring at the size hint keeps it.
    setFixedHeight(chrome + body);
  }

  QPointer<LibraryImportController> _controller;
  QPointer<DesktopServices> _services;
  bool _canSpend;
  QPointer<ModalRoute> _route;
  // True from construction until detachOnce(). Once false, a file chosen in a picker that was
  // still open is ignored.
  bool _attached = true;
  bool _helpExpanded = false;
  // True while a call to fitHeight() waits in the event queue.
  bool _fitQueued = false;
  QScrollArea* _scroll;
  TextLabel* _title;
  DIconButton* _closeIcon;
  Notice* _offline;
  Notice* _paused;
  DButton* _helpToggle = nullptr;
  QWidget* _helpSteps = nullptr;
  FilePicker* _references;
  FilePicker* _archive;
  DTextField* _folder;
  QWidget* _process;
  DCheckbox* _processBox;
  TextLabel* _processLabel;
  TextLabel* _estimate;
  Notice* _error;
  TextLabel* _busyLine;
  TextLabel* _progress;
  QWidget* _report;
  TextLabel* _summary;
  QWidget* _summaryHeader;
  TextLabel* _empty;
  LibraryImportEntryModel* _entries;
  QListView* _list;
  TextLabel* _limits;
  DButton* _close;
  DButton* _start;
  DButton* _preview;
};

}  // namespace

// EntryDelegate is local to this source file, so other code gets it only through this function and
// as the abstract type. Ownership follows the parent passed in.
QAbstractItemDelegate* libraryImportEntryDelegate(QObject* parent) { return new EntryDelegate(parent); }

QCoro::Task<> showLibraryImportDialog(QWidget* context, DesktopServices& services, ProjectSession& session,
                                      std::optional<qint64> folderId) {
  // Lives in the coroutine's frame, so it lasts until the awaited dialog has ended.
  ProjectControllers controllers(session);
  LibraryImportController& controller = controllers.libraryImport();
  QString initialFolder;
  if (folderId) {
    // The folder's path is filled in only when the session already has a library controller and
    // the id is found in its folders. Otherwise the field starts empty and the import is not tied
    // to a folder.
    if (auto* library = session.existingFeature<LibraryController>())
      initialFolder = libraryFolderPath(library->folders(), *folderId).value_or(QString());
  }
  // Asked once, on opening, and false while the session has no project. A right that changes while
  // the dialog is open takes effect the next time it is opened.
  const bool canSpend = session.project() && session.project()->can(QStringLiteral("credits.spend"));
  // The builder is stored and run by the route, so it holds guarded pointers and not the
  // references.
  const QPointer<LibraryImportController> target(&controller);
  const QPointer<DesktopServices> locator(&services);
  const QSize window = context && context->window() ? context->window()->size() : QSize(1280, 800);
  DialogBuilder builder = [target, locator, canSpend, initialFolder, window](ModalRoute& route) -> QWidget* {
    // A builder has to return a widget in any case, so an empty one goes to the route that is
    // being closed.
    if (!target || !locator) {
      route.close();
      return new QWidget;
    }
    return new LibraryImportPanel(*target, *locator, canSpend, initialFolder, route, window);
  };
  // Not dismissible by the route itself: the panel closes, detaching from
  // the controller first.
  co_await showDDialog<int>(context, std::move(builder), false);
}

}  // namespace quorvel

#include "moc_library_import_dialog.cpp"
