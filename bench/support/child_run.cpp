#include "child_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

ChildRun runChild(const QStringList& args) {
    // Through the small runner beside this program, which measures the program alone.
    std::vector<QByteArray> bytes{
        (QCoreApplication::applicationDirPath() + QStringLiteral("/bench_measured_run"))
            .toLocal8Bit()};
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    ChildRun run;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    if (spawned == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        char line[128] = {};
        const ssize_t got = ::read(report[0], line, sizeof line - 1);
        if (got <= 0 ||
            std::sscanf(line, "%d %ld %lf", &run.status, &run.maxRssKiB, &run.cpuSeconds) != 3)
            run.status = -1;
    }
    ::close(report[0]);
    return run;
}
