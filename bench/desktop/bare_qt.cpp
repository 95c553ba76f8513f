// The toolkit's floor: the smallest Qt Widgets program that shows a window,
// started and measured like Kakemato. It draws nothing of its own.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.resize(200, 100);
  window.show();
  return QApplication::exec();
}
