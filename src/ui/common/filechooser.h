#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace Tillora::UI {

// The platform's open-file chooser, behind one seam so tests can answer it
// without a file dialog. The program never sets the seam.
class FileChooser final
{
public:
    using Chooser = std::function<QString(QWidget *parent, const QString &title, const QString &directory,
                                          const QString &filter)>;

    FileChooser() = delete;

    // The chosen path, empty when the chooser was cancelled.
    static QString openFile(QWidget *parent, const QString &title, const QString &directory, const QString &filter);

    // Tests: answers every openFile in place of the dialog; an empty function restores it.
    static void setChooserForTesting(Chooser chooser);
};

} // namespace Tillora::UI
