#include "platform/printdialog.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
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
};

QTEST_MAIN(PrintDialogTest)
#include "tst_printdialog.moc"
