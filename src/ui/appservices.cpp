/*
 * Keeps the one registered provider in a function-local static, which is constructed on first use
 * whatever the order of static initialization.
 */
#include "ui/appservices.h"

namespace Tillora::UI {

namespace {

AppServices::Provider &provider()
{
    static AppServices::Provider registeredProvider;
    return registeredProvider;
}

} // namespace

AppServices *AppServices::registered()
{
    return provider() ? provider()() : nullptr;
}

void AppServices::setProvider(Provider newProvider)
{
    provider() = std::move(newProvider);
}

} // namespace Tillora::UI
