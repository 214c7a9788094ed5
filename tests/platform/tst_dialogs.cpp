#include "platform/dialogs.h"
#include "platform/filepanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void handlerAnswersInsteadOfAPerson() {
        QList<dialogs::Alert> asked;
        const dialogs::Handler previous = dialogs::setHandler([&](const dialogs::Alert& alert) {
            asked.append(alert);
            return 1;
        });
        QCOMPARE(dialogs::ask({QStringLiteral("Soru"),
                               QStringLiteral("Ayrıntı"),
                               {QStringLiteral("Evet"), QStringLiteral("Hayır")}}),
                 1);
        dialogs::alert(QStringLiteral("Vellumo"), QStringLiteral("Bir hata."), dialogs::Style::Critical);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0].buttons, QStringList({QStringLiteral("Evet"), QStringLiteral("Hayır")}));
        QCOMPARE(asked[1].informativeText, QStringLiteral("Bir hata."));
        QVERIFY(asked[1].buttons.isEmpty());
        QVERIFY(asked[1].style == dialogs::Style::Critical);
        QVERIFY(dialogs::setHandler(previous)); // hands back the test's own handler
    }

    void messageBoxReportsTheChosenButton_data() {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("press"); // a button title, or "Escape"
        QTest::addColumn<int>("answer");
        const QStringList two{QStringLiteral("Kaydet"), QStringLiteral("İptal")};
        QTest::newRow("first") << two << QStringLiteral("Kaydet") << 0;
        QTest::newRow("second") << two << QStringLiteral("İptal") << 1;
        QTest::newRow("escape-is-the-last") << two << QStringLiteral("Escape") << 1;
        QTest::newRow("return-is-the-first") << two << QStringLiteral("Return") << 0;
        QTest::newRow("one-default-button") << QStringList() << QStringLiteral("Return") << 0;
    }
    void messageBoxReportsTheChosenButton() {
        QFETCH(QStringList, buttons);
        QFETCH(QString, press);
        QLineEdit accessory(QStringLiteral("Adsız çalışma"));
        bool accessoryShown = false;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            accessoryShown = box->isAncestorOf(&accessory);
            if (press == QLatin1String("Escape") || press == QLatin1String("Return")) {
                QTest::keyClick(box, press == QLatin1String("Escape") ? Qt::Key_Escape : Qt::Key_Return);
                return;
            }
            for (QAbstractButton* button : box->buttons())
                if (button->text() == press)
                    button->click();
        });
        const int answer = dialogs::ask({QStringLiteral("Çalışmayı kitaplığa kaydet"), QString(), buttons,
                                         dialogs::Style::Informational, &accessory});
        QTEST(answer, "answer");
        QVERIFY(accessoryShown);
        QVERIFY(!accessory.parent()); // back with its owner
    }

    // The message is the alert's bold heading with the informative text under it; the title bar
    // only names the program.
    void messageIsTheHeading() {
        dialogs::setTitle(QStringLiteral("Vellumo"));
        QString text, informative, title;
        bool bold = false;
        int topRoom = 0;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            text = box->text();
            informative = box->informativeText();
            title = box->windowTitle();
            if (auto* heading = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                bold = heading->font().bold();
                topRoom = heading->contentsMargins().top();
            }
            QTest::keyClick(box, Qt::Key_Return);
        });
        dialogs::alert(QStringLiteral("Önceki çalışmalar bulundu"), QStringLiteral("Ödeme belgesi açılamadı."));
        dialogs::setTitle(QString());
        QCOMPARE(text, QStringLiteral("Önceki çalışmalar bulundu"));
        QCOMPARE(informative, QStringLiteral("Ödeme belgesi açılamadı."));
        QCOMPARE(title, QStringLiteral("Vellumo"));
        QVERIFY(bold);
        QVERIFY(topRoom > 0);
    }

    void openPanelReturnsTheChosenFiles() {
        QTemporaryDir folder;
        for (const char* name : {"a.png", "b.jpg", "c.txt"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList filters;
        QString openedIn;
        QTimer::singleShot(0, this, [&] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(panel);
            filters = panel->nameFilters();
            openedIn = panel->directory().absolutePath();
            QCOMPARE(panel->windowTitle(), QStringLiteral("Fotoğraf ekle"));
            QCOMPARE(panel->fileMode(), QFileDialog::ExistingFiles);
            panel->selectFile(QStringLiteral("\"a.png\" \"b.jpg\""));
            static_cast<QDialog*>(panel)->accept(); // the panel's own check of the choice runs
        });
        const auto chosen = dialogs::chooseFiles({QStringLiteral("Fotoğraf ekle"),
                                                  {QStringLiteral("Görseller (*.png *.jpg)")},
                                                  true,
                                                  folder.path()});
        QCOMPARE(openedIn, QDir(folder.path()).absolutePath());
        QVERIFY(chosen);
        QCOMPARE(QStringList(*chosen).size(), 2);
        QCOMPARE(filters, QStringList{QStringLiteral("Görseller (*.png *.jpg)")});

        QTimer::singleShot(0, this, [] { QApplication::activeModalWidget()->close(); });
        QVERIFY(!dialogs::chooseFiles({QStringLiteral("Yeni iş için fotoğraf seç"), {}}));
    }

    void returnCanChooseNothingAndEscapeANamedButton() {
        QImage picture(440, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        bool stayedAfterReturn = false;
        QSize shown;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (const QLabel* label : box->findChildren<QLabel*>()) {
                if (!label->pixmap().isNull())
                    shown = label->pixmap().size();
            }
            QTest::keyClick(box, Qt::Key_Return);
            stayedAfterReturn = box->isVisible();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        dialogs::Alert alert{QStringLiteral("Asıl fotoğraf alınamadı"),
                             QString(),
                             {QStringLiteral("Bir"), QStringLiteral("İki"), QStringLiteral("Üç")}};
        alert.returnChoosesFirst = false;
        alert.escapeButton = 1;
        alert.picture = picture;
        QCOMPARE(dialogs::ask(alert), 1);
        QVERIFY(stayedAfterReturn);
        QCOMPARE(shown, QSize(220, 100)); // scaled down proportionally into 220 × 140
    }
};

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
