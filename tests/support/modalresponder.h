#pragma once

// Answers modal dialogs (message boxes, input dialogs, the program's own
// dialogs) while a test runs code that opens them with exec(). Answers are
// queued in order; each one is used by the next modal window that appears.
// A modal window that appears with no answer queued is recorded, closed
// (rejected) and fails the test, so a forgotten box never hangs a test run.
//
//     ModalResponder responder;
//     responder.pressButton(QStringLiteral("Ya"));
//     dialog.doSomethingThatAsks();
//     QCOMPARE(responder.shown().first().title, QStringLiteral("Konfirmasi"));

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace Tillora::Test {

// What a modal window showed when it was answered.
struct ShownModal
{
    QString className;        // "QMessageBox", "QInputDialog", or the dialog's own class
    QString objectName;
    QString title;
    QString text;             // message box text, input dialog label; else every label joined by "\n"
    QString informativeText;  // message boxes only
    QStringList buttons;      // texts of the visible buttons, "&" removed
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat textFormat = Qt::AutoText; // message boxes only; AutoText renders what looks like markup
};

class ModalResponder final : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void(QWidget *modal)>;

    explicit ModalResponder(QObject *parent = nullptr);
    ~ModalResponder() override; // fails the running test if a modal was unexpected

    // Queued answers, each for one modal window.
    ModalResponder &pressButton(const QString &text);   // exact text, "&" ignored
    ModalResponder &pressRole(QMessageBox::ButtonRole role);
    ModalResponder &pressStandard(QMessageBox::StandardButton button);
    ModalResponder &accept();                           // QDialog::accept()
    ModalResponder &reject();                           // QDialog::reject()
    ModalResponder &pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Input dialogs: sets the value (text, int or double by its mode) and presses OK or Cancel.
    // Other dialogs: types into the line edit that has the focus (or the first one).
    ModalResponder &fillInput(const QString &value, bool accept = true);
    // Anything else; the window is left as the action leaves it.
    ModalResponder &run(const Action &action, const QString &description = QString());
    // The test's own modal window (shown, not exec'd): never answered nor
    // taken as unexpected, whenever the poll finds it the active modal.
    ModalResponder &leaveAlone(QWidget *window);

    // Waits (running the event loop) until `count` modals were answered or seen unexpectedly.
    bool waitForShown(int count, int timeoutMs = 5000);

    QList<ShownModal> shown() const { return m_shown; }
    ShownModal last() const { return m_shown.isEmpty() ? ShownModal() : m_shown.last(); }
    int pending() const { return m_steps.size(); }
    QStringList unexpected() const { return m_unexpected; }
    // Clears the unexpected list (for a test that wanted to see a modal refused).
    QStringList takeUnexpected();

    // Helpers usable without a responder.
    static ShownModal describe(QWidget *modal);
    static QAbstractButton *findButton(QWidget *modal, const QString &text);
    static QWidget *waitForModal(int timeoutMs = 5000);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Step
    {
        Action action;
        QString description;
    };

    void poll();
    static void closeUnexpected(QWidget *modal);

    QTimer m_timer;
    QList<Step> m_steps;
    QList<ShownModal> m_shown;
    QStringList m_unexpected;
    QList<QPointer<QWidget>> m_answered;
    QList<QPointer<QWidget>> m_leftAlone;
    bool m_inStep = false;
};

} // namespace Tillora::Test
