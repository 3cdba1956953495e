/*
 * Lists a paper's main file, its attachments and the uploads in progress, and runs the actions on
 * them. The view is thrown away and built again from the controller when files or uploads change,
 * and when a "Saved" mark appears or expires. What must survive that, the drag highlight and the
 * id of the file just saved, is therefore kept in the tab and applied to the new widgets. Buttons
 * start detached coroutines, which wait through an OwnerGuard on the tab and stop when a wait
 * gives no usable result.
 */
#include "desktop/pages/paper_detail/paper_files_tab.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/async/owner_guard.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "desktop/native/file_drop_target.h"
#include "desktop/pages/paper_detail/paper_content_parts.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/widgets/d_button.h"
#include "features/paper/paper_detail_controller.h"
#include "features/paper/paper_text_format.h"
#include "services/local_error_log.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

constexpr int kFilesMaxWidth = 1120;
constexpr int kWideRow = 640;
// Equals the tile's 34 plus the 14 of spacing after it, so wrapped actions line up with the file
// name.
constexpr int kNarrowInset = 48;

// A kind not listed here gets the plain file icon.
Icon kindIcon(const QString& kind) {
  if (kind == u"pdf") return icons::fileText;
  if (kind == u"data") return icons::listChecks;
  if (kind == u"archive") return icons::folder;
  if (kind == u"image") return icons::image;
  return icons::file;
}

TextLabel* oneLine(const QString& text, StyleFn style, QWidget* parent) {
  auto* label = new TextLabel(text, std::move(style), parent);
  // One line with a minimum width of 0 lets a layout squeeze a long name instead of widening the
  // whole row.
  label->setWrap(false);
  label->setMaxLines(1);
  label->setMinimumWidth(0);
  return label;
}

// The icon of a file kind in a small bordered box.
class Tile : public KitWidget {
 public:
  Tile(Icon icon, QWidget* parent) : KitWidget(parent), _icon(icon) { setFixedSize(34, 34); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintBox(painter, QRectF(rect()), 8, tokens().surface, tokens().border);
    // 9 + 16 + 9 = 34, so the icon is centred in the fixed box.
    paintIcon(painter, QRectF(9, 9, 16, 16), _icon, 16, tokens().inkSecondary);
  }

 private:
  Icon _icon;
};

// "MAIN FILE" after a small icon, or a role in capitals.
class SmallLabel : public KitWidget {
 public:
  SmallLabel(const QString& text, bool pill, QWidget* parent)
      : KitWidget(parent), _text(text.toUpper()), _pill(pill) {
    setObjectName(pill ? QStringLiteral("main-pill") : QStringLiteral("role-label"));
    setAccessibleName(_text);
  }
  [[nodiscard]] QString text() const { return _text; }
  [[nodiscard]] QSize sizeHint() const override {
    // The pill adds 8 of inset, 10 of icon, 4 of gap and 8 of inset. A text 50.3 wide gives 80.3,
    // rounded up to 81, plus one spare pixel: 82. The numbers must agree with those in
    // paintEvent().
    const double w = textWidth(_text, style()) + (_pill ? 8 + 10 + 4 + 8 : 0);
    return {static_cast<int>(std::ceil(w)) + 1, _pill ? 20 : 16};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double x = 0;
    if (_pill) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(tokens().fill);
      painter.drawRoundedRect(QRectF(rect()), 8, 8);
      paintIcon(painter, QRectF(8, (height() - 10) / 2.0, 10, 10), icons::star, 10, tokens().inkSecondary);
      // 8 + 10 + 4: the text starts after the inset, the icon and the gap counted in sizeHint().
      x = 22;
    }
    paintText(painter, QRectF(x, 0, width() - x, height()), _text, style(),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  }

 private:
  [[nodiscard]] QuorvelTextStyle style() const {
    return type().mono(10, {.colour = tokens().inkTertiary, .letterSpacing = 0.04});
  }
  QString _text;
  bool _pill;
};

