#pragma once

// Manager approvals decided by the test instead of the dialog.

#include "ui/dialogs/managerapprovaldialog.h"

#include <QString>
#include <QStringList>

namespace Tillora::Test {

// Decides manager approvals instead of the dialog while it lives, recording the reasons asked.
class ApprovalRecorder
{
public:
    ApprovalRecorder()
    {
        UI::Dialogs::ManagerApprovalDialog::setApprover([this](const QString &reason, QString &managerName, QWidget *) {
            reasons.append(reason);
            if (approve)
                managerName = QStringLiteral("Manajer Uji");
            return approve;
        });
    }
    ~ApprovalRecorder() { UI::Dialogs::ManagerApprovalDialog::setApprover({}); }
    ApprovalRecorder(const ApprovalRecorder &) = delete;
    ApprovalRecorder &operator=(const ApprovalRecorder &) = delete;

    bool approve = true;
    QStringList reasons;
};

} // namespace Tillora::Test
