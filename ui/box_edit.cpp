#include "ui/box_edit.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>
#include <algorithm>

namespace {

// Refuses typing, pasting and input-method text that would make the box
// scroll. A character count would not do: digits, points and signs differ
// in width, and a count would also cut the program's own longer texts.
class FitValidator : public QValidator {
 public:
  explicit FitValidator(BoxEdit* box) : QValidator(box), box_(box) {}

  State validate(QString& input, int&) const override {
    return box_->takesText(input) ? Acceptable : Invalid;
  }

 private:
  BoxEdit* box_;
};

// QLineEdit keeps this many pixels free on either side of the text.
constexpr int kLineEditMargin = 2;
// ... and one more for the cursor after the last character.
constexpr int kCursorWidth = 1;

}  // namespace

BoxEdit::BoxEdit(const QString& text, QWidget* parent) : QLineEdit(parent) {
  // A dropped file is a file drop on the window, never typed text.
  setAcceptDrops(false);
  setValidator(new FitValidator(this));
  replaceText(text);
  connect(this, &QLineEdit::textChanged, this, [this](const QString& now) { shown_ = now; });
}

void BoxEdit::replaceText(const QString& text) {
  shown_ = text;
  setText(text);
}

bool BoxEdit::takesText(const QString& text) const {
  const QFontMetrics metrics(font());
  const int width = metrics.horizontalAdvance(text);
  return width <= textRoom() || width <= metrics.horizontalAdvance(shown_);
}

int BoxEdit::textRoom() const {
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  const QMargins margins = textMargins();
  const QFontMetrics metrics(font());
  // Glyphs that reach past their advance need room too, as QLineEdit
  // measures before it decides to scroll.
  const int bearings =
      std::max(0, -metrics.minLeftBearing()) + std::max(0, -metrics.minRightBearing());
  return contents.width() - margins.left() - margins.right() - 2 * kLineEditMargin - kCursorWidth -
         bearings;
}

void BoxEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  emit focusChanged();
}

void BoxEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  emit focusChanged();
}
