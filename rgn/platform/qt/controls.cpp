/*
 * Mirrors the labels, images and buttons of a form as child Qt widgets. ControlWidget::make picks
 * the wrapper by the control's dynamic type, and update then pushes text, font or picture through
 * updateContent before it places the widget and shows or hides it. Data flows from control to
 * widget, except for a button's click, which runs the callback given to make. Fonts and pictures
 * are converted by toQFont and toQImage on the way.
 */
#include "rgn/platform/qt/controls.h"
#include "rgn/platform/gdi/surface.h"
#include "rgn/platform/gdi/window.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <utility>

namespace platform::qt {
namespace {

class LabelWidget : public ControlWidget {
 public:
  explicit LabelWidget(QWidget& parent) : ControlWidget(new QLabel(&parent)), label_(static_cast<QLabel*>(widget())) {
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Presses on a label belong to the form under it.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 private:
  // The cast is unchecked: update has to be given a control of the kind that make built this
  // widget for.
  void updateContent(const Control& control) override {
    const auto& label = static_cast<const Label&>(control);
    label_->setText(QString::fromStdString(label.Caption()));
    label_->setFont(toQFont(label.GetFont()));
  }
  QLabel* label_;
};

class ImageWidget : public ControlWidget {
 public:
  explicit ImageWidget(QWidget& parent) : ControlWidget(new QLabel(&parent)), label_(static_cast<QLabel*>(widget())) {
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 private:
  // Compares picture pointers, so an update with the same picture skips the conversion; a null
  // picture after a real one clears the pixmap.
  void updateContent(const Control& control) override {
    const auto& picture = static_cast<const Image&>(control).GetPicture();
    if (picture.get() == shown_) return;
    shown_ = picture.get();
    label_->setPixmap(picture ? QPixmap::fromImage(toQImage(*picture, true)) : QPixmap());
  }
  QLabel* label_;
  const Picture* shown_ = nullptr;
};

class ButtonWidget : public ControlWidget {
 public:
  ButtonWidget(QWidget& parent, std::function<void()> onClick)
      : ControlWidget(new QPushButton(&parent)), button_(static_cast<QPushButton*>(widget())) {
    // Enter presses the default button, whichever button has the focus.
    button_->setAutoDefault(false);
    QObject::connect(button_, &QPushButton::clicked, button_, [click = std::move(onClick)] { click(); });
  }

 private:
  void updateContent(const Control& control) override {
    const auto& button = static_cast<const CommandButton&>(control);
    button_->setText(QString::fromStdString(button.Caption()));
    button_->setDefault(button.Default());
  }
  QPushButton* button_;
};

}  // namespace

void installFontSubstitutes() {
  // The metric twins and the IPA faces that the set-up installs.
  static constexpr std::pair<const char*, const char*> kSubstitutes[] = {
      {"ＭＳ Ｐ明朝", "IPAPMincho"},  {"ＭＳ 明朝", "IPAMincho"},         {"ＭＳ Ｐゴシック", "IPAPGothic"},
      {"ＭＳ ゴシック", "IPAGothic"}, {"MS UI Gothic", "IPAPGothic"},     {"Times New Roman", "Liberation Serif"},
      {"Arial", "Liberation Sans"},   {"Courier New", "Liberation Mono"},
  };
  for (const auto& [name, installed] : kSubstitutes) {
    QFont::insertSubstitution(QString::fromUtf8(name), QString::fromUtf8(installed));
  }
}

QFont toQFont(const Font& font) {
  QFont out(QString::fromStdString(font.name));
  // A size of zero or less leaves Qt's default point size in place.
  if (font.size > 0) out.setPointSizeF(static_cast<qreal>(font.size));
  out.setBold(font.bold);
  return out;
}

QImage toQImage(const Picture& picture, bool cut) {
  QImage image(picture.width(), picture.height(), QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      std::uint32_t alpha = picture.alpha(x, y);
      // When cut, alpha 127 becomes 0 and 128 becomes 255, so no pixel stays half transparent.
      if (cut) alpha = alpha >= 128 ? 255 : 0;
      // The mask keeps the pixel's top byte out of the alpha: alpha 200 with colour 0x00102030
      // gives 0xC8102030.
      row[x] = (alpha << 24) | (picture.pixel(x, y) & 0x00ffffffu);
    }
  }
  return image;
}

std::unique_ptr<ControlWidget> ControlWidget::make(Control& control, QWidget& parent, std::function<void()> onClick) {
  if (dynamic_cast<Label*>(&control)) return std::make_unique<LabelWidget>(parent);
  if (dynamic_cast<Image*>(&control)) return std::make_unique<ImageWidget>(parent);
  if (dynamic_cast<CommandButton*>(&control)) return std::make_unique<ButtonWidget>(parent, std::move(onClick));
  return nullptr;
}

// The parent widget owns the child too, so this object has to go before the parent does, or
// release would touch a deleted widget.
ControlWidget::~ControlWidget() { release(); }

void ControlWidget::update(const Control& control, QPoint origin) {
  if (!widget_) return;
  updateContent(control);
  const RECT r = control.pixelRect();
  // Form pixels become parent pixels: a left edge of 120 with origin x 100 lands at 20.
  widget_->setGeometry(r.left - origin.x(), r.top - origin.y(), r.right - r.left, r.bottom - r.top);
  widget_->setVisible(control.Visible());
}

void ControlWidget::release() {
  if (!widget_) return;
  widget_->hide();
  widget_->deleteLater();
  // Null makes a second release, as from the destructor, and a later update do nothing.
  widget_ = nullptr;
}

}  // namespace platform::qt
