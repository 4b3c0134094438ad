#pragma once
// Runs a program as a child and reports its wall-clock time, its own processor time and its
// own peak memory (not that of other children).

#include <QStringList>

struct ChildRun {
    int status = -1;
    double seconds = 0;
    double cpuSeconds = 0; // user + system time of the program itself
    long maxRssKiB = 0;
};

// Standard output goes to /dev/null.
ChildRun runChild(const QStringList& args);
