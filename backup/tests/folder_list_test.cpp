// The folder list Dir1 and the folder logic under it, on real folders.
#include "backup/windows/folder_list.h"
#include "backup/windows/folder_paths.h"
#include "backup/windows/new_folder.h"
#include "desktop/failure_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace ombrix;
using namespace shared;

namespace {

// A folder with a few subfolders (one hidden) and a file.
struct Tree {
    // Tests the folder helpers and the list Dir1 that shows a folder's chain of ancestors followed
    // by its subfolders. The helpers covered are NormalFolder, FolderChain, FolderName,
    // ChildFolder, Subfolders and CreateSubfolder. Tests on real folders build a Tree in a fresh
    // temporary folder. Its visible subfolders, one nested folder, a hidden folder and a file let
    // listings show that only visible folders appear. FolderList is driven through
    // setCurrentFolder, refresh, clicks, double clicks and Enter. Folders and ItemFor read each
    // row's path back through folderOf, in row order.
    QTemporaryDir dir;
    // dir is declared before root, so it exists when root is read. cleanPath gives root the same
    // form as the paths the list holds, which the tests compare with it.
    QString root = QDir::cleanPath(dir.path());

    Tree() {
        // mkpath makes gamma and gamma/interna at once; the leading dot of .nascosta makes it
        // hidden on Unix.
        for (const char* name : {"beta", "Alfa", "gamma/interna", ".nascosta"})
            QDir(root).mkpath(QString::fromLatin1(name));
        QFile file(root + QStringLiteral("/documento.txt"));
        // Opening for writing creates documento.txt as an empty file, a plain entry that must
        // never be listed as a folder.
        file.open(QIODevice::WriteOnly);
    }
    QString at(const QString& relative) const { return root + QLatin1Char('/') + relative; }
};

QStringList Folders(const FolderList& list) {
    QStringList folders;
    for (int row = 0; row < list.count(); ++row)
        folders.append(FolderList::folderOf(list.item(row)));
    return folders;
}

// Gives nullptr when no row holds the folder, which the tests use to check that a folder is not
// listed.
QListWidgetItem* ItemFor(const FolderList& list, const QString& folder) {
    for (int row = 0; row < list.count(); ++row)
        if (FolderList::folderOf(list.item(row)) == folder)
            return list.item(row);
    return nullptr;
}

QPoint Centre(FolderList& list, QListWidgetItem* item) {
    // Scrolled into view first, so the rectangle's centre is on screen and a click there hits the
    // row.
    list.scrollToItem(item);
    return list.visualItemRect(item).center();
}

// As the window system delivers it: a click, then the double click.
void DoubleClick(FolderList& list, QListWidgetItem* item) {
    const QPoint centre = Centre(list, item);
    // The single click comes before the double click, the order the window system sends them in.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, centre);
}

void Click(FolderList& list, QListWidgetItem* item) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, Centre(list, item));
}

} // namespace

class FolderListTest : public QObject {
    Q_OBJECT
  private slots:
    void normalFolders_data();
    void normalFolders();
    void chainsAndChildren_data();
    void chainsAndChildren();
    void createSubfolder_data();
    void createSubfolder();
    void showsTheChainThenTheSortedSubfolders();
    void theRootIsAFolderLikeAnyOther();
    void refusesAFolderThatIsNotThere_data();
    void refusesAFolderThatIsNotThere();
    void aSingleClickOnlyHighlights();
    void aDoubleClickOpens_data();
    void aDoubleClickOpens();
    void enterOpensTheHighlightedEntry();
    void aFolderGoneSinceTheListWasReadIsDropped();
    void aCurrentFolderGoneLeavesAnEmptyList();
    void refreshReadsTheSubfoldersAgain();
};

