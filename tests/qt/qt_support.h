#pragma once
// What the Qt tests share: answering message boxes as a person would, waiting for the event
// loop, and where pictures for a person to look at are written.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <memory>
#include <string>
#include <vector>

// Watches for message boxes while it lives: records each one and presses the button with the
// given text (or the default button); other modal windows are closed when asked.
class TBoxAnswerer {
public:
  struct TSeen {
    QString Title, Text;
    QMessageBox::Icon Icon;
    QStringList Buttons;
  };
  std::vector<TSeen> Seen;

  explicit TBoxAnswerer(QString press = QString(), bool closeOthers = false)
      : FPress(std::move(press)), FCloseOthers(closeOthers) {
    FTimer.setInterval(20);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }

private:
  QString FPress;
  bool FCloseOthers;
  QTimer FTimer;
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
      if (!FCloseOthers) return;
      // Another modal window (a dialog of the screen): closed by its close box, recorded.
      Seen.push_back({modal->windowTitle(), QString(), QMessageBox::NoIcon, {}});
      modal->close();
      return;
    }
    TSeen s{box->windowTitle(), box->text(), box->icon(), {}};
    QAbstractButton* target = box->defaultButton();
    for (QAbstractButton* b : box->buttons()) {
      s.Buttons << b->text();
      if (!FPress.isEmpty() && b->text() == FPress) target = b;
    }
    Seen.push_back(s);
    if (target) target->click();
    else box->reject();
  }
};

// Types text as a keyboard does, accented letters included (a key event per character).
inline void TypeKeys(QWidget* w, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

// Lets queued work of the widget set run (deferred shows, refreshes, deletions).
inline void Settle(int ms = 30) {
  QTest::qWait(ms);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline QString ArtifactPath(const QString& name) {
  QString dir = qEnvironmentVariable("PELMO_ARTIFACTS", QStringLiteral(PELMO_ARTIFACTS));
  QDir().mkpath(dir);
  return QDir(dir).filePath(name);
}
