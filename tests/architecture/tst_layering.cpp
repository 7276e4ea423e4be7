// The layers of docs/architecture.md, checked on the sources: a folder never
// includes a header of a layer above it, and the services and what lies below
// them include no Qt Widgets header.

#include <QtTest>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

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
        // The screens get the application's services through ui/appservices.h.
        {QStringLiteral("src/ui"), QStringList{QStringLiteral("core/")}},
    };
    return list;
}

// Folders that must build without Qt Widgets, with the subfolders left out
// (the print target may use what Qt Print Support needs).
struct WidgetFreeRule
{
    QString folder;
    QStringList except;
};

const QList<WidgetFreeRule> &widgetFreeRules()
{
    static const QList<WidgetFreeRule> list = {
        {QStringLiteral("src/services"), {QStringLiteral("src/services/print")}},
        {QStringLiteral("src/network"), {}},
        {QStringLiteral("src/config"), {}},
        {QStringLiteral("src/models"), {}},
        {QStringLiteral("src/utils"), {QStringLiteral("src/utils/print")}},
        {QStringLiteral("lib/ecrlib"), {}},
    };
    return list;
}

// Every header of the installed Qt Widgets module, less the few that Qt Gui
// or Qt Core carry as well (qaction.h, qshortcut.h, ...).
const QSet<QString> &widgetHeaders()
{
    static const QSet<QString> headers = [] {
        const QDir qt(QLibraryInfo::path(QLibraryInfo::HeadersPath));
        QSet<QString> found;
        const QStringList names = QDir(qt.filePath(QStringLiteral("QtWidgets"))).entryList(QDir::Files);
        for (const QString &name : names) {
            if (!QFile::exists(qt.filePath(QStringLiteral("QtGui/") + name))
                && !QFile::exists(qt.filePath(QStringLiteral("QtCore/") + name)))
                found.insert(name);
        }
        return found;
    }();
    return headers;
}

bool isWidgetHeader(const QString &header)
{
    return header == QLatin1String("QtWidgets") || header.startsWith(QLatin1String("QtWidgets/"))
           || widgetHeaders().contains(header);
}

// "file:line: include" for every include under root/folder (less the
// excepted subfolders) that the test calls bad.
QStringList scan(const QString &root, const QString &folder, const QStringList &except,
                 const std::function<bool(const QString &header)> &bad)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*[\"<]([^\">]+)[\">]"));
    QStringList found;
    const QDir base(root);
    QDirIterator it(base.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp"), QStringLiteral("*.in")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        if (std::any_of(except.cbegin(), except.cend(),
                        [&relative](const QString &e) { return relative.startsWith(e + QLatin1Char('/')); }))
            continue;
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
            if (m.hasMatch() && bad(m.captured(1)))
                found << QStringLiteral("%1:%2: %3").arg(relative).arg(lineNo).arg(m.captured(1));
        }
    }
    return found;
}

QStringList violations(const QString &root, const Rule &rule)
{
    return scan(root, rule.folder, {}, [&rule](const QString &header) {
        return std::any_of(rule.forbidden.cbegin(), rule.forbidden.cend(),
                           [&header](const QString &prefix) { return header.startsWith(prefix); });
    });
}

QStringList widgetIncludes(const QString &root, const WidgetFreeRule &rule)
{
    return scan(root, rule.folder, rule.except, &isWidgetHeader);
}

void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// What a scanner finds in a tree holding just this one file.
template<typename Rules, typename Scan>
int findingsInSample(const QString &file, const QByteArray &text, const Rules &rules, Scan scanOne)
{
    QTemporaryDir root;
    if (!root.isValid())
        return -1;
    writeFile(root.filePath(file), text);
    int total = 0;
    for (const auto &r : rules)
        total += scanOne(root.path(), r).size();
    return total;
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
        QTest::newRow("screen including the application") << "src/ui/widgets/cashier/h.cpp" << QByteArray("#include \"core/application.h\"\n") << 1;
        QTest::newRow("screen including services and ui") << "src/ui/windows/i.cpp" << QByteArray("#include \"services/system/versiongate.h\"\n#include \"ui/appservices.h\"\n") << 0;
    }

    void scannerFindsUpwardIncludes()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(int, expected);
        QCOMPARE(findingsInSample(file, text, rules(), &violations), expected);
    }

    void servicesAndBelowAreFreeOfWidgets_data()
    {
        QTest::addColumn<int>("rule");
        for (int i = 0; i < widgetFreeRules().size(); ++i)
            QTest::newRow(qPrintable(widgetFreeRules().at(i).folder)) << i;
    }

    void servicesAndBelowAreFreeOfWidgets()
    {
        QFETCH(int, rule);
        const WidgetFreeRule &r = widgetFreeRules().at(rule);
        QVERIFY2(QDir(QDir(QStringLiteral(TILLORA_SOURCE_DIR)).filePath(r.folder)).exists(), qPrintable(r.folder));
        // An empty list would pass anything: the module's headers must have been found.
        QVERIFY(widgetHeaders().contains(QStringLiteral("QMessageBox")));
        const QStringList found = widgetIncludes(QStringLiteral(TILLORA_SOURCE_DIR), r);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    void scannerFindsWidgetHeaders_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("message box in a service") << "src/services/system/a.cpp" << QByteArray("#include <QMessageBox>\n") << 1;
        QTest::newRow("module path and lower-case header") << "src/network/b.h"
                                                           << QByteArray("#include <QtWidgets/QDialog>\n#include <qwidget.h>\n") << 2;
        QTest::newRow("whole module, nested folder") << "lib/ecrlib/bank/c.cpp" << QByteArray("#include <QtWidgets>\n") << 1;
        QTest::newRow("application object in utils") << "src/utils/d.cpp" << QByteArray("#include <QApplication>\n") << 1;
        QTest::newRow("core and gui headers, also those widgets repeats")
            << "src/services/cashier/e.cpp"
            << QByteArray("#include <QObject>\n#include <QImage>\n#include <QAction>\n#include <QGuiApplication>\n") << 0;
        QTest::newRow("print service") << "src/services/print/f.cpp" << QByteArray("#include <QWidget>\n") << 0;
        QTest::newRow("print helpers under utils") << "src/utils/print/g.cpp" << QByteArray("#include <QWidget>\n") << 0;
        QTest::newRow("services folder named like print") << "src/services/printer/h.cpp" << QByteArray("#include <QWidget>\n") << 1;
        QTest::newRow("screen layer") << "src/ui/dialogs/i.cpp" << QByteArray("#include <QMessageBox>\n") << 0;
        QTest::newRow("in a comment") << "src/models/j.h" << QByteArray("// #include <QWidget>\n") << 0;
    }

    void scannerFindsWidgetHeaders()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(int, expected);
        QCOMPARE(findingsInSample(file, text, widgetFreeRules(), &widgetIncludes), expected);
    }
};

QTEST_GUILESS_MAIN(TestLayering)
#include "tst_layering.moc"
