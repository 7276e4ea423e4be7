#pragma once

// The main() of a benchmark program: settings in a throwaway folder, never
// the user's, and the application identity the program uses.
#include "config/configmanager.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace Tillora::Bench {

inline int runBenchmarks(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Tillora"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Tillora::Config::ConfigManager::destroy();
    return 0;
}

} // namespace Tillora::Bench
