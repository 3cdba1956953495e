/*
 * Checks the tablet notes screen's small functions on literal route stacks and tables of cases,
 * with no widget or controller involved. The first test covers which paper a quick note gets, the
 * second runs one table through the context label and one through the save badge.
 */
#include "features/mobile_library/mobile_notes_texts.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace mobile;

TEST(MobileNotesTexts, TheQuickNoteBelongsToTheTopMostPaper) {
  // Paper 12 lies lower in the same stack, so 40 can only come out if the stack is searched from
  // its end.
  const RouteStack mixed{LibraryRoute{}, PaperRoute{12, PaperTab::summary, MobileTab::library, {}},
                         ReaderRoute{12}, PaperRoute{40, PaperTab::comments, MobileTab::library, {}}};
  EXPECT_EQ(openPaperIdFrom(mixed), std::optional<qint64>(40));
  // A reader on top does not hide the paper: the paper route beneath it still gives 12.
  const RouteStack readerOnTop{LibraryRoute{}, PaperRoute{12, PaperTab::summary, MobileTab::library, {}},
                               ReaderRoute{12}};
  EXPECT_EQ(openPaperIdFrom(readerOnTop), std::optional<qint64>(12));
  EXPECT_EQ(openPaperIdFrom(RouteStack{LibraryRoute{}, SearchRoute{}}), std::nullopt);
}

TEST(MobileNotesTexts, ContextLabelAndSaveBadge) {
  struct Label {
    std::optional<qint64> paper;
    std::optional<QString> title;
    std::optional<QString> project;
    const char* expected;
  };
  // A title of blanks counts as not known, so paper 7 with "  " reads "Paper #7". Without a paper
  // the title is not used at all.
  for (const Label& c : {Label{std::nullopt, std::nullopt, QString("Thesis"), "Inbox · Thesis"},
                         Label{std::nullopt, QString("ignored"), std::nullopt, "Inbox · Project"},
                         Label{7, std::nullopt, QString("Thesis"), "Paper #7"},
                         Label{7, QString("  "), QString("Thesis"), "Paper #7"},
                         Label{7, QString("Attention"), QString("Thesis"), "Attention"}})
    EXPECT_EQ(quickNoteContextLabel(c.paper, c.title, c.project), QString(c.expected));

  struct Badge {
    const char* status;
    bool local;
    const char* text;
    NoteSaveTone tone;
  };
  // A running save goes before the local copy: "SAVING" with local set stays "SAVING", not
  // "WAITING TO SYNC".
  for (const Badge& c : {Badge{"SAVED", false, "SYNCED", NoteSaveTone::success},
                         Badge{"SAVED", true, "WAITING TO SYNC", NoteSaveTone::warning},
                         Badge{"SAVING", true, "SAVING", NoteSaveTone::neutral},
                         Badge{"UNSAVED", false, "UNSAVED", NoteSaveTone::danger}}) {
    const NoteSaveBadge badge = noteSaveBadge(c.status, c.local);
    EXPECT_EQ(badge.text, QString(c.text)) << c.status;
    EXPECT_EQ(badge.tone, c.tone) << c.status;
  }
}

}  // namespace
}  // namespace quorvel
