#pragma once

// Decoding a note's inline image, with the limits that keep a hostile or
// broken file from taking the process's memory.

#include <QByteArray>
#include <QImage>

namespace quorvel {

// What a note image may be: larger files and pictures are not decoded.
inline constexpr qsizetype kNoteAssetMaxBytes = 20 * 1024 * 1024;
inline constexpr qint64 kNoteAssetMaxPixels = 40'000'000;

// Whether the bytes are within the byte limit and start like a picture
// format the program reads: a quick look at the header only.
bool noteAssetLooksDecodable(const QByteArray& bytes);

// The picture in the bytes, or a null image when they hold none, or one over
// the limits above. Safe on any thread.
QImage decodeNoteAsset(const QByteArray& bytes);

}  // namespace quorvel