// One file: its tile, name, label and meta line, and its actions: on one
// line from 640 wide, else under the information, indented.
class FileRow : public KitWidget {
 public:
  // The label and the actions may come without a parent; they are moved under this row's own
  // widgets, which then own them. The label may be null and the action list empty.
  FileRow(Icon icon, const QString& name, QWidget* label, const QString& meta, QList<QWidget*> actions,
          bool main, QWidget* parent)
      : KitWidget(parent), _main(main) {
    setObjectName(QStringLiteral("file-row"));
    setAccessibleName(name);
    _info = new QWidget(this);
    auto* info = new QHBoxLayout(_info);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(14);
    info->addWidget(new Tile(icon, _info), 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* head = new QHBoxLayout;
    head->setSpacing(9);
    auto* title = oneLine(
        name, [](const QuorvelType& t) { return t.sans(13, {.weight = QFont::Medium}); }, _info);
    title->setObjectName(QStringLiteral("file-name"));
    title->setToolTip(plainToolTip(name));
    head->addWidget(title, 0);
    if (label) {
      label->setParent(_info);
      head->addWidget(label, 0, Qt::AlignVCenter);
    }
    // The stretch takes the spare width, so the label stays next to the name instead of drifting
    // to the right edge.
    head->addStretch(1);
    text->addLayout(head);
    auto* metaLine = oneLine(
        meta,
        [](const QuorvelType& t) { return t.sans(11, {.colour = t.tokens().inkTertiary, .height = 1.5}); },
        _info);
    metaLine->setObjectName(QStringLiteral("file-meta"));
    text->addWidget(metaLine);
    info->addLayout(text, 1);
    _actions = new QWidget(this);
    auto* row = new QHBoxLayout(_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (QWidget* action : actions) {
      action->setParent(_actions);
      row->addWidget(action, 0, Qt::AlignVCenter);
    }
    // The count decides whether the actions take any room and whether their widget is shown.
    _actionCount = int(actions.size());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height depends on whether the actions wrap, so the parent layout has to ask for it by
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  [[nodiscard]] bool wide() const { return width() >= kWideRow; }
  [[nodiscard]] QWidget* actions() const { return _actions; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  // The same function measures and places, so the height asked for and the geometry set on resize
  // cannot disagree.
  [[nodiscard]] int heightForWidth(int width) const override { return arrange(width, false); }
  // At its present width once laid out: the actions wrap below 640.
  [[nodiscard]] QSize sizeHint() const override {
    const int w = width() > 0 ? width() : kWideRow;
    return {w, heightForWidth(w)};
  }
  // A minimum width of 0 lets the row become narrow enough to wrap, whatever its contents would
  // like.
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent*) override { arrange(width(), true); }
  void paintEvent(QPaintEvent*) override {
    // Only the main file's row has a background of its own.
    if (!_main) return;
    QPainter painter(this);
    painter.fillRect(rect(), tokens().canvas);
  }

 private:
  // Returns the height needed for a width, and moves the children only when apply is true. Wide
  // example: width 700, information 36 high, actions 200 by 28. Inner is 670, the information gets
  // 670 - 200 - 12 = 458, the actions start at x 485 and y 17, and the result is 36 + 26 = 62.
  int arrange(int width, bool apply) const {
    // 30 is the inset of 15 on both sides; the lower bound keeps the width from going negative in
    // a very narrow row.
    const int inner = std::max(0, width - 30);
    const QSize actions = _actions->sizeHint();
    const int infoHeight = std::max(34, _info->sizeHint().height());
    if (width >= kWideRow) {
      const int actionWidth = _actionCount ? actions.width() : 0;
      const int height = std::max(infoHeight, _actionCount ? actions.height() : 0);
      if (apply) {
        // Both parts are centred on the taller one, below a top inset of 13. The 12 taken from the
        // width keeps the information clear of the actions.
        _info->setGeometry(15, 13 + (height - infoHeight) / 2, std::max(0, inner - actionWidth - 12),
                           infoHeight);
        _actions->setGeometry(15 + inner - actionWidth, 13 + (height - actions.height()) / 2, actionWidth,
                              actions.height());
        _actions->setVisible(_actionCount > 0);
      }
      return height + 26;
    }
    int height = infoHeight;
    if (apply) _info->setGeometry(15, 13, inner, infoHeight);
    // Narrow example: width 400 with the same parts. The actions go to x 15 + 48 = 63 and y 13 +
    // 36 + 10 = 59, at most 322 wide, and the result is 36 + 10 + 28 + 26 = 100.
    if (_actionCount) {
      if (apply) {
        _actions->setGeometry(15 + kNarrowInset, 13 + infoHeight + 10,
                              std::min(actions.width(), std::max(0, inner - kNarrowInset)), actions.height());
        _actions->setVisible(true);
      }
      height += 10 + actions.height();
    } else if (apply) {
      _actions->setVisible(false);
    }
    return height + 26;
  }

  bool _main;
  QWidget* _info = nullptr;
  QWidget* _actions = nullptr;
  int _actionCount = 0;
};

// A bordered list box with a line between every two rows.
class ListBox : public KitWidget {
 public:
  explicit ListBox(QWidget* parent) : KitWidget(parent) {
    setObjectName(QStringLiteral("files-list"));
    _column = new QVBoxLayout(this);
    // The margin of 1 keeps the rows from covering the border that paintEvent() draws.
    _column->setContentsMargins(1, 1, 1, 1);
    _column->setSpacing(0);
  }
  void add(QWidget* row) {
    // The rule goes in before a row, not after it, so the last row has none below it and callers
    // need not know which row is last.
    if (_column->count() > 0) {
      _column->addWidget(paperRule(this));
    }
    row->setParent(this);
    _column->addWidget(row);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintBox(painter, QRectF(rect()), 12, tokens().surface, tokens().border);
  }

 private:
  QVBoxLayout* _column;
};

DButton* button(const QString& label, Icon icon, DButtonVariant variant, double height, QWidget* parent,
                std::function<void()> press) {
  auto* b = new DButton(label, std::move(press), parent);
  b->setVariant(variant);
  b->setHeight(height);
  b->setIcon(icon);
  // Buttons 32 high get an icon of 14, and the 28 high ones in the rows get 13.
  b->setIconSize(height >= 32 ? 14 : 13);
  return b;
}

}  // namespace

// Only a count of 1 is singular; 0 gives "Saved 0 files".
QString savedFilesToast(int count) {
  return count == 1 ? QStringLiteral("Saved 1 file") : QStringLiteral("Saved %1 files").arg(count);
}

QString uploadShare(double progress) {
  // Progress outside 0 to 1 is clamped before it is rounded. 0.994 gives "99%", while 0.996 rounds
  // to 100 and reads "finishing", so "100%" is never shown while the row is still listed.
  const double percent = std::round(std::clamp(progress, 0.0, 1.0) * 100);
  if (percent > 99) return QStringLiteral("finishing");
  return QStringLiteral("%1%").arg(static_cast<int>(percent));
}

// ---- The drop zone -------------------------------------------------------------

PaperDropZone::PaperDropZone(Options options, QWidget* parent)
    : PaperTapTarget(options.onTap, parent), _options(std::move(options)) {
  setObjectName(QStringLiteral("paper-drop-zone"));
  // A zone without an action still shows the hand, as the drop target it is.
  if (_options.dropTarget) setCursor(Qt::PointingHandCursor);
}

void PaperDropZone::setOver(bool over) {
  // Drag events can repeat the same state; only a change repaints.
  if (_over == over) return;
  _over = over;
  update();
}

QSize PaperDropZone::sizeHint() const {
  const QuorvelType ty = type();
  // Icon 18, gap 8, title line, gap 4 and the subtitle lines. paintEvent() adds up the same sum,
  // so a change to one must be made in both or the text is cut or off centre.
  const double text =
      18 + 8 + ty.sans(13).lineHeight() + 4 + ty.sans(11).lineHeight() * std::max(1, _options.subtitleLines);
  return {360, static_cast<int>(std::ceil(text)) + _options.inset.top() + _options.inset.bottom()};
}

// The width may shrink to nothing, but the height stays in full, so the text lines are not cut.
QSize PaperDropZone::minimumSizeHint() const { return {0, sizeHint().height()}; }

void PaperDropZone::paintEvent(QPaintEvent*) {
  const QuorvelTokens& t = tokens();
  const QuorvelType ty = type();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A zone that takes nothing does not answer the pointer.
  const bool hover = (_options.dropTarget || tappable()) && isHovered();
  painter.setPen(Qt::NoPen);
  painter.setBrush(_over || hover ? t.rowHover : t.canvas);
  painter.drawRoundedRect(QRectF(rect()), 12, 12);
  // A drag over the zone takes precedence over plain hovering when the border colour is chosen.
  DashedBorderPainter border{
      .colour = _over ? &QuorvelTokens::inkTertiary
                      : (hover ? &QuorvelTokens::borderHeavy : &QuorvelTokens::borderStrong),
      .radius = 12,
      .strokeWidth = 1,
      .dash = 5,
      .gap = 4};
  border.paint(painter, QSizeF(size()), t);
  const QRectF inner = QRectF(rect()).marginsRemoved(QMarginsF(_options.inset));
  const QuorvelTextStyle title = ty.sans(13, {.weight = QFont::Medium});
  const QuorvelTextStyle subtitle = ty.sans(11, {.colour = t.inkTertiary});
  const int lines = std::max(1, _options.subtitleLines);
  const double total = 18 + 8 + title.lineHeight() + 4 + subtitle.lineHeight() * lines;
  // The block is centred in the space inside the inset. If that space is too low, it starts at the
  // top inset rather than above it.
  double y = inner.top() + std::max(0.0, (inner.height() - total) / 2);
  paintIcon(painter, QRectF(inner.center().x() - 9, y, 18, 18), _options.icon, 18, t.inkTertiary);
  // The icon's 18 plus the gap of 8.
  y += 26;
  paintText(painter, QRectF(inner.left(), y, inner.width(), title.lineHeight()), _options.title, title,
            {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1, .wrap = false});
  y += title.lineHeight() + 4;
  paintText(painter, QRectF(inner.left(), y, inner.width(), subtitle.lineHeight() * lines), _options.subtitle,
            subtitle, {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = lines, .wrap = lines > 1});
}

// ---- The tab -------------------------------------------------------------------

PaperFilesTab::PaperFilesTab(PaperDetailController& controller, Inputs inputs, QWidget* parent)
    : QWidget(parent), _controller(controller), _inputs(std::move(inputs)) {
  setObjectName(QStringLiteral("paper-files-tab"));
  setMaximumWidth(kFilesMaxWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The list shows the paper's files and the ones being sent; the
  // controller's other changes (another tab's load, a poll) leave it, and a
  // menu open on a row, as they are.
  connect(&_controller, &ChangeNotifier::changesFlushed, this, [this](quint32 flags) {
    // The flags are a bit mask, and one flush can carry several changes, so they are tested with &
    // and not compared.
    if (flags & (PaperDetailController::filesChanged | PaperDetailController::uploadsChanged)) rebuild();
  });
  // The connection is made before the loads start, so that changes they report reach rebuild(),
  // which is then called once directly to draw what the controller holds now.
  startDetached(_controller.loadFiles());
  startDetached(_controller.loadSummaries());
  rebuild();
}

PaperFilesTab::~PaperFilesTab() = default;

void PaperFilesTab::rebuild() {
  // The zone belongs to the view about to be replaced. Clearing the pointer first keeps dragOver()
  // from using it; dropTarget() sets it again if the user may edit.
  _zone = nullptr;
  auto* column = replaceView(_content, this);
  const auto& part = _controller.files();
  // Loading counts as the first only while there is no value. During a reload the old list stays
  // in place instead of giving way to the spinner.
  const bool loadingFirst = part.loading && !part.value;
  const bool exist = part.value && (part.value->main() || !part.value->attachments().isEmpty());
  column->addLayout(header(loadingFirst, exist));
  column->addSpacing(15);
  if (loadingFirst) column->addLayout(loadingRow());
  // An error is shown only when there is nothing to list; after a failed reload the earlier files
  // stay and no error row appears.
  if (part.error && !part.value) {
    column->addLayout(errorRow());
    column->addSpacing(12);
  }
  const QList<PendingUpload>& uploads = _controller.fileActions().uploads();
  // Uploads alone are enough for a list, so the first file sent to an empty paper is visible at
  // once. The order is main file, attachments, uploads.
  if (exist || !uploads.isEmpty()) {
    auto* list = new ListBox(_content);
    if (part.value && part.value->main()) list->add(mainRow(*part.value->main(), list));
    if (part.value) {
      for (const PaperAttachment& attachment : part.value->attachments())
        list->add(fileRow(attachment, list));
    }
    for (const PendingUpload& upload : uploads) list->add(uploadRow(upload, list));
    column->addWidget(list);
  }
  if (_inputs.canEdit) {
    column->addSpacing(12);
    column->addWidget(dropTarget());
  }
}

// The heading and summary, and the buttons.
QLayout* PaperFilesTab::header(bool loadingFirst, bool exist) {
  const auto& part = _controller.files();
  auto* header = new QHBoxLayout;
  header->setSpacing(17);
  auto* heading = new QVBoxLayout;
  heading->setSpacing(7);
  heading->addWidget(new PaperGroupLabel(QStringLiteral("Files on this paper"), std::nullopt, _content));
  auto* summary = new TextLabel(
      loadingFirst ? QStringLiteral("Loading the files\u2026") : filesSummary(part.value),
      [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkTertiary, .height = 1.45}); },
      _content);
  summary->setObjectName(QStringLiteral("files-summary"));
  summary->setWrap(true);
  summary->setMaximumWidth(640);
  heading->addWidget(summary);
  header->addLayout(heading, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(9);
  // exist implies that part.value is set, which makes the dereference valid. A main file alone
  // offers the download only with the export right; with attachments it is offered either way, and
  // saveAll() passes that right on.
  if (exist && (!part.value->attachments().isEmpty() || _inputs.canExport)) {
    auto* all = button(QStringLiteral("Download all"), icons::download, DButtonVariant::secondary, 32,
                       _content, [this] { startDetached(saveAll()); });
    all->setObjectName(QStringLiteral("files-download-all"));
    buttons->addWidget(all);
  }
  if (_inputs.canEdit) {
    auto* add = button(QStringLiteral("Add files"), icons::plus, DButtonVariant::primary, 32, _content,
                       [this] { startDetached(pick()); });
    add->setObjectName(QStringLiteral("files-add"));
    buttons->addWidget(add);
  }
  header->addLayout(buttons);
  // Lines the buttons up with the end of the summary rather than with the heading.
  header->setAlignment(buttons, Qt::AlignBottom);
  return header;
}

QLayout* PaperFilesTab::loadingRow() {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(new DSpinner(14, 2, {}, {}, _content));
  row->addWidget(
      new TextLabel(
          QStringLiteral("Loading the files\u2026"),
          [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkTertiary}); }, _content),
      1);
  return row;
}

