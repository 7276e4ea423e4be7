/*
 * Answers modal windows while the code under test is blocked in their nested event loops. Methods
 * such as pressButton() and fillInput() only queue a step through run(); a timer calls poll(),
 * which notices a new active modal, records its description and runs the next step on it in a
 * later event. Steps are used in the order queued, one for each window. A modal that finds the
 * queue empty is noted as unexpected and closed, and the destructor fails the test for those not
 * taken with takeUnexpected().
 */
#include "support/modalresponder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>


namespace Tillora::Test {

namespace {

// Literal ampersands are parked as a control character while the mnemonic marks are removed: "Save
// && &Close" becomes "Save & Close".
QString plainText(QString text)
{
    // "&&" is a literal ampersand, a single "&" marks the mnemonic.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

QList<QAbstractButton *> visibleButtons(QWidget *modal)
{
    QList<QAbstractButton *> result;
    const auto buttons = modal->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        // Visibility is judged relative to the modal, so buttons hidden inside it are left out.
        if (button->isVisibleTo(modal))
            result.append(button);
    }
    return result;
}

// A message box is asked directly, other dialogs through their button boxes. The casts rely on
// QMessageBox and QDialogButtonBox using the same role values.
QDialogButtonBox::ButtonRole roleOf(QWidget *modal, QAbstractButton *button)
{
    if (auto *box = qobject_cast<QMessageBox *>(modal))
        return static_cast<QDialogButtonBox::ButtonRole>(box->buttonRole(button));
    const auto boxes = modal->findChildren<QDialogButtonBox *>();
    for (QDialogButtonBox *buttonBox : boxes) {
        const QDialogButtonBox::ButtonRole role = buttonBox->buttonRole(button);
        if (role != QDialogButtonBox::InvalidRole)
            return role;
    }
    return QDialogButtonBox::InvalidRole;
}

// Records the failure but does not leave the caller, so a step must still close its modal and
// return; otherwise the code under test would stay blocked in it.
void failNow(const QString &message)
{
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}

} // namespace

ModalResponder::ModalResponder(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalResponder::poll);
    m_timer.start();
}

ModalResponder::~ModalResponder()
{
    if (!m_unexpected.isEmpty())
        failNow(QStringLiteral("Unexpected modal window(s): ") + m_unexpected.join(QStringLiteral("; ")));
}

ModalResponder &ModalResponder::pressButton(const QString &text)
{
    // The button is looked up when the step runs, not when it is queued. A missing one fails the
    // test with the list of buttons that were there.
    return run([text](QWidget *modal) {
        QAbstractButton *button = findButton(modal, text);
        if (!button) {
            failNow(QStringLiteral("No button \"%1\" in \"%2\"; buttons: %3")
                        .arg(text, modal->windowTitle(), describe(modal).buttons.join(QStringLiteral(", "))));
            closeUnexpected(modal);
            return;
        }
        button->click();
    }, QStringLiteral("press \"%1\"").arg(text));
}

ModalResponder &ModalResponder::pressRole(QMessageBox::ButtonRole role)
{
    return run([role](QWidget *modal) {
        // Presses the first visible button with this role, if several share it.
        for (QAbstractButton *button : visibleButtons(modal)) {
            if (roleOf(modal, button) == static_cast<QDialogButtonBox::ButtonRole>(role)) {
                button->click();
                return;
            }
        }
        failNow(QStringLiteral("No button of role %1 in \"%2\"").arg(int(role)).arg(modal->windowTitle()));
        closeUnexpected(modal);
    }, QStringLiteral("press role %1").arg(int(role)));
}

ModalResponder &ModalResponder::pressStandard(QMessageBox::StandardButton which)
{
    return run([which](QWidget *modal) {
        QAbstractButton *button = nullptr;
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            button = box->button(which);
        // Reached for dialogs that are not message boxes, and for message boxes without that
        // button.
        if (!button) {
            const auto boxes = modal->findChildren<QDialogButtonBox *>();
            for (QDialogButtonBox *buttonBox : boxes) {
                if ((button = buttonBox->button(static_cast<QDialogButtonBox::StandardButton>(which))))
                    break;
            }
        }
        if (!button) {
            failNow(QStringLiteral("No standard button %1 in \"%2\"").arg(int(which)).arg(modal->windowTitle()));
            closeUnexpected(modal);
            return;
        }
        button->click();
    }, QStringLiteral("press standard button %1").arg(int(which)));
}

ModalResponder &ModalResponder::accept()
{
    // Accepts the dialog itself without clicking a button, so handlers tied to a button's click do
    // not run.
    return run([](QWidget *modal) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->accept();
        else
            modal->close();
    }, QStringLiteral("accept"));
}

ModalResponder &ModalResponder::reject()
{
    return run([](QWidget *modal) { closeUnexpected(modal); }, QStringLiteral("reject"));
}

ModalResponder &ModalResponder::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    return run([key, modifiers](QWidget *modal) {
        // Keys go to the widget with the focus, as they would for a user, or to the window itself
        // when none has it.
        QWidget *target = modal->focusWidget() ? modal->focusWidget() : modal;
        QTest::keyClick(target, key, modifiers);
    }, QStringLiteral("key %1").arg(int(key)));
}

