/*
 * Paints a label that hides what lies under it, on a cell sized from the painter's current font.
 */
#include "ui/opaque_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>

void drawOpaqueText(QPainter* painter, QPoint topLeft, const QString& text, QColor colour,
                    QColor background) {
  const QFontMetrics metrics = painter->fontMetrics();
  const QRect cell(topLeft, QSize(metrics.horizontalAdvance(text), metrics.height()));
  painter->fillRect(cell, background);
  painter->setPen(colour);
  // drawText places the baseline, so adding the ascent puts the text's top at the cell's top.
  painter->drawText(topLeft.x(), topLeft.y() + metrics.ascent(), text);
}