QLayout* PaperFilesTab::errorRow() {
  auto* row = new QHBoxLayout;
  // There is no spacing between the parts; the blank at the end of the text separates it from the
  // link.
  row->setSpacing(0);
  auto* text = new TextLabel(
      QStringLiteral("The files could not be loaded. "),
      [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkTertiary}); }, _content);
  text->setObjectName(QStringLiteral("files-error"));
  row->addWidget(text);
  auto* retry = new DLink(
      QStringLiteral("Try again"), [this] { startDetached(_controller.loadFiles(true)); }, _content);
  retry->setFontSize(13);
  retry->setFontWeight(QFont::DemiBold);
  row->addWidget(retry);
  row->addStretch(1);
  return row;
}

// A file being sent: its row with the share sent below it.
QWidget* PaperFilesTab::uploadRow(const PendingUpload& upload, QWidget* list) {
  auto* extra = new QWidget;
  auto* bar = new QVBoxLayout(extra);
  bar->setContentsMargins(0, 6, 0, 0);
  // The bar and its accessible description use this clamped share. The meta line gets the raw
  // progress, because uploadShare() clamps for itself.
  const double share = std::clamp(upload.progress, 0.0, 1.0);
  auto* progress = new DProgressBar(share, 4, {}, {}, 320, true, extra);
  progress->setAccessibleName(QStringLiteral("Uploading ") + upload.name);
  progress->setAccessibleDescription(QStringLiteral("%1%").arg(static_cast<int>(std::round(share * 100))));
  bar->addWidget(progress);
  const QString meta = fileTypeLabel(upload.name) + QStringLiteral(" \u00B7 ") + formatBytes(upload.size) +
                       QStringLiteral(" \u00B7 ") + uploadShare(upload.progress);
  auto* row = new FileRow(icons::upload, upload.name,
                          new SmallLabel(QStringLiteral("Uploading"), false, nullptr), meta, {}, false, list);
  // Replaces the name "file-row" set by the constructor, so a row being sent can be told from a
  // stored file.
  row->setObjectName(QStringLiteral("upload-row"));
  // The row and its bar share one holder, so ListBox counts them as a single row and draws no rule
  // between them.
  auto* holder = new QWidget(list);
  auto* stack = new QVBoxLayout(holder);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->addWidget(row);
  // 15 + 48 = 63 puts the bar's left edge under the file name; the 13 below matches the bottom
  // inset of a FileRow.
  bar->setContentsMargins(15 + 48, 0, 15, 13);
  stack->addWidget(extra);
  return holder;
}