void FolderListTest::normalFolders_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("normal"); // empty: no folder
    // The root is the one case where a trailing separator stays.
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("plain") << "/a/b"
                           << "/a/b";
    QTest::newRow("trailing separator") << "/a/b/"
                                        << "/a/b";
    QTest::newRow("doubled separators") << "//a//b"
                                        << "/a/b";
    // The . and .. parts are resolved in the path's text: /a/./c/../b becomes /a/b.
    QTest::newRow("dot parts") << "/a/./c/../b"
                               << "/a/b";
    // Blanks and commas are kept as they are, a trailing blank too.
    QTest::newRow("blanks and commas kept") << "/a, b /c "
                                            << "/a, b /c ";
    // A relative or empty path gives no folder, which value_or shows as the empty string.
    QTest::newRow("relative") << "a/b"
                              << "";
    QTest::newRow("empty") << ""
                           << "";
}

void FolderListTest::normalFolders() {
    QFETCH(QString, path);
    QFETCH(QString, normal);
    QCOMPARE(NormalFolder(path).value_or(QString()), normal);
}

void FolderListTest::chainsAndChildren_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("chain");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("child");
    // The root's chain is itself alone, its name is "/", and its child has no doubled separator:
    // "/x".
    QTest::newRow("root") << "/" << QStringList{"/"} << "/"
                          << "/x";
    QTest::newRow("one down") << "/a" << QStringList{"/", "/a"} << "a"
                              << "/a/x";
    // A blank inside a name is kept in the chain, the name and the child.
    QTest::newRow("deeper") << "/a/b c" << QStringList{"/", "/a", "/a/b c"} << "b c"
                            << "/a/b c/x";
}

void FolderListTest::chainsAndChildren() {
    QFETCH(QString, folder);
    QFETCH(QStringList, chain);
    QFETCH(QString, name);
    QFETCH(QString, child);
    QCOMPARE(FolderChain(folder), chain);
    QCOMPARE(FolderName(folder), name);
    QCOMPARE(ChildFolder(folder, QStringLiteral("x")), child);
}

void FolderListTest::createSubfolder_data() {
    QTest::addColumn<QString>("parent"); // inside the tree; empty for the tree itself
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("made");
    QTest::addColumn<QString>("cause"); // part of the message when not made
    QTest::newRow("new") << ""
                         << "Nuova" << true << "";
    QTest::newRow("blanks kept") << ""
                                 << " con spazi " << true << "";
    QTest::newRow("accents") << ""
                             << "perché" << true << "";
    QTest::newRow("deeper") << "gamma"
                            << "Nuova" << true << "";
    QTest::newRow("existing folder") << ""
                                     << "beta" << false << "esiste già";
    QTest::newRow("existing file") << ""
                                   << "documento.txt" << false << "esiste già";
    QTest::newRow("hidden existing") << ""
                                     << ".nascosta" << false << "esiste già";
    QTest::newRow("dot") << ""
                         << "." << false << "il nome";
    QTest::newRow("dot dot") << ""
                             << ".." << false << "il nome";
    QTest::newRow("separator") << ""
                               << "a/b" << false << "il nome";
    // Three hundred characters go past the length of name that common file systems allow.
    QTest::newRow("too long") << "" << QString(300, QLatin1Char('x')) << false << "troppo lungo";
    QTest::newRow("current folder gone") << "gamma/interna"
                                         << "x" << false << "non esiste più";
}

