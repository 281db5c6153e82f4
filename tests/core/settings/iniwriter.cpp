// Helper process for tst_IniConcurrency.
//   settings_iniwriter write <ini> <key> <count>  sets key to 1..count, one write each
//   settings_iniwriter loop <ini> <key> <size>    writes key over and over with values of about
//                                                 <size> bytes; says "ready" after the first
//   settings_iniwriter hold <ini>                 takes the write lock and keeps it; says "locked"
// Exit code 0 when every write succeeded, 1 on a failed write, 2 on bad arguments.

#include "core/settings/IniFile.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QThread>

#include <cstdio>

namespace {

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool write(IniFile &ini, const QByteArray &key, const QByteArray &value)
{
    if (ini.writeString("PROGRAM", key, value))
        return true;
    std::fprintf(stderr, "write failed: %s\n", qPrintable(ini.errorString()));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString mode = args.at(1);
    const QString iniPath = args.at(2);

    if (mode == QLatin1String("hold")) {
        QLockFile lock(iniPath + QStringLiteral(".lock"));
        if (!lock.tryLock(10000))
            return 1;
        say("locked");
        for (;;)
            QThread::sleep(3600); // until killed
    }

    if (args.size() < 5)
        return 2;
    const QByteArray key = args.at(3).toUtf8();
    const int number = args.at(4).toInt();
    IniFile ini(iniPath);

    if (mode == QLatin1String("write")) {
        for (int i = 1; i <= number; ++i) {
            if (!write(ini, key, QByteArray::number(i)))
                return 1;
        }
        return 0;
    }

    if (mode == QLatin1String("loop")) {
        const QByteArray padding(number, 'p');
        for (qint64 i = 1;; ++i) {
            if (!write(ini, key, QByteArray::number(i) + '-' + padding))
                return 1;
            if (i == 1)
                say("ready");
        }
    }
    return 2;
}