QWidget* PaperFilesTab::dropTarget() {
  _zone = new PaperDropZone({.title = QStringLiteral("Drop files here to attach them to this paper"),
                             .subtitle = QStringLiteral("PDF, CSV, ZIP or images \u00B7 up to 48 MB each"),
                             .icon = icons::upload,
                             .onTap = [this] { startDetached(pick()); },
                             .inset = QMargins(26, 27, 26, 27)},
                            nullptr);
  // A rebuild can happen in the middle of a drag, for instance when an upload progresses. The new
  // zone takes the highlight from the tab, since dragOver() ignores a state it already has.
  _zone->setOver(_over);
  DropCallbacks callbacks;
  callbacks.onDrop = [this](const QStringList& paths) { dropped(paths); };
  callbacks.onExit = [this] { dragOver(false); };
  callbacks.onEnter = [this] { dragOver(true); };
  return new FileDropTarget(_zone, std::move(callbacks), _content);
}

QWidget* PaperFilesTab::mainRow(const PaperMainFile& file, QWidget* parent) {
  // The fallback also serves the tooltip and the name passed on when saving.
  const QString name = file.name().isEmpty() ? QStringLiteral("Paper.pdf") : file.name();
  QList<QWidget*> actions;
  auto* read = button(QStringLiteral("Read and annotate"), icons::bookOpen, DButtonVariant::secondary, 28,
                      nullptr, [this] {
                        if (_inputs.onRead) _inputs.onRead();
                      });
  read->setTooltip(QStringLiteral("Read and annotate ") + name);
  actions << read;
  // The factory may be unset or return null; in both cases the row simply has no such button.
  if (_inputs.translateButton) {
    if (QWidget* translate = _inputs.translateButton(nullptr)) actions << translate;
  }
  if (_inputs.canExport) {
    // The main file is marked by the fixed key "main" in place of an attachment id. saveOne() must
    // pass the same key to flash(), or the mark will not show.
    actions << saveButton(
        name, _flashed == QStringLiteral("main"),
        [this, name] { startDetached(saveOne(std::nullopt, name)); }, nullptr);
  }
  return new FileRow(icons::fileText, name, new SmallLabel(QStringLiteral("Main file"), true, nullptr),
                     mainFileMeta(file), actions, true, parent);
}

