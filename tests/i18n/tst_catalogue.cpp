/*
 * Checks the Indonesian catalogue both as the XML that is edited and as the compiled file that a
 * translator loads. One test walks the XML for its context names, and another lets lupdate merge
 * the source texts into a temporary copy and collects what is left untranslated. The last one
 * looks up chosen texts by context and source in the compiled resource. The tests share no state,
 * so their order does not matter. The source tree and the lupdate program are located through
 * macros that the build must define.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

// The one Indonesian catalogue is edited by hand from many places; a context
// that loses its name hands its texts to the next class.
class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    // Walks the XML as a stream and counts the names between the start and the end of each
    // context. A second name fails as soon as it is read, a missing one when the context closes,
    // and a name already in the set fails as a duplicate.
    void everyContextHasOneUniqueName()
    {
        QFile file(QStringLiteral(TILLORA_SOURCE_DIR "/resources/i18n/Tillora_id_ID.ts"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QSet<QString> seen;
        int namesInContext = 0;
        QString current;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("context")) {
                namesInContext = 0;
            } else if (xml.isStartElement() && xml.name() == QLatin1String("name")) {
                // Reading the text moves the reader on to the closing tag of the name, so the text
                // can be taken only once and is kept for the messages below.
                current = xml.readElementText();
                ++namesInContext;
                QVERIFY2(namesInContext == 1, qPrintable(QStringLiteral("second name in a context: ") + current));
                QVERIFY2(!seen.contains(current), qPrintable(QStringLiteral("context twice: ") + current));
                seen.insert(current);
            } else if (xml.isEndElement() && xml.name() == QLatin1String("context")) {
                // The start tag reset the counter, so a context without a name arrives here with
                // 0.
                QCOMPARE(namesInContext, 1);
            }
        }
        // The loop also ends on malformed XML, because atEnd() turns true after an error. Without
        // this check a broken file would pass on the part read before the break.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    }

    // lupdate reads the sources as the build does and merges them into a copy
    // of the catalogue: every text it finds must leave with a translation, in
    // the context the running program asks for. A text that exists only in
    // Indonesian carries itself as its translation.
    void everySourceTextHasATranslation()
    {
        // lupdate rewrites the file it is given, so it works on a copy in a directory that is
        // removed when the test ends. The catalogue in the source tree stays as it was.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString copy = dir.filePath(QStringLiteral("Tillora_id_ID.ts"));
        QVERIFY(QFile::copy(QStringLiteral(TILLORA_SOURCE_DIR "/resources/i18n/Tillora_id_ID.ts"), copy));
        // QFile::copy() carries the permissions over. From a read-only source tree the copy would
        // be read-only too, and lupdate could not write its result.
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        QProcess lupdate;
        lupdate.setWorkingDirectory(QStringLiteral(TILLORA_SOURCE_DIR));
        // The relative paths count from the working directory set above. Dropping obsolete entries
        // leaves only texts that the sources still use, so an old entry without a translation
        // cannot fail the test. The locations are asked for because the report below names file
        // and line.
        lupdate.start(QStringLiteral(TILLORA_LUPDATE),
                      {QStringLiteral("-I"), QStringLiteral("src"), QStringLiteral("-I"), QStringLiteral("lib"),
                       QStringLiteral("-no-obsolete"), QStringLiteral("-locations"), QStringLiteral("absolute"),
                       QStringLiteral("src"), QStringLiteral("lib"), QStringLiteral("-ts"), copy});
        // False means that lupdate did not start or did not finish within two minutes.
        QVERIFY2(lupdate.waitForFinished(120000), qPrintable(lupdate.errorString()));
        // The exit code has a meaning only after a normal exit, so the status is checked first.
        QCOMPARE(lupdate.exitStatus(), QProcess::NormalExit);
        QVERIFY2(lupdate.exitCode() == 0, lupdate.readAllStandardError().constData());

        // A source lupdate cannot place (an unknown class, a tr() it cannot
        // read) would put its texts in a context nobody asks for.
        QStringList problems;
        const QString sourceDir = QStringLiteral(TILLORA_SOURCE_DIR);
        const QStringList errLines = QString::fromUtf8(lupdate.readAllStandardError()).split(QLatin1Char('\n'));
        for (const QString &line : errLines) {
            if (line.startsWith(sourceDir))
                problems << line.mid(sourceDir.size() + 1);
        }

        QFile merged(copy);
        QVERIFY(merged.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&merged);
        QString context;
        QString source;
        QString where;
        // The elements are taken in document order. A context's name comes before its messages,
        // and a message's location and source come before its translation, so the three strings
        // are filled by the time a translation is judged.
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("message")) {
                // Clearing both keeps a message that has no location from being reported at the
                // place of the previous one. The context is kept, as it holds for the messages
                // that follow until the next name.
                source.clear();
                where.clear();
            } else if (xml.name() == QLatin1String("location") && where.isEmpty()) {
                // Locations are written relative to the catalogue's copy.
                const QString file = QDir::cleanPath(
                    dir.filePath(xml.attributes().value(QLatin1String("filename")).toString()));
                where = QDir(sourceDir).relativeFilePath(file) + QLatin1Char(':')
                        + xml.attributes().value(QLatin1String("line")).toString();
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                // lupdate marks a text it adds as unfinished, even when it proposes a wording
                // taken from a similar text. Testing for empty text alone would let such a
                // proposal pass.
                const bool unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
                const bool plural = xml.attributes().hasAttribute(QLatin1String("numerus"));
                // A plural translation keeps its wording in child elements, so it is judged by its
                // type attribute alone, and the dash keeps the test for empty text from firing.
                const QString text = plural ? QStringLiteral("-") : xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (unfinished || text.isEmpty())
                    problems << QStringLiteral("%1: [%2] \"%3\" has no translation").arg(where, context, source);
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // One line each: a failure message alone would be cut short.
        for (const QString &problem : std::as_const(problems))
            qWarning("%s", qPrintable(problem));
        // The test fails only here, after the whole file has been read, so one run lists every
        // text found lacking.
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("%1 text(s) above lack an Indonesian translation in "
                                                               "resources/i18n/Tillora_id_ID.ts")
                                                    .arg(problems.size())));
    }

    // Each row names the context, the source text and the exact wording expected. Spaces, line
    // breaks, ampersands and placeholders are part of both lookup and comparison.
    void textsReachTheirClass_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("indonesian");
        // Four services share this source text, but the member service expects another wording
        // than the other three. A text that ended up in the wrong context would therefore show.
        const QString noToken = QStringLiteral("No access token available. Please login first.");
        QTest::newRow("http client error text") << "Tillora::Network::Http::HttpClient" << "HTTP Error %1"
                                                << "Error HTTP %1";
        QTest::newRow("push channel error text") << "Tillora::Network::WebSocket::WebSocketClient"
                                                 << "Connection refused" << "Koneksi ditolak";
        QTest::newRow("member service keeps its own texts") << "Tillora::Services::Cashier::CustomerApiService"
                                                            << noToken
                                                            << "Token akses tidak tersedia. Silakan login terlebih dahulu.";
        QTest::newRow("info messages without login") << "Tillora::Services::Cashier::PosInfoApiService" << noToken
                                                     << "Tidak ada access token. Silakan login terlebih dahulu.";
        QTest::newRow("promotion service without login")
            << "Tillora::Services::Promotion::PromotionApiService" << noToken
            << "Tidak ada access token. Silakan login terlebih dahulu.";
        QTest::newRow("promotion quota without session") << "Tillora::Services::Cashier::PromotionCache"
                                                         << "Session info not set" << "Info sesi belum diatur";
        QTest::newRow("session service without login") << "Tillora::Services::Session::SessionApiService" << noToken
                                                       << "Tidak ada access token. Silakan login terlebih dahulu.";
        const QString itemTable = QStringLiteral("Tillora::UI::Widgets::Cashier::ItemTable");
        // Two source texts of one class lead to the same word: the English one is translated, and
        // the one already in Indonesian carries itself.
        QTest::newRow("item table grid discount header") << itemTable << "Discount" << "Diskon";
        QTest::newRow("item table header bar discount header") << itemTable << "Diskon" << "Diskon";
        QTest::newRow("item table free-product tag") << itemTable << "FREE" << "GRATIS";
        // The ampersand marks the mnemonic letter, and the two spaces before the bracket belong to
        // the key. With a single space the lookup would miss.
        QTest::newRow("payment dialog keeps the terminal mnemonic")
            << "Tillora::UI::Widgets::PaymentDialog" << "&EDC Payment Retry  (Alt+E)" << "Ulangi Bayar &EDC  (Alt+E)";
        QTest::newRow("shortcut button text keeps its line break")
            << "Tillora::UI::Widgets::Cashier::BottomPanel" << "Payment\nF2" << "Bayar\nF2";
        const QString promotions = QStringLiteral("Tillora::UI::Widgets::PromotionWidget");
        QTest::newRow("promotions page title keeps its ampersand") << promotions << "Promotions & Discounts"
                                                                   << "Promosi & Diskon";
        QTest::newRow("member-only mark keeps its leading space") << promotions << " [Member Only]"
                                                                  << " [Hanya Member]";
        QTest::newRow("detail load error keeps its placeholder")
            << promotions << "Error loading promotion details: %1" << "Error memuat detail promosi: %1";
        QTest::newRow("loyalty rewards tooltip keeps its placeholder")
            << "Tillora::UI::Dialogs::LoyaltyRewardsDialog" << "Not enough points (need %1)"
            << "Poin tidak cukup (perlu %1)";
        // Qt's own standard buttons, in the contexts Qt 6.4 asks for them (its
        // qtbase catalogues): built into the same catalogue, never seen by lupdate.
        QTest::newRow("standard button Yes") << "QPlatformTheme" << "&Yes" << "&Ya";
        QTest::newRow("standard button No") << "QPlatformTheme" << "&No" << "&Tidak";
        QTest::newRow("standard button Cancel") << "QPlatformTheme" << "Cancel" << "Batal";
        QTest::newRow("standard button Restore Defaults") << "QPlatformTheme" << "Restore Defaults" << "Kembalikan Bawaan";
        // The same button has a mnemonic in this context and none in the one above, so each needs
        // its own entry.
        QTest::newRow("standard button Cancel, GNOME desktops") << "QGnomeTheme" << "&Cancel" << "&Batal";
        // Source and translation are equal, yet the row still proves something: a missing entry
        // gives an empty string here, not the source text.
        QTest::newRow("button box OK") << "QDialogButtonBox" << "OK" << "OK";
        QTest::newRow("restore question's button")
            << "Tillora::UI::Widgets::CashierWidget" << "Restore" << "Pulihkan";
    }
    void textsReachTheirClass()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, indonesian);
        QTranslator translator;
        // The compiled catalogue comes from the resources linked into the test, so this fails if
        // it was not built in.
        QVERIFY(translator.load(QStringLiteral(":/i18n/Tillora_id_ID.qm")));
        // The translator is asked directly and not through tr(), which would fall back to the
        // source text and hide a missing entry.
        QCOMPARE(translator.translate(context.toUtf8().constData(), source.toUtf8().constData()), indonesian);
    }
};

// No widget is created, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