void FolderListTest::createSubfolder() {
    QFETCH(QString, parent);
    QFETCH(QString, name);
    QFETCH(bool, made);
    QFETCH(QString, cause);
    Tree tree;
    // interna is removed for every row. Only the last row uses it, as a current folder that is no
    // longer there.
    QVERIFY(QDir(tree.at("gamma/interna")).removeRecursively());
    const QString folder = parent.isEmpty() ? tree.root : tree.at(parent);
    // A snapshot of the tree's top level, hidden entries included, to prove that a refused name
    // leaves it as it was.
    const QStringList before = QDir(tree.root).entryList(QDir::AllEntries | QDir::Hidden);
    const std::optional<FolderFailure> refused = CreateSubfolder(folder, name);
    // FailureText turns the refusal into the message the operator would read; with no refusal
    // there is no message.
    const std::optional<QString> failure =
        refused ? std::optional(FailureText(*refused)) : std::nullopt;
    // Made exactly when there is no message, so an unexpected success or refusal fails the row.
    QCOMPARE(!failure.has_value(), made);
    const QString created = ChildFolder(folder, name);
    if (made) {
        QVERIFY(QFileInfo(created).isDir());
        return;
    }
    // The message must name the full path of the folder that was not made, and the row's cause.
    QVERIFY2(failure->contains(created), qPrintable(*failure));
    QVERIFY2(failure->contains(cause), qPrintable(*failure));
    QCOMPARE(QDir(tree.root).entryList(QDir::AllEntries | QDir::Hidden), before);
}

void FolderListTest::showsTheChainThenTheSortedSubfolders() {
    Tree tree;
    FolderList list;
    QCOMPARE(list.objectName(), QStringLiteral("Dir1"));
    // A trailing separator is accepted and dropped, so the current folder comes back as the root
    // itself.
    QVERIFY(list.setCurrentFolder(tree.root + QLatin1Char('/')));
    QCOMPARE(list.currentFolder(), tree.root);
    // The chain runs from "/" down to the tree's root, followed by Alfa, beta and gamma. The
    // hidden folder, the file and the nested interna are not listed.
    QStringList expected = FolderChain(tree.root);
    expected << tree.at("Alfa") << tree.at("beta") << tree.at("gamma");
    QCOMPARE(Folders(list), expected);
    // Rows show names, not paths: the chain's first row reads "/" and the last subfolder reads
    // "gamma".
    QCOMPARE(list.item(0)->text(), QStringLiteral("/"));
    QCOMPARE(list.item(list.count() - 1)->text(), QStringLiteral("gamma"));
    // The current folder is highlighted at first.
    QCOMPARE(FolderList::folderOf(list.currentItem()), tree.root);
}

void FolderListTest::theRootIsAFolderLikeAnyOther() {
    FolderList list;
    QVERIFY(list.setCurrentFolder(QStringLiteral("/")));
    QCOMPARE(list.currentFolder(), QStringLiteral("/"));
    QCOMPARE(FolderList::folderOf(list.item(0)), QStringLiteral("/"));
    // The machine's root holds whatever folders it holds, so the count and first subfolder are
    // checked against Subfolders rather than fixed names.
    const QStringList subfolders = Subfolders(QStringLiteral("/"));
    QCOMPARE(list.count(), 1 + subfolders.size());
    // With no subfolder under "/", only the chain's single row is there, and nothing more is
    // checked.
    if (!subfolders.isEmpty())
        QCOMPARE(FolderList::folderOf(list.item(1)), QLatin1Char('/') + subfolders[0]);
}

void FolderListTest::refusesAFolderThatIsNotThere_data() {
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing") << "manca";
    QTest::newRow("a file") << "documento.txt";
}

void FolderListTest::refusesAFolderThatIsNotThere() {
    QFETCH(QString, relative);
    Tree tree;
    FolderList list;
    QVERIFY(list.setCurrentFolder(tree.at("beta")));
    // A missing folder, a file and a relative path are all refused, and the current folder stays
    // beta.
    QVERIFY(!list.setCurrentFolder(tree.at(relative)));
    QVERIFY(!list.setCurrentFolder(QStringLiteral("beta")));
    QCOMPARE(list.currentFolder(), tree.at("beta"));
}