QWidget* PaperFilesTab::fileRow(const PaperAttachment& attachment, QWidget* parent) {
  const QString name = attachment.name();
  QList<QWidget*> actions;
  if (_inputs.canEdit && attachment.canBeMain()) {
    auto* main = button(QStringLiteral("Set as main"), icons::star, DButtonVariant::secondary, 28, nullptr,
                        [this, attachment] { startDetached(_controller.fileActions().setMain(attachment)); });
    main->setTooltip(QStringLiteral("Make %1 the main file for this paper").arg(name));
    actions << main;
  }
  // An attachment can be downloaded without the export right, unlike the main file.
  actions << saveButton(
      name, _flashed == attachment.id(),
      [this, attachment, name] { startDetached(saveOne(attachment, name)); }, nullptr);
  if (_inputs.canEdit) {
    auto* remove = new DIconButton(icons::trash2, QStringLiteral("Remove %1 from this paper").arg(name),
                                   [this, attachment] { startDetached(this->remove(attachment)); });
    remove->setButtonSize(28);
    remove->setIconSize(15);
    actions << remove;
  }
  return new FileRow(kindIcon(attachment.kind()), name, new SmallLabel(roleLabel(attachment), false, nullptr),
                     attachmentMeta(attachment), actions, false, parent);
}

