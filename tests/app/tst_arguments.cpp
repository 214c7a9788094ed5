/*
 * Checks three functions that read a command line, each with a table of argument lists and the
 * result expected from them. Every `_data` slot fills the rows and its test slot fetches one row
 * and compares. `checkModeRequested` answers whether any argument asks for a check run.
 * `handedOverFiles` turns the remaining arguments into absolute paths under a given working
 * folder. `documentCheckFolder` finds the folder that follows `--document-check`.
 */
#include "app/arguments.h"

#include <QDir>
#include <QTest>

class ArgumentsTest : public QObject {
    Q_OBJECT

private slots:
    // Rows expect true when any argument starts with `--test-` or equals `--export-test`,
    // `--layout-check` or `--document-check`, wherever it stands in the list.
    void checkMode_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("expected");
        const QString exe = QStringLiteral("/opt/Vellumo.app/bin/Layvo");
        QTest::newRow("plain start") << QStringList{exe} << false;
        QTest::newRow("a file") << QStringList{exe, QStringLiteral("a.vellumo")} << false;
        QTest::newRow("test-photos by prefix")
            << QStringList{exe, QStringLiteral("--test-photos"), QStringLiteral("/tmp/p")} << true;
        QTest::newRow("bare prefix") << QStringList{exe, QStringLiteral("--test-")} << true;
        QTest::newRow("export-test") << QStringList{exe, QStringLiteral("--export-test")} << true;
        QTest::newRow("layout-check not first")
            << QStringList{exe, QStringLiteral("x"), QStringLiteral("--layout-check")} << true;
        QTest::newRow("document-check last") << QStringList{exe, QStringLiteral("--document-check")} << true;
        // The first entry counts too, so a lone `--test-run` already asks for a check.
        QTest::newRow("executable path itself") << QStringList{QStringLiteral("--test-run")} << true;
        // Expected false because `--export-tests` and `--Layout-check` only match exactly and with
        // case, and `--test` lacks the dash of the prefix.
        QTest::newRow("near misses") << QStringList{exe, QStringLiteral("--test"),
                                                    QStringLiteral("--export-tests"),
                                                    QStringLiteral("-test-photos"),
                                                    QStringLiteral("--Layout-check")}
                                     << false;
    }
    void checkMode() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, expected);
        QCOMPARE(checkModeRequested(arguments), expected);
    }

    void handedOver_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        const QString exe = QStringLiteral("Layvo");
        QTest::newRow("none") << QStringList{exe} << QStringList{};
        // Relative names are resolved against the working folder passed in (`/work`), and the
        // paths keep the order of the arguments.
        QTest::newRow("relative and absolute, in order")
            << QStringList{exe, QStringLiteral("b.vellumo"), QStringLiteral("/data/a.vellumo")}
            << QStringList{QStringLiteral("/work/b.vellumo"), QStringLiteral("/data/a.vellumo")};
        // Only the option itself is dropped, not the word after it, so `sub/../p` becomes
        // `/work/p`; the empty argument gives nothing.
        QTest::newRow("options skipped, paths cleaned")
            << QStringList{exe, QStringLiteral("--test-photos"), QStringLiteral("sub/../p"), QString()}
            << QStringList{QStringLiteral("/work/p")};
    }
    void handedOver() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        QCOMPARE(handedOverFiles(arguments, QStringLiteral("/work")), expected);
    }

    void documentCheckFolder_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected"); // empty: no document checks
        const QString exe = QStringLiteral("Layvo");
        const QString dc = QStringLiteral("--document-check");
        QTest::newRow("absolute") << QStringList{exe, dc, QStringLiteral("/tmp/out")}
                                  << QStringLiteral("/tmp/out");
        // A relative folder is resolved against the process's current folder, not against a folder
        // the test passes in.
        QTest::newRow("relative to the working folder")
            << QStringList{exe, QStringLiteral("--test-photos"), QStringLiteral("p"), dc,
                           QStringLiteral("out")}
            << QDir::current().absoluteFilePath(QStringLiteral("out"));
        QTest::newRow("first of two")
            << QStringList{exe, dc, QStringLiteral("/a"), dc, QStringLiteral("/b")} << QStringLiteral("/a");
        // Without a word after it, the option names no folder.
        QTest::newRow("last argument") << QStringList{exe, QStringLiteral("/a"), dc} << QString();
        QTest::newRow("missing") << QStringList{exe, QStringLiteral("--layout-check"), QStringLiteral("/a")}
                                 << QString();
    }
    void documentCheckFolder() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        // An absent folder is read as an empty string, which matches the rows that expect no
        // document checks.
        QCOMPARE(::documentCheckFolder(arguments).value_or(QString()), expected);
    }
};

QTEST_GUILESS_MAIN(ArgumentsTest)
#include "tst_arguments.moc"
