/*
 * Writes complete PDF files as plain bytes. makePdf() reserves object numbers, fills in the bodies
 * of fonts, pages, outline and catalog, and lets Writer lay them out with the table of offsets
 * that readers use to find them. Numbers are reserved before bodies are set because objects name
 * each other in both directions, such as a page its parent and the parent its pages. Texts and
 * titles go in as given, so they must already be valid inside a PDF string.
 */
#include "data/pdf/pdf_fixture.h"

#include <QMap>

namespace quorvel::test {

namespace {

// Works in two steps: reserve() hands out consecutive numbers from 1, and set() stores a body,
// replacing an earlier one. A number that was reserved but not set is written as an object with an
// empty body.
class Writer {
 public:
  int reserve() { return ++_count; }
  void set(int id, const QByteArray& body) { _bodies[id] = body; }
  QByteArray finish(int root, const QByteArray& trailerExtra) const {
    QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    // Going through the numbers in order makes the offsets line up with the table below, whose
    // entries are found by position. The header is 15 bytes, so object 1 starts at offset 15.
    for (int id = 1; id <= _count; ++id) {
      offsets.append(out.size());
      out += QByteArray::number(id) + " 0 obj\n" + _bodies.value(id) + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // Entry 0 is the head of the free list, hence one more than the objects. Readers compute where
    // an entry lies, so each must be exactly 20 bytes: offset 15 becomes "0000000015 00000 n " and
    // a line end.
    out += "xref\n0 " + QByteArray::number(_count + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
      out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(_count + 1) + " /Root " + QByteArray::number(root) +
           " 0 R" + trailerExtra + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
  }

 private:
  int _count = 0;
  QMap<int, QByteArray> _bodies;
};

QByteArray ref(int id) { return QByteArray::number(id) + " 0 R"; }
// Fixed notation, 72 as "72.00", because PDF numbers have no exponent form.
QByteArray num(double v) { return QByteArray::number(v, 'f', 2); }

struct OutlineIds {
  int first = 0;
  int last = 0;
  int count = 0;
};

// Writes one level of siblings and calls itself for each item's children. Named destinations from
// every level are gathered in `names`, which the caller turns into one dictionary.
OutlineIds writeOutline(Writer& writer, const QList<FixtureOutline>& items, int parent,
                        const QList<int>& pageIds, QByteArray& names) {
  QList<int> ids;
  // All siblings get their numbers first, since an item refers to the next one before that is
  // written.
  for (qsizetype i = 0; i < items.size(); ++i) ids.append(writer.reserve());
  // value() gives 0 on an empty list, so no items yield zeros instead of an access out of range.
  OutlineIds result{ids.value(0), ids.value(ids.size() - 1), int(items.size())};
  for (qsizetype i = 0; i < items.size(); ++i) {
    const FixtureOutline& item = items[i];
    QByteArray body = "<< /Title (" + item.title + ") /Parent " + ref(parent);
    if (i > 0) body += " /Prev " + ref(ids[i - 1]);
    if (i + 1 < ids.size()) body += " /Next " + ref(ids[i + 1]);
    if (item.page >= 0) {
      // The page must be an index into `pageIds`; a negative one was sorted out above and leaves
      // the item without a destination.
      const QByteArray target = "[" + ref(pageIds[item.page]) + " /Fit]";
      if (item.named) {
        // The object number makes the name unique in the file, whatever the titles are.
        const QByteArray name = "dest" + QByteArray::number(ids[i]);
        names += "/" + name + " " + target + " ";
        body += " /Dest /" + name;
      } else {
        body += " /Dest " + target;
      }
    }
    if (!item.children.isEmpty()) {
      const OutlineIds children = writeOutline(writer, item.children, ids[i], pageIds, names);
      body += " /First " + ref(children.first) + " /Last " + ref(children.last) + " /Count " +
              QByteArray::number(children.count);
    }
    writer.set(ids[i], body + " >>");
  }
  return result;
}

}  // namespace

QByteArray makePdf(const FixturePdf& pdf) {
  Writer writer;
  const int catalog = writer.reserve();
  const int pagesId = writer.reserve();
  const int sans = writer.reserve();
  const int serif = writer.reserve();
  writer.set(sans, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  writer.set(serif, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
  QList<int> pageIds;
  // Every page has its number before anything else is written, so the outline can point to any of
  // them.
  for (qsizetype i = 0; i < pdf.pages.size(); ++i) pageIds.append(writer.reserve());
  QByteArray kids;
  for (qsizetype i = 0; i < pdf.pages.size(); ++i) {
    const FixturePage& page = pdf.pages[i];
    QByteArray content;
    for (const FixtureText& text : page.texts) {
      // Gives for example "BT /F1 12.00 Tf 72.00 720.00 Td (Hello) Tj ET": font and size, position
      // from the bottom left, then the text.
      content += "BT /" + QByteArray(text.serif ? "F2 " : "F1 ") + num(text.size) + " Tf " + num(text.x) +
                 " " + num(text.y) + " Td (" + text.text + ") Tj ET\n";
    }
    const int contentId = writer.reserve();
    writer.set(contentId,
               "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
    QByteArray body = "<< /Type /Page /Parent " + ref(pagesId) + " /MediaBox [0 0 " + num(page.size.width()) +
                      " " + num(page.size.height()) + "] /Contents " + ref(contentId) +
                      " /Resources << /Font << /F1 " + ref(sans) + " /F2 " + ref(serif) + " >> >>";
    // Written as given, so -90 reaches the reader as -90.
    if (page.rotate != 0) body += " /Rotate " + QByteArray::number(page.rotate);
    writer.set(pageIds[i], body + " >>");
    kids += ref(pageIds[i]) + " ";
  }
  writer.set(pagesId,
             "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pdf.pages.size()) + " >>");
  QByteArray catalogBody = "<< /Type /Catalog /Pages " + ref(pagesId);
  if (!pdf.outline.isEmpty()) {
    const int outlines = writer.reserve();
    QByteArray names;
    const OutlineIds top = writeOutline(writer, pdf.outline, outlines, pageIds, names);
    writer.set(outlines, "<< /Type /Outlines /First " + ref(top.first) + " /Last " + ref(top.last) +
                             " /Count " + QByteArray::number(top.count) + " >>");
    catalogBody += " /Outlines " + ref(outlines);
    if (!names.isEmpty()) {
      const int dests = writer.reserve();
      writer.set(dests, "<< " + names + ">>");
      catalogBody += " /Dests " + ref(dests);
    }
  }
  // Set last, because the outline and the destinations add to the body on the way.
  writer.set(catalog, catalogBody + " >>");
  QByteArray trailer;
  if (pdf.locked) {
    // The standard handler with a user password: the owner and user keys are
    // made up, so the empty password never opens it.
    const int encrypt = writer.reserve();
    writer.set(encrypt, "<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + QByteArray(64, 'a') + "> /U <" +
                            QByteArray(64, 'b') + "> >>");
    trailer = " /Encrypt " + ref(encrypt) +
              " /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]";
  }
  return writer.finish(catalog, trailer);
}

// Baselines go down from 720 in steps of 16, so the third line is at 688. There is no page break:
// a 46th line would sit at 0, the bottom edge.
QByteArray makeTextPdf(const QList<QByteArray>& lines, int rotate) {
  FixturePage page;
  page.rotate = rotate;
  double y = 720;
  for (const QByteArray& line : lines) {
    page.texts.append(FixtureText{72, y, 12, line});
    y -= 16;
  }
  return makePdf(FixturePdf{{page}, {}, false});
}

}  // namespace quorvel::test
