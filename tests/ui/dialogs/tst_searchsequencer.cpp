#include "ui/dialogs/searchsequencer.h"

#include <QPointer>
#include <QtTest>

#include <functional>

using Tillora::UI::Dialogs::SearchSequencer;

// A search whose "reply" runs arbitrary steps while it is pending, as a
// service waiting in a nested event loop lets keystrokes and timers run.
class TestSearchSequencer : public QObject
{
    Q_OBJECT

private slots:
    void requestsWhilePendingCollapseToTheLatest()
    {
        QStringList ran;
        QList<bool> applied;
        SearchSequencer *seq = nullptr;
        SearchSequencer sequencer([&](const QString &keyword) {
            ran << keyword;
            if (keyword == QLatin1String("kop")) {
                seq->request(QStringLiteral("kopi"));
                seq->request(QStringLiteral("kopi s"));
                QVERIFY(!seq->showsLatest());
            }
            applied << seq->shouldApply();
            if (seq->shouldApply())
                seq->noteApplied();
        });
        seq = &sequencer;
        sequencer.request(QStringLiteral("kop"));
        QCOMPARE(ran, (QStringList{"kop", "kopi s"}));
        QCOMPARE(applied, (QList<bool>{false, true}));
        QVERIFY(sequencer.showsLatest());
        QVERIFY(!sequencer.isRunning());
    }

    void cancelWhilePendingDropsTheResultAndTheQueue()
    {
        QStringList ran;
        bool applied = true;
        SearchSequencer *seq = nullptr;
        SearchSequencer sequencer([&](const QString &keyword) {
            ran << keyword;
            seq->request(QStringLiteral("later"));
            seq->cancel(); // the dialog closed meanwhile
            applied = seq->shouldApply();
        });
        seq = &sequencer;
        sequencer.request(QStringLiteral("first"));
        QCOMPARE(ran, QStringList{"first"});
        QVERIFY(!applied);
        QVERIFY(!sequencer.showsLatest());
        // A result delivered outside any search (a direct call) is applied.
        QVERIFY(sequencer.shouldApply());
    }

    void ownerGoneWhilePending()
    {
        auto *owner = new QObject;
        QPointer<SearchSequencer> sequencer;
        int runs = 0;
        sequencer = new SearchSequencer(
            [&](const QString &) {
                ++runs;
                sequencer->request(QStringLiteral("queued"));
                delete owner; // the dialog went away while the service waited
            },
            owner);
        sequencer->request(QStringLiteral("first"));
        QCOMPARE(runs, 1);
        QVERIFY(sequencer.isNull());
    }
};

QTEST_GUILESS_MAIN(TestSearchSequencer)
#include "tst_searchsequencer.moc"
