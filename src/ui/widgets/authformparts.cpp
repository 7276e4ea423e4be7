#include "ui/widgets/authformparts.h"

#include "ui/common/stylemanager.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tillora::UI::Widgets::AuthFormParts {

QLabel *addCentredLabel(QWidget *form, QVBoxLayout *layout, const QString &text, const QString &objectName,
                        const QString &styleSheet)
{
    auto *label = new QLabel(text, form);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(styleSheet);
    layout->addWidget(label);
    return label;
}

QPushButton *addActionButton(QWidget *form, QVBoxLayout *layout, const QString &text, const QString &iconName,
                             const QString &objectName)
{
    QPushButton *button = StyleManager::createPrimaryButton(text, StyleManager::icon(iconName), form);
    button->setObjectName(objectName);
    button->setMinimumHeight(42);
    button->setDefault(false);
    button->setAutoDefault(false);
    layout->addWidget(button);
    return button;
}

void addErrorAndProgress(QWidget *form, QVBoxLayout *layout, QLabel **errorBox, QProgressBar **progressBar)
{
    *errorBox = StyleManager::createErrorBox(form);
    layout->addWidget(*errorBox);
    layout->addSpacing(12);

    *progressBar = StyleManager::createProgressBar(form);
    layout->addWidget(*progressBar);
    layout->addSpacing(16);
}

void showError(QLabel *errorBox, const QString &text)
{
    errorBox->setText(text);
    errorBox->show();
    // The window grows to fit a longer message (a refused certificate names its
    // fault in three lines), never shrinks; the page's fields keep their height.
    QWidget *window = errorBox->window();
    QSize wanted = window->sizeHint();
    if (QLayout *layout = window->layout()) {
        layout->activate();
        // A word-wrapped box is as high as its lines at the window's width.
        if (layout->hasHeightForWidth())
            wanted.setHeight(layout->totalHeightForWidth(window->width()));
    }
    window->resize(wanted.expandedTo(window->size()));
}

void hideError(QLabel *errorBox)
{
    errorBox->clear();
    errorBox->hide();
}

} // namespace Tillora::UI::Widgets::AuthFormParts
