/*
 * Shows the built-in HTML guide in its own window: the page is read from the program's resources
 * with its img tags rewritten to a shown size, then the document's headings fill a contents tree
 * that scrolls the text to them. Searching marks every match and selects the next one from the
 * text cursor, wrapping around the guide. The text must be set before the picture and contents
 * passes, since both walk its blocks. showGuide reuses a guide already open over the same window.
 */
#include "guide_window.h"

#include "window_fit.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The guide's pictures are of whole windows; wider ones are shown this wide, so the text beside
// them needs no sideways scrolling.
constexpr int kPictureWidth = 640;
// Holds a heading's block position in the document, which showHeading looks the block up by.
constexpr int kHeadingRole = Qt::UserRole;

// The guide's page as the window shows it: its pictures from the program's own copy, those
// wider than kPictureWidth narrowed to it (their size given, so the text is laid out around
// the size shown).
QString guidePage() {
    QFile file(QStringLiteral(":/kilavuz/kullanim-kilavuzu.html"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<p>Kullanım kılavuzu programda bulunamadı.</p>");
    QString page = QString::fromUtf8(file.readAll());
    // Matches only tags written exactly as <img src="…", src first; others are left unchanged.
    static const QRegularExpression picture(QStringLiteral("<img src=\"([^\"]+)\""));
    QString shown;
    qsizetype done = 0;
    // The page is copied piece by piece: the text before each match, then a rewritten tag start.
    // The rest of the tag after src's closing quote follows in the next piece.
    for (const QRegularExpressionMatch& m : picture.globalMatch(page)) {
        const QString path = QStringLiteral(":/kilavuz/") + m.captured(1);
        QSize size = QImageReader(path).size();
        if (size.width() > kPictureWidth)
            size = QSize(kPictureWidth, size.height() * kPictureWidth / size.width());
        shown += page.mid(done, m.capturedStart() - done);
        // "qrc" before ":/kilavuz/…" makes a qrc:/kilavuz/… URL, which the text browser loads from
        // the resources.
        shown += QStringLiteral("<img width=\"%1\" height=\"%2\" src=\"qrc%3\"")
                     .arg(size.width())
                     .arg(size.height())
                     .arg(path);
        done = m.capturedEnd();
    }
    // The tail after the last match; with no match, the whole page.
    return shown + page.mid(done);
}

} // namespace

GuideWindow::GuideWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Kullanım Kılavuzu"));
    // A closed guide is destroyed, so showGuide makes a new one next time.
    setAttribute(Qt::WA_DeleteOnClose);
    contents = new QTreeWidget(this);
    contents->setHeaderLabel(QStringLiteral("İçindekiler"));
    contents->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    text = new QTextBrowser(this);
    text->setOpenExternalLinks(true);
    searchField = new QLineEdit(this);
    searchField->setPlaceholderText(QStringLiteral("Kılavuzda ara"));
    searchField->setClearButtonEnabled(true);
    auto* previous = new QPushButton(QStringLiteral("Önceki"), this);
    auto* next = new QPushButton(QStringLiteral("Sonraki"), this);
    searchResult = new QLabel(this);

    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("Ara:"), this));
    search->addWidget(searchField, 1);
    search->addWidget(previous);
    search->addWidget(next);
    search->addWidget(searchResult);
    auto* split = new QSplitter(this);
    split->addWidget(contents);
    split->addWidget(text);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(split, 1);

    text->setHtml(guidePage());
    keepPicturesTight();
    fillContents();
    // The contents whole beside a picture's width of text.
    contents->resizeColumnToContents(0);
    // The column's width, both frames, and 8 pixels to spare; the text side gets a picture's
    // width, a scroll bar and a 40-pixel margin.
    const int contentsWidth = contents->columnWidth(0) + 2 * contents->frameWidth() + 8;
    const int textWidth = kPictureWidth + text->verticalScrollBar()->sizeHint().width() + 40;
    split->setSizes({contentsWidth, textWidth});
    // Used once, on the first show; the extra 40 pixels are for the splitter handle and the
    // layout's margins.
    designed_ = QSize(contentsWidth + textWidth + 40, 760);

    connect(contents, &QTreeWidget::itemClicked, this, &GuideWindow::showHeading);
    // itemActivated adds the keyboard: Enter on an entry shows it too.
    connect(contents, &QTreeWidget::itemActivated, this, &GuideWindow::showHeading);
    connect(searchField, &QLineEdit::returnPressed, this, [this] { find(searchField->text()); });
    // Enter and "Sonraki" both search forward: a found match is left selected, so the next search
    // starts past it.
    connect(next, &QPushButton::clicked, this, [this] { find(searchField->text()); });
    connect(previous, &QPushButton::clicked, this, [this] { find(searchField->text(), true); });
}

