/*
 * Drives the registry with loaders whose bytes arrive on command, so that a test can act while an
 * open is still under way. The tests follow one source from opening to open to let go, and then
 * the ways out of that path: a failed open, clear() and the registry's own end. The load counts
 * tell a shared document from one opened again, and comparing documents compares pointers, so
 * equal means the very same object.
 */
#include "data/pdf/pdf_document_registry.h"

#include <gtest/gtest.h>

#include "data/pdf/pdf_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

using Document = PdfDocumentRegistry::Document;

// Bytes that arrive when the test says so, counting how often they were asked for.
struct GatedBytes {
  // May be finished before the first load, which then does not wait. A finished gate gives the
  // same bytes to each later load.
  SharedRun<QByteArray> gate;
  int loads = 0;
  PdfDocumentRegistry::Loader loader() {
    // The loader points back at this object, which must therefore outlive every call of it.
    return [this] {
      ++loads;
      return gate.result();
    };
  }
};

QByteArray onePage() { return test::makeTextPdf({"Shared page"}); }

TEST(PdfDocumentRegistry, ViewsAskingAtOnceShareOneOpen) {
  PdfDocumentRegistry registry;
  GatedBytes bytes;
  const PdfSource source = PdfSource::paper(12);
  auto first = registry.acquire(source, bytes.loader());
  auto second = registry.acquire(source, bytes.loader());
  // Nothing has been awaited yet: acquire() runs up to the load as soon as it is called, and the
  // second call already finds the first one's entry among the opens under way.
  EXPECT_EQ(bytes.loads, 1);
  EXPECT_TRUE(registry.isOpening(source));
  EXPECT_FALSE(registry.isOpen(source));
  bytes.gate.finish(onePage());
  const Document a = test::await(std::move(first));
  const Document b = test::await(std::move(second));
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->pageCount(), 1);
  EXPECT_FALSE(registry.isOpening(source));
  EXPECT_TRUE(registry.isOpen(source));
  // A later view gets the open document at once, without loading again.
  EXPECT_EQ(test::await(registry.acquire(source, bytes.loader())), a);
  EXPECT_EQ(bytes.loads, 1);
}

// The view that opens a paper gets its opening page drawn with the open, at
// the width it asked; a view joining that open gets the same document, and
// one that comes once the document is open gets no drawing (it draws its own).
TEST(PdfDocumentRegistry, TheViewThatOpensAPaperGetsItsOpeningPageDrawn) {
  PdfDocumentRegistry registry;
  GatedBytes bytes;
  const PdfSource source = PdfSource::paper(21);
  test::FixturePdf pdf;
  pdf.pages = {test::FixturePage{QSizeF(612, 792), 0, {test::FixtureText{72, 720, 24, "First"}}},
               test::FixturePage{QSizeF(300, 400), 0, {test::FixtureText{30, 300, 24, "Second"}}}};
  // Gives 306 for the first page and 150 for the second, so the width of 150 below also shows that
  // the right page was measured.
  const PdfWidthOf halfSize = [](const PdfPageInfo& page) { return int(page.size.width() / 2); };
  auto drawing = registry.acquireDrawing(source, bytes.loader(), 2, halfSize);
  // acquire() asks for page 1 without a width, but a call that joins an open has no say in what is
  // drawn.
  auto joining = registry.acquire(source, bytes.loader());
  bytes.gate.finish(test::makePdf(pdf));
  const PdfOpening opened = test::await(std::move(drawing));
  const Document joined = test::await(std::move(joining));
  EXPECT_EQ(bytes.loads, 1);
  ASSERT_TRUE(opened.document);
  EXPECT_EQ(joined, opened.document);
  EXPECT_EQ(opened.document->pageCount(), 2);
  EXPECT_EQ(opened.page, 2);
  EXPECT_EQ(opened.width, 150);
  ASSERT_FALSE(opened.image.isNull());
  EXPECT_EQ(opened.image.width(), 150);

  const PdfOpening again = test::await(registry.acquireDrawing(source, bytes.loader(), 1, halfSize));
  EXPECT_EQ(again.document, opened.document);
  EXPECT_TRUE(again.image.isNull());
  EXPECT_EQ(bytes.loads, 1);
}

TEST(PdfDocumentRegistry, PapersAndFilesOfTheSameNameAreDifferentSources) {
  PdfDocumentRegistry registry;
  GatedBytes paper;
  GatedBytes file;
  paper.gate.finish(onePage());
  // The rotation of 90 marks this document, so the last expectation can tell that the file's bytes
  // were not mixed up with the paper's. The keys differ by their prefix: "paper:12" and "file:12".
  file.gate.finish(test::makeTextPdf({"One", "Two"}, 90));
  const Document fromPaper = test::await(registry.acquire(PdfSource::paper(12), paper.loader()));
  const Document fromFile =
      test::await(registry.acquire(PdfSource::file(QStringLiteral("12")), file.loader()));
  EXPECT_EQ(paper.loads, 1);
  EXPECT_EQ(file.loads, 1);
  EXPECT_NE(fromPaper, fromFile);
  EXPECT_EQ(fromFile->pages().first().rotation, 90);
}

