#pragma once

#include <QWidget>

namespace Tillora::UI::Widgets {

// Placeholder page of a screen tab that has no content yet.
class EmptyTabWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyTabWidget(const QString &title, QWidget *parent = nullptr);
};

} // namespace Tillora::UI::Widgets
