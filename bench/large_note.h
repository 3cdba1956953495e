/*
 * Builds one Markdown text on the first call and hands out a reference to that same string
 * afterwards. The function is inline, so every source file that includes it shares the one static
 * string. The first call pays for building it, so a benchmark that should not time that calls it
 * before its loop.
 */
#pragma once

// The large note the note benchmarks read, write and type into.

#include <QString>
#include <QStringList>

namespace quorvel::bench {

// Headings, paragraphs with marks and links, lists, quotes, code and tables,
// 2,000 blocks in all.
inline const QString& largeNote() {
  static const QString text = [] {
    QStringList blocks;
    for (int i = 0; i < 2000; ++i) {
      // The remainder gives 250 blocks of each kind, in a fixed rotation.
      switch (i % 8) {
        case 0:
          blocks.append(QStringLiteral("## Section %1").arg(i));
          break;
        case 1:
          blocks.append(
              QStringLiteral("A paragraph with **bold**, *italic*, `code` and a [link](https://e.org/%1) "
                             "about [[paper:%1|a paper]] and ~~old~~ ideas, long enough to wrap once or "
                             "twice in the editor so that the text is typical of a note.")
                  .arg(i));
          break;
        case 2:
          blocks.append(QStringLiteral("- first item %1\n- second item\n  - nested item").arg(i));
          break;
        case 3:
          blocks.append(QStringLiteral("> A quoted passage %1\n> on two lines.").arg(i));
          break;
        case 4:
          blocks.append(QStringLiteral("```cpp\nint value = %1;\nreturn value * 2;\n```").arg(i));
          break;
        case 5:
          blocks.append(QStringLiteral("| a | b |\n| --- | --- |\n| %1 | 2 |").arg(i));
          break;
        case 6:
          blocks.append(QStringLiteral("1. one\n2. two %1").arg(i));
          break;
        default:
          blocks.append(
              QStringLiteral("Plain text with snake_case names, 2*3*4 sums and $5 prices, item %1.").arg(i));
      }
    }
    // The blank line ends each block; without it "Plain text" would run on into the list item "2.
    // two 6" before it.
    return blocks.join(QStringLiteral("\n\n"));
  }();
  return text;
}

}  // namespace quorvel::bench
