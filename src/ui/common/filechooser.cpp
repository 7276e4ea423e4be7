/*
 * Forwards a request for a file to an installed function, or to Qt's dialog while none is
 * installed.
 */
#include "ui/common/filechooser.h"

#include <QFileDialog>

namespace Tillora::UI {

namespace {
FileChooser::Chooser &installed()
{
    static FileChooser::Chooser chooser;
    return chooser;
}
} // namespace

QString FileChooser::openFile(QWidget *parent, const QString &title, const QString &directory, const QString &filter)
{
    if (installed())
        return installed()(parent, title, directory, filter);
    return QFileDialog::getOpenFileName(parent, title, directory, filter);
}

// The replacement is process-wide and stays until the next call.
void FileChooser::setChooserForTesting(Chooser chooser) { installed() = std::move(chooser); }

} // namespace Tillora::UI