TEST(PdfDocumentRegistry, TheDocumentGoesWhenTheLastViewLetsGo) {
  PdfDocumentRegistry registry;
  GatedBytes bytes;
  bytes.gate.finish(onePage());
  const PdfSource source = PdfSource::file(QStringLiteral("/papers/a.pdf"));
  Document a = test::await(registry.acquire(source, bytes.loader()));
  Document b = test::await(registry.acquire(source, bytes.loader()));
  // Watches the document itself, apart from what the registry says of it, and does not keep it
  // alive.
  const std::weak_ptr<const PdfDocument> watch = a;
  a.reset();
  EXPECT_TRUE(registry.isOpen(source)) << "another view still shows it";
  b.reset();
  EXPECT_TRUE(watch.expired()) << "the registry keeps no document alive";
  EXPECT_FALSE(registry.isOpen(source));
  const Document again = test::await(registry.acquire(source, bytes.loader()));
  EXPECT_TRUE(again);
  // The gate was finished long before, so the count alone shows that the bytes were asked for a
  // second time.
  EXPECT_EQ(bytes.loads, 2);
}

TEST(PdfDocumentRegistry, AFailedOpenReachesEveryWaiterAndIsTriedAgainLater) {
  PdfDocumentRegistry registry;
  const PdfSource source = PdfSource::paper(3);
  struct Case {
    const char* name;
    std::function<void(SharedRun<QByteArray>&)> end;
    // Which of the two catch branches the case must end in.
    bool openError;
  };
  const Case cases[] = {
      {"NotPdf", [](SharedRun<QByteArray>& gate) { gate.finish(QByteArray("<html>")); }, true},
      {"LoadFailed",
       [](SharedRun<QByteArray>& gate) {
         gate.fail(std::make_exception_ptr(std::runtime_error("offline copy unreadable")));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GatedBytes bytes;
    auto first = registry.acquire(source, bytes.loader());
    auto second = registry.acquire(source, bytes.loader());
    c.end(bytes.gate);
    // Both tasks belong to one open, and each must get the failure for itself.
    for (auto* task : {&first, &second}) {
      try {
        test::await(std::move(*task));
        ADD_FAILURE() << "opened";
      } catch (const PdfOpenError& error) {
        EXPECT_TRUE(c.openError);
        EXPECT_EQ(error.kind(), PdfOpenError::Kind::NotPdf);
      } catch (const std::runtime_error&) {
        EXPECT_FALSE(c.openError);
      }
    }
    EXPECT_FALSE(registry.isOpening(source));
    EXPECT_FALSE(registry.isOpen(source));
    // A new gate is needed, since the first one stays finished with its bad outcome.
    GatedBytes good;
    good.gate.finish(onePage());
    EXPECT_TRUE(test::await(registry.acquire(source, good.loader())));
    EXPECT_EQ(good.loads, 1) << "the failure was not remembered";
    // The document was let go at the end of the expectation that opened it; this drops the expired
    // entry as well, so the next case starts with an empty registry.
    registry.clear();
  }
}

TEST(PdfDocumentRegistry, ClearForgetsOpenDocumentsAndOpensUnderWay) {
  PdfDocumentRegistry registry;
  const PdfSource held = PdfSource::paper(1);
  const PdfSource running = PdfSource::paper(2);
  GatedBytes heldBytes;
  heldBytes.gate.finish(onePage());
  // Held to the end of the test, so that it is clear() that makes the registry forget it and not
  // the last view letting go. It also keeps its address from being used again, on which the
  // comparison with the later document rests.
  const Document before = test::await(registry.acquire(held, heldBytes.loader()));
  GatedBytes early;
  auto beforeSignOut = registry.acquire(running, early.loader());

  registry.clear();
  EXPECT_FALSE(registry.isOpen(held));
  EXPECT_FALSE(registry.isOpening(running));
  const Document after = test::await(registry.acquire(held, heldBytes.loader()));
  EXPECT_NE(after, before) << "the next session opens its own";
  EXPECT_EQ(heldBytes.loads, 2);

  GatedBytes late;
  auto afterSignOut = registry.acquire(running, late.loader());
  EXPECT_EQ(late.loads, 1) << "a new open, not a join of the cleared one";
  // The cleared open ends while a new one for the same key is under way. Its guard is out of date,
  // so it must neither remove the new entry nor record its document, and its waiter gets none.
  early.gate.finish(onePage());
  EXPECT_EQ(test::await(std::move(beforeSignOut)), nullptr);
  EXPECT_FALSE(registry.isOpen(running)) << "the cleared open is not recorded";
  late.gate.finish(onePage());
  // The new open was not disturbed by the old one's end and is recorded as usual.
  const Document fresh = test::await(std::move(afterSignOut));
  EXPECT_TRUE(fresh);
  EXPECT_TRUE(registry.isOpen(running));
}

TEST(PdfDocumentRegistry, WaitersEndWhenTheRegistryGoesWhileOpening) {
  GatedBytes bytes;
  auto registry = std::make_unique<PdfDocumentRegistry>();
  auto waiting = registry->acquire(PdfSource::paper(5), bytes.loader());
  // The open is left waiting on the gate with its registry gone. The waiter hangs on the run's
  // shared state, not on the registry, so it is still resumed, with no document.
  registry.reset();
  bytes.gate.finish(onePage());
  EXPECT_EQ(test::await(std::move(waiting)), nullptr);
}

}  // namespace
}  // namespace quorvel
