#pragma once
// Answers the real modal dialogs a window shows while a test drives it: message boxes, file
// dialogs and the program's own dialogs. A window test that only used the scripted prompt would
// never close a real box, so it could not see a box that ends the program when it closes.

#include <QMessageBox>
#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QTimer>

class ModalAnswerer : public QObject {
public:
    // Starts watching for modal dialogs at once.
    explicit ModalAnswerer(QObject* parent = nullptr);

    // Answers, used in order; a dialog with none queued is accepted (a message box: its default
    // or first accepting button).
    void accept();
    void reject();
    void press(QMessageBox::StandardButton button);
    // A file dialog gets this path typed in and accepted.
    void choose(const QString& path);

    // "title: text" of every dialog answered so far (a file dialog: its title only).
    QStringList seen() const { return seen_; }
    int pending() const { return static_cast<int>(answers_.size()); }
    // Processes events until n dialogs were answered or timeoutMs passed; true if they were.
    bool waitForAnswered(int n, int timeoutMs = 10000);

private:
    struct Answer {
        enum Kind { Accept, Reject, Press, Choose } kind;
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        QString path;
    };
    void poll();

    QQueue<Answer> answers_;
    QStringList seen_;
    QTimer timer_;
};
