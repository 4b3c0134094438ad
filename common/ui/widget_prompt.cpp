#include "widget_prompt.h"

#include "window_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QThread>

#include <exception>

void runOnUiThread(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

namespace {
const QString kWarningCaption = QStringLiteral("UYARI");

// Lines a box shows of a long text; the whole text is under "Ayrıntıları Göster".
constexpr int kShownLines = 20;

// A box whose window is not on the screen yet (a warning while the main window is being made)
// stands in the middle of the screen, not over the corner where the hidden window would be.
class Box : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event); // sizes the box
        const QWidget* owner = parentWidget();
        if ((owner && owner->window()->isVisible()) || !screen())
            return;
        const QRect frame = frameGeometry(); // move() places the frame
        move(screen()->availableGeometry().center() - (frame.center() - frame.topLeft()));
        keepFrameCentred(*this); // its title bar is not known before the window manager adds it
    }
};

// A message box at least as wide as its caption, which a window manager would otherwise cut.
// Its text is plain: names and reasons from outside are shown as they are, never as markup.
// defaultButton, when given, answers Enter and Esc alike, and the box answers only a deliberate
// press: its buttons lose their mnemonics, which QMessageBox takes from a bare letter typed
// while it is up.
QMessageBox::StandardButton
showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    Box box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    if (const QStringList lines = text.split(QLatin1Char('\n')); lines.size() > kShownLines) {
        box.setText(lines.mid(0, kShownLines).join(QLatin1Char('\n')) +
                    QStringLiteral("\n… ve %1 satır daha.").arg(lines.size() - kShownLines));
        box.setDetailedText(text);
    }
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
        box.setEscapeButton(defaultButton);
        for (QAbstractButton* button : box.buttons())
            button->setText(button->text().remove(QLatin1Char('&')));
    }
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(
            new QSpacerItem(captionWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
const QString kUnknownError = QStringLiteral("Bilinmeyen hata.");

int backgroundWork = 0; // changed on the window thread only
} // namespace

int runningBackgroundWork() {
    return backgroundWork;
}

void runGuarded(Prompt& prompt, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        prompt.error(QString::fromUtf8(e.what()));
    } catch (...) {
        prompt.error(kUnknownError);
    }
}

WidgetPrompt::WidgetPrompt(QWidget* parent, const QString& title)
    : parent_(parent), title_(title) {}

QWidget* WidgetPrompt::boxParent() const {
    // A box belongs to the window the user is looking at: a modal secondary window stands in for
    // a main window hidden behind it, and a box parented to that hidden window would, on
    // closing, count as the last window and end the program.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return parent_;
}

void WidgetPrompt::message(const QString& text) {
    runOnUiThread(
        [&] { showBox(boxParent(), QMessageBox::Information, title_, text, QMessageBox::Ok); });
}

void WidgetPrompt::warning(const QString& text) {
    runOnUiThread([&] {
        showBox(boxParent(), QMessageBox::Warning, kWarningCaption, text, QMessageBox::Ok);
    });
}

