// An icon made of one picture, handed out as it is.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace platform::qt {

// Qt's own icon engine keeps every pixmap it hands out in the pixmap cache,
// whose flush timer then wakes the idle program; this one keeps nothing.
QIcon plainIcon(const QPixmap& picture);

}  // namespace platform::qt
