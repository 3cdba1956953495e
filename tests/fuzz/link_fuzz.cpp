// Links from outside, as notifications, pushes, notes and paper records carry
// them: any text read as a link into the application, as a desktop route, as
// a link in a note's Markdown, as an outside web address and as an ORCID id.
// What a reader accepts must be what its promise says; anything else is a
// finding.

#include <QString>
#include <QUrl>

#include <cstdlib>

#include "desktop/native/system_browser.h"
#include "desktop/navigation/desktop_links.h"
#include "features/paper/paper_links.h"
#include "fuzz_target.h"
#include "state/link_target.h"
#include "widgets/markdown_view.h"

namespace quorvel {
namespace {

void checkTarget(const std::optional<LinkTarget>& target) {
  if (!target) return;
  (void)linkTargetText(*target);
  (void)desktopRouteFor(*target);
}

void run(const QString& text) {
  checkTarget(linkTargetForUrl(text));
  checkTarget(linkTargetForPush(Json{{"link", text.toStdString()}}));
  checkTarget(linkTargetForPush(Json{{"project_id", text.toStdString()}, {"paper_id", 7}}));

  if (const auto route = desktopRouteForLink(text)) {
    // A project id a route takes from a link is one a request may carry.
    if (const auto projectId = routeProjectId(*route)) require(isPlausibleProjectId(*projectId));
  }

  if (const auto link = markdownLink(text)) {
    require(link->kind == u"paper" || link->kind == u"note");
    require(!link->id.isEmpty());
  }
  if (const auto asset = noteAssetId(text)) require(asset->size() == 36);

  if (const auto address = webAddress(text)) {
    require(address->scheme() == u"http" || address->scheme() == u"https");
    require(!address->host().isEmpty());
    require(isBrowserAddress(*address));
  }
  require(!isBrowserAddress(QUrl(text)) || QUrl(text).scheme().toLower() == u"http" ||
          QUrl(text).scheme().toLower() == u"https");

  if (const auto orcid = validOrcid(text)) {
    require(orcid->size() == 19);
    require(validOrcid(*orcid) == orcid);
    const auto page = orcidAddress(*orcid);
    require(page && page->scheme() == u"https" && page->host() == u"orcid.org");
  }
}

}  // namespace
}  // namespace quorvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvel::run(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
  return 0;
}
