// The layers of docs/architecture.md, checked on the sources: a folder never
// includes a header of a layer above it.

#include <QtTest>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

struct Rule
{
    QString folder;            // relative to the source root
    QStringList forbidden;     // include prefixes the folder may not use
};

// What each layer may not include; everything not named is allowed.
// Kept in step with the table in docs/architecture.md.
const QList<Rule> &rules()
{
    static const QStringList above = {QStringLiteral("ui/"), QStringLiteral("core/")};
    static const QList<Rule> list = {
        {QStringLiteral("src/utils"), above + QStringList{QStringLiteral("config/"), QStringLiteral("models/"), QStringLiteral("network/"), QStringLiteral("services/"), QStringLiteral("ecrlib/")}},
        {QStringLiteral("src/config"), above + QStringList{QStringLiteral("models/"), QStringLiteral("network/"), QStringLiteral("services/"), QStringLiteral("ecrlib/")}},
        {QStringLiteral("src/models"), above + QStringList{QStringLiteral("config/"), QStringLiteral("network/"), QStringLiteral("services/"), QStringLiteral("ecrlib/")}},
        {QStringLiteral("src/network"), above + QStringList{QStringLiteral("services/"), QStringLiteral("ecrlib/")}},
        {QStringLiteral("lib/ecrlib"), above + QStringList{QStringLiteral("services/"), QStringLiteral("network/")}},
        {QStringLiteral("src/services"), above},
        {QStringLiteral("src/ui/common"), QStringList{QStringLiteral("ui/dialogs/"), QStringLiteral("ui/widgets/"), QStringLiteral("ui/windows/"), QStringLiteral("core/"), QStringLiteral("services/"), QStringLiteral("network/"), QStringLiteral("ecrlib/")}},
    };
    return list;
}

// "file:line: include" for every include under root/folder that starts with a
// forbidden prefix.
QStringList violations(const QString &root, const Rule &rule)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*[\"<]([^\">]+)[\">]"));
    QStringList found;
    QDirIterator it(QDir(root).filePath(rule.folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp"), QStringLiteral("*.in")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            found << path + QStringLiteral(": unreadable");
            continue;
        }
        int lineNo = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++lineNo;
            const QRegularExpressionMatch m = include.match(line);
            if (!m.hasMatch())
                continue;
            const QString header = m.captured(1);
            for (const QString &prefix : rule.forbidden) {
                if (header.startsWith(prefix)) {
                    found << QStringLiteral("%1:%2: %3").arg(QDir(root).relativeFilePath(path)).arg(lineNo).arg(header);
                    break;
                }
            }
        }
    }
    return found;
}

void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class TestLayering : public QObject
{
    Q_OBJECT

private slots:
    void treeKeepsTheLayers_data()
    {
        QTest::addColumn<int>("rule");
        for (int i = 0; i < rules().size(); ++i)
            QTest::newRow(qPrintable(rules().at(i).folder)) << i;
    }

    void treeKeepsTheLayers()
    {
        QFETCH(int, rule);
        const Rule &r = rules().at(rule);
        QVERIFY2(QDir(QDir(QStringLiteral(TILLORA_SOURCE_DIR)).filePath(r.folder)).exists(), qPrintable(r.folder));
        const QStringList found = violations(QStringLiteral(TILLORA_SOURCE_DIR), r);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // The scanner itself on a small tree: it must see what the real tree no
    // longer has, and leave alone what is allowed.
    void scannerFindsUpwardIncludes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("service including a ui widget") << "src/services/promotion/a.cpp" << QByteArray("#include \"ui/common/stylemanager.h\"\n") << 1;
        QTest::newRow("service including core, spaced and nested") << "src/services/x/deep/b.h" << QByteArray("  #  include \"core/buildinfo.h\"\n") << 1;
        QTest::newRow("utils including a service in angle brackets") << "src/utils/c.cpp" << QByteArray("#include <services/cashier/cartservice.h>\n") << 1;
        QTest::newRow("two bad lines in one file") << "src/config/d.cpp" << QByteArray("#include \"core/constants.h\"\n#include \"network/endpoints.h\"\n") << 2;
        QTest::newRow("service including a lower layer") << "src/services/e.cpp" << QByteArray("#include \"utils/logger.h\"\n#include \"network/httpclient.h\"\n#include <QWidget>\n") << 0;
        QTest::newRow("include in a comment") << "src/services/f.cpp" << QByteArray("// #include \"ui/common/stylemanager.h\"\n") << 0;
        QTest::newRow("prefix inside another name") << "src/services/g.cpp" << QByteArray("#include \"services/ui/thing.h\"\n") << 0;
    }

    void scannerFindsUpwardIncludes()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(int, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        writeFile(root.filePath(file), text);
        int total = 0;
        for (const Rule &r : rules())
            total += violations(root.path(), r).size();
        QCOMPARE(total, expected);
    }
};

QTEST_GUILESS_MAIN(TestLayering)
#include "tst_layering.moc"