void GuideWindow::showEvent(QShowEvent* event) {
    // Only the first show is placed, so a window shown again keeps the place and size the user
    // gave it.
    if (!placed_) {
        placeOnScreen(*this, designed_);
        placed_ = true;
    }
    QWidget::showEvent(event);
}

QUrl GuideWindow::address() {
    return QUrl(QStringLiteral("qrc:/kilavuz/kullanim-kilavuzu.html"));
}

// Each block holding an image fragment gets single line height; the break stops after its first
// image, because the format applies to the whole block.
void GuideWindow::keepPicturesTight() {
    // The page's line height (1.5) would add half a picture's height under each picture.
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().isImageFormat())
                continue;
            QTextBlockFormat single;
            single.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
            QTextCursor(block).mergeBlockFormat(single);
            break;
        }
    }
}

void GuideWindow::fillContents() {
    contents->clear();
    // Headings 1 to 3, nested as the guide nests them.
    QList<QTreeWidgetItem*> open;
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level < 1 || level > 3)
            continue;
        // open holds the chain of entries above the current heading. For h1, h2, h2: the first h2
        // goes under h1; the second pops the first and also goes under h1. An h3 right after an h1
        // goes under that h1, and an h2 before any h1 becomes a top entry.
        while (open.size() >= level)
            open.removeLast();
        auto* entry =
            open.isEmpty() ? new QTreeWidgetItem(contents) : new QTreeWidgetItem(open.last());
        entry->setText(0, block.text());
        entry->setData(0, kHeadingRole, block.position());
        open.append(entry);
    }
    contents->expandAll();
}

void GuideWindow::showHeading(QTreeWidgetItem* entry) {
    if (!entry)
        return;
    const QTextBlock block = text->document()->findBlock(entry->data(0, kHeadingRole).toInt());
    QTextCursor cursor(block);
    // The cursor is moved as well, so a search started afterwards begins at this heading.
    text->setTextCursor(cursor);
    const QRectF place = text->document()->documentLayout()->blockBoundingRect(block);
    // The scroll value is the block's top in document coordinates, which puts the heading at the
    // top of the view rather than just somewhere visible.
    text->verticalScrollBar()->setValue(qRound(place.top()));
}

bool GuideWindow::find(const QString& wanted, bool backwards) {
    searchResult->clear();
    // Marking runs even for an empty text, which clears the old marks.
    markMatches(wanted);
    if (wanted.isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // Searches from the text cursor: forward, it starts after the current selection, so a match
    // just found is not found again.
    QTextCursor found = text->document()->find(wanted, text->textCursor(), flags);
    if (found.isNull()) {
        // Wraps at the end (or the beginning) of the guide.
        QTextCursor from(text->document());
        if (backwards)
            from.movePosition(QTextCursor::End);
        found = text->document()->find(wanted, from, flags);
    }
    if (found.isNull()) {
        searchResult->setText(QStringLiteral("bulunamadı"));
        return false;
    }
    text->setTextCursor(found);
    text->ensureCursorVisible();
    return true;
}

void GuideWindow::markMatches(const QString& wanted) {
    QList<QTextEdit::ExtraSelection> marks;
    QTextCursor at(text->document());
    // Each find starts from the previous match's cursor, so every match is marked once; the loop
    // ends when find returns a null cursor.
    while (!wanted.isEmpty()) {
        at = text->document()->find(wanted, at);
        if (at.isNull())
            break;
        QTextEdit::ExtraSelection mark;
        mark.cursor = at;
        mark.format.setBackground(QColor(0xff, 0xe0, 0x66));
        marks.append(mark);
    }
    text->setExtraSelections(marks);
}

GuideWindow* showGuide(QWidget* parent) {
    // With no parent, no guide is looked up, and each call makes a new window without a parent.
    QWidget* over = parent ? parent->window() : nullptr;
    GuideWindow* guide =
        over ? over->findChild<GuideWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!guide)
        guide = new GuideWindow(over);
    guide->show();
    // Raising and activating bring a guide that is already open in front of the window.
    guide->raise();
    guide->activateWindow();
    return guide;
}
