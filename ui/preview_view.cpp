#include "ui/preview_view.h"

#include <QImage>
#include <QPainter>

#include "core/app_state.h"
#include "core/texts.h"
#include "preview/canvas.h"
#include "ui/opaque_text.h"

namespace {

// Where the hint's two halves start, in the window's client coordinates.
constexpr QPoint kHintLeft(60, 120);
constexpr QPoint kHintRight(263, 120);
const QColor kHintColour(240, 160, 0);
const QColor kHintBackground(60, 60, 60);

}  // namespace

PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
  // Every pixel comes from the canvas: nothing to erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedSize(kCanvasWidth, kCanvasHeight);
}

void PreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The canvas is blue-green-red with its bottom row first; wrapping it
  // costs nothing, and the flip makes the one copy a paint needs.
  const QImage canvas(previewCanvas.pixels, kCanvasWidth, kCanvasHeight, kCanvasRowBytes,
                      QImage::Format_BGR888);
  painter.drawImage(0, 0, canvas.mirrored(false, true));
  if (app.loaded == 0) paintDropHint(&painter);
}

void PreviewView::paintDropHint(QPainter* painter) {
  drawOpaqueText(painter, kHintLeft - pos(), QString::fromUtf8(kTextDropHintLeft), kHintColour,
                 kHintBackground);
  drawOpaqueText(painter, kHintRight - pos(), QString::fromUtf8(kTextDropHintRight), kHintColour,
                 kHintBackground);
}
