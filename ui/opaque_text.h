// Text painted the way the window's labels and hints look: on a filled box
// of its own background colour, placed by the top-left corner of that box.
#pragma once

#include <QColor>
#include <QPoint>
#include <QString>

class QPainter;

// Fills the text's cell (its advance by the font's height) at `topLeft` with
// `background`, then draws `text` in `colour` inside it.
void drawOpaqueText(QPainter* painter, QPoint topLeft, const QString& text, QColor colour,
                    QColor background);
