// The icon a KDE Plasma compositor writes through get_icon's pipe: a QIcon
// in a QDataStream (big-endian, Qt 5's layout). Only the pixmap engine's
// stream holds images; it is
//   QString key "QPixmapIconEngine"   (quint32 byte count, 0xffffffff for
//                                       null, then that many bytes of UTF-16)
//   qint32  entries
//   entries x { qint32 1, then a PNG with no length before it (it ends
//                 with its IEND chunk); or qint32 0 for a null image
//               QString file name, QSize (qint32 width, height),
//               quint32 mode, quint32 state }
// Any other engine (a themed one writes just its name, which the list sends
// as themed_icon_name anyway) gives no image.
//
// Pure and bounded: the stream comes from another process, so counts,
// lengths and chunk sizes are checked against what is left and against caps
// before anything is read, and a stream of any bytes gives an answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wayland {

// Streams longer than this are not read to the end (a QIcon of a few sizes
// of PNG is tens of kilobytes).
const size_t kMaxIconStreamBytes = 4 << 20;
// Entries past this many are not looked at.
const int32_t kMaxIconStreamEntries = 32;

// The PNG among the stream's entries best for an icon `size` pixels wide:
// the smallest at least that wide, else the widest, by each entry's QSize.
// False (and `png` untouched) when the stream holds no whole PNG.
bool BestIconPng(const std::string& stream, int32_t size, std::string* png);

}  // namespace wayland
