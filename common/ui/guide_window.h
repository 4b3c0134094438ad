#pragma once
// The user guide inside the program: the HTML made from docs/kullanim-kilavuzu.md with its
// pictures, built into the program, so it opens on any machine (no browser or file opener
// needed, none of the guide's files looked for on the disk). Its headings make a table of
// contents beside it, and a search field finds words in it.

#include <QSize>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

class GuideWindow : public QWidget {
    Q_OBJECT
public:
    // A window of its own, over parent (which may be a modal window: its children stay usable).
    explicit GuideWindow(QWidget* parent);

    // The address of the built-in guide.
    static QUrl address();

    // Finds text after (or, backwards, before) the place shown, wrapping at the end; every
    // match is marked. False (and "bulunamadı" shown) when the guide does not hold it.
    bool find(const QString& text, bool backwards = false);
    // Shows the heading of a table-of-contents entry at the top of the text.
    void showHeading(QTreeWidgetItem* entry);

    QTreeWidget* contents = nullptr; // "İçindekiler": the guide's headings
    QTextBrowser* text = nullptr;
    QLineEdit* searchField = nullptr;
    QLabel* searchResult = nullptr; // "bulunamadı" when nothing matches

protected:
    // Opens at its designed size within the screen.
    void showEvent(QShowEvent* event) override;

private:
    void keepPicturesTight();
    void fillContents();
    void markMatches(const QString& found);

    QSize designed_;
    bool placed_ = false;
};

// Opens the guide over the window of parent (one guide window per window, brought to front when
// open already).
GuideWindow* showGuide(QWidget* parent);
