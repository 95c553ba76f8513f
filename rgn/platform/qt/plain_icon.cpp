/*
 * Wraps one pixmap in an icon engine that draws or shrinks it on request and ignores mode and
 * state, so a disabled icon looks like a normal one.
 */
#include "rgn/platform/qt/plain_icon.h"

#include <QIconEngine>
#include <QPainter>
#include <utility>

namespace platform::qt {
namespace {

class PlainIconEngine : public QIconEngine {
 public:
  explicit PlainIconEngine(QPixmap picture) : picture_(std::move(picture)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->drawPixmap(rect, picture_);
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    // Never larger than the picture: a 32 by 32 one gives 32 by 32 for 64 by 64, and 16 by 16 for
    // 16 by 16.
    return picture_.size().scaled(size, Qt::KeepAspectRatio).boundedTo(picture_.size());
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
    if (picture_.isNull() || (picture_.width() <= size.width() && picture_.height() <= size.height())) return picture_;
    return picture_.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {picture_.size()}; }
  bool isNull() override { return picture_.isNull(); }
  QIconEngine* clone() const override { return new PlainIconEngine(picture_); }

 private:
  QPixmap picture_;
};

}  // namespace

// The QIcon takes ownership of the engine.
QIcon plainIcon(const QPixmap& picture) { return picture.isNull() ? QIcon() : QIcon(new PlainIconEngine(picture)); }

}  // namespace platform::qt
