/*
 * Acts for the user: dropFilesOnto offers paths as file URLs and text, dropOnto sends a drag-enter
 * and then a drop to the top-level window, and MessageBoxAnswerer checks on a timer for an open
 * message box, records what it shows and clicks the chosen button.
 */
#include "ui/window_driver.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QWidget>
#include <QWindow>

bool dropOnto(QWidget* target, const QMimeData& data) {
  QWidget* top = target->window();
  QWindow* handle = top->windowHandle();
  // The point is the target's centre in top-level coordinates, because the events go to the
  // top-level window, which passes them to the widget at that point.
  const QPoint at = target->mapTo(top, target->rect().center());
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &enter);
  if (!enter.isAccepted()) {
    // A refused enter is followed by a leave, which ends the drag as a real refusal would.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(handle, &leave);
    return false;
  }
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &drop);
  return drop.isAccepted();
}

bool dropFilesOnto(QWidget* target, const QStringList& paths) {
  QList<QUrl> urls;
  QStringList lines;
  for (const QString& path : paths) {
    urls.append(QUrl::fromLocalFile(path));
    lines.append(urls.last().toString());
  }
  // File managers offer the files as text too, which a text field would take.
  QMimeData data;
  data.setUrls(urls);
  data.setText(lines.join('\n'));
  return dropOnto(target, data);
}

MessageBoxAnswerer::MessageBoxAnswerer(QMessageBox::StandardButton answer) : answer_(answer) {
  // A box only opens inside a handler, in its own event loop; looking often
  // finds it as soon as that loop runs.
  poll_.setInterval(5);
  connect(&poll_, &QTimer::timeout, this, &MessageBoxAnswerer::answerOpenBox);
  poll_.start();
}

void MessageBoxAnswerer::answerOpenBox() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  // Another modal widget, or a box not shown yet, is left for a later tick.
  if (box == nullptr || !box->isVisible()) return;
  // The override pointer, when one is set, is what the user would see over the box.
  const QCursor* override = QGuiApplication::overrideCursor();
  seen_.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                box->grab().toImage(),
                override != nullptr ? override->shape() : box->cursor().shape()});
  QAbstractButton* button = box->button(answer_);
  if (button != nullptr) {
    button->click();
  } else {
    box->reject();
  }
}
