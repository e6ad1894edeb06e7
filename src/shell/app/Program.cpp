#include "shell/app/Program.h"

#include "shell/DesktopMessageBoxes.h"

#include <QApplication>
#include <QStringList>

int RunProgram(int argc, char** argv, ProgramVariant variant) {
    // --help and a wrong command line are answered before a display is opened: without one the
    // application object would end the process.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const int code = CVMC70App::CheckCommandLine(arguments); code >= 0)
        return code;
    QApplication app(argc, argv);
    QApplication::setOrganizationName(CProfile::Organization());
    QApplication::setApplicationName(CProfile::Application());
    vmc::SetMessageBoxService(std::make_shared<CDesktopMessageBoxes>());
    int code = 0;
    {
        CVMC70App theApp(variant);
        RegisterProgramPages(theApp.Catalog());
        if (!theApp.InitInstance(QApplication::arguments()))
            return theApp.ExitCode();
        code = QApplication::exec();
    }
    vmc::SetMessageBoxService(nullptr);
    return code;
}
