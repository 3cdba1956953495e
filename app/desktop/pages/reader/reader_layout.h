#pragma once

// The decisions of the desktop reader page that depend on nothing but their
// inputs: which failure text the page shows, where it opens, how wide its
// side columns are, what the offline banner and the page field say, how the
// header's title block gives up space and where the note popover sits.
// Pure, so each rule is tested on its own.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

#include "features/reader/reader_values.h"
#include "models/annotation_mark.h"
#include "models/folder_node.h"
#include "models/paper.h"
#include "models/pdf/page_geometry.h"

namespace quorvel {

struct ReaderRoute;

// The failure message of the page and whether "Try again" can help.
struct ReaderFailure {
  QString text;
  bool retry = false;
  friend bool operator==(const ReaderFailure&, const ReaderFailure&) = default;
};

ReaderFailure readerFailure(const std::optional<Paper>& paper, bool online, bool noPdf,
                            const std::optional<QString>& error);

// The page the document opens at: the route's page, else the linked mark's
// page, else the cited passage's page, else (with neither asked for) the
// resume page; none opens at page 1.
std::optional<qint64> readerOpeningPage(const ReaderRoute& route, const QList<AnnotationMark>& marks,
                                        const std::optional<ReaderPassage>& passage,
                                        std::optional<qint64> resumePage);

// The first mark whose id or client id is the linked id.
std::optional<AnnotationMark> linkedMark(const QList<AnnotationMark>& marks, const QString& id);

double readerRailWidth(double pageWidth);
double readerPanelWidth(double pageWidth);

// "Offline — 2 changes are queued on this computer. …"
QString offlineBannerText(qsizetype queued);

// The folders from the top level down to the one with the id, searched
// depth first; empty when there is no such folder.
QList<FolderNode> folderChain(const QList<FolderNode>& tree, qint64 id);

// The names of the six outermost folders joined with " ⁄ "; none without any.
std::optional<QString> folderPathText(const QStringList& chain);

// The page a submitted page field goes to: a number clamped to the pages
// (to page 1 while the count is unknown), the current page for anything else.
qint64 pageFieldTarget(const QString& text, qint64 current, qint64 count);

// The zoom in per cent, halves away from zero: "124%".
QString zoomLabel(double zoom);

// The page step of the arrow keys: none when the page count is unknown.
std::optional<qint64> steppedPage(qint64 page, qint64 count, int delta);

// How the header's title block shares its width: the title, the byline and
// the folder path, each shown or not with the width it gets.
struct TitleBlockFit {
  bool empty = false;
  double title = 0;
  bool byline = false;
  double bylineWidth = 0;
  bool folder = false;
  double folderWidth = 0;
  friend bool operator==(const TitleBlockFit&, const TitleBlockFit&) = default;
};

// The title block's row, which its fit, its painting and its folder link
// share: the file icon with the room after it, the title, the byline after a
// gap, and the folder after a divider between two gaps.
struct TitleBlockStyle {
  double iconSize = 15;
  double iconRoom = 24;
  double bylineGap = 9;
  double beforeDivider = 13;
  double afterDivider = 14;
  double dividerHeight = 18;
  [[nodiscard]] constexpr double folderGap() const { return beforeDivider + afterDivider; }
};
inline constexpr TitleBlockStyle kTitleBlockStyle;

// `available` is the width inside the block before the icon and its gap are
// taken; widths are the measured single-line widths, none for an absent text.
TitleBlockFit fitTitleBlock(double available, double titleWidth, std::optional<double> bylineWidth,
                            std::optional<double> folderWidth);

// The note popover against the visible part of its page.
struct PopoverPlacement {
  QPointF topLeft;
  QSizeF maxSize;
};
bool popoverCanFit(const QRectF& visible);
PopoverPlacement placePopover(double anchorTop, const QRectF& visible, QSizeF popoverSize);

// The lowest point in page pixels a mark reaches on the frame's page.
double markBottomOn(const AnnotationMark& mark, const PageFrame& frame);

// What the end of a drag of the tool layer writes.
struct InkWrite {
  QList<QPointF> points;
  QString shape;
  friend bool operator==(const InkWrite&, const InkWrite&) = default;
};
struct AreaWrite {
  Json rect;
  friend bool operator==(const AreaWrite& a, const AreaWrite& b) { return a.rect == b.rect; }
};
using DragWrite = std::variant<std::monostate, InkWrite, AreaWrite>;

// The length of a drag in page widths and heights.
double dragShare(QPointF a, QPointF b, QSizeF pageSize);
// Positions are page pixels of the frame; the written points and rectangle
// are over the unrotated page.
DragWrite dragWrite(ReaderTool tool, bool straight, const QList<QPointF>& points, const PageFrame& frame);
// The shape a drag draws while it runs ("line", "arrow", "ellipse", "path"),
// none where it draws no ink.
std::optional<InkWrite> dragDraft(ReaderTool tool, bool straight, const QList<QPointF>& points,
                                  const PageFrame& frame);

// The scroll offset that brings the current page's thumbnail into view, none
// when it is already in view.
std::optional<double> railFollowTarget(const QList<double>& itemHeights, qint64 page, double offset,
                                       double view, double maximum);
double railThumbAspect(const QList<double>& aspects, qint64 page);

}  // namespace quorvel
