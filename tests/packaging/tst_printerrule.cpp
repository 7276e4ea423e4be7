// The package's udev rule for the USB receipt printers, checked against the
// program's own table of known models.
#include "services/print/printerprofiles.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QtTest>

using Tillora::Services::Print::PrinterProfile;
using Tillora::Services::Print::PrinterProfiles;

namespace {

// TILLORA_SOURCE_DIR has to be a string literal set by the build, because it is joined to
// "/packaging" at compile time. The tests therefore read the files of the source tree, not an
// installed copy.
const QString PackagingDir = QStringLiteral(TILLORA_SOURCE_DIR "/packaging");

// One rule line: key (with its attribute) -> operator and value.
struct Rule
{
    // Counts from 1, as an editor does, and is used to name the rule in failure messages.
    int line = 0;
    // The key keeps its attribute, so ATTR{idVendor} and ATTR{idProduct} are separate entries. If
    // a key occurs twice on one line, the later one replaces the earlier. A missing key gives two
    // empty strings from op() and value(), so a comparison with it fails instead of needing a
    // separate check.
    QHash<QString, QPair<QString, QString>> fields;
    QString op(const QString &key) const { return fields.value(key).first; }
    QString value(const QString &key) const { return fields.value(key).second; }
};

// An unreadable file and a file without rules both give an empty list, and initTestCase() turns
// that into a failure.
QList<Rule> readRules()
{
    QFile file(PackagingDir + QStringLiteral("/60-tillora-printers.rules"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // ATTR{idVendor}=="04b8" is split into the key ATTR{idVendor}, the operator == and the value
    // 04b8. The operator is kept because == matches a device while = assigns a setting.
    static const QRegularExpression field(QStringLiteral("([A-Z_]+(?:\\{[^}]*\\})?)\\s*(==|!=|\\+=|-=|:=|=)\\s*\"([^\"]*)\""));
    QList<Rule> rules;
    int lineNo = 0;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        // Counted before blank lines and comments are skipped, so a rule below one comment and one
        // blank line is number 3.
        ++lineNo;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        Rule rule;
        rule.line = lineNo;
        auto it = field.globalMatch(line);
        while (it.hasNext()) {
            const auto m = it.next();
            rule.fields.insert(m.captured(1), {m.captured(2), m.captured(3)});
        }
        // A line in which the pattern finds nothing is still added, with no fields, so
        // rulesGrantNothingElse() rejects it instead of passing over it.
        rules << rule;
    }
    return rules;
}

// The group the sudoers drop-in lets run the update helper ("%group ...").
QString sudoersGroup()
{
    QFile file(PackagingDir + QStringLiteral("/sudoers"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // With the multiline option ^ matches at each line start, so the first line beginning with %
    // wins. Without such a line the result is an empty string.
    static const QRegularExpression rule(QStringLiteral("^%(\\S+)\\s"), QRegularExpression::MultilineOption);
    return rule.match(QString::fromUtf8(file.readAll())).captured(1);
}

// Pads to four lower-case digits: 0x4b8 becomes "04b8".
QString hex4(quint16 id) { return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')); }

} // namespace

class TestPrinterRule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Both lists must hold something, or the loops over them below would pass without checking
        // anything. A failure here stops the whole run.
        QVERIFY2(!readRules().isEmpty(), "the rule file is missing or holds no rule");
        QVERIFY(!PrinterProfiles::knownModels().isEmpty());
    }

    void everyKnownModelIsGranted_data()
    {
        QTest::addColumn<quint16>("vendorId");
        QTest::addColumn<quint16>("productId");
        for (const PrinterProfile &model : PrinterProfiles::knownModels()) {
            const QByteArray row = QStringLiteral("%1 (%2:%3)").arg(model.modelName, hex4(model.vendorId), hex4(model.productId)).toUtf8();
            QTest::newRow(row.constData()) << model.vendorId << model.productId;
        }
    }

    // sysfs spells the ids in lower case: "04B8" in a rule never matches.
    void everyKnownModelIsGranted()
    {
        QFETCH(quint16, vendorId);
        QFETCH(quint16, productId);
        const QList<Rule> rules = readRules();
        // All four conditions must hold within one rule; a vendor from one line and a product from
        // another do not count.
        const auto found = std::find_if(rules.cbegin(), rules.cend(), [&](const Rule &r) {
            return r.op(QStringLiteral("ATTR{idVendor}")) == QLatin1String("==") && r.value(QStringLiteral("ATTR{idVendor}")) == hex4(vendorId)
                && r.op(QStringLiteral("ATTR{idProduct}")) == QLatin1String("==") && r.value(QStringLiteral("ATTR{idProduct}")) == hex4(productId);
        });
        QVERIFY2(found != rules.cend(), "no rule names this model's ids");
        QCOMPARE(found->value(QStringLiteral("SUBSYSTEM")), QStringLiteral("usb"));
        QCOMPARE(found->value(QStringLiteral("GROUP")), QStringLiteral("tillora"));
    }

    // A rule is for one known printer, opens it to its group only, and names
    // the group the package's sudoers rule uses as well.
    void rulesGrantNothingElse()
    {
        const QString group = sudoersGroup();
        // Compared before the loop, so an empty group from sudoersGroup() can't agree with an
        // empty GROUP value in a rule.
        QCOMPARE(group, QStringLiteral("tillora"));
        static const QRegularExpression hexId(QStringLiteral("^[0-9a-f]{4}$"));
        for (const Rule &r : readRules()) {
            const QByteArray where = QByteArray("rule line ") + QByteArray::number(r.line);
            QVERIFY2(r.op(QStringLiteral("SUBSYSTEM")) == QLatin1String("==") && r.value(QStringLiteral("SUBSYSTEM")) == QLatin1String("usb"), where.constData());
            QVERIFY2(r.op(QStringLiteral("ENV{DEVTYPE}")) == QLatin1String("==") && r.value(QStringLiteral("ENV{DEVTYPE}")) == QLatin1String("usb_device"), where.constData());
            const QString vendor = r.value(QStringLiteral("ATTR{idVendor}"));
            const QString product = r.value(QStringLiteral("ATTR{idProduct}"));
            // Has to come before the lookup: toUInt() also accepts upper case, and turns text it
            // can't parse into 0.
            QVERIFY2(hexId.match(vendor).hasMatch() && hexId.match(product).hasMatch(), (where + " ids not four lower-case hex digits").constData());
            QVERIFY2(PrinterProfiles::lookup(quint16(vendor.toUInt(nullptr, 16)), quint16(product.toUInt(nullptr, 16))).has_value(),
                     (where + " is not a known printer model").constData());
            QVERIFY2(r.op(QStringLiteral("GROUP")) == QLatin1String("=") && r.value(QStringLiteral("GROUP")) == group, where.constData());
            // 0660 gives owner and group read and write access, and others none.
            QVERIFY2(r.op(QStringLiteral("MODE")) == QLatin1String("=") && r.value(QStringLiteral("MODE")) == QLatin1String("0660"), where.constData());
            QVERIFY2(!r.fields.contains(QStringLiteral("RUN")) && !r.fields.contains(QStringLiteral("OWNER")), where.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestPrinterRule)
#include "tst_printerrule.moc"
