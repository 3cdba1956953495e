#pragma once

// Decoding a picture that came from outside the program (the service, other
// members, a note's inline image), with the limits that keep a hostile or
// broken file from taking the process's memory. Every such picture is
// decoded here and nowhere else.

#include <QByteArray>
#include <QImage>

namespace quorvel {

// What an outside picture may be: larger files and pictures are not decoded.
inline constexpr qsizetype kOutsideImageMaxBytes = 20 * 1024 * 1024;
inline constexpr qint64 kOutsideImageMaxPixels = 40'000'000;

// Whether the bytes are within the byte limit and start like a picture
// format the program reads: a quick look at the header only.
bool outsideImageLooksDecodable(const QByteArray& bytes);

// The picture in the bytes, or a null image when they hold none, or one over
// the limits above: the size the header declares is read first, so a small
// file that claims an enormous picture is refused before anything is
// allocated. Safe on any thread.
QImage decodeOutsideImage(const QByteArray& bytes);

}  // namespace quorvel
