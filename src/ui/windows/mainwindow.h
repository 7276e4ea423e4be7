#pragma once

#include <QMainWindow>

class QLabel;

namespace Tillora::UI::Windows {

// The program's one main window. Until the login and cashier screens are in
// place it shows that the program waits for a login. Its destructor runs after
// the singletons are gone and touches none of them.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

private slots:
    void onAuthenticated();
    void onLoggedOut();

private:
    QLabel *m_statusLabel = nullptr;
};

} // namespace Tillora::UI::Windows
