#include "ui/box_edit.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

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

// QLineEdit keeps this many pixels free on either side of the text, and one
// more for the cursor after the last character.
constexpr int kLineEditMargin = 2;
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

// The text area inside the frame and QLineEdit's own padding, in pixels. The
// font's declared extreme bearings are left out: they come from rare glyphs
// and, taken in, would leave no room at all in the 20-pixel grid box. With
// the usual 9-point sans-serif that box holds one digit (N is 1 to 8) and
// the vertical-scale box five or six characters.
int BoxEdit::textRoom() const {
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  const QMargins margins = textMargins();
  return contents.width() - margins.left() - margins.right() - 2 * kLineEditMargin - kCursorWidth;
}

void BoxEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  emit focusChanged();
}

void BoxEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  emit focusChanged();
}