void FolderListTest::aSingleClickOnlyHighlights() {
    Tree tree;
    FolderList list;
    list.resize(300, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(list.setCurrentFolder(tree.root));
    QListWidgetItem* beta = ItemFor(list, tree.at("beta"));
    // One click only moves the highlight. The current folder stays the root and the list is not
    // read again, so it still holds the chain and three subfolders.
    Click(list, beta);
    QCOMPARE(list.currentItem(), beta);
    QCOMPARE(list.currentFolder(), tree.root);
    QCOMPARE(list.count(), FolderChain(tree.root).size() + 3);
}

void FolderListTest::aDoubleClickOpens_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("opened");
    QTest::newRow("a subfolder") << ""
                                 << "gamma";
    // Double-clicking an ancestor in the chain opens it, just as a subfolder opens.
    QTest::newRow("the parent in the chain") << "gamma/interna"
                                             << "gamma";
    QTest::newRow("the root") << "beta"
                              << "/";
}

void FolderListTest::aDoubleClickOpens() {
    QFETCH(QString, start);
    QFETCH(QString, opened);
    Tree tree;
    // The root is "/" itself, not a path inside the tree.
    const QString target = opened == QStringLiteral("/") ? opened : tree.at(opened);
    FolderList list;
    list.resize(300, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(list.setCurrentFolder(start.isEmpty() ? tree.root : tree.at(start)));
    DoubleClick(list, ItemFor(list, target));
    QCOMPARE(list.currentFolder(), target);
    // After opening, the rows are the target's chain followed by its subfolders, read from the
    // disk again.
    QStringList expected = FolderChain(target);
    for (const QString& name : Subfolders(target))
        expected << ChildFolder(target, name);
    QCOMPARE(Folders(list), expected);
}

void FolderListTest::enterOpensTheHighlightedEntry() {
    Tree tree;
    FolderList list;
    QVERIFY(list.setCurrentFolder(tree.root));
    // setCurrentItem only highlights gamma; it does not open it.
    list.setCurrentItem(ItemFor(list, tree.at("gamma")));
    QCOMPARE(list.currentFolder(), tree.root);
    // Return opens the highlighted row, so the list now shows gamma's chain and its subfolder
    // interna.
    QTest::keyClick(&list, Qt::Key_Return);
    QCOMPARE(list.currentFolder(), tree.at("gamma"));
    QVERIFY(ItemFor(list, tree.at("gamma/interna")));
}

void FolderListTest::aFolderGoneSinceTheListWasReadIsDropped() {
    Tree tree;
    FolderList list;
    list.resize(300, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(list.setCurrentFolder(tree.root));
    // beta is removed after the list was read, so its row is still shown.
    QVERIFY(QDir(tree.at("beta")).removeRecursively());
    // Double-clicking the gone folder does not open it. The current folder stays the root, and the
    // re-read list drops beta while keeping the others.
    DoubleClick(list, ItemFor(list, tree.at("beta")));
    QCOMPARE(list.currentFolder(), tree.root);
    QVERIFY(!ItemFor(list, tree.at("beta")));
    QVERIFY(ItemFor(list, tree.at("Alfa")));
}

void FolderListTest::aCurrentFolderGoneLeavesAnEmptyList() {
    Tree tree;
    FolderList list;
    QVERIFY(list.setCurrentFolder(tree.at("gamma")));
    QVERIFY(QDir(tree.at("gamma")).removeRecursively());
    // refresh on a current folder that has gone keeps that folder as current and shows only its
    // chain, with no subfolders.
    list.refresh();
    QCOMPARE(list.currentFolder(), tree.at("gamma"));
    QCOMPARE(Folders(list), FolderChain(tree.at("gamma")));
}

void FolderListTest::refreshReadsTheSubfoldersAgain() {
    Tree tree;
    FolderList list;
    QVERIFY(list.setCurrentFolder(tree.root));
    // A folder made after the list was read shows up only once refresh has read the disk again.
    QVERIFY(QDir(tree.root).mkdir(QStringLiteral("delta")));
    QVERIFY(!ItemFor(list, tree.at("delta")));
    list.refresh();
    QVERIFY(ItemFor(list, tree.at("delta")));
    QCOMPARE(list.currentFolder(), tree.root);
}

QTEST_MAIN(FolderListTest)
#include "folder_list_test.moc"
