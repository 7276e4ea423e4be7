/*
 * Builds the backend connection form and passes on what the user asks of it, without judging the
 * values. The constructor lays out the whole form, so the accessors can rely on the fields from
 * then on. A click on Test or Save wipes the old result and emits a request signal; the listener
 * reads the fields through the getters and answers with setLoading(), setError() or setSuccess().
 * The two status boxes exclude each other, and each new message may enlarge the window.
 */
#include "ui/widgets/configwidget.h"

#include "ui/common/stylemanager.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace Tillora::UI::Widgets {

namespace {
// Shown in a new form until setBackendPort() is called, and reported by backendPort() while there
// is no spin box.
constexpr int DefaultPort = 8000;
}

ConfigWidget::ConfigWidget(QWidget *parent)
    : QWidget(parent)
{
    setupUI();
}

void ConfigWidget::setupUI()
{
    setObjectName(QStringLiteral("ConfigWidget"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(16);

    auto *title = new QLabel(tr("Backend Configuration"), this);
    title->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; font-weight: 600; color: #212121; margin: 0; padding: 0; }"));
    layout->addWidget(title);
    auto *subtitle = new QLabel(tr("Configure backend server connection and API authentication"), this);
    subtitle->setStyleSheet(QStringLiteral("QLabel { font-size: 12px; font-weight: 400; color: #757575; margin-bottom: 20px; }"));
    layout->addWidget(subtitle);

    // createInputField() returns the widget to lay out and hands the line edit back through its
    // last argument, so m_urlEdit can be used only after this call.
    layout->addWidget(StyleManager::createInputField(tr("Server URL"), true, QStringLiteral("solid server"), this, &m_urlEdit));
    m_urlEdit->setObjectName(QStringLiteral("urlEdit"));
    m_urlEdit->setPlaceholderText(QStringLiteral("http://localhost or https://pos.example.com"));
    layout->addSpacing(12);

    QLabel *portLabel = StyleManager::createLabel(tr("Port"), QStringLiteral("solid network-wired"), false, this);
    portLabel->setWordWrap(true);
    // The label may name a surrounding widget in this property, and then that widget goes into the
    // layout. Without the property the value is a null pointer and the bare label is added.
    auto *portContainer = portLabel->property("_iconContainer").value<QWidget *>();
    layout->addWidget(portContainer ? portContainer : portLabel);
    layout->addSpacing(6);
    m_portSpin = new QSpinBox(this);
    m_portSpin->setObjectName(QStringLiteral("portSpin"));
    // The range has to come before the value: a new QSpinBox ends at 99 and would cut 8000 down to
    // that.
    m_portSpin->setRange(1, 65535);
    m_portSpin->setValue(DefaultPort);
    m_portSpin->setMinimumHeight(StyleManager::getInputHeight());
    m_portSpin->setStyleSheet(StyleManager::getInputFieldStyle());
    layout->addWidget(m_portSpin);
    layout->addSpacing(12);

    layout->addWidget(StyleManager::createInputField(tr("App ID"), false, QStringLiteral("solid id-card"), this, &m_appIdEdit));
    m_appIdEdit->setObjectName(QStringLiteral("appIdEdit"));
    m_appIdEdit->setPlaceholderText(tr("app_xxxxx (optional, for identification)"));
    layout->addSpacing(12);

    layout->addWidget(StyleManager::createInputField(tr("API Key"), true, QStringLiteral("solid key"), this, &m_apiKeyEdit));
    m_apiKeyEdit->setObjectName(QStringLiteral("apiKeyEdit"));
    m_apiKeyEdit->setPlaceholderText(tr("sk_xxxxx (required for authentication)"));
    // Masks the display only; apiKey() still returns the real text.
    m_apiKeyEdit->setEchoMode(QLineEdit::Password);
    layout->addSpacing(20);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_successLabel = new QLabel(this);
    m_successLabel->setObjectName(QStringLiteral("successLabel"));
    for (QLabel *box : {m_errorLabel, m_successLabel}) {
        box->setWordWrap(true);
        box->setTextFormat(Qt::PlainText); // server replies are shown as written
        box->setMinimumHeight(0);
        // Caps the room a long wrapped message can take, and with it how far adjustToContent()
        // stretches the window.
        box->setMaximumHeight(200);
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        box->hide();
        layout->addWidget(box);
    }
    m_errorLabel->setStyleSheet(StyleManager::getErrorBoxStyle());
    m_successLabel->setStyleSheet(StyleManager::getSuccessBoxStyle());
    layout->addSpacing(12);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(StyleManager::getDividerStyle());
    divider->setFixedHeight(1);
    layout->addWidget(divider);
    layout->addSpacing(16);

    auto *buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    buttons->addStretch();
    m_testButton = StyleManager::createSecondaryButton(tr("Test Connection (F5)"), StyleManager::icon(QStringLiteral("solid plug")), this);
    m_testButton->setObjectName(QStringLiteral("testButton"));
    m_testButton->setMinimumHeight(36);
    buttons->addWidget(m_testButton);
    m_saveButton = StyleManager::createPrimaryButton(tr("Save (Ctrl+S)"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setMinimumHeight(36);
    // Inside a QDialog, Enter in a text field presses the default button, so it asks for a save.
    m_saveButton->setDefault(true);
    m_saveButton->setAutoDefault(true);
    buttons->addWidget(m_saveButton);
    layout->addLayout(buttons);

    layout->addSpacing(12);
    m_progressBar = StyleManager::createProgressBar(this);
    layout->addWidget(m_progressBar);
    layout->addSpacing(4);
    layout->addStretch();

    connect(m_testButton, &QPushButton::clicked, this, &ConfigWidget::onTestClicked);
    connect(m_saveButton, &QPushButton::clicked, this, &ConfigWidget::onSaveClicked);
}

// The text getters return what was typed, surrounding spaces included; any trimming is up to the
// caller.
QString ConfigWidget::backendUrl() const { return m_urlEdit->text(); }
int ConfigWidget::backendPort() const { return m_portSpin ? m_portSpin->value() : DefaultPort; }
QString ConfigWidget::appId() const { return m_appIdEdit->text(); }
QString ConfigWidget::apiKey() const { return m_apiKeyEdit->text(); }

void ConfigWidget::setBackendUrl(const QString &url) { m_urlEdit->setText(url); }
// The spin box clamps to 1..65535: 0 becomes 1 and 70000 becomes 65535, and backendPort() then
// returns the clamped number.
void ConfigWidget::setBackendPort(int port) { m_portSpin->setValue(port); }
void ConfigWidget::setAppId(const QString &appId) { m_appIdEdit->setText(appId); }
void ConfigWidget::setApiKey(const QString &apiKey) { m_apiKeyEdit->setText(apiKey); }

QString ConfigWidget::errorText() const { return m_errorLabel->text(); }
QString ConfigWidget::successText() const { return m_successLabel->text(); }
// isHidden() looks at the box's own state. isVisible() would also be false whenever the window
// itself is not on screen.
bool ConfigWidget::isErrorVisible() const { return !m_errorLabel->isHidden(); }
bool ConfigWidget::isSuccessVisible() const { return !m_successLabel->isHidden(); }

void ConfigWidget::adjustToContent()
{
    // The window grows to fit a longer message (never shrinks under the user's
    // hands); adjustSize() would cap a window at two thirds of the screen and
    // squash the form on a small display.
    QWidget *w = window();
    // A changed label only schedules a new layout pass. Running it now lets sizeHint() below count
    // the new message.
    if (w->layout())
        w->layout()->activate();
    // expandedTo() takes the larger value for width and height separately: a hint of 500x620 and a
    // window of 640x560 give 640x620.
    w->resize(w->sizeHint().expandedTo(w->size()));
}

void ConfigWidget::setError(const QString &text)
{
    m_errorLabel->setText(text);
    m_errorLabel->show();
    // The other box is hidden but keeps its text, so successText() can still return an old message
    // until clearSuccess() runs. Check isSuccessVisible() to know what is shown.
    m_successLabel->hide();
    adjustToContent();
}

void ConfigWidget::setSuccess(const QString &text)
{
    m_successLabel->setText(text);
    m_successLabel->show();
    m_errorLabel->hide();
    adjustToContent();
}

// Empties and hides the box without calling adjustToContent(), so the window keeps the size it
// has.
void ConfigWidget::clearError()
{
    m_errorLabel->clear();
    m_errorLabel->hide();
}

void ConfigWidget::clearSuccess()
{
    m_successLabel->clear();
    m_successLabel->hide();
}

// Locks the inputs and both buttons while a request runs. The caller must pass false on every way
// out, failure included, or the form stays locked.
void ConfigWidget::setLoading(bool loading)
{
    // The braced list needs one element type, hence the cast of each pointer to QWidget.
    for (QWidget *w : {static_cast<QWidget *>(m_urlEdit), static_cast<QWidget *>(m_portSpin),
                       static_cast<QWidget *>(m_appIdEdit), static_cast<QWidget *>(m_apiKeyEdit),
                       static_cast<QWidget *>(m_testButton), static_cast<QWidget *>(m_saveButton)})
        w->setEnabled(!loading);
    m_saveButton->setText(loading ? tr("Saving...") : tr("Save (Ctrl+S)"));
    m_progressBar->setVisible(loading);
}

void ConfigWidget::requestTest()
{
    // As a click would: nothing while a save or test is running.
    if (m_testButton->isEnabled())
        m_testButton->click();
}

void ConfigWidget::onTestClicked()
{
    // Clear before emitting: a directly connected slot runs inside the emit, and clearing
    // afterwards would wipe the result it had just shown.
    clearError();
    clearSuccess();
    emit testConnectionRequested();
}

void ConfigWidget::onSaveClicked()
{
    // Same order as for the test, for the same reason.
    clearError();
    clearSuccess();
    emit saveRequested();
}

} // namespace Tillora::UI::Widgets
