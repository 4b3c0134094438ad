// The window prompt's boxes, handlers' errors and work on a worker thread: what the user sees
// and what is restored.

#include "modal_answerer.h"
#include "scripted_prompt.h"
#include "widget_prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <stdexcept>

class TestWidgetPrompt : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runGuarded_data() {
        QTest::addColumn<int>("throws"); // 0 nothing, 1 std::exception, 2 anything else
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<bool>("after");
        QTest::newRow("no error") << 0 << QStringList() << true;
        QTest::newRow("error with its own text") << 1 << QStringList{"Disk dolu"} << false;
        // Anything that is not a std::exception is reported with a fixed text.
        QTest::newRow("unknown error") << 2 << QStringList{"Bilinmeyen hata."} << false;
    }
    void runGuarded() {
        QFETCH(int, throws);
        ScriptedPrompt prompt;
        bool after = false;
        ::runGuarded(prompt, [&] {
            if (throws == 1)
                throw std::runtime_error("Disk dolu");
            if (throws == 2)
                throw 42;
            after = true;
        });
        // QTEST compares the value against the current row's column of that name.
        QTEST(prompt.texts(ScriptedPrompt::Kind::Error), "errors");
        QTEST(after, "after");
    }

    // A box is at least as wide as its caption beside the title bar's icon and buttons, so the
    // program's long title is not cut: "Selvano (R… [Quenvar]".
    void boxShowsWholeCaption_data() {
        QTest::addColumn<bool>("error");
        QTest::newRow("message") << false;
        QTest::newRow("error") << true;
    }
    void boxShowsWholeCaption() {
        QFETCH(bool, error);
        const QString title = QStringLiteral("Selvano (R Serisi) v1.0.2 [Quenvar]");
        QWidget window;
        window.show();
        WidgetPrompt prompt(&window, title);
        ModalAnswerer answerer;
        // room starts at -1, so a box that is never measured fails the width check.
        int room = -1;
        // beforeAnswer runs while the box is the active modal widget, so it can be measured before
        // the answerer closes it.
        answerer.beforeAnswer([&] {
            const QWidget* box = QApplication::activeModalWidget();
            // Room is the box width left over after the caption's width in the box's own font. At
            // least 120 pixels must remain for the title bar's icon and buttons.
            room = box->width() - box->fontMetrics().horizontalAdvance(title);
        });
        if (error)
            prompt.error(QStringLiteral("Yok"));
        else
            prompt.message(QStringLiteral("Yok"));
        // seen holds caption and text joined by ': ', so exactly one box was shown, and it carried
        // the full title.
        QCOMPARE(answerer.seen(), QStringList{title + QStringLiteral(": Yok")});
        QVERIFY2(room >= 120, qPrintable(QString::number(room)));
    }

    // What each kind of box is: its icon, the answer of Enter and Esc (a question deletes or
    // overwrites: "Hayır"), text shown as written and never as markup, a long text cut to the
    // screen with the whole of it under the details.
    void boxes_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("details");
        QTest::newRow("warning") << "warning"
                                 << "Yok" << int(QMessageBox::Warning) << "Yok" << false;
        QTest::newRow("question") << "confirm"
                                  << "Silinsin mi?" << int(QMessageBox::Question) << "Silinsin mi?"
                                  << false;
        QTest::newRow("markup from outside")
            << "error"
            << "<b>Ali</b> <gün kodu>" << int(QMessageBox::Critical) << "<b>Ali</b> <gün kodu>"
            << false;
        // Thirty numbered lines: the box shows the first 20 plus a line counting the other 10, and
        // the details hold all thirty.
        QStringList lines;
        for (int i = 1; i <= 30; ++i)
            lines << QString::number(i);
        QTest::newRow("thirty lines")
            << "error" << lines.join('\n') << int(QMessageBox::Critical)
            << lines.mid(0, 20).join('\n') + "\n… ve 10 satır daha." << true;
    }
    void boxes() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, icon);
        QFETCH(QString, shown);
        QFETCH(bool, details);
        QWidget window;
        window.show();
        WidgetPrompt prompt(&window, QStringLiteral("cardpush"));
        ModalAnswerer answerer;
        // box is set in beforeAnswer and read in handle, so handle relies on beforeAnswer having
        // run first for the same box.
        QMessageBox* box = nullptr;
        answerer.beforeAnswer(
            [&] { box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); });
        // handle checks the box and then presses Return, so the default button answers. For a
        // question that is No, which makes confirm return false.
        answerer.handle([&](QDialog* d) {
            QCOMPARE(int(box->icon()), icon);
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->text(), shown);
            QCOMPARE(box->detailedText(), details ? text : QString());
            if (kind == "confirm") {
                QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
                QCOMPARE(box->escapeButton(), box->button(QMessageBox::No));
            }
            QTest::keyClick(d, Qt::Key_Return);
        });
        if (kind == "warning")
            prompt.warning(text);
        else if (kind == "confirm")
            QVERIFY(!prompt.confirm(text));
        else
            prompt.error(text);
        // Exactly one box per call, and it was a QMessageBox, since qobject_cast gave non-null.
        QCOMPARE(answerer.seen().size(), 1);
        QVERIFY(box);
    }

    void runInBackground_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("work ends") << false;
        QTest::newRow("work raises an error") << true;
    }
    void runInBackground() {
        QFETCH(bool, fails);
        ScriptedPrompt prompt;
        QWidget window;
        // The button has the window as its parent, so it is deleted with the window.
        auto* button = new QPushButton(&window);
        // The semaphore holds the worker inside the work until the test has checked the running
        // state, so those checks cannot race the end of the work.
        QSemaphore release;
        bool done = false;
        ::runInBackground(
            &window, button, true, prompt,
            [&] {
                release.acquire();
                if (fails)
                    throw std::runtime_error("Bağlantı koptu");
            },
            [&] { done = true; });
        // While the work runs: button disabled, hourglass shown, the work counted.
        QVERIFY(!button->isEnabled());
        // The override cursor is non-null only while the work runs; 409 checks that it is removed
        // afterwards.
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(runningBackgroundWork(), 1);
        release.release();
        // QTRY_VERIFY processes events while it waits, up to its default time-out, so the finish
        // step can run and set done.
        QTRY_VERIFY(done);
        QVERIFY(button->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(runningBackgroundWork(), 0);
        // In the failing row the thrown text reaches the prompt as an error, and done is still
        // set, so the finish callback runs in both rows.
        QCOMPARE(prompt.texts(ScriptedPrompt::Kind::Error),
                 fails ? QStringList{"Bağlantı koptu"} : QStringList());
    }
};

// QTEST_MAIN creates a QApplication, which the widgets and message boxes need.
QTEST_MAIN(TestWidgetPrompt)
#include "test_widget_prompt.moc"