QWidget* PaperFilesTab::saveButton(const QString& name, bool saved, std::function<void()> press,
                                   QWidget* parent) {
  // Just after a save a plain mark stands where the button was. The press callback is dropped, so
  // the file cannot be saved again until the mark goes.
  if (saved) {
    auto* done = new QWidget(parent);
    done->setObjectName(QStringLiteral("file-saved"));
    auto* row = new QHBoxLayout(done);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(4);
    auto* check = new TextLabel(
        QStringLiteral("\u2713"),
        [](const QuorvelType& t) { return t.sans(14, {.colour = t.tokens().success}); }, done);
    row->addWidget(check);
    row->addWidget(new TextLabel(
        QStringLiteral("Saved"),
        [](const QuorvelType& t) {
          return t.sans(12, {.colour = t.tokens().success, .weight = QFont::Medium});
        },
        done));
    return done;
  }
  auto* download =
      new DIconButton(icons::download, QStringLiteral("Download ") + name, std::move(press), parent);
  download->setButtonSize(28);
  download->setIconSize(15);
  return download;
}

// The id is set before the rebuild, so the new row is built with its mark. There is one id for the
// whole tab: saving a second file moves the mark to it. Without a clock the mark stays until
// another save moves it.
void PaperFilesTab::flash(const QString& id) {
  _flashed = id;
  rebuild();
  if (!_inputs.clock) return;
  _flashTimer = _inputs.clock->singleShot(flashTime, [this] {
    _flashTimer.reset();
    // Cleared before the rebuild, so that the row gets its download button back.
    _flashed.reset();
    rebuild();
  });
}

