// Acting on a shown window the way a user does, for the render tool and the
// window's tests: dropping files from outside, and answering message boxes.
#pragma once

#include <QImage>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QMimeData;
class QWidget;

// Drags `data` over the centre of `target` and drops it there, through the
// target's top-level window as the window system delivers a drop (so the
// drop goes wherever the window sends it, not necessarily to `target`).
// Returns whether the drop was accepted; a refused drag is left, not dropped.
bool dropOnto(QWidget* target, const QMimeData& data);

// The same with a file manager's data: the files as file URLs.
bool dropFilesOnto(QWidget* target, const QStringList& paths);

// While it lives, answers every application-modal message box with `answer`
// as soon as it is open, and keeps what each box looked like.
class MessageBoxAnswerer : public QObject {
 public:
  struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QImage picture;           // the box as it was shown
    Qt::CursorShape pointer;  // the pointer over the box
  };

  explicit MessageBoxAnswerer(QMessageBox::StandardButton answer);

  const QList<Seen>& seen() const { return seen_; }

 private:
  void answerOpenBox();

  QMessageBox::StandardButton answer_;
  QTimer poll_;
  QList<Seen> seen_;
};