bool WidgetPrompt::confirm(const QString& text) {
    bool yes = false;
    runOnUiThread([&] {
        // Every question deletes or overwrites something: Enter and Esc keep it.
        yes = showBox(boxParent(), QMessageBox::Question, kWarningCaption, text,
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    });
    return yes;
}

void WidgetPrompt::error(const QString& text) {
    runOnUiThread(
        [&] { showBox(boxParent(), QMessageBox::Critical, title_, text, QMessageBox::Ok); });
}

QString WidgetPrompt::openFileName(const QString& folder, const QString& filter) {
    return chooseFiles(QFileDialog::ExistingFile, folder, filter).value(0);
}

QStringList WidgetPrompt::openFileNames(const QString& folder, const QString& filter) {
    return chooseFiles(QFileDialog::ExistingFiles, folder, filter);
}

QString WidgetPrompt::saveFileName(const QString& folder, const QString& proposedName,
                                   const QString& filter) {
    return chooseFiles(QFileDialog::AnyFile, folder + proposedName, filter).value(0);
}

QStringList WidgetPrompt::chooseFiles(int mode, const QString& start, const QString& filter) {
    QStringList chosen;
    runOnUiThread([&] {
        // Qt's own dialog, whose texts are Turkish, with the file list in Turkish too.
        QFileDialog dialog(boxParent(), QString(), start, filter);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setItemDelegate(new TurkishFileList(&dialog));
        dialog.setFileMode(static_cast<QFileDialog::FileMode>(mode));
        if (mode == QFileDialog::AnyFile)
            dialog.setAcceptMode(QFileDialog::AcceptSave);
        if (dialog.exec() == QDialog::Accepted)
            chosen = dialog.selectedFiles();
    });
    return chosen;
}

QString TurkishFileList::shownText(const QModelIndex& index) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(index.model());
    if (!files)
        return index.data().toString();
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    switch (index.column()) {
    case 1:
        return files->isDir(index) ? QString() : turkish.formattedDataSize(files->size(index));
    case 2:
        return files->isDir(index) ? QStringLiteral("Klasör") : index.data().toString();
    case 3:
        return turkish.toString(files->lastModified(index), QLocale::ShortFormat);
    default:
        return index.data().toString();
    }
}

void TurkishFileList::initStyleOption(QStyleOptionViewItem* option,
                                      const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = shownText(index);
}

MemoSink::MemoSink(QPlainTextEdit* memo) : memo_(memo) {}

void MemoSink::clear() {
    QMutexLocker lock(&mutex_);
    pending_.clear();
    clearPending_ = true;
    if (!flushPosted_) {
        flushPosted_ = true;
        QMetaObject::invokeMethod(
            this, [this] { flush(); }, Qt::QueuedConnection);
    }
}

void MemoSink::addLine(const QString& line) {
    QMutexLocker lock(&mutex_);
    pending_.append(line);
    if (!flushPosted_) {
        flushPosted_ = true;
        QMetaObject::invokeMethod(
            this, [this] { flush(); }, Qt::QueuedConnection);
    }
}

void MemoSink::flush() {
    QStringList lines;
    bool clearFirst = false;
    {
        QMutexLocker lock(&mutex_);
        lines.swap(pending_);
        clearFirst = clearPending_;
        clearPending_ = false;
        flushPosted_ = false;
    }
    if (!memo_)
        return;
    if (clearFirst)
        memo_->clear();
    if (!lines.isEmpty())
        memo_->appendPlainText(lines.join(QLatin1Char('\n')));
}

BarProgress::BarProgress(QProgressBar* bar) : bar_(bar) {}

void BarProgress::step(qint64 done, qint64 total) {
    done_ = done;
    total_ = total;
    if (updatePosted_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            updatePosted_ = false;
            if (!bar_)
                return;
            const qint64 all = total_;
            // A bar counts in int; scale very large totals down.
            const qint64 scale = all > 1000000 ? all / 1000000 + 1 : 1;
            bar_->setRange(0, static_cast<int>(all / scale));
            bar_->setValue(static_cast<int>(done_ / scale));
        },
        Qt::QueuedConnection);
}

void runInBackground(QWidget* context, QAbstractButton* button, bool busyCursor, Prompt& prompt,
                     std::function<void()> work, std::function<void()> done) {
    if (button)
        button->setEnabled(false);
    if (busyCursor)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    QPointer<QAbstractButton> guardedButton(button);
    ++backgroundWork;
    QThread* thread =
        QThread::create([work = std::move(work), &prompt] { runGuarded(prompt, work); });
    QObject::connect(thread, &QThread::finished, context,
                     [thread, guardedButton, busyCursor, done = std::move(done)] {
                         --backgroundWork;
                         if (busyCursor)
                             QApplication::restoreOverrideCursor();
                         if (guardedButton)
                             guardedButton->setEnabled(true);
                         thread->deleteLater();
                         if (done)
                             done();
                     });
    thread->start();
}
