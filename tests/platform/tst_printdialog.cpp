#include "platform/printdialog.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class PrintDialogTest : public QObject {
    Q_OBJECT

private slots:
    void handlerAnswersInsteadOfAPerson_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("print") << true;
        QTest::newRow("cancel") << false;
    }
    void handlerAnswersInsteadOfAPerson() {
        QFETCH(bool, answer);
        QPrinter printer;
        printer.setFromTo(2, 3);
        QPrinter* asked = nullptr;
        const auto previous = dialogs::setPrintHandler([&](QPrinter& p) {
            asked = &p;
            return answer;
        });
        QCOMPARE(dialogs::print(printer, 5), answer);
        QCOMPARE(asked, &printer);
        QCOMPARE(printer.fromPage(), 0); // a new run starts with every page
        QVERIFY(dialogs::setPrintHandler(previous));
    }

    // The dialog offers saving to a file, paper and page ranges, within the work's pages.
    void dialogOffersTheWorksPages() {
        QPrinter printer(QPrinter::HighResolution);
        QAbstractPrintDialog::PrintDialogOptions options;
        int maxPage = 0;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            options = dialog->options();
            maxPage = dialog->maxPage();
            dialog->reject();
        });
        QVERIFY(!dialogs::print(printer, 7));
        QCOMPARE(maxPage, 7);
        for (const auto option : {QAbstractPrintDialog::PrintToFile, QAbstractPrintDialog::PrintShowPageSize,
                                  QAbstractPrintDialog::PrintPageRange})
            QVERIFY(options.testFlag(option));
    }

    // The output path's completer lists the home folder, and each folder typed, while the dialog
    // runs; no file there is read to tell its type, since on a busy disk each read held the window.
    void dialogReadsNoFileToNameIt() {
        QTemporaryDir home;
        const QString notes = home.filePath(QStringLiteral("notlar")); // only its bytes tell its type
        QFile file(notes);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("# ayarlar\n") > 0);
        // A read of the file moves its access time on, as it lies before its change time.
        const QDateTime longAgo = QDateTime::currentDateTime().addYears(-2);
        QVERIFY(file.setFileTime(longAgo, QFileDevice::FileAccessTime));
        file.close();
        const QByteArray userHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        bool listed = false;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto* files = dialog->findChild<QFileSystemModel*>();
            QVERIFY(files);
            listed = QTest::qWaitFor([&] { return files->rowCount(files->index(home.path())) > 0; }, 10000);
            QTest::qWait(300); // the folder's news is taken in
            dialog->reject();
        });
        QPrinter printer(QPrinter::HighResolution);
        QVERIFY(!dialogs::print(printer, 1));
        qputenv("HOME", userHome);
        QVERIFY(listed);
        QCOMPARE(QFileInfo(notes).lastRead().toSecsSinceEpoch(), longAgo.toSecsSinceEpoch());
    }
};

QTEST_MAIN(PrintDialogTest)
#include "tst_printdialog.moc"
