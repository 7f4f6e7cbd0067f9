// The 516 x 257 preview, shown one to one from the preview canvas, with the
// drop hint over it until a drawing has been loaded.
#pragma once

#include <QWidget>

class QPaintEvent;

class PreviewView : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewView(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintDropHint(QPainter* painter);
};