ModalResponder &ModalResponder::fillInput(const QString &value, bool acceptIt)
{
    return run([value, acceptIt](QWidget *modal) {
        if (auto *input = qobject_cast<QInputDialog *>(modal)) {
            // The text is converted to the dialog's own kind of value: "12" sets 12 in an integer
            // input, and text that is not a number sets 0.
            switch (input->inputMode()) {
            case QInputDialog::IntInput:
                input->setIntValue(value.toInt());
                break;
            case QInputDialog::DoubleInput:
                input->setDoubleValue(value.toDouble());
                break;
            case QInputDialog::TextInput:
                input->setTextValue(value);
                break;
            }
            if (acceptIt)
                input->accept();
            else
                input->reject();
            return;
        }
        // The focused line edit is preferred; the first one found inside the window is the
        // fallback.
        auto *edit = qobject_cast<QLineEdit *>(modal->focusWidget());
        if (!edit)
            edit = modal->findChild<QLineEdit *>();
        if (!edit) {
            failNow(QStringLiteral("No input field in \"%1\"").arg(modal->windowTitle()));
            closeUnexpected(modal);
            return;
        }
        edit->setText(value);
        if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            if (acceptIt)
                dialog->accept();
            else
                dialog->reject();
        }
    }, QStringLiteral("fill \"%1\"").arg(value));
}

ModalResponder &ModalResponder::run(const Action &action, const QString &description)
{
    // Every queued answer ends up here, so custom actions and the ready-made ones share one order.
    m_steps.append(Step{action, description.isEmpty() ? QStringLiteral("custom action") : description});
    return *this;
}

ModalResponder &ModalResponder::leaveAlone(QWidget *window)
{
    m_leftAlone.append(QPointer<QWidget>(window));
    return *this;
}

bool ModalResponder::waitForShown(int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Counts answered and unexpected windows together, since the start: one of each satisfies a
    // count of 2. A window is counted when poll() sees it, so its step may not have run yet.
    while (m_shown.size() + m_unexpected.size() < count) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(1);
    }
    return true;
}

QStringList ModalResponder::takeUnexpected()
{
    QStringList taken;
    // Swapping empties the list, so the destructor no longer fails the test for these windows.
    taken.swap(m_unexpected);
    return taken;
}

void ModalResponder::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || m_leftAlone.contains(QPointer<QWidget>(modal)))
        return;
    // Pointers to destroyed windows have become null. They are dropped here, and a new window at a
    // reused address is not mistaken for an answered one.
    m_answered.removeAll(QPointer<QWidget>());
    for (const QPointer<QWidget> &seen : std::as_const(m_answered)) {
        if (seen == modal)
            return;
    }
    // Marked before the answer runs, because the timer keeps firing while the window is still open
    // and would otherwise spend a second step on it.
    m_answered.append(QPointer<QWidget>(modal));
    // A window answered and hidden may be shown again (exec() twice): forget it on hide.
    modal->installEventFilter(this);

    // Described now, since the step may close or delete the window.
    const ShownModal seen = describe(modal);
    if (m_steps.isEmpty()) {
        m_unexpected.append(QStringLiteral("%1 \"%2\": %3").arg(seen.className, seen.title, seen.text));
        // The modal is the context object, so the call is dropped if the window is destroyed
        // first.
        QTimer::singleShot(0, modal, [modal] { closeUnexpected(modal); });
        return;
    }
    m_shown.append(seen);
    // Taken off the queue before it runs: if step one opens a second modal, the nested poll()
    // finds step two at the front.
    const Step step = m_steps.takeFirst();
    // Runs in an event of its own: the step may open another modal (a nested
    // event loop), and this polling timer must keep firing meanwhile.
    QPointer<QWidget> guard(modal);
    QTimer::singleShot(0, modal, [guard, step] {
        if (guard)
            step.action(guard.data());
    });
}

bool ModalResponder::eventFilter(QObject *watched, QEvent *event)
{
    // The filter goes away with the entry; poll() installs it again if the window comes back. The
    // event itself is passed on.
    if (event->type() == QEvent::Hide) {
        m_answered.removeAll(QPointer<QWidget>(qobject_cast<QWidget *>(watched)));
        watched->removeEventFilter(this);
    }
    return QObject::eventFilter(watched, event);
}

// Ends a dialog's exec() with a rejected result; a modal widget that is not a QDialog can only be
// closed.
void ModalResponder::closeUnexpected(QWidget *modal)
{
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}

ShownModal ModalResponder::describe(QWidget *modal)
{
    ShownModal shown;
    if (!modal)
        return shown;
    shown.className = QString::fromLatin1(modal->metaObject()->className());
    shown.objectName = modal->objectName();
    shown.title = modal->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        shown.text = box->text();
        shown.informativeText = box->informativeText();
        shown.icon = box->icon();
        shown.textFormat = box->textFormat();
    } else if (auto *input = qobject_cast<QInputDialog *>(modal)) {
        shown.text = input->labelText();
    } else {
        // Other windows have no single message text, so the visible, non-empty labels are joined,
        // one to a line.
        QStringList texts;
        const auto labels = modal->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (label->isVisibleTo(modal) && !label->text().isEmpty())
                texts.append(label->text());
        }
        shown.text = texts.join(QLatin1Char('\n'));
    }
    for (QAbstractButton *button : visibleButtons(modal))
        shown.buttons.append(plainText(button->text()));
    return shown;
}

QAbstractButton *ModalResponder::findButton(QWidget *modal, const QString &text)
{
    if (!modal)
        return nullptr;
    // Both sides lose their mnemonic marks, so "Close" finds a button labelled "&Close". The match
    // is otherwise exact, case included.
    const QString wanted = plainText(text);
    for (QAbstractButton *button : visibleButtons(modal)) {
        if (plainText(button->text()) == wanted)
            return button;
    }
    return nullptr;
}

QWidget *ModalResponder::waitForModal(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible())
            return modal;
        // Events are processed between the checks, so that queued work can open the window being
        // waited for.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(1);
    }
    return nullptr;
}

} // namespace Tillora::Test
