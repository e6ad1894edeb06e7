// Test helper: saves a large settings file, once or over and over, so a test can end it at any
// moment of a save. usage: ini_save_child PATH KEYS [once|loop] [FILE-SIZE-LIMIT]
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int keys = QByteArray(argv[2]).toInt();
    const bool loop = QByteArray(argv[3]) == "loop";
    if (argc > 4) {
        // A disk that fills up: writes beyond the limit fail instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = QByteArray(argv[4]).toULongLong();
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
    }
    QByteArray text;
    for (int i = 0; i < keys; ++i) {
        if (i % 18 == 0)
            text += "[Polling Addr(20-Cnt) : " + QByteArray::number(i / 18) + "]\n";
        text += "Cnt" + QByteArray::number(i % 18) + "=new-" + QByteArray::number(i) + "\n";
    }
    const vmc::IniFile ini = vmc::IniFile::Parse(text);
    do {
        QString error;
        if (!ini.Save(path, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 3;
        }
    } while (loop);
    return 0;
}