void PaperFilesTab::dragOver(bool over) {
  // The tab's copy is the one that lasts; the zone may be null or newly built and merely follows
  // it.
  if (_over == over) return;
  _over = over;
  if (_zone) _zone->setOver(over);
}

void PaperFilesTab::dropped(const QStringList& paths) {
  // A drop ends the drag, so the highlight goes even when no paths came with it and nothing is
  // uploaded.
  dragOver(false);
  if (!paths.isEmpty()) startDetached(_controller.fileActions().upload(paths, QStringLiteral("added")));
}

QCoro::Task<> PaperFilesTab::pick() {
  if (!_inputs.pickFiles) co_return;
  const OwnerGuard guard(this);
  auto picked = co_await awaitFor(guard, _inputs.pickFiles());
  // Three cases end quietly here: the wait gave no result, the picker failed, or no file was
  // chosen. The upload itself shows its progress through the controller's change flags, so nothing
  // follows it.
  if (!picked || !picked->ok() || picked->value().isEmpty()) co_return;
  co_await awaitFor(guard, _controller.fileActions().upload(picked->value(), QStringLiteral("added")));
}

QCoro::Task<> PaperFilesTab::saveAll() {
  if (!_inputs.chooseFolder) co_return;
  const OwnerGuard guard(this);
  auto folder = co_await awaitFor(guard, _inputs.chooseFolder());
  // The result is nested: the wait may give nothing, the chooser may fail, and a chooser that
  // succeeds may still hold no folder.
  if (!folder || !folder->ok() || !folder->value()) co_return;
  const QString path = *folder->value();
  auto written = co_await awaitFor(guard, _controller.fileActions().saveAllTo(path, _inputs.canExport));
  // A failed save ends without a toast; otherwise the toast states the number returned by the
  // save, not the number of files listed.
  if (!written || !written->ok()) co_return;
  if (_inputs.toast) _inputs.toast(savedFilesToast(written->value()));
}

// The attachment is taken by value because the coroutine outlives the row that started it: a
// rebuild during the question would leave a reference dangling.
QCoro::Task<> PaperFilesTab::remove(PaperAttachment attachment) {
  const OwnerGuard guard(this);
  // Without a confirm callback the removal goes ahead unasked. With one, anything but a clear yes
  // ends it, including a failed question.
  if (_inputs.confirm) {
    auto confirmed = co_await awaitFor(
        guard,
        _inputs.confirm(QStringLiteral("Remove this file?"),
                        attachment.name() + QStringLiteral(" is removed from this paper for everyone in the "
                                                           "project, and deleted for good. It cannot be "
                                                           "brought back."),
                        QStringLiteral("Remove file")));
    if (!confirmed || !confirmed->ok() || !confirmed->value()) co_return;
  }
  co_await awaitFor(guard, _controller.fileActions().removeFile(attachment));
}

// No attachment means the main file, and name is used only for that case. Both are taken by value,
// since they are needed across the wait while rows may be rebuilt.
QCoro::Task<> PaperFilesTab::saveOne(std::optional<PaperAttachment> attachment, QString name) {
  const OwnerGuard guard(this);
  QCoro::Task<bool> save = attachment ? _controller.fileActions().saveAttachment(*attachment)
                                      : _controller.fileActions().saveMain(name);
  auto saved = co_await awaitFor(guard, std::move(save));
  // A save can succeed as a call and still return false; then no mark is shown, as nothing was
  // confirmed as saved.
  if (!saved || !saved->ok() || !saved->value()) co_return;
  flash(attachment ? attachment->id() : QStringLiteral("main"));
}

}  // namespace quorvel

#include "moc_paper_files_tab.cpp"
