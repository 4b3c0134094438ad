#pragma once
// Answers the real modal dialogs a window shows while a test drives it: message boxes, file
// dialogs and the program's own dialogs. A window test that only used the scripted prompt would
// never close a real box, so it could not see a box that ends the program when it closes.

#include <QMessageBox>
#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QTimer>
#include <functional>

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
    // The dialog is handed to fn, which answers it as a user would (fills its fields, presses
    // its buttons). Boxes fn opens meanwhile are not answered.
    void handle(std::function<void(QDialog*)> fn);

    // A modal window the test drives itself (a secondary window shown with exec()): left open.
    void leaveOpen(QWidget* window) { leftOpen_ << window; }
    // Runs before each dialog is answered, while it is shown, to look at the windows behind it.
    void beforeAnswer(std::function<void()> look) { beforeAnswer_ = std::move(look); }

    // "title: text" of every dialog answered so far (a file dialog: its title only).
    QStringList seen() const { return seen_; }
    int pending() const { return static_cast<int>(answers_.size()); }
    // Processes events until n dialogs were answered or timeoutMs passed; true if they were.
    bool waitForAnswered(int n, int timeoutMs = 10000);

private:
    struct Answer {
        enum Kind { Accept, Reject, Press, Choose, Handle } kind;
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        QString path;
        std::function<void(QDialog*)> handler;
    };
    void poll();

    QQueue<Answer> answers_;
    QList<QWidget*> leftOpen_;
    std::function<void()> beforeAnswer_;
    QStringList seen_;
    QTimer timer_;
};
