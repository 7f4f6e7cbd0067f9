// One of the window's two number boxes: a single-line edit box that takes no
// more typed text than it can show, tells when it gains or loses the focus,
// and leaves every drop to its window.
#pragma once

#include <QLineEdit>
#include <QString>

class QFocusEvent;

class BoxEdit : public QLineEdit {
  Q_OBJECT

 public:
  BoxEdit(const QString& text, QWidget* parent);

  // Replaces the text as the program does: kept whole, even when it is
  // wider than the box.
  void replaceText(const QString& text);

  // Whether a typed change to `text` is taken: it must fit the box without
  // scrolling, or at least be no wider than the text it replaces (so that
  // deleting from an over-long written text still works).
  bool takesText(const QString& text) const;

 signals:
  void focusChanged();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int textRoom() const;

  QString shown_;  // the text last taken, what a typed change is measured against
};
